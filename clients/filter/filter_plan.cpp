#include "filter_plan.h"

#include "util.h"

#include <cmath>

namespace {

constexpr double DAY = 86400.0;

BOOL divides_day(FTIME period)
{
    double n = DAY / period;
    return period < DAY && std::fabs(n - std::round(n)) < 1e-9;
}

/* One pass of the heater search: the heater with the most watts (the first on a tie) among
 * those in the state `on_state` whose switch keeps the output on the goal's side. */
int best_step(const std::vector<double> &watts, uint32_t mask, double output, double goal,
              BOOL on_state)
{
    int best = -1;
    for (size_t i = 0; i < watts.size(); ++i) {
        if (BOOL((mask >> i) & 1u) != on_state)
            continue;
        double next = on_state ? output - watts[i] : output + watts[i];
        if ((on_state ? next >= goal : next <= goal) && (best < 0 || watts[i] > watts[best]))
            best = (int)i;
    }
    return best;
}

/* Switches heaters from `mask` towards the goal until no step fits; gives the output. */
double search(const std::vector<double> &watts, uint32_t &mask, double output, double goal,
              BOOL on_state)
{
    for (int i; (i = best_step(watts, mask, output, goal, on_state)) >= 0;) {
        mask ^= 1u << i;
        output += on_state ? -watts[i] : watts[i];
    }
    return output;
}

} // namespace

FTIME FILTER_period(const FILTER_grid &g)
{
    return g.filtertime > 0 ? g.filtertime : 60.0;
}

FTIME FILTER_align_next_time(const FILTER_grid &g, FTIME t)
{
    if (g.filtertime <= 0)
        return t + 60.0;
    double whole = std::floor(t);
    FTIME base = whole - std::fmod(whole, DAY) + g.starttime;
    double k;
    if (!divides_day(g.filtertime))
        k = t < base ? 0 : std::floor((t - base) / g.filtertime) + 1;
    else
        k = std::floor((t - base) / g.filtertime) + 1;
    FTIME next = base + k * g.filtertime;
    while (next <= t) /* rounding of the division */
        next += g.filtertime;
    if (g.mintime > 0)
        while (next - t < g.mintime)
            next += g.filtertime;
    return next;
}

uint32_t FILTER_fit_heat(const std::vector<double> &watts, double goal, double *output)
{
    double sum = 0;
    for (double w : watts)
        sum += w;
    if (goal <= 0 || UTIL_is_missing(goal) || std::isnan(goal)) {
        *output = 0;
        return 0;
    }
    if (goal >= sum) {
        *output = sum;
        return 0xFFFFFFFFu;
    }
    uint32_t up = 0, all = watts.size() >= 32 ? 0xFFFFFFFFu : (1u << watts.size()) - 1u;
    double up_out = search(watts, up, 0, goal, FALSE);
    if (up_out == goal) {
        *output = up_out;
        return up;
    }
    uint32_t down = all;
    double down_out = search(watts, down, sum, goal, TRUE);
    if (down_out == goal || goal - up_out > down_out - goal) {
        *output = down_out;
        return down;
    }
    *output = up_out;
    return up;
}
