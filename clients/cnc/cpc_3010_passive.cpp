/* kiv2.cpc_3010_passive: a model 3010 condensation particle counter that something else
 * drives. The client never writes to it: it reads the time and count lines that appear on
 * the counter's line, turns each count into the number concentration N and reports it as the
 * model 3010 client does, under the same type and messages. */
#include "cnc_common.h"
#include "cpc_3010_passive_reply.h"

#include "libkiv.h"

#include <cstdio>

namespace {

NET_CPC_3010_Instant g_last_instant;
/* The longest wait for a line, and how long foreign lines are tolerated after a count. */
double g_cfg_timeout;
/* The time of the last count line taken; -1 while comms are down. */
FTIME g_last_valid_report = -1;

const LOG_map_defn g_lmd[] = {CNC_LMD_N, CNC_LMD_F2, CNC_LMD_F1, CNC_LMD_END};

constexpr double DEFAULT_TIMEOUT = 6.0;
/* A count line follows its time line within this. */
constexpr double PAIR_GAP = 0.5;
/* Foreign lines a start of comms passes over before it gives up. */
constexpr int MAX_FOREIGN_AT_START = 30;

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3010, NET_CPC_3010),
    .make_status = CNC_status_with_flags<NET_CPC_3010_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F1;F2;N",
    .record_m = "",
};

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    g_last_instant = {-1, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE,
                      {-1, MISSING_VALUE, MISSING_VALUE}};
    g_cfg_timeout = DEFAULT_TIMEOUT;
    const char *text = CONF_lookup(local, "Timeout");
    if (text && !CPC3010P_read_timeout(text, &g_cfg_timeout))
        fprintf(stderr,
                "%sInvalid Timeout \"%s\": it must be a duration above 0 (S, M:S or H:M:S); "
                "using %g s\n",
                g_dbg_msg_title, text, DEFAULT_TIMEOUT);
}

void drop_comms(void)
{
    CNC_drop_comms();
    g_last_valid_report = -1;
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

/* Waits for a time line at the start of comms: TRUE with it in `line`. Each wait follows a
 * flush and lasts up to "Timeout"; lines that come without a gap of more than 0.5 s are
 * tested in turn. FALSE when a wait saw no line or more than 30 foreign lines came. */
BOOL await_time_line(char *line, int *seconds)
{
    int foreign = 0;
    BOOL after_gap = TRUE;
    for (;;) {
        if (after_gap && (!CNC_flush(PAIR_GAP) || !CNC_read_line(line, g_cfg_timeout, -1)))
            return FALSE;
        if (CPC3010P_time_line(line, seconds))
            return TRUE;
        if (++foreign > MAX_FOREIGN_AT_START)
            return FALSE;
        after_gap = !CNC_read_line(line, PAIR_GAP, -1);
    }
}

BOOL start_comms(void)
{
    char line[CNC_LINE_SIZE];
    int seconds, counts;
    if (!await_time_line(line, &seconds))
        return FALSE;
    if (!CNC_read_line(line, PAIR_GAP, -1) || !CPC3010P_count_line(line, &counts) || counts < 0)
        return FALSE;
    if (!CNC_flush(PAIR_GAP))
        return FALSE;
    g_last_valid_report = UTIL_ftime();
    CNC_queue_model_status(TRUE, 0);
    return TRUE;
}

/* A line that brings no count keeps comms only while a count came within "Timeout". A time
 * line without its count line counts the same: a counter that sends only time lines has
 * stopped counting as surely as one that sends only foreign lines. */
BOOL counts_recent(void)
{
    return UTIL_ftime() <= g_last_valid_report + g_cfg_timeout;
}

BOOL instrument_work(void)
{
    char line[CNC_LINE_SIZE];
    int seconds, counts;
    if (!CNC_read_line(line, g_cfg_timeout, -1))
        return FALSE;
    if (!CPC3010P_time_line(line, &seconds))
        return counts_recent();
    if (!CNC_read_line(line, PAIR_GAP, -1) || !CPC3010P_count_line(line, &counts))
        return counts_recent();
    if (counts < 0)
        return FALSE;
    g_last_valid_report = UTIL_ftime();
    CNC_count_reading(&g_last_instant, counts, seconds);
    return TRUE;
}

const FRAME_client g_client = CNC_frame<NET_CPC_3010_Avg>({
    .type = "cpc_3010",
    .header_line = "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .drop_comms = drop_comms,
    .short_pause = CNC_NO_PAUSE,
});

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
