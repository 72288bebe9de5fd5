/* PID: the controller's step, its reset and its settings from the configuration tree. */
#include "pid.h"
#include "util.h"

#include <cmath>
#include <cstdio>

namespace {

bool is_value(double v)
{
    return std::isfinite(v) && v != MISSING_VALUE;
}

/* Bounds `v` by the limits that are given (the missing value: none). */
double clamp(double v, double lo, double hi)
{
    // The upper limit is applied last, so it wins if the two are crossed.
    if (is_value(lo) && v < lo)
        v = lo;
    if (is_value(hi) && v > hi)
        v = hi;
    return v;
}

/* Reads a number key into `out` when it is present; FALSE (reported) when it is no number. */
bool number_key(const CONF_node *tree, const char *key, double &out)
{
    const char *text = CONF_lookup(tree, key);
    if (!text)
        return true;
    if (!UTIL_parse_number(text, &out)) {
        fprintf(stderr, "%sPID setting \"%s\": \"%s\" is not a number; default kept\n",
                g_dbg_msg_title, key, text);
        return false;
    }
    return true;
}

} // namespace

BOOL PID_control_build(PID_controller *c, const CONF_node *subtree)
{
    *c = PID_controller{};
    c->params.p = 1;
    // Zero would be a real limit and pin every term at 0, so the limits must start as missing.
    c->P_min = c->P_max = c->I_min = c->I_max = c->D_min = c->D_max = MISSING_VALUE;
    c->out = MISSING_VALUE;
    c->inverse = CONF_bool(CONF_lookup(subtree, "Inverse"), FALSE);
    bool ok = true;
    const struct {
        const char *key;
        double *field;
    } numbers[] = {
        {"P", &c->params.p},  {"I", &c->params.i},     {"D", &c->params.d},
        {"P;Min", &c->P_min}, {"P;Max", &c->P_max},   {"I;Min", &c->I_min},
        {"I;Max", &c->I_max}, {"D;Min", &c->D_min},   {"D;Max", &c->D_max},
    };
    // The call stands left of &&, so later keys are still read after one has failed.
    for (const auto &n : numbers)
        ok = number_key(subtree, n.key, *n.field) && ok;
    ok = PHYSUNITS_buildpoly(&c->pv_cal, CONF_lookup(subtree, "Cal;PV")) && ok;
    ok = PHYSUNITS_buildpoly(&c->out_cal, CONF_lookup(subtree, "Cal;Out")) && ok;
    PID_control_reset(c);
    c->last_itter = UTIL_ftime();
    return ok ? TRUE : FALSE;
}

double PID_control_process(PID_controller *c, double pv, double sp, double dt)
{
    // Leaves `e1` and the integral alone too, so the next valid step takes its error difference
    // from the last valid one.
    if (!is_value(pv) || !is_value(sp))
        return c->out;
    double e = PHYSUNITS_applypoly(&c->pv_cal, sp) - PHYSUNITS_applypoly(&c->pv_cal, pv);
    if (!is_value(e))
        return c->out;
    double g = c->inverse ? -c->params.p : c->params.p;
    // When this is skipped, `i_val` and `d_val` keep their earlier values and still count in the
    // sum below.
    if (is_value(c->e1) && std::isfinite(dt) && dt > 0) {
        if (c->params.i > 0) {
            c->i_val += e * dt / c->params.i;
            /* Hold the integral where its share reaches a limit: no wind-up. */
            double share = g * c->i_val;
            double held = clamp(share, c->I_min, c->I_max);
            // Converts the limited share back to the integral's own units. With g = 2, I_max = 10
            // and i_val = 6 the share 12 is held at 10, so i_val becomes 5. A zero gain cannot be
            // divided by.
            if (held != share && g != 0)
                c->i_val = held / g;
        }
        c->d_val = c->params.d > 0 ? c->params.d * (e - c->e1) / dt : 0;
    }
    c->e1 = e;
    // The integral's share is bounded here again because a preset `i_val`, or one with `i` at 0,
    // has not passed the hold above.
    double sum = clamp(g * e, c->P_min, c->P_max) + clamp(g * c->i_val, c->I_min, c->I_max) +
                 clamp(g * c->d_val, c->D_min, c->D_max);
    // The limits act before this calibration, so they are in the units of the sum, not of the
    // output.
    c->out = PHYSUNITS_applypoly(&c->out_cal, sum);
    return c->out;
}

void PID_control_reset(PID_controller *c)
{
    c->i_val = 0;
    c->d_val = 0;
    // The missing error makes the next step skip integration and differentiation. `out` is kept,
    // so a missing reading after a reset still returns the last output.
    c->e1 = MISSING_VALUE;
}
