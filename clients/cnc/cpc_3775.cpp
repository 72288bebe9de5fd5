/* kiv2.cpc_3775: the model 3775 condensation particle counter. Every pass asks the counter
 * for its status line ("RALL"), its sample flow ("RSF"), its inlet flow ("RIF") and its count
 * ("RCOUNT1"), computes the number concentration N from the count and the flow, and keeps the
 * temperatures, pressures, laser current and liquid level for the instant, which goes out
 * once a second, and the monitor record. */
#include "cnc_common.h"
#include "cpc_3775_reply.h"

namespace {

NET_CPC_3775_Instant g_last_instant;

const LOG_map_defn g_lmd[] = {
    CNC_LMD_N,
    CNC_LMD_MONITOR(g_last_instant, "T1", "*@02.1f", T_condenser,
                    "Instantaneous condenser temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T2", "*@02.1f", T_saturator,
                    "Instantaneous saturator temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T3", "*@02.1f", T_optics,
                    "Instantaneous optics temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T4", "*@02.1f", T_cabinet,
                    "Instantaneous cabinet temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "Q", "*@02.3f", Q, "Instantaneous flow rate (lpm)"),
    CNC_LMD_MONITOR(g_last_instant, "Qu", "*@02.3f", Q_inlet,
                    "Instantaneous inlet flow rate (lpm)"),
    CNC_LMD_MONITOR(g_last_instant, "P1", "*@04.0f", P_ambient,
                    "Instantaneous ambient pressure (hPa)"),
    CNC_LMD_MONITOR(g_last_instant, "P2", "*@04.0f", P_orifice,
                    "Instantaneous orifice pressure (hPa)"),
    CNC_LMD_MONITOR(g_last_instant, "P3", "*@04.0f", P_nozzle,
                    "Instantaneous nozzle pressure (hPa)"),
    CNC_LMD_MONITOR(g_last_instant, "A", "*@04.0f", I_laser, "Instantaneous laser current (mA)"),
    CNC_LMD_LIQUID(g_last_instant),
    CNC_LMD_F2,
    CNC_LMD_F1,
    CNC_LMD_END,
};

constexpr double START_TIMEOUT = 2.0;
constexpr double ANSWER_TIMEOUT = 5.0;

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3775, NET_CPC_3775),
    .make_status = CNC_status_with_flags<NET_CPC_3775_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F1;F2;N",
    .record_m = "T1;T2;T3;T4;Q;Qu;P1;P2;P3;A;ZLiquid",
};

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    const double M = MISSING_VALUE;
    g_last_instant = {-1, M, M, M, M, M, M, M, M, M, M, M, M, 0, {-1, M, M}};
}

/* The status line: its values into the instant and its flags word noted; nothing of a line
 * that does not parse is kept. */
BOOL process_rall(const char *line)
{
    CPC3775_rall r;
    if (!CPC3775_parse_rall(line, &r))
        return FALSE;
    g_last_instant.display_concentration = r.display_concentration;
    g_last_instant.T_saturator = r.T_saturator;
    g_last_instant.T_condenser = r.T_condenser;
    g_last_instant.T_optics = r.T_optics;
    g_last_instant.T_cabinet = r.T_cabinet;
    g_last_instant.P_ambient = r.P_ambient;
    g_last_instant.P_orifice = r.P_orifice;
    g_last_instant.P_nozzle = r.P_nozzle;
    g_last_instant.I_laser = r.I_laser;
    g_last_instant.liquid = r.liquid;
    CNC_note_flags(r.flags);
    return TRUE;
}

BOOL start_comms(void)
{
    char line[CNC_LINE_SIZE];
    if (!CNC_write("RALL\r"))
        return FALSE;
    /* The first command may meet a counter that is still busy; its answer is flushed. */
    UTIL_fsleep(1.0);
    if (!CNC_flush(2.0) || !CNC_write("RALL\r") || !CNC_read_line(line, START_TIMEOUT, 1.0) ||
        !process_rall(line))
        return FALSE;
    g_bad_reports = 0;
    CNC_queue_model_status(TRUE, g_last_flags);
    CNC_start_instant_event(&g_last_instant);
    return TRUE;
}

/* One number answered to `command`, or FALSE when no answer came. */
BOOL ask_number(const char *command, double *value)
{
    return CNC_ask_number(command, value, ANSWER_TIMEOUT);
}

/* An impossible N is missing, and the pass a bad report. */
BOOL instrument_work(void)
{
    char line[CNC_LINE_SIZE];
    double rsf, inlet, counts;
    if (!CNC_exchange("RALL\r", line, ANSWER_TIMEOUT) || !process_rall(line))
        return FALSE;
    if (!ask_number("RSF\r", &rsf) || !ask_number("RIF\r", &inlet) ||
        !ask_number("RCOUNT1\r", &counts))
        return FALSE;
    double qs = CPC3775_sample_flow(rsf);
    double n = CPC3775_concentration(counts, qs, CNC_flow_configured(), g_cfg_q_cnc);
    BOOL sample = CNC_judge_concentration(&n);
    g_last_instant.concentration = n;
    g_last_instant.Q = CPC3775_flow_lpm(qs);
    g_last_instant.Q_inlet = inlet;
    CNC_add_sample(n);
    return sample || FRAME_bad_report();
}

const FRAME_client g_client = CNC_frame<NET_CPC_3775_Avg>({
    .type = "cpc_3775",
    .header_line = "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .short_pause = CNC_NO_PAUSE,
});

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
