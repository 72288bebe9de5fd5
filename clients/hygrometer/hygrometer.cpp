/* kiv2.hygrometer: the dew-point hygrometer. It sends one report line after another without
 * being asked; the client publishes each report's temperature, dew point and relative humidity
 * with their running means, averages them over each average period into record "a", and
 * reports the instrument's alarm and its balance ("ABC") cycle as status. */
#include "frame/frame.h"
#include "hygrometer_reply.h"

#include "avg.h"
#include "netmsg.h"
#include "serialcom.h"
#include "util.h"

namespace {

AVG_shifting g_avg_T, g_avg_Td, g_avg_rh;
/* The next data line is not averaged: after each start of comms and each cycle line. */
BOOL g_last_was_abc = TRUE;
BOOL g_alarm = FALSE;
/* A cycle line was the last status: the next data line announces the cycle's end. */
BOOL g_in_cycle = FALSE;
/* A status went out since comms last started. */
BOOL g_status_sent = FALSE;

LOG_map_defn g_lmd[] = {
    {"T", "*02.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_T, nullptr, nullptr, nullptr,
     "Temperature (C)"},
    {"Td", "*02.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_Td, nullptr, nullptr, nullptr,
     "Dewpoint (C)"},
    {"U", "*02.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_rh, nullptr, nullptr, nullptr,
     "Relative humidity (percent)"},
    {"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char EOL[] = "\n\r";
constexpr int REPORT_SIZE = 256;
constexpr double READ_TIMEOUT = 5.0;

void send_status(BOOL abc_cycle, BOOL alarm, BOOL have_comms)
{
    NET_HYGROMETER_Status s = {abc_cycle, alarm, have_comms};
    KIVMSG_queue_message(&g_lnk, MSG_HYGROMETER_STATUS, 3, nullptr, &s, sizeof s,
                         "NET_HYGROMETER_Status");
    g_status_sent = TRUE;
}

void pre_init(CONF_node *, CONF_node *, const char *)
{
    AVG_shift_init(&g_avg_T);
    AVG_shift_init(&g_avg_Td);
    AVG_shift_init(&g_avg_rh);
}

void drop_comms(void)
{
    send_status(FALSE, FALSE, FALSE);
    g_alarm = FALSE;
    g_in_cycle = FALSE;
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

BOOL process_report(const char *line)
{
    HYG_report r;
    if (!HYG_parse_report(line, &r))
        return FALSE;
    if (r.abc_cycle) {
        g_last_was_abc = TRUE;
        g_alarm = r.alarm;
        g_in_cycle = TRUE;
        send_status(TRUE, r.alarm, TRUE);
        return TRUE;
    }
    if (g_last_was_abc)
        g_last_was_abc = FALSE;
    else if (LOG_avg_averaging(&g_lac)) {
        AVG_shift_add(&g_avg_T, r.T);
        AVG_shift_add(&g_avg_Td, r.Td);
        AVG_shift_add(&g_avg_rh, r.rh);
    }
    NET_HYGROMETER_Instant in = {UTIL_ftime(), r.T, r.Td, r.rh, AVG_shift_running_avg(&g_avg_T),
                                 AVG_shift_running_avg(&g_avg_Td),
                                 AVG_shift_running_avg(&g_avg_rh)};
    KIVMSG_queue_message(&g_lnk, MSG_HYGROMETER_INSTANT, 1, nullptr, &in, sizeof in,
                         "NET_HYGROMETER_Instant");
    /* The cycle's end is announced as well as an alarm change, so that the window does not
     * show the cycle for ever. */
    if (r.alarm != g_alarm || g_in_cycle) {
        g_alarm = r.alarm;
        g_in_cycle = FALSE;
        send_status(FALSE, r.alarm, TRUE);
    }
    return TRUE;
}

BOOL read_line(char *line, double burst)
{
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, REPORT_SIZE, EOL, READ_TIMEOUT,
                                       burst) > 0;
}

BOOL start_comms(void)
{
    char line[REPORT_SIZE];
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, -1, SERIALCOM_burst_timeout(&g_lnk.sc_lnk)))
        return FALSE;
    if (!read_line(line, 2.0))
        return FALSE;
    g_last_was_abc = TRUE;
    g_status_sent = FALSE;
    if (!FRAME_start_report(line))
        return FALSE;
    /* Comms are up: say so, unless the first line already did. */
    if (!g_status_sent)
        send_status(g_in_cycle, g_alarm, TRUE);
    return TRUE;
}

BOOL instrument_work(void)
{
    char line[REPORT_SIZE];
    if (!read_line(line, -1))
        return FALSE;
    return FRAME_work_report(line);
}

void clear_avgs(void)
{
    AVG_shift_clear(&g_avg_T);
    AVG_shift_clear(&g_avg_Td);
    AVG_shift_clear(&g_avg_rh);
}

void write_avg(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "a", t);
    NET_HYGROMETER_Avg a = {t, AVG_shift_avg(&g_avg_T), AVG_shift_avg(&g_avg_Td),
                            AVG_shift_avg(&g_avg_rh)};
    KIVMSG_queue_message(&g_lnk, MSG_HYGROMETER_AVERAGE, 1, nullptr, &a, sizeof a,
                         "NET_HYGROMETER_Avg");
    clear_avgs();
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", "F;T;Td;U", g_lmd, local, TRUE);
}

void instrument_cleanup(void)
{
    AVG_shift_delete(&g_avg_T);
    AVG_shift_delete(&g_avg_Td);
    AVG_shift_delete(&g_avg_rh);
}

const FRAME_client g_client = {
    .type = "hygrometer",
    .header_line = "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = write_avg,
    .write_monitor = nullptr,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_FSLEEP, 0.1, TRUE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
