/* kiv2.cpc_3022: the model 3022 condensation particle counter. Every pass asks the counter
 * for its data block ("D"), takes the counting time and the count from its first two lines
 * and turns them into the number concentration N; at most once a second it also polls the
 * displayed concentration, three temperatures, the flow and the readiness and liquid states,
 * from which it builds the instrument flags. */
#include "cnc_common.h"
#include "cpc_3022_reply.h"

namespace {

NET_CPC_3022_Instant g_last_instant;
/* The next status poll is due after this time; -1 while comms are down. */
FTIME g_polled_readtime = -1;

const LOG_map_defn g_lmd[] = {
    CNC_LMD_N,
    CNC_LMD_MONITOR(g_last_instant, "T1", "*@02.1f", T_condenser,
                    "Instantaneous condenser temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T2", "*@02.1f", T_saturator,
                    "Instantaneous saturator temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T3", "*@02.1f", T_optics,
                    "Instantaneous optics temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "Q", "*@02.1f", Q, "Instantaneous reported flow rate (lpm)"),
    CNC_LMD_F2,
    CNC_LMD_F1,
    CNC_LMD_END,
};

constexpr double ANSWER_TIMEOUT = 2.0;
constexpr double FILLER_TIMEOUT = 1.0;
constexpr double POLL_INTERVAL = 1.0;
/* The counter sends its block in one go: a line within this after the last is part of it. */
constexpr double BLOCK_END_GAP = 0.1;

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3022, NET_CPC_3022),
    .make_status = CNC_status_with_flags<NET_CPC_3022_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F1;F2;N",
    .record_m = "T1;T2;T3;Q",
};

BOOL exchange(void *, const char *command, char *answer)
{
    return CNC_exchange(command, answer, ANSWER_TIMEOUT);
}

/* The data block after "D": its counting time and count. A block that does not begin with
 * two integers of 0 or more, or has fewer or more than 17 lines, ends comms (and the start of
 * comms flushes what is left of it): a line more would be read as the answer to the next
 * command and put every later answer out of step. A first line that holds no number reads as
 * a counting time of 0, as the counter sends it before its first count. */
BOOL read_block(double first_burst, BOOL time_required, int *seconds, int *counts)
{
    char line[CNC_LINE_SIZE];
    if (!CNC_write("D\r\n") || !CNC_read_line(line, ANSWER_TIMEOUT, first_burst))
        return FALSE;
    if (!CPC3022_leading_int(line, seconds) && time_required)
        return FALSE;
    if (*seconds < 0)
        return FALSE;
    if (!CNC_read_line(line, ANSWER_TIMEOUT, -1) || !CPC3022_leading_int(line, counts) || *counts < 0)
        return FALSE;
    for (int i = 2; i < CPC3022_BLOCK_LINES; ++i)
        if (!CNC_read_line(line, FILLER_TIMEOUT, -1))
            return FALSE;
    return !CNC_read_line(line, BLOCK_END_GAP, -1);
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    g_last_instant = {-1, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE,
                      MISSING_VALUE, MISSING_VALUE, {-1, MISSING_VALUE, MISSING_VALUE}};
}

void drop_comms(void)
{
    CNC_drop_comms();
    g_polled_readtime = -1;
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

/* The start flushes first: a block that ended comms part-way leaves its other lines, which
 * would otherwise be read as the next block and put every later answer out of step. */
BOOL start_comms(void)
{
    int seconds, counts;
    if (!CNC_flush(2.0) || !read_block(1.0, TRUE, &seconds, &counts))
        return FALSE;
    CNC_queue_model_status(TRUE, 0);
    g_polled_readtime = UTIL_ftime();
    return TRUE;
}

/* The status poll: values into the instant as they come, then the flags. */
BOOL poll_status(void)
{
    g_polled_readtime = UTIL_ftime() + POLL_INTERVAL;
    CPC3022_polled p = {g_last_instant.display_concentration, g_last_instant.T_condenser,
                        g_last_instant.T_saturator, g_last_instant.T_optics, g_last_instant.Q, 0};
    BOOL ok = CPC3022_poll_status(exchange, nullptr, &p);
    g_last_instant.display_concentration = p.display_concentration;
    g_last_instant.T_condenser = p.T_condenser;
    g_last_instant.T_saturator = p.T_saturator;
    g_last_instant.T_optics = p.T_optics;
    g_last_instant.Q = p.Q;
    if (ok)
        CNC_note_flags(p.flags);
    return ok;
}

BOOL instrument_work(void)
{
    int seconds, counts;
    if (!read_block(-1, FALSE, &seconds, &counts))
        return FALSE;
    if (UTIL_ftime() > g_polled_readtime && !poll_status())
        return FALSE;
    CNC_average_flags();
    CNC_count_reading(&g_last_instant, counts, seconds);
    return TRUE;
}

const FRAME_client g_client = CNC_frame<NET_CPC_3022_Avg>({
    .type = "cpc_3022",
    .header_line = "!fil;kiv2;revision,$Revision: 2970 $ Sep 12 2012 17:49:54",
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
