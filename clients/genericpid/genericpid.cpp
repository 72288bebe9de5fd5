/* kiv2.genericpid: one PID control loop over named channels. The process value comes from the
 * MSG_IO_INSTANT of whatever program owns the "chan;PV" channel; each value steps the library's
 * controller, whose output is asked of the owner of "chan;Out" (IO_set). The console sets the
 * setpoint, gains and limits, resets the loop and runs a relay tuning that proposes gains. No
 * serial port; record "m" logs the integral and derivative terms, record "t" each tuning's
 * results. */
#include "frame/frame.h"
#include "pid_tuning.h"

#include "avg.h"
#include "libkiv.h"
#include "io.h"
#include "pid.h"
#include "util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Works from bus messages alone: a process value enters new_input, which first moves a running
// tuning on and steps the controller only when no tuning holds the output. Tuning is a state
// machine in tuning_iterate that swings the output between two levels, turns the measured cycles
// into averaged gains and hands the output back through tuning_stop. Setpoints from the settings,
// the console and output variables all pass through change_sp. The functions share the globals
// below, and pre_init has to fill them before the first message comes.
constexpr size_t CHAN_SIZE = 32;

char g_chan_pv[CHAN_SIZE];
// Empty when not configured: the controller is still stepped and published, but nothing is sent
// and a tuning is refused.
char g_chan_out[CHAN_SIZE];
// While this is missing the controller is not stepped.
double g_sp = MISSING_VALUE;
double g_last_pv = MISSING_VALUE;
double g_last_out = MISSING_VALUE;
BOOL g_assume_stablity = FALSE;
PID_controller g_controller;
IO_real_output_def g_ao_var_defs;

/* ---- Tuning state ---- */
NET_GENERICPID_TuningState g_tuning_state = GENERICPID_NOTTUNING;
// The latest process values of a tuning. Its length comes from the request, so it is built anew
// for each tuning.
AVG_fixed g_tuning_stablity;
double g_tuning_stablity_stdev = 0;
double g_tuning_out_base = 0;
double g_tuning_out_amp = 0;
// TRUE when a lower output is taken to lower the process value; tuning_start sets it to the
// opposite of the controller's inverse flag.
BOOL g_tuning_polarity = TRUE;
// The level whose crossing flips the relay: the mean process value at rest with the base output.
double g_tuning_switch = MISSING_VALUE;
double g_tuning_high = MISSING_VALUE;
double g_tuning_low = MISSING_VALUE;
// Time of the crossing that began the current measured cycle; -1 before the first one.
FTIME g_tuning_last_switch = -1;
int g_tuning_prime_run = 0, g_tuning_num_prime_runs = 0;
int g_tuning_run = 0, g_tuning_num_runs = 0;
int g_tuning_param_gen = GENERICPID_TUNE_ZN_PID;
AVG_shifting g_avg_tune_p, g_avg_tune_i, g_avg_tune_d;
// Means and spreads over the cycles counted so far; g_last_run_results holds the latest cycle
// alone.
NET_GENERICPID_TuningResults g_tuning_results;
NET_GENERICPID_Params g_last_run_results;

// The rows hold addresses, so a record shows the values as they stand when it is written.
// define_records picks rows by the names in the first column.
LOG_map_defn g_lmd[] = {
    {"ZPIDI", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_controller.i_val, nullptr, nullptr, nullptr,
     "PID integral value"},
    {"ZPIDD", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_controller.d_val, nullptr, nullptr, nullptr,
     "PID derivative value"},
    {"ZTUNP", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_tuning_results.params.p, nullptr, nullptr,
     nullptr, "Tuning results P"},
    {"ZTUNI", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_tuning_results.params.i, nullptr, nullptr,
     nullptr, "Tuning results I"},
    {"ZTUND", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_tuning_results.params.d, nullptr, nullptr,
     nullptr, "Tuning results D"},
    {"ZTUNPg", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_tuning_results.stddev.p, nullptr, nullptr,
     nullptr, "Tuning results stddev P"},
    {"ZTUNIg", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_tuning_results.stddev.i, nullptr, nullptr,
     nullptr, "Tuning results stddev I"},
    {"ZTUNDg", "*+01.4.02e", nullptr, LVT_DOUBLE, &g_tuning_results.stddev.d, nullptr, nullptr,
     nullptr, "Tuning results stddev D"},
    {"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <class T> void queue(int type, DWORD flags, const T &data, const char *ds_name)
{
    // Sends the bytes of T itself, so T has to be the message struct that ds_name names, not a
    // pointer to it.
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, &data, sizeof data, ds_name);
}

void set_output(double value)
{
    // No test for an empty channel: this runs only during a tuning, and tuning_start refuses to
    // begin without an output channel.
    IO_set(&g_lnk, g_chan_out, value);
    g_last_out = value;
}

/* ---- The controller ---- */

void change_sp(double sp)
{
    // The missing value is accepted and stops the control; the last output is then left standing.
    // The integral is not touched by a new setpoint.
    g_sp = sp;
    queue(MSG_GENERICPID_SETPOINT, 3, NET_GENERICPID_Setpoint{sp}, "NET_GENERICPID_Setpoint");
}

void broadcast_info(void)
{
    NET_GENERICPID_Info info = {};
    UTIL_strncpynt(info.chan_pv, g_chan_pv, sizeof info.chan_pv);
    UTIL_strncpynt(info.chan_out, g_chan_out, sizeof info.chan_out);
    const PID_controller &c = g_controller;
    info.params.params = {c.params.p, c.params.i, c.params.d};
    info.params.min = {c.P_min, c.I_min, c.D_min};
    info.params.max = {c.P_max, c.I_max, c.D_max};
    queue(MSG_GENERICPID_INFO, 3, info, "NET_GENERICPID_Info");
}

/* With "AssumeStablity" the integral starts where the loop would rest at the setpoint. */
void do_reset(void)
{
    PID_controller &c = g_controller;
    PID_control_reset(&c);
    // When one of these holds, the controller stays as the plain reset left it. A P gain of 0
    // would also make the division below impossible.
    if (!g_assume_stablity || c.params.p == 0 || UTIL_is_missing(g_sp))
        return;
    double v = PHYSUNITS_applypoly(&c.pv_cal, g_sp);
    if (UTIL_is_missing(v))
        return;
    // With a P gain of 2 and a polynomial value of 50 the integral starts at 25, or at -25 for an
    // inverse controller.
    c.i_val = (c.inverse ? -v : v) / c.params.p;
}

void send_instant(double pv, double out, double i_val, double d_val)
{
    // Stamped with the time of sending, not with the time the process value carried.
    queue(MSG_GENERICPID_INSTANT, 1, NET_GENERICPID_Instant{UTIL_ftime(), pv, out, i_val, d_val},
          "NET_GENERICPID_Instant");
}

/* ---- Relay tuning ---- */

BOOL tuning(void)
{
    return g_tuning_state != GENERICPID_NOTTUNING;
}

void broadcast_tuning_state(void)
{
    // The two waiting states keep this run 0 of 1. In the other states run counts finished cycles,
    // so three priming cycles show as 0, 1 and 2 of 3.
    NET_GENERICPID_TuningSatus s = {int32_t(g_tuning_state), 0, 1};
    if (g_tuning_state == GENERICPID_NOTTUNING) {
        s.run_max = 0;
    } else if (g_tuning_state == GENERICPID_DOWNWARD_PRIME ||
               g_tuning_state == GENERICPID_UPWARD_PRIME) {
        s.run = uint32_t(g_tuning_prime_run);
        s.run_max = uint32_t(g_tuning_num_prime_runs);
    } else if (g_tuning_state == GENERICPID_DOWNWARD || g_tuning_state == GENERICPID_UPWARD) {
        s.run = uint32_t(g_tuning_run);
        s.run_max = uint32_t(g_tuning_num_runs);
    }
    queue(MSG_GENERICPID_TUNING_STATUS, 3, s, "NET_GENERICPID_TuningSatus");
}

/* A new relay position: the state, the output and the status. */
void relay(NET_GENERICPID_TuningState state, double out)
{
    // Set before the broadcast, which reads it.
    g_tuning_state = state;
    set_output(out);
    broadcast_tuning_state();
}

// Differs from relay in emptying the window: at_rest then judges only values that came after the
// output moved. The caller has to read the window's mean before this call.
void tuning_seek_to_value(double value, NET_GENERICPID_TuningState state)
{
    g_tuning_state = state;
    IO_set(&g_lnk, g_chan_out, value);
    AVG_fixed_clear(&g_tuning_stablity);
    broadcast_tuning_state();
    g_last_out = value;
}

void set_missing(NET_GENERICPID_Params &p)
{
    p = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
}

void queue_results(void)
{
    queue(MSG_GENERICPID_TUNING_RESULTS, 1, g_tuning_results, "NET_GENERICPID_TuningResults");
}

void tuning_start(const NET_GENERICPID_TuningRequest &rq)
{
    // Without an output there is nothing to swing, and a window of no samples could not show rest.
    if (!g_chan_out[0] || rq.stablity_samples == 0)
        return;
    for (double v : {rq.stablity_stddev, rq.start_out, rq.output_amp})
        if (!std::isfinite(v) || UTIL_is_missing(v)) {
            FRAME_monitor("%s: Refused a tuning request whose values are no numbers");
            return;
        }
    // The request has passed its checks by now, so a refused one leaves the old window alone. If
    // the new window fails, the state is still GENERICPID_NOTTUNING and normal control goes on.
    AVG_fixed_delete(&g_tuning_stablity);
    if (!AVG_fixed_init(&g_tuning_stablity, rq.stablity_samples)) {
        FRAME_monitor("%s: No memory for the tuning's stability window");
        return;
    }
    g_tuning_stablity_stdev = rq.stablity_stddev;
    g_tuning_out_base = rq.start_out;
    // The sign is dropped so that the low level is never above the high one: base 50 with
    // amplitude -10 swings between 40 and 60.
    g_tuning_out_amp = std::fabs(rq.output_amp);
    g_tuning_polarity = !g_controller.inverse;
    g_tuning_switch = g_tuning_high = g_tuning_low = MISSING_VALUE;
    g_tuning_last_switch = -1;
    g_tuning_prime_run = g_tuning_run = 0;
    g_tuning_num_runs = int(rq.num_runs);
    g_tuning_num_prime_runs = int(rq.num_prime);
    g_tuning_param_gen = rq.param_gen;
    AVG_shift_clear(&g_avg_tune_p);
    AVG_shift_clear(&g_avg_tune_i);
    AVG_shift_clear(&g_avg_tune_d);
    // Emptied before queue_results below, so that listeners do not take the previous tuning's
    // gains for this one's.
    set_missing(g_tuning_results.params);
    set_missing(g_tuning_results.stddev);
    set_missing(g_last_run_results);
    tuning_seek_to_value(g_tuning_out_base, GENERICPID_WAIT_BASE_STABLITY);
    queue_results();
}

void tuning_stop(void)
{
    // A stop while idle does nothing, so it writes no record. One that comes before the first
    // counted cycle does write a record, with the results missing.
    if (!tuning())
        return;
    g_tuning_state = GENERICPID_NOTTUNING;
    LOG_write(&g_logfile, &g_lnk, "t", UTIL_ftime());
    queue_results();
    broadcast_tuning_state();
    // The controller was not stepped during the tuning, so it starts afresh. The gains found are
    // only published; g_controller keeps its own.
    do_reset();
}

/* One measured cycle; FALSE when it had no swing and so is not counted. */
BOOL calculate_tuning(double period)
{
    NET_GENERICPID_Params g;
    // On FALSE the averages and the last results are unchanged.
    if (!PIDTUNE_gains(g_tuning_param_gen, g_tuning_out_amp, g_tuning_high, g_tuning_low, period,
                       &g))
        return FALSE;
    AVG_shift_add(&g_avg_tune_p, g.p);
    AVG_shift_add(&g_avg_tune_i, g.i);
    AVG_shift_add(&g_avg_tune_d, g.d);
    g_tuning_results.params = {AVG_shift_avg(&g_avg_tune_p), AVG_shift_avg(&g_avg_tune_i),
                               AVG_shift_avg(&g_avg_tune_d)};
    g_tuning_results.stddev = {AVG_shift_stddev(&g_avg_tune_p), AVG_shift_stddev(&g_avg_tune_i),
                               AVG_shift_stddev(&g_avg_tune_d)};
    g_last_run_results = g;
    return TRUE;
}

BOOL at_rest(void)
{
    // Rest needs a full window and a spread no greater than the requested one: with a limit of
    // 0.5, a spread of 0.5 passes and 0.51 does not.
    double sd = AVG_fixed_stddev(&g_tuning_stablity);
    return AVG_fixed_frac_full(&g_tuning_stablity) >= 1 && !UTIL_is_missing(sd) &&
           !(sd > g_tuning_stablity_stdev);
}

/* Strict crossings of the switching level: "below" is where the low output drives the value. */
BOOL crossed_low(double pv)
{
    // At a level of 20, a value of 19.9 counts here for a direct loop and 20.1 for an inverse one;
    // exactly 20 flips nothing either way.
    return g_tuning_polarity ? pv < g_tuning_switch : pv > g_tuning_switch;
}
BOOL crossed_high(double pv)
{
    return g_tuning_polarity ? pv > g_tuning_switch : pv < g_tuning_switch;
}

void track_high(double pv)
{
    // Missing stands for no extreme yet, so the first value of a cycle is taken as it is.
    if (UTIL_is_missing(g_tuning_high) || pv > g_tuning_high)
        g_tuning_high = pv;
}
void track_low(double pv)
{
    if (UTIL_is_missing(g_tuning_low) || pv < g_tuning_low)
        g_tuning_low = pv;
}

/* The end of a measured cycle; FALSE when that was the last one and the tuning ended. */
BOOL end_cycle(void)
{
    FTIME now = UTIL_ftime();
    double period = now - g_tuning_last_switch;
    // Moved on even when the cycle is not counted, so the next period is measured from this
    // crossing.
    g_tuning_last_switch = now;
    // The run number rises only for a counted cycle, so one without a swing is repeated. A request
    // for 0 runs still measures one; with 3, the third counted cycle ends the tuning.
    if (calculate_tuning(period) && ++g_tuning_run >= std::max(g_tuning_num_runs, 1)) {
        tuning_stop();
        return FALSE;
    }
    relay(GENERICPID_DOWNWARD, g_tuning_out_base - g_tuning_out_amp);
    // Cleared only after calculate_tuning has used them; the next cycle finds its own extremes.
    g_tuning_high = g_tuning_low = MISSING_VALUE;
    return TRUE;
}

void tuning_iterate(void)
{
    if (!tuning())
        return;
    const double pv = g_last_pv;
    // Added before the state is looked at, so at_rest judges the window with this value in it.
    AVG_fixed_add(&g_tuning_stablity, pv);
    const double lo = g_tuning_out_base - g_tuning_out_amp;
    const double hi = g_tuning_out_base + g_tuning_out_amp;
    /* A missing value is no crossing and no extreme; it only waits in the window. */
    const BOOL have_pv = !UTIL_is_missing(pv) && std::isfinite(pv);
    switch (g_tuning_state) {
    case GENERICPID_WAIT_BASE_STABLITY:
        if (at_rest()) {
            // Read first, because the seek below empties the window.
            g_tuning_switch = AVG_fixed_avg(&g_tuning_stablity);
            tuning_seek_to_value(hi, GENERICPID_WAIT_HIGH_STABLITY);
        }
        break;
    case GENERICPID_WAIT_HIGH_STABLITY:
        // Resting at the high output puts the value on the far side of the switching level, so the
        // first crossing to wait for is the low one.
        if (at_rest())
            relay(GENERICPID_DOWNWARD_PRIME, lo);
        break;
    case GENERICPID_DOWNWARD_PRIME:
        if (have_pv && crossed_low(pv))
            relay(GENERICPID_UPWARD_PRIME, hi);
        break;
    case GENERICPID_UPWARD_PRIME:
        if (have_pv && crossed_high(pv)) {
            // Priming lets the swing settle unmeasured. A request for 0 or 1 gives one priming
            // cycle; with 3, the third high crossing starts the measurement.
            if (++g_tuning_prime_run < g_tuning_num_prime_runs) {
                relay(GENERICPID_DOWNWARD_PRIME, lo);
            } else {
                g_tuning_high = g_tuning_low = MISSING_VALUE;
                // Measured cycles run from one high crossing to the next, so the clock starts at
                // this one.
                g_tuning_last_switch = UTIL_ftime();
                relay(GENERICPID_DOWNWARD, lo);
            }
        }
        break;
    case GENERICPID_DOWNWARD:
        if (!have_pv)
            break;
        // Just after the output drops, the value still overshoots on the side it came from: that
        // is the peak of a direct loop and the trough of an inverse one. The upward half below
        // collects the opposite extreme.
        if (g_tuning_polarity)
            track_high(pv);
        else
            track_low(pv);
        if (crossed_low(pv)) {
            if (g_tuning_polarity)
                g_tuning_low = MISSING_VALUE;
            else
                g_tuning_high = MISSING_VALUE;
            relay(GENERICPID_UPWARD, hi);
        }
        break;
    case GENERICPID_UPWARD:
        if (!have_pv)
            break;
        if (g_tuning_polarity)
            track_low(pv);
        else
            track_high(pv);
        // After the last cycle the tuning is over, so no tuning message follows; new_input goes on
        // to the controller with this same value.
        if (crossed_high(pv) && !end_cycle())
            return;
        break;
    case GENERICPID_NOTTUNING:
        break;
    }
    NET_GENERICPID_TuningInstant ti = {AVG_fixed_stddev(&g_tuning_stablity), g_tuning_results,
                                       g_last_run_results};
    queue(MSG_GENERICPID_TUNING_INSTANT, 1, ti, "NET_GENERICPID_TuningInstant");
    // The integral and derivative are sent as missing because the controller is not being stepped.
    send_instant(pv, g_last_out, MISSING_VALUE, MISSING_VALUE);
}

/* ---- Process values and requests ---- */

void new_input(double value, FTIME t)
{
    // Taken before tuning_iterate, which may end the tuning and reset the controller.
    double dT = t - g_controller.last_itter;
    g_last_pv = value;
    tuning_iterate();
    // Kept up to date during a tuning too, so the first step afterwards covers one interval and
    // not the whole tuning.
    g_controller.last_itter = t;
    if (tuning())
        return;
    // A value with the same or an older time does not step the controller; the instant below then
    // repeats the last output.
    if (dT > 0 && !UTIL_is_missing(g_sp)) {
        g_last_out = PID_control_process(&g_controller, value, g_sp, dT);
        if (g_chan_out[0])
            IO_set(&g_lnk, g_chan_out, g_last_out);
    }
    send_instant(value, g_last_out, g_controller.i_val, g_controller.d_val);
}

/* Gains must be numbers; a limit is a number or the missing value (no limit). */
BOOL valid_params(const NET_GENERICPID_ControllerParams &cp)
{
    auto number = [](double v) { return std::isfinite(v) && !UTIL_is_missing(v); };
    // The missing value is itself finite, so this test lets it through while number has to exclude
    // it.
    auto limit = [](double v) { return std::isfinite(v); };
    return number(cp.params.p) && number(cp.params.i) && number(cp.params.d) &&
           limit(cp.min.p) && limit(cp.min.i) && limit(cp.min.d) && limit(cp.max.p) &&
           limit(cp.max.i) && limit(cp.max.d);
}

void apply_params(const NET_GENERICPID_ControllerParams &cp)
{
    PID_controller &c = g_controller;
    c.params = {cp.params.p, cp.params.i, cp.params.d};
    c.P_min = cp.min.p;
    c.I_min = cp.min.i;
    c.D_min = cp.min.d;
    c.P_max = cp.max.p;
    c.I_max = cp.max.i;
    c.D_max = cp.max.d;
}

void message_proc(KIVMSG_proc_msg *pm, void *)
{
    const void *d = pm->pds;
    switch (pm->msg->msg) {
    case MSG_IO_INSTANT:
        if (d) {
            const auto *m = static_cast<const NET_IO_MultiReal *>(d);
            // A count above 64 is cut there. If the channel stands twice in one message, the
            // second value has the same time and so does not step the controller.
            for (uint32_t k = 0; k < m->n && k < 64; ++k)
                if (strcmp(m->chans[k].name, g_chan_pv) == 0)
                    new_input(m->chans[k].val, m->curtime);
        }
        break;
    case MSG_GENERICPID_SET:
        if (d) {
            double sp = static_cast<const NET_GENERICPID_Setpoint *>(d)->sp;
            // The missing value passes this test, which is how a console can switch the control
            // off.
            if (std::isfinite(sp))
                change_sp(sp);
            else
                FRAME_monitor("%s: Refused a setpoint that is no number");
        }
        break;
    case MSG_GENERICPID_SET_PARMS:
        if (d && !valid_params(*static_cast<const NET_GENERICPID_ControllerParams *>(d))) {
            FRAME_monitor("%s: Refused controller parameters that are no numbers");
        } else if (d) {
            // Applied before do_reset, which divides by the new P gain. A set with one bad number
            // is refused whole, so old and new gains never mix.
            apply_params(*static_cast<const NET_GENERICPID_ControllerParams *>(d));
            broadcast_info();
            do_reset();
        }
        break;
    case MSG_GENERICPID_RESET:
        do_reset();
        break;
    case MSG_GENERICPID_TUNING_START:
        // A start that comes during a tuning is ignored and the running one goes on.
        if (d && !tuning())
            tuning_start(*static_cast<const NET_GENERICPID_TuningRequest *>(d));
        break;
    case MSG_GENERICPID_TUNING_STOP:
        tuning_stop();
        break;
    default:
        break;
    }
}

/* ---- Start-up and the frame's hooks ---- */

void io_set_aot(const char *, void *, double value)
{
    if (std::isfinite(value))
        change_sp(value);
    else
        FRAME_monitor("%s: Refused a setpoint that is no number");
}

void define_aot_var(IO_real_output_var_defn *def)
{
    def->valid = TRUE;
    // Writing any variable built from "SPVar" therefore changes the setpoint; the handler needs no
    // data of its own.
    def->set = io_set_aot;
    def->set_pd = nullptr;
}

[[noreturn]] void config_error(const char *what)
{
    fprintf(stderr, "%s%s, aborting\n", g_dbg_msg_title, what);
    // exit runs the frame's exit handler, so the stages reached so far are still undone.
    exit(3);
}

void copy_channel(char *dst, CONF_node *local, const char *key)
{
    const char *v = CONF_lookup(local, key);
    // Copied because the frame frees the tree after the set-up. dst has to hold CHAN_SIZE
    // characters; being a pointer, its own size cannot be asked here.
    UTIL_strncpynt(dst, v ? v : "", CHAN_SIZE);
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    for (AVG_shifting *a : {&g_avg_tune_p, &g_avg_tune_i, &g_avg_tune_d}) {
        AVG_shift_init(a);
        AVG_shift_set_maxium_samples(a, 0);
    }
    copy_channel(g_chan_pv, local, "chan;PV");
    copy_channel(g_chan_out, local, "chan;Out");
    /* The missing value's own text means no control; any text that is no number, "nan" and
     * "inf" included, is refused rather than taken for it. */
    const char *sp = CONF_lookup(local, "SP");
    // Without the key g_sp stays missing, and the program starts without control.
    if (sp && !UTIL_parse_number(sp, &g_sp))
        config_error("Invalid setpoint \"SP\"");
    g_assume_stablity = CONF_bool(CONF_lookup(local, "AssumeStablity"), FALSE);
    if (!PID_control_build(&g_controller, local))
        config_error("Invalid controller settings");
    set_missing(g_tuning_results.params);
    set_missing(g_tuning_results.stddev);
    set_missing(g_last_run_results);
    // Last, since it uses the setpoint, the "AssumeStablity" setting and the controller built
    // above.
    do_reset();
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    // Done even without an "SPVar" section, so that instrument_cleanup has an initialised set to
    // delete.
    IO_real_output_init(&g_ao_var_defs);
    if (CONF_node *sp_vars = CONF_lookup_tree(local, "SPVar"))
        IO_real_output_build(&g_ao_var_defs, sp_vars, define_aot_var);
    // Stores the same value again for the sake of its message, which pre_init could not send
    // before the link was up.
    change_sp(g_sp);
    broadcast_info();
    broadcast_tuning_state();
    IO_request_resend_real(&g_lnk);
}

void instrument_cleanup(void)
{
    // The frame runs this before IO_cleanup, so the output variables go while the IO layer still
    // stands.
    AVG_shift_delete(&g_avg_tune_p);
    AVG_shift_delete(&g_avg_tune_i);
    AVG_shift_delete(&g_avg_tune_d);
    AVG_fixed_delete(&g_tuning_stablity);
    IO_real_output_delete(&g_ao_var_defs);
}

void write_avg(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "a", t);
}

void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", "", g_lmd, local, TRUE);
    LOG_define_record(lf, "m", "F;ZPIDI;ZPIDD", g_lmd, local, TRUE);
    // Written by tuning_stop, once for each tuning. The names in these lists have to match rows of
    // g_lmd.
    LOG_define_record(lf, "t", "ZTUNP;ZTUNI;ZTUND;ZTUNPg;ZTUNIg;ZTUNDg", g_lmd, local, TRUE);
}

void register_links(INST_link *link)
{
    IO_register_link(link);
}

BOOL io_stage_init(CONF_node *, CONF_node *)
{
    // Only adapts the signature: a stage is handed the two configuration nodes, which IO_init does
    // not take.
    return IO_init();
}

const FRAME_stage g_stages[] = {
    {io_stage_init, IO_cleanup, "Unable to initialize IO control", 6},
};

// This list replaces the frame's default, so "log" is named again beside "io".
const char *const g_groups[] = {"log", "io", nullptr};

// With no start_comms there is no comms step, and the loop stays on short_pause, yielding between
// message passes. A failed wait for the server exits with 5, as the IO stage uses 6.
const FRAME_client g_client = {
    .type = "genericpid",
    .header_line = "!fil;kiv2;revision,$Revision: 2592 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .message_proc = message_proc,
    .write_avg = write_avg,
    .write_monitor = write_monitor,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_YIELD, 0, FALSE},
    .long_pause = {FRAME_PAUSE_YIELD, 0, FALSE},
    .options = FRAME_NO_PORT,
    .codes = {.wait = 5},
    .groups = g_groups,
    .register_links = register_links,
    .stages = g_stages,
    .n_stages = 1,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
