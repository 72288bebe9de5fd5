// The filter sampler's advance grid and rack-heater search, on the cases of a station's
// typical settings.
#include "filter/filter_plan.h"

#include <gtest/gtest.h>

namespace {

constexpr double H = 3600, DAY = 86400;
constexpr double D0 = 1797379200; // a UTC midnight (2026-12-16)

TEST(FilterGrid, NextAdvance)
{
    struct Case {
        const char *what;
        FILTER_grid grid;
        double t, next;
    } cases[] = {
        {"a day from midnight: the next midnight", {DAY, 0, 0}, D0 + 9 * H, D0 + DAY},
        {"6 h from 01:00, before the first boundary", {6 * H, 1 * H, 0}, D0 + 0.5 * H, D0 + 1 * H},
        {"6 h from 01:00, on a boundary: the next", {6 * H, 1 * H, 0}, D0 + 1 * H, D0 + 7 * H},
        {"6 h from 01:00 across midnight", {6 * H, 1 * H, 0}, D0 + 19.5 * H, D0 + DAY + 1 * H},
        {"7 h does not divide the day: from the start time", {7 * H, 20 * H, 0}, D0 + 10 * H, D0 + 20 * H},
        {"6 h runs back from 20:00", {6 * H, 20 * H, 0}, D0 + 10 * H, D0 + 14 * H},
        {"7 h after the start time steps on", {7 * H, 1 * H, 0}, D0 + 9 * H, D0 + 15 * H},
        {"MinTime moves a near advance one period on", {6 * H, 1 * H, 2 * H}, D0 + 0.5 * H, D0 + 7 * H},
        {"MinTime leaves a far one", {6 * H, 1 * H, 2 * H}, D0 + 2 * H, D0 + 7 * H},
        {"no period: 60 s on", {0, 0, 0}, D0 + 100.5, D0 + 160.5},
        {"a negative period: 60 s on", {-5, 0, 0}, D0 + 100, D0 + 160},
        {"a fraction of a second is cut for the day", {H, 0, 0}, D0 + 0.25, D0 + H},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FILTER_align_next_time(c.grid, c.t), c.next);
    }
    EXPECT_EQ(FILTER_period({0, 0, 0}), 60);
    EXPECT_EQ(FILTER_period({-1, 0, 0}), 60);
    EXPECT_EQ(FILTER_period({6 * H, 0, 0}), 6 * H);
}

// Settings far beyond a station's give an advance after the time at once, without stepping
// through the periods between.
TEST(FilterGrid, FarSettingsAreComputedNotStepped)
{
    const double T = D0 + 9 * H + 0.5;
    struct Case {
        const char *what;
        FILTER_grid grid;
        double low, high; /* the advance lies in (low, high] */
    } cases[] = {
        {"a second", {1, 0, 0}, T, T + 0.5},
        {"a minimum time of 1e300 s", {60, 0, 1e300}, T + 0.9e300, 1.1e300},
        {"a minimum time of 1e300 s on 1 s", {1, 0, 1e300}, T + 0.9e300, 1.1e300},
        {"a start time of 1e300 s on a grid that divides the day", {H, 1e300, 0}, T, T + H},
        {"a start time of -1e300 s on a grid that does not", {7 * H, -1e300, 0}, T, 1e300},
        {"a start time of 1e300 s on a grid that does not", {7 * H, 1e300, 0}, T + 0.9e300, 1.1e300},
        {"a period of 1e300 s", {1e300, 0, 0}, T + 0.9e300, 1.1e300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double next = FILTER_align_next_time(c.grid, T);
        EXPECT_GT(next, c.low);
        EXPECT_LE(next, c.high);
    }
}

TEST(FilterHeat, NearestSetOfHeaters)
{
    const std::vector<double> w = {100, 200, 400};
    struct Case {
        double goal;
        uint32_t mask;
        double output;
    } cases[] = {
        {300, 0x3, 300},          // 200 and 100, exact upward
        {250, 0x2, 200},          // upward 200, downward 300: the lower on a tie
        {280, 0x1 | 0x2, 300},    // downward 300 is nearer than upward 200
        {500, 0x1 | 0x4, 500},    // 400 and 100
        {600, 0x2 | 0x4, 600},    // exact downward (all but 100)
        {1000, 0xFFFFFFFFu, 700}, // at or above the sum: everything
        {700, 0xFFFFFFFFu, 700},
        {0, 0, 0},
        {-5, 0, 0},
        {MISSING_VALUE, 0, 0},
        {50, 0, 0}, // nearer nothing than 100 W: upward 0, downward 100, tie to the lower
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.goal);
        double out = -1;
        EXPECT_EQ(FILTER_fit_heat(w, c.goal, &out), c.mask);
        EXPECT_EQ(out, c.output);
    }
    double out = -1;
    EXPECT_EQ(FILTER_fit_heat({}, 100, &out), 0xFFFFFFFFu); // no heaters: the sum is 0
    EXPECT_EQ(out, 0);
}

} // namespace
