/* kiv2.cpc_3010: the model 3010 condensation particle counter. Every pass asks the counter for
 * its count and counting time ("DC") and turns them into the number concentration N; at most
 * once a second it also polls the displayed concentration, the two temperatures and the
 * readiness, liquid and vacuum states, from which it builds the instrument flags. */
#include "cnc_common.h"
#include "cpc_3010_reply.h"

#include "serialcom.h"

namespace {

NET_CPC_3010_Instant g_last_instant;
/* The next status poll is due after this time; -1 while comms are down. */
FTIME g_polled_readtime = -1;

const LOG_map_defn g_lmd[] = {
    CNC_LMD_N,
    {"T1", "*@02.1f", nullptr, LVT_DOUBLE, &g_last_instant.T_condenser, nullptr, nullptr, nullptr,
     "Instantaneous condenser temperature (C)"},
    {"T2", "*@02.1f", nullptr, LVT_DOUBLE, &g_last_instant.T_saturator, nullptr, nullptr, nullptr,
     "Instantaneous saturator temperature (C)"},
    CNC_LMD_F2,
    CNC_LMD_F1,
    CNC_LMD_END,
};

const char EOL[] = "\n\r";
constexpr double ANSWER_TIMEOUT = 2.0;
constexpr double POLL_INTERVAL = 1.0;

void make_status(void *status, BOOL have_comms, WORD flags)
{
    auto *s = static_cast<NET_CPC_3010_Status *>(status);
    s->have_comms = have_comms;
    s->flags = flags;
}

const CNC_model g_model = {
    .msg_average = MSG_CPC_3010_AVERAGE,
    .msg_instant = MSG_CPC_3010_INSTANT,
    .msg_status = MSG_CPC_3010_STATUS,
    .average_name = "NET_CPC_3010_Avg",
    .instant_name = "NET_CPC_3010_Instant",
    .status_name = "NET_CPC_3010_Status",
    .status_size = sizeof(NET_CPC_3010_Status),
    .default_q = CNC_DEFAULT_Q_CC_S,
    .make_status = make_status,
};

/* ---- The serial exchanges ---------------------------------------------------------------- */
BOOL write_command(const char *command)
{
    return SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, command, -1);
}

BOOL read_answer(char *answer, double burst)
{
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, answer, CPC3010_ANSWER_SIZE, EOL,
                                       ANSWER_TIMEOUT, burst) > 0;
}

BOOL flush_input(double timeout)
{
    return SERIALCOM_flush(&g_lnk.sc_lnk, timeout, SERIALCOM_burst_timeout(&g_lnk.sc_lnk));
}

BOOL exchange(void *, const char *command, char *answer)
{
    return write_command(command) && read_answer(answer, -1);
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
    if (!read_answer(answer, 1.0))
        return write_command("DC\r") && flush_input(0.5) && write_command("DC\r");
    CPC3010_a00_answer judged = CPC3010_check_resp(answer);
    if (judged == CPC3010_A00_SWITCHERROR)
        queue_status(FALSE, TRUE, 0);
    return judged == CPC3010_A00_OK;
}

BOOL start_comms(void)
{
    int seconds, counts;
    if (!write_command("ZE\r") || !flush_input(2.0) || !write_command("A00\r") || !start_answer())
        return FALSE;
    if (!flush_input(0.5) || !read_counts(&seconds, &counts))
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
    if (seconds == 0)
        return TRUE;
    double n = CNC_concentration(counts, seconds, g_cfg_q_cnc);
    CNC_add_sample(n);
    g_last_instant.concentration = n;
    CNC_publish_instant(&g_last_instant);
    return TRUE;
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", "F1;F2;N", g_lmd, local, TRUE);
    LOG_define_record(lf, "m", "T1;T2", g_lmd, local, TRUE);
}

const FRAME_client g_client = {
    .type = "cpc_3010",
    .header_line = "!fil;kiv2;revision,$Revision: 3641 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = nullptr,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = CNC_write_avg<NET_CPC_3010_Avg>,
    .write_monitor = CNC_write_monitor,
    .clear_avgs = CNC_clear_avgs,
    .instrument_cleanup = CNC_instrument_cleanup,
    .define_records = define_records,
    .short_pause = CNC_NO_PAUSE,
    .long_pause = CNC_LONG_PAUSE,
    .options = CNC_FRAME_OPTIONS,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
