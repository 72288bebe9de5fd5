/* kiv2.cpc_3781: the model 3781 condensation particle counter. At the start of comms the
 * client switches the counter into its streaming mode; from then on the counter sends data
 * records (count, counting time, status flags) and status records (flow, pressure,
 * temperatures) unasked. N comes from each data record and the flow of the latest status
 * record (or the configured flow); the instant goes out once a second. */
#include "cnc_common.h"
#include "cpc_3781_reply.h"

#include <cstring>

namespace {

NET_CPC_3781_Instant g_last_instant;

const LOG_map_defn g_lmd[] = {
    CNC_LMD_N,
    CNC_LMD_MONITOR(g_last_instant, "T1", "*@02.1f", T_saturator,
                    "Instantaneous saturator temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T2", "*@02.1f", T_growth,
                    "Instantaneous Growth tube temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T3", "*@02.1f", T_optics,
                    "Instantaneous Optics temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "Q", "*@02.3f", Q, "Instantaneous reported flow rate (lpm)"),
    CNC_LMD_MONITOR(g_last_instant, "P", "*@04.0f", P, "Instantaneous pressure (hPa)"),
    CNC_LMD_F2,
    CNC_LMD_F1,
    CNC_LMD_END,
};

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3781, NET_CPC_3781),
    .make_status = CNC_status_with_flags<NET_CPC_3781_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F1;F2;N",
    .record_m = "T1;T2;T3;Q;P",
};

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    const double M = MISSING_VALUE;
    g_last_instant = {-1, M, M, M, M, M, M, M, {-1, M, M}};
}

/* A data record: N into the instant and, while averaging, into the averager with its flags
 * word; a changed flags word is announced whatever the counting time. An impossible N is
 * missing, and the record a bad report. */
BOOL process_data(const char *line)
{
    CPC3781_data d;
    if (!CPC3781_parse_data(line, &d))
        return FALSE;
    BOOL sample = TRUE;
    if (d.seconds > 0) {
        double n = CPC3781_concentration(d.counts, d.seconds, CNC_flow_configured(), g_cfg_q_cnc,
                                         g_last_instant.Q);
        sample = CNC_judge_concentration(&n);
        g_last_instant.concentration = n;
        if (LOG_avg_averaging(&g_lac)) {
            AVG_shift_add(&g_avg_concentration, n);
            g_avg_flags |= d.flags;
        }
    }
    if (d.flags != g_last_flags) {
        g_last_flags = d.flags;
        CNC_queue_model_status(TRUE, d.flags);
    }
    return sample;
}

/* A status record: its values into the instant, those before a missing field kept. */
BOOL process_status(const char *line)
{
    CPC3781_status s = {g_last_instant.Q, g_last_instant.P, g_last_instant.T_saturator,
                        g_last_instant.T_growth, g_last_instant.T_optics};
    BOOL ok = CPC3781_parse_status(line, &s);
    g_last_instant.Q = s.Q;
    g_last_instant.P = s.P;
    g_last_instant.T_saturator = s.T_saturator;
    g_last_instant.T_growth = s.T_growth;
    g_last_instant.T_optics = s.T_optics;
    return ok;
}

BOOL process_report(const char *line)
{
    switch (CPC3781_record_kind(line)) {
    case CPC3781_DATA:
        return process_data(line);
    case CPC3781_STATUS:
        return process_status(line);
    case CPC3781_IGNORED:
        return TRUE;
    case CPC3781_BAD:
        break;
    }
    return FALSE;
}

/* Stops any stream, then starts it afresh: "SM,4,10" is answered "OK" and the records
 * follow unasked. */
BOOL start_comms(void)
{
    char line[CNC_LINE_SIZE];
    if (!CNC_write("SM,0,0\r"))
        return FALSE;
    UTIL_fsleep(1.0);
    if (!CNC_flush(2.0) || !CNC_write("LM,0\r") || !CNC_read_line(line, 2.0, 1.0))
        return FALSE;
    if (!CNC_write("SM,4,10\r") || !CNC_read_line(line, 2.0, 1.0) || strcmp(line, "OK") != 0)
        return FALSE;
    if (!CNC_read_line(line, 5.0, -1) || !FRAME_start_report(line))
        return FALSE;
    g_last_flags = 0;
    CNC_queue_model_status(TRUE, 0);
    CNC_start_instant_event(&g_last_instant);
    return TRUE;
}

const FRAME_client g_client = CNC_frame<NET_CPC_3781_Avg>({
    .type = "cpc_3781",
    .header_line = "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .start_comms = start_comms,
    .instrument_work = CNC_stream_work,
    .process_report = process_report,
    .short_pause = CNC_STREAM_PAUSE,
});

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
