/* The CCN counter's setpoint: the writer, the hourly schedule, the scanning message, the
 * operator's command and the setpoint link to a TDMA controller on a second port. While a
 * calibration runs, the schedule and the link leave the setpoint alone. */
#include "ccn.h"
#include "ccn_compute.h"

#include "eventat.h"
#include "serialcom.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <ctime>

double g_last_sp = MISSING_VALUE;
FTIME g_time_last_sp = -1;
BOOL g_running_sps = FALSE;
SERIALCOM_link g_tdma_lnk;
BOOL g_tdma_enable = FALSE;

namespace {

double g_sp_exit = MISSING_VALUE;
BOOL g_tdma_saved_scanning = FALSE;
double g_tdma_saved_sp = MISSING_VALUE;
FTIME g_tdma_watchdog = -1;

constexpr double HOUR = 3600;
constexpr double TDMA_WATCHDOG = 600;
constexpr int TDMA_LINE_SIZE = 64;

BOOL present(double v)
{
    return !UTIL_is_missing(v);
}

/* A run of a schedule entry: when and which setpoint. */
struct scheduled_sp {
    FTIME time;
    double sp;
};

void broadcast_scanning(const scheduled_sp *rearmed);

void run_sp(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    double sp = *static_cast<double *>(param);
    action->repeat_time = ev->time + HOUR;
    if (!g_running_sps || calibration_running() || !present(sp))
        return;
    if (!write_setpoint(sp)) {
        ccn_lose_comms();
        return;
    }
    g_time_last_sp = ev->time;
    const scheduled_sp rearmed = {action->repeat_time, sp};
    broadcast_scanning(&rearmed);
}

FTIME start_of_hour(void)
{
    time_t now = (time_t)UTIL_ftime();
    struct tm tm;
    gmtime_r(&now, &tm);
    tm.tm_min = tm.tm_sec = 0;
    return (FTIME)UTIL_timegm(&tm);
}

void schedule_setup(CONF_node *sched)
{
    int n = CONF_num_children(sched);
    if (n <= 0)
        return;
    FTIME hour = start_of_hour();
    g_running_sps = TRUE;
    for (int i = 0; i < n; ++i) {
        CONF_node *entry = CONF_child(sched, i);
        double offset = UTIL_parse_delimited_inc(CONF_name(entry), ":", 60);
        if (!present(offset) || !std::isfinite(offset)) {
            fprintf(stderr, "%s: Setpoint;%s: not a time into the hour; entry dropped\n",
                    g_logname, CONF_name(entry));
            continue;
        }
        FTIME t = hour + offset;
        double sp = UTIL_atofv(CONF_value(entry));
        if (CCN_schedule_chosen(t, hour, g_time_last_sp)) {
            g_time_last_sp = t;
            g_last_sp = sp;
        }
        while (hour > t)
            t += HOUR;
        EVENTAT_add(t, run_sp, &sp, sizeof sp);
    }
}

/* ---- The setpoint link -------------------------------------------------------------------- */
BOOL tdma_write(const char *text)
{
    return SERIALCOM_write_string_blocking(&g_tdma_lnk, text, -1);
}

void tdma_valid(double v)
{
    if (calibration_running())
        return;
    char echo[TDMA_LINE_SIZE];
    snprintf(echo, sizeof echo, "%05.2f\r", v);
    tdma_write(echo);
    if (v != 0) {
        if (g_avg_tdma_control_add & 1) {
            if (v != g_last_sp) {
                write_setpoint(v);
                broadcast_sp();
            }
        } else {
            g_tdma_saved_scanning = g_running_sps;
            g_tdma_saved_sp = g_last_sp;
            g_running_sps = FALSE;
            write_setpoint(v);
            broadcast_sp();
        }
        g_avg_tdma_control_add |= 1;
        g_avg_tdma_control |= 1;
        g_tdma_watchdog = UTIL_ftime() + TDMA_WATCHDOG;
        return;
    }
    if (g_avg_tdma_control_add & 1) {
        g_running_sps = g_tdma_saved_scanning;
        if (present(g_tdma_saved_sp))
            write_setpoint(g_tdma_saved_sp);
        broadcast_sp();
    }
    g_avg_tdma_control_add = 0;
    /* No setpoint of the controller is active any more: nothing to watch. */
    g_tdma_watchdog = -1;
}

void tdma_parse(const char *text)
{
    double v;
    if (CCN_tdma_value(text, &v))
        tdma_valid(v);
    else if (!calibration_running())
        tdma_write("99.99\r");
}

} // namespace

BOOL write_setpoint(double sp)
{
    char text[16];
    CCN_setpoint_text(sp, text, sizeof text);
    if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, text, -1))
        return FALSE;
    g_last_sp = CCN_clamp_setpoint(sp);
    return TRUE;
}

namespace {

/* The scanning message. The schedule's next run is its first pending entry, or `rearmed`,
 * the entry whose run sends the message: it is re-armed only once its run has ended, so the
 * event list does not hold it yet. */
void broadcast_scanning(const scheduled_sp *rearmed)
{
    NET_CCN_Scanning s = {};
    s.enabled = g_running_sps;
    if (!calibration_scanning(&s)) {
        s.last = g_last_sp;
        s.time_last = g_time_last_sp;
        EVENTAT_event *next = EVENTAT_findnext(nullptr, EVENTAT_match_callback, run_sp);
        s.next = next ? *static_cast<double *>(EVENTAT_paramofevent(next)) : MISSING_VALUE;
        s.time_next = next ? EVENTAT_timeofevent(next) : -1;
        if (rearmed && (!next || rearmed->time < s.time_next)) {
            s.next = rearmed->sp;
            s.time_next = rearmed->time;
        }
    }
    KIVMSG_queue_message(&g_lnk, MSG_CCN_SCANNING, 3, nullptr, &s, sizeof s, "NET_CCN_Scanning");
}

} // namespace

void broadcast_sp(void)
{
    broadcast_scanning(nullptr);
}

void scan_setup(CONF_node *local)
{
    g_time_last_sp = -1;
    g_running_sps = FALSE;
    g_last_sp = g_sp_exit = MISSING_VALUE;
    schedule_setup(CONF_lookup_tree(local, "Setpoint"));
    if (const char *init = CONF_lookup(local, "SPInit")) {
        g_last_sp = UTIL_atofv(init);
        g_time_last_sp = UTIL_ftime();
    }
    if (const char *exit_sp = CONF_lookup(local, "SPExit"))
        g_sp_exit = UTIL_atofv(exit_sp);
    if (const char *scanning = CONF_lookup(local, "Scanning"))
        g_running_sps = CONF_bool(scanning, FALSE);
    const char *port = CONF_lookup(local, "TDMAPort");
    if (port && !g_tdma_enable)
        fprintf(stderr, "%s: TDMAPort \"%s\" is no port string; the setpoint link is off\n",
                g_logname, port);
}

/* A setpoint that is no finite number would reach the counter as text such as "  nan": the
 * whole command is refused. */
void scan_command(const NET_CCN_ScanningControl *c)
{
    if (present(c->sp) && !std::isfinite(c->sp)) {
        FRAME_monitor("%s: Refused a setpoint that is no number");
        return;
    }
    if (c->set_enable)
        g_running_sps = c->enable;
    if (present(c->sp)) {
        g_time_last_sp = UTIL_ftime();
        calibration_save_sp(c->sp);
        if (!calibration_running())
            write_setpoint(c->sp);
    }
    broadcast_sp();
}

void tdma_work(void)
{
    if (!g_tdma_enable)
        return;
    if (g_tdma_watchdog != -1 && UTIL_ftime() > g_tdma_watchdog) {
        g_tdma_watchdog = -1;
        FRAME_monitor("%s: TDMA watchdog timer expired (no comms with the TDMA with an active "
                      "setpoint)");
    }
    if (!SERIALCOM_test_connected(&g_tdma_lnk)) {
        g_tdma_enable = FALSE;
        fprintf(stderr, "%s: the setpoint link's serial-server link closed; the link is off\n",
                g_logname);
        return;
    }
    if (SERIALCOM_poll_request_success(&g_tdma_lnk)) {
        char text[TDMA_LINE_SIZE];
        /* A line too long for the buffer was taken out: it is answered as garbage. */
        if (SERIALCOM_retrive_request_data(&g_tdma_lnk, text, sizeof text) == -1)
            text[0] = '\0';
        tdma_parse(text);
    } else if (!SERIALCOM_poll_request_done(&g_tdma_lnk)) {
        return;
    }
    SERIALCOM_issue_read_until_string(&g_tdma_lnk, "\r", -1, -1);
}

void scan_exit(void)
{
    if (g_have_comms && present(g_sp_exit))
        write_setpoint(g_sp_exit);
}
