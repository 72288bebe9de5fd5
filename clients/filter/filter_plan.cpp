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

/* The first point anchor + k * period (k any whole number) above `limit` (`strict`) or at or
 * above it. Computed rather than stepped to, so that no size of the numbers makes it loop:
 * the steps only mend the rounding of the division. */
FTIME grid_point(FTIME anchor, FTIME period, FTIME limit, BOOL strict)
{
    auto short_of = [&](FTIME p) { return strict ? p <= limit : p < limit; };
    FTIME p = anchor + std::floor((limit - anchor) / period) * period;
    if (!short_of(p - period))
        p -= period;
    for (int step = 0; step < 2 && short_of(p); ++step)
        p += period;
    return p;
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
    const FTIME period = g.filtertime;
    double whole = std::floor(t);
    FTIME day = whole - std::fmod(whole, DAY);
    FTIME next;
    if (divides_day(period)) /* the grid runs on across midnight: any whole turn back is on it */
        next = grid_point(day + std::fmod(g.starttime, period), period, t, TRUE);
    else if (t < day + g.starttime)
        next = day + g.starttime;
    else
        next = grid_point(day + g.starttime, period, t, TRUE);
    if (g.mintime > 0 && next - t < g.mintime)
        next = grid_point(next, period, t + g.mintime, FALSE);
    /* Only numbers far beyond any station's (a start time of many years) can fail the grid's
     * arithmetic; they get one period on. */
    return next > t ? next : t + period;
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
