/* kiv2.cpc_3010: the model 3010 condensation particle counter. Every pass asks the counter for
 * its count and counting time ("DC") and turns them into the number concentration N; at most
 * once a second it also polls the displayed concentration, the two temperatures and the
 * readiness, liquid and vacuum states, from which it builds the instrument flags. */
#include "cnc_common.h"
#include "cpc_3010_reply.h"

namespace {

NET_CPC_3010_Instant g_last_instant;
/* The next status poll is due after this time; -1 while comms are down. */
FTIME g_polled_readtime = -1;

const LOG_map_defn g_lmd[] = {
    CNC_LMD_N,
    CNC_LMD_MONITOR(g_last_instant, "T1", "*@02.1f", T_condenser,
                    "Instantaneous condenser temperature (C)"),
    CNC_LMD_MONITOR(g_last_instant, "T2", "*@02.1f", T_saturator,
                    "Instantaneous saturator temperature (C)"),
    CNC_LMD_F2,
    CNC_LMD_F1,
    CNC_LMD_END,
};

constexpr double ANSWER_TIMEOUT = 2.0;
constexpr double POLL_INTERVAL = 1.0;

const CNC_model g_model = {
    .messages = CNC_MESSAGES(MSG_CPC_3010, NET_CPC_3010),
    .make_status = CNC_status_with_flags<NET_CPC_3010_Status>,
    .default_q = CNC_DEFAULT_Q_CC_S,
    .lmd = g_lmd,
    .record_a = "F1;F2;N",
    .record_m = "T1;T2",
};

/* ---- The serial exchanges ---------------------------------------------------------------- */
BOOL exchange(void *, const char *command, char *answer)
{
    return CNC_exchange(command, answer, ANSWER_TIMEOUT);
}

/* The count line of "DC". A negative time or count is no count at all, at the start of
 * comms as well: taking it there would bring comms up only to lose them at the next pass. */
BOOL read_counts(int *seconds, int *counts)
{
    char answer[CPC3010_ANSWER_SIZE];
    return exchange(nullptr, "DC\r", answer) && CPC3010_parse_counts(answer, seconds, counts) &&
           *seconds >= 0 && *counts >= 0;
}

void queue_status(BOOL have_comms, BOOL dip_error, WORD flags)
{
    NET_CPC_3010_Status s = {have_comms, dip_error, flags};
    CNC_queue_status(&s);
}

/* ---- Hooks ---------------------------------------------------------------------------------- */
void pre_init(CONF_node *, CONF_node *local, const char *)
{
    CNC_pre_init(&g_model, local);
    g_last_instant = {-1, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE,
                      {-1, MISSING_VALUE, MISSING_VALUE}};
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

/* The answer to "A00": TRUE to go on with the count line. A counter that does not answer is
 * woken with "DC" twice, as it may have missed the command. */
BOOL start_answer(void)
{
    char answer[CPC3010_ANSWER_SIZE];
    if (!CNC_read_line(answer, ANSWER_TIMEOUT, 1.0))
        return CNC_write("DC\r") && CNC_flush(0.5) && CNC_write("DC\r");
    CPC3010_a00_answer judged = CPC3010_check_resp(answer);
    if (judged == CPC3010_A00_SWITCHERROR)
        queue_status(FALSE, TRUE, 0);
    return judged == CPC3010_A00_OK;
}

BOOL start_comms(void)
{
    int seconds, counts;
    if (!CNC_write("ZE\r") || !CNC_flush(2.0) || !CNC_write("A00\r") || !start_answer())
        return FALSE;
    if (!CNC_flush(0.5) || !read_counts(&seconds, &counts))
        return FALSE;
    queue_status(TRUE, FALSE, 0);
    g_polled_readtime = UTIL_ftime();
    return TRUE;
}

/* The status poll: values into the instant as they come, then the flags. */
BOOL poll_status(void)
{
    g_polled_readtime = UTIL_ftime() + POLL_INTERVAL;
    CPC3010_polled p = {g_last_instant.display_concentration, g_last_instant.T_condenser,
                        g_last_instant.T_saturator, 0};
    BOOL ok = CPC3010_poll_status(exchange, nullptr, &p);
    g_last_instant.display_concentration = p.display_concentration;
    g_last_instant.T_condenser = p.T_condenser;
    g_last_instant.T_saturator = p.T_saturator;
    if (ok)
        CNC_note_flags(p.flags);
    return ok;
}

BOOL instrument_work(void)
{
    int seconds, counts;
    if (!read_counts(&seconds, &counts))
        return FALSE;
    if (UTIL_ftime() > g_polled_readtime && !poll_status())
        return FALSE;
    CNC_count_reading(&g_last_instant, counts, seconds);
    return TRUE;
}

const FRAME_client g_client = CNC_frame<NET_CPC_3010_Avg>({
    .type = "cpc_3010",
    .header_line = "!fil;kiv2;revision,$Revision: 3641 $ Sep 12 2012 17:49:54",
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
