/* LOGGING: the station's logging clock. Four clocks broadcast the file switches, the ends of
 * the average periods, the monitor snapshot times and, when configured, the flush requests,
 * each on whole multiples of its interval counted from the start of the UTC day, so that
 * every data file of the station shares one time base. MSG_LOG_SET_INTERVAL_* change an
 * interval at run time. The names LOG_init and kin are also the library's data-file layer's,
 * hence the namespace. */
#include "bgenerate.h"
#include "logclock.h"

#include "eventat.h"
#include "iomux.h"
#include "kivmsg.h"
#include "report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace control_log {

/* The instance's private record. An interval of -1 means the clock does not run. */
typedef struct LOG_prv_data {
    double rotate_interval;
    double avg_interval;
    double monitor_interval;
    double flush_interval;
    FTIME time_avg_start; /* start of the average period now running */
    EVENTAT_event *ev_rotate;
    EVENTAT_event *ev_avg;
    EVENTAT_event *ev_monitor;
    EVENTAT_event *ev_flush;
} LOG_prv_data;

/* The parameter of all four events (the event list keeps a copy). */
typedef struct LOG_event_data {
    LOG_prv_data *pd;
} LOG_event_data;

FTIME LOG_align_time(FTIME t, double interval)
{
    /* POSIX time counts every UTC day as 86400 s, so the day starts at a whole multiple of
     * it: the same as taking gmtime's date back through timegm. */
    FTIME now = std::floor(t);
    FTIME day = std::floor(now / LOG_DAY_SECONDS) * LOG_DAY_SECONDS;
    if (interval >= LOG_DAY_SECONDS)
        return day + LOG_DAY_SECONDS;
    FTIME a = day + std::ceil((now - day) / interval) * interval;
    if (std::floor(a) == now)
        a += interval;
    return a;
}

BOOL LOG_interval_ok(double interval)
{
    return std::isfinite(interval) && interval >= LOG_MIN_INTERVAL;
}

double LOG_read_interval(CONF_node *local, const char *key, double dflt)
{
    const char *text = CONF_lookup(local, key);
    if (!text)
        return dflt;
    double v = UTIL_parse_delimited_inc(text, ":", 60.0);
    bool duration = !UTIL_is_missing(v);
    if (duration && v <= 0)
        return dflt;
    if (duration && LOG_interval_ok(v))
        return v;
    char used[32];
    snprintf(used, sizeof used, "%.0f s used", dflt);
    REPORT_message(REPORT_HERE, "LOGGING: %s \"%s\" refused (seconds, m:s or h:m:s, at least "
                   "1 s); %s", key, text, dflt > 0 ? used : "the clock stays off");
    return dflt;
}

namespace {

void queue_clock_message(int type, const void *data, size_t size, const char *ds_name)
{
    KIVMSG_queue_message(&g_lnk, type, 1, nullptr, data, size, ds_name);
}

/* Each repeat counts from the scheduled time, not from when the event ran, so the clocks do
 * not drift; the interval is read at every event, so a change takes effect from the next. */
void rearm(const EVENTAT_event_params *ev, EVENTAT_event_action *action, double interval)
{
    action->repeat_time = ev->time + interval;
}

LOG_prv_data *data_of(void *param)
{
    return static_cast<LOG_event_data *>(param)->pd;
}

void send_switch(LOG_prv_data *, FTIME at)
{
    /* The structure holds unsigned 32-bit seconds: a time it cannot hold is not sent. */
    FTIME s = std::floor(at);
    if (s >= 0 && s <= double(UINT32_MAX)) {
        NET_LOG_SwitchFiles sf = {};
        sf.switchtime = uint32_t(s);
        queue_clock_message(MSG_LOG_SWITCHFILES, &sf, sizeof sf, "NET_LOG_SwitchFiles");
    } else {
        REPORT_message(REPORT_HERE, "LOGGING: file switch at %.0f is outside 32-bit time; "
                                    "not sent", s);
    }
}

/* The message says which period ended: the one that began at time_avg_start. */
void send_average(LOG_prv_data *pd, FTIME at)
{
    NET_LOG_NewAverage na = {};
    na.starttime = pd->time_avg_start;
    queue_clock_message(MSG_LOG_NEW_AVERAGE, &na, sizeof na, "NET_LOG_NewAverage");
    pd->time_avg_start = at;
}

void send_monitor(LOG_prv_data *, FTIME at)
{
    NET_LOG_MonitorSnapshot ms = {};
    ms.montime = at;
    queue_clock_message(MSG_LOG_MONITOR_RECORD, &ms, sizeof ms, "NET_LOG_MonitorSnapshot");
}

void send_flush(LOG_prv_data *, FTIME)
{
    queue_clock_message(MSG_LOG_FLUSH, nullptr, 0, nullptr);
}

/* One clock: its key and default (-1: none runs unless configured), the message that sets
 * its interval, where the instance keeps its interval and event, the event's callback and
 * what the clock sends at its time. */
typedef struct LOG_clock {
    const char *key;
    double dflt;
    int set_type;
    double LOG_prv_data::*interval;
    EVENTAT_event *LOG_prv_data::*event;
    EVENTAT_callback callback;
    void (*send)(LOG_prv_data *pd, FTIME at);
} LOG_clock;

void LOG_event_avg(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param);
void LOG_event_rotate(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param);
void LOG_event_monitor(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param);
void LOG_event_flush(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param);

/* In the order the clocks speak when they fall on one instant: the period that ends there
 * belongs to the old file, so its average goes before the switch; the monitor snapshot of
 * that instant is the new file's first record; a flush comes after what it should flush. */
enum { CLOCK_AVG, CLOCK_ROTATE, CLOCK_MONITOR, CLOCK_FLUSH, N_CLOCKS };
const LOG_clock g_clocks[N_CLOCKS] = {
    {"AvgInterval", 60.0, MSG_LOG_SET_INTERVAL_AVG, &LOG_prv_data::avg_interval,
     &LOG_prv_data::ev_avg, LOG_event_avg, send_average},
    {"RotateInterval", 86400.0, MSG_LOG_SET_INTERVAL_ROT, &LOG_prv_data::rotate_interval,
     &LOG_prv_data::ev_rotate, LOG_event_rotate, send_switch},
    {"MonitorInterval", 900.0, MSG_LOG_SET_INTERVAL_MON, &LOG_prv_data::monitor_interval,
     &LOG_prv_data::ev_monitor, LOG_event_monitor, send_monitor},
    {"FlushInterval", -1.0, MSG_LOG_SET_INTERVAL_FLS, &LOG_prv_data::flush_interval,
     &LOG_prv_data::ev_flush, LOG_event_flush, send_flush},
};

/* The event list runs events of one time in the order they were scheduled, which follows
 * from when each clock last ran, not from the order above. So a clock first speaks for the
 * clocks before it that are due at the same instant and moves them on to their next time. */
void run_clock(int which, const EVENTAT_event_params *ev, EVENTAT_event_action *action,
               void *param)
{
    LOG_prv_data *pd = data_of(param);
    for (int i = 0; i < which; ++i) {
        const LOG_clock &c = g_clocks[i];
        EVENTAT_event *due = pd->*c.event;
        FTIME at = EVENTAT_timeofevent(due);
        if (!due || at < 0 || at > ev->time)
            continue;
        c.send(pd, at);
        EVENTAT_reschedule(due, at + pd->*c.interval);
    }
    g_clocks[which].send(pd, ev->time);
    rearm(ev, action, pd->*g_clocks[which].interval);
}

void LOG_event_avg(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    run_clock(CLOCK_AVG, ev, action, param);
}

void LOG_event_rotate(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    run_clock(CLOCK_ROTATE, ev, action, param);
}

void LOG_event_monitor(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    run_clock(CLOCK_MONITOR, ev, action, param);
}

void LOG_event_flush(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    run_clock(CLOCK_FLUSH, ev, action, param);
}

/* Puts the clock's event at its first time after `now`: moves the event, or adds it when the
 * clock has none yet. */
void start_clock(LOG_prv_data *pd, const LOG_clock &c, FTIME now)
{
    FTIME at = LOG_align_time(now, pd->*c.interval);
    if (EVENTAT_reschedule(pd->*c.event, at))
        return;
    LOG_event_data ed = {pd};
    pd->*c.event = EVENTAT_add(at, c.callback, &ed, sizeof ed);
    if (!(pd->*c.event))
        REPORT_message(REPORT_HERE, "LOGGING: the %s clock cannot be started", c.key);
}

BOOL LOG_init(void *prv, BUILTIN_common_params *cp, CONF_node *, CONF_node *local,
              BUILTIN_running *)
{
    LOG_prv_data *pd = static_cast<LOG_prv_data *>(prv);
    for (const LOG_clock &c : g_clocks) {
        pd->*c.event = nullptr;
        pd->*c.interval = LOG_read_interval(local, c.key, c.dflt);
        if (pd->*c.interval > 0)
            start_clock(pd, c, cp->curtime);
    }
    pd->time_avg_start = cp->curtime - pd->avg_interval;
    return TRUE;
}

/* A new interval for one clock. An equal one and a message without data change nothing; an
 * interval the clocks cannot run on (not finite, below LOG_MIN_INTERVAL) is refused with a
 * report. A flush interval while no flush clock runs starts one. time_avg_start stays, so
 * the next average message still names the start of the period that was running. */
void LOG_msg_proc(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp, BUILTIN_running *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->msg || !pm->pds || pm->ds_size != sizeof(NET_LOG_SetInterval))
        return;
    for (const LOG_clock &c : g_clocks) {
        if (int(pm->msg->msg) != c.set_type)
            continue;
        LOG_prv_data *pd = static_cast<LOG_prv_data *>(prv);
        double interval = static_cast<const NET_LOG_SetInterval *>(pm->pds)->interval;
        if (interval == pd->*c.interval)
            return;
        if (!LOG_interval_ok(interval)) {
            REPORT_message(REPORT_HERE, "LOGGING: %s from \"%s\" with %g s refused (at least "
                           "1 s); ignored", pm->msg->name, pm->src_name, interval);
            return;
        }
        pd->*c.interval = interval;
        start_clock(pd, c, cp->curtime);
        return;
    }
}

void LOG_cleanup(void *prv, BUILTIN_running *)
{
    LOG_prv_data *pd = static_cast<LOG_prv_data *>(prv);
    for (const LOG_clock &c : g_clocks) {
        EVENTAT_delete(pd->*c.event);
        pd->*c.event = nullptr;
    }
}

} // namespace

const BUILTIN_DECL BDCL_LOGGING = {
    .sz_private = sizeof(LOG_prv_data),
    .init = LOG_init,
    .post_init = nullptr,
    .cleanup = LOG_cleanup,
    .think = nullptr,
    .msg_proc = LOG_msg_proc,
};

} // namespace control_log
