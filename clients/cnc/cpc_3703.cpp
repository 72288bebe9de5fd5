/* kiv2.cpc_3703: the model 3703 particle counter, which sends unasked one line per reading: a
 * concentration followed by its unit, per cm^3 ("pt/cc") or per litre ("pt/lt"). The client
 * converts it to cm^-3, rescales it from the counter's nominal flow to the sample flow, and
 * reports it as the number concentration N. */
#include "cnc_common.h"
#include "cpc_3703_reply.h"

namespace {

const LOG_map_defn g_lmd[] = {CNC_LMD_N, CNC_LMD_F, CNC_LMD_END};

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3703, NET_CPC_3703),
    .make_status = CNC_status_comms_only<NET_CPC_3703_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F;N",
    .record_m = "",
};

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
}

/* One line: a reading with its unit, or a bad report. */
BOOL process_report(const char *line)
{
    double factor, reading;
    if (!CPC3703_parse_line(line, &factor, &reading))
        return FALSE;
    return CNC_stream_reading<NET_CPC_3703_Instant>(
        CPC3703_concentration(factor, reading, g_cfg_q_cnc));
}

const FRAME_client g_client = CNC_frame<NET_CPC_3703_Avg>({
    .type = "cpc_3703",
    .header_line = "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .start_comms = CNC_stream_start,
    .instrument_work = CNC_stream_work,
    .process_report = process_report,
    .short_pause = CNC_STREAM_PAUSE,
});

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
