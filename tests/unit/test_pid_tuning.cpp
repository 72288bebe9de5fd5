// The relay tuning's rules: the gains each rule proposes from one cycle, and cycles that
// measure nothing.
#include "pid_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(PidTuning, GainsOfEachRule)
{
    // Amplitude 0.5, swing 1: Ku = 8·0.5/π = 4/π; period 10 s.
    const double ku = 4 / std::numbers::pi, pu = 10;
    struct Case {
        int rule;
        double p, i, d;
    } cases[] = {
        {GENERICPID_TUNE_TLC_PID, 0.45455 * ku, 22, 1.5873},
        {GENERICPID_TUNE_TLC_PI, 0.3125 * ku, 22, 0},
        {GENERICPID_TUNE_ZN_PID, 0.58824 * ku, 5, 1.25},
        {GENERICPID_TUNE_ZN_PI, 0.45455 * ku, 8.3333, 0},
        {GENERICPID_TUNE_ZN_P, 0.5 * ku, 0, 0},
    };
    for (const Case &c : cases) {
        NET_GENERICPID_Params g = {};
        ASSERT_TRUE(PIDTUNE_gains(c.rule, 0.5, 5.5, 4.5, pu, &g)) << c.rule;
        EXPECT_NEAR(g.p, c.p, 1e-12) << c.rule;
        EXPECT_NEAR(g.i, c.i, 1e-9) << c.rule;
        EXPECT_NEAR(g.d, c.d, 1e-9) << c.rule;
    }
    // High and low the other way round give the same swing.
    NET_GENERICPID_Params g = {};
    ASSERT_TRUE(PIDTUNE_gains(GENERICPID_TUNE_ZN_P, 0.5, 4.5, 5.5, pu, &g));
    EXPECT_NEAR(g.p, 0.5 * ku, 1e-12);
}

TEST(PidTuning, UnknownRuleGivesMissingGains)
{
    NET_GENERICPID_Params g = {};
    ASSERT_TRUE(PIDTUNE_gains(7, 0.5, 5.5, 4.5, 10, &g));
    EXPECT_EQ(g.p, MISSING_VALUE);
    EXPECT_EQ(g.i, MISSING_VALUE);
    EXPECT_EQ(g.d, MISSING_VALUE);
}

TEST(PidTuning, CycleWithoutSwingMeasuresNothing)
{
    const double cases[][2] = {{5, 5}, {MISSING_VALUE, 4}, {5, MISSING_VALUE}, {NAN, 4}};
    for (const auto &c : cases) {
        NET_GENERICPID_Params g = {1, 2, 3};
        EXPECT_FALSE(PIDTUNE_gains(GENERICPID_TUNE_ZN_PID, 0.5, c[0], c[1], 10, &g));
        EXPECT_EQ(g.p, 1);
    }
}

} // namespace
