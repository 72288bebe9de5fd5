/* kiv2.cpc_pulse: a condensation particle counter read through a pulse-counting interface,
 * which sends unasked one line of counts per second, one count per channel. The client takes
 * the count of the configured channel from each line and divides it by the sample flow to get
 * the number concentration N. */
#include "cnc_common.h"
#include "cpc_pulse_reply.h"

#include "libkiv.h"

#include <cstdio>

namespace {

/* Which count of the line to take, from 1. */
int g_cfg_pulse_chan = 1;

const LOG_map_defn g_lmd[] = {CNC_LMD_N, CNC_LMD_F, CNC_LMD_END};

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_PULSE, NET_CPC_Pulse),
    .make_status = CNC_status_comms_only<NET_CPC_Pulse_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F;N",
    .record_m = "",
};

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    const char *text = CONF_lookup(local, "Channel");
    BOOL junk = FALSE;
    g_cfg_pulse_chan = CPCPULSE_channel(text, &junk);
    if (junk)
        fprintf(stderr, "%sChannel \"%s\" is no whole channel number; using channel %d\n",
                g_dbg_msg_title, text, g_cfg_pulse_chan);
}

/* One line: a count is a reading (counts per second over the flow); a short line is passed
 * over; anything else is a bad report. */
BOOL process_report(const char *line)
{
    double count = 0;
    switch (CPCPULSE_parse_line(line, g_cfg_pulse_chan, &count)) {
    case CPCPULSE_SHORT:
        return TRUE;
    case CPCPULSE_BAD:
        return FALSE;
    case CPCPULSE_COUNT:
        break;
    }
    return CNC_stream_reading<NET_CPC_Pulse_Instant>(CNC_concentration(count, 1.0, g_cfg_q_cnc));
}

const FRAME_client g_client = CNC_frame<NET_CPC_Pulse_Avg>({
    .type = "cpc_pulse",
    .header_line = "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:55",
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
