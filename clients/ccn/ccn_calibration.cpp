/* The CCN counter's calibration scans: on the operator's command the counter is stepped
 * through the configured setpoints (each with an optional output voltage), each step
 * flushed, then averaged with the reference counter and logged as "k"; after the last pass
 * the setpoint in force before is restored. The logging clock's averages are held back
 * while a calibration runs and for the period that was interrupted. */
#include "ccn.h"
#include "ccn_compute.h"

#include "eventat.h"
#include "io.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

char g_tag_cpc[32] = "cncc";
double g_last_cal_dT = MISSING_VALUE, g_last_cal_volts = MISSING_VALUE;
double g_last_cal_diameter = MISSING_VALUE, g_last_cal_cpc = MISSING_VALUE;

namespace {

struct cal_step {
    double flush, duration; /* seconds */
    double dT, v, d;
};

std::vector<cal_step> g_calibration_steps;
/* The step being run; g_calibration_steps.size() when no calibration runs. */
size_t g_calibration_current = 0;
BOOL g_calibration_on = FALSE;
int g_calibration_cycles = 0;
EVENTAT_event *g_eva_calibration_advance = nullptr;
FTIME g_last_cal_avg_start = -1;
FTIME g_last_cal_advance = -1;
double g_calibration_save_sp = MISSING_VALUE;
FTIME g_calibration_finish_average = -1;
char g_cal_output[32] = "";

BOOL present(double v)
{
    return !UTIL_is_missing(v);
}

/* A duration key: seconds, m:s or h:m:s; a text that is no duration keeps `fallback`. */
double duration(CONF_node *node, const char *key, double fallback)
{
    const char *text = CONF_lookup(node, key);
    if (!text)
        return fallback;
    double v = UTIL_parse_delimited_inc(text, ":", 60);
    if (present(v) && std::isfinite(v) && v >= 0)
        return v;
    fprintf(stderr, "%s: %s;%s = \"%s\" is no duration; %g s kept\n", g_logname,
            CONF_name(node), key, text, fallback);
    return fallback;
}

BOOL is_setting(const char *name)
{
    for (const char *s : {"Average", "Flush", "dTFlush", "Output", "Tag"})
        if (UTIL_strcasecmp(name, s) == 0)
            return TRUE;
    return FALSE;
}

const cal_step &current(void)
{
    return g_calibration_steps[g_calibration_current];
}

void calibration_apply_step(void)
{
    const cal_step &s = current();
    write_setpoint(s.dT);
    broadcast_sp();
    if (g_cal_output[0] && present(s.v))
        IO_set(&g_lnk, g_cal_output, s.v / 1000);
    FTIME now = UTIL_ftime();
    g_last_cal_avg_start = now + s.flush;
    g_last_cal_advance = g_last_cal_avg_start + s.duration;
}

/* Ends the calibration: the saved setpoint written again, the scanning message sent. */
void end_calibration(FTIME finish_average)
{
    g_calibration_finish_average = finish_average;
    g_last_cal_advance = g_last_cal_avg_start = -1;
    g_time_last_sp = UTIL_ftime();
    write_setpoint(g_calibration_save_sp);
    g_calibration_on = FALSE;
    g_calibration_cycles = 0;
    g_eva_calibration_advance = nullptr;
    broadcast_sp();
}

void advance_calibration(const EVENTAT_event_params *, EVENTAT_event_action *action, void *)
{
    if (!g_calibration_on) {
        g_eva_calibration_advance = nullptr;
        return;
    }
    ccn_log_avg(&g_logfile, g_last_cal_avg_start);
    LOG_write(&g_logfile, &g_lnk, "k", g_last_cal_avg_start);
    if (++g_calibration_current >= g_calibration_steps.size()) {
        if (--g_calibration_cycles < 1) {
            if (g_have_comms)
                ccn_queue_status(TRUE, FALSE);
            end_calibration(UTIL_ftime());
            KIVMSG_writemonitor(&g_lnk, 0, UTIL_ftime(), "%s: Calibration scans completed",
                                g_logname);
            return;
        }
        g_calibration_current = 0;
    }
    calibration_apply_step();
    action->repeat_time = g_last_cal_advance;
}

} // namespace

void calibration_setup(CONF_node *local)
{
    CONF_node *cal = CONF_lookup_tree(local, "Calibration");
    if (const char *out = CONF_lookup(local, "Calibration;Output;Voltage"))
        if (!UTIL_strncpynt(g_cal_output, out, sizeof g_cal_output))
            fprintf(stderr, "%s: Calibration;Output;Voltage \"%s\" is too long; no output\n",
                    g_logname, out), g_cal_output[0] = '\0';
    if (!cal)
        return;
    double avg = duration(cal, "Average", 90), flush = duration(cal, "Flush", 30);
    double dt_flush = duration(cal, "dTFlush", 60);
    for (int i = 0; i < CONF_num_children(cal); ++i) {
        CONF_node *child = CONF_child(cal, i);
        if (is_setting(CONF_name(child)) || !CONF_value(child))
            continue;
        cal_step s;
        CCN_parse_step(CONF_value(child), &s.dT, &s.v, &s.d);
        if (!present(s.dT) || !present(s.v))
            continue;
        s.duration = duration(child, "Average", avg);
        BOOL new_dT = g_calibration_steps.empty() || g_calibration_steps.back().dT != s.dT;
        s.flush = duration(child, "Flush", new_dT ? dt_flush : flush);
        g_calibration_steps.push_back(s);
    }
}

void calibration_cleanup(void)
{
    g_calibration_steps.clear();
}

BOOL calibration_running(void)
{
    return g_calibration_on;
}

BOOL should_average(void)
{
    if (!g_calibration_on)
        return LOG_avg_averaging(&g_lac);
    return g_last_cal_avg_start != -1 && UTIL_ftime() >= g_last_cal_avg_start;
}

void start_calibration(int cycles)
{
    if (!g_have_comms || g_calibration_on || g_calibration_steps.empty())
        return;
    g_calibration_cycles = cycles;
    g_calibration_current = 0;
    g_calibration_on = TRUE;
    g_calibration_save_sp = g_last_sp;
    ccn_clear_avgs();
    g_last_cal_dT = g_last_cal_volts = g_last_cal_diameter = g_last_cal_cpc = MISSING_VALUE;
    g_calibration_finish_average = g_last_cal_advance;
    calibration_apply_step();
    g_eva_calibration_advance = EVENTAT_add(g_last_cal_advance, advance_calibration, nullptr, 0);
    ccn_queue_status(TRUE, TRUE);
    KIVMSG_writemonitor(&g_lnk, 0, UTIL_ftime(), "%s: Calibration scans started", g_logname);
}

void stop_calibration(void)
{
    if (g_eva_calibration_advance) {
        EVENTAT_delete(g_eva_calibration_advance);
        g_eva_calibration_advance = nullptr;
    }
    if (!g_calibration_on)
        return;
    ccn_clear_avgs();
    FTIME planned_end = g_last_cal_advance;
    g_last_cal_dT = g_last_cal_volts = g_last_cal_diameter = g_last_cal_cpc = MISSING_VALUE;
    end_calibration(planned_end);
    if (g_have_comms)
        ccn_queue_status(TRUE, FALSE);
    KIVMSG_writemonitor(&g_lnk, 0, UTIL_ftime(), "%s: Calibration scans aborted", g_logname);
}

void calibration_write_avg(LOG_file *lf, FTIME t)
{
    if (g_calibration_on)
        return;
    if (g_calibration_finish_average != -1) {
        if (g_calibration_finish_average >= t) {
            /* The period began before the calibration ended: it is dropped, and so are its
             * samples, so that the next period holds only its own. */
            ccn_clear_avgs();
            return;
        }
        g_calibration_finish_average = -1;
    }
    ccn_log_avg(lf, t);
}

void calibration_note_step(void)
{
    if (!g_calibration_on)
        return;
    g_last_cal_dT = current().dT;
    g_last_cal_volts = current().v;
    g_last_cal_diameter = current().d;
}

void calibration_save_sp(double sp)
{
    g_calibration_save_sp = sp;
}

BOOL calibration_scanning(NET_CCN_Scanning *s)
{
    if (!g_calibration_on)
        return FALSE;
    s->last = current().dT;
    s->time_last = g_last_cal_advance;
    s->next = MISSING_VALUE;
    s->time_next = -1;
    return TRUE;
}

void calibration_reference(const char *source, const NET_COMMON_CNC_Instant *in)
{
    /* Without a tag every counter is a reference, but never this client's own 38. */
    if (strcmp(source, g_logname) == 0)
        return;
    if (g_tag_cpc[0] && !KIVMSG_filter_name_and_tag(&g_lnk, source, g_tag_cpc))
        return;
    if (should_average())
        AVG_shift_add(&g_avg_cpc, in->in);
}
