/* The particle counter family's computations: concentration from counts, the flow key. */
#include "cnc_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CncConcentration, CountsOverTimeAndFlow)
{
    /* 236 counts in 10 s at 1.415 L/min. */
    EXPECT_NEAR(CNC_concentration(236, 10, CNC_DEFAULT_Q_CC_S), 1.0007067, 1e-6);
    // 5000 counts / (2 s * 10 cm^3/s) = 250. No counts in a valid sample give a true zero, which
    // must not be confused with a missing value.
    EXPECT_DOUBLE_EQ(CNC_concentration(5000, 2, 10), 250.0);
    EXPECT_DOUBLE_EQ(CNC_concentration(0, 1, 10), 0.0);
    /* Counts near the top of an int stay exact in floating point. */
    EXPECT_DOUBLE_EQ(CNC_concentration(2147483647.0, 1, 1), 2147483647.0);
}

TEST(CncConcentration, NoTimeOrNoFlowIsNoSample)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad input is enough to make the result missing. Missing counts are recognised before the
    // division: dividing the marker by 10 or 0.5 would give a different number that no longer
    // reads as missing.
    const struct { double c, t, q; } cases[] = {
        {100, 0, 10}, {100, -1, 10}, {100, 1, 0}, {100, 1, -5},
        {100, 1, inf}, {100, 1, nan}, {nan, 1, 10}, {inf, 1, 10}, {100, nan, 10},
        {MISSING_VALUE, 1, 10}, {MISSING_VALUE, 1, 0.5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CNC_concentration(c.c, c.t, c.q), MISSING_VALUE) << c.c << " " << c.t << " " << c.q;
}

TEST(CncConcentration, NegativeOrNotFiniteIsABadReportWithoutN)
{
    const double inf = std::numeric_limits<double>::infinity();
    // A missing value still counts as a sample and stays as it is. Negative and non-finite values
    // are refused and replaced by the marker, such as 200 counts over 1e-320 s, whose quotient
    // overflows to infinity.
    const struct {
        double n;
        BOOL sample;
        double judged;
    } cases[] = {
        {250.0, TRUE, 250.0},
        {0.0, TRUE, 0.0},
        {MISSING_VALUE, TRUE, MISSING_VALUE},
        {-16.0, FALSE, MISSING_VALUE},
        {CNC_concentration(-500, 1, CNC_DEFAULT_Q_CC_S), FALSE, MISSING_VALUE},
        {CNC_concentration(200, 1e-320, CNC_DEFAULT_Q_CC_S), FALSE, MISSING_VALUE}, /* tiny time */
        {inf, FALSE, MISSING_VALUE},
        {-inf, FALSE, MISSING_VALUE},
        {std::nan(""), FALSE, MISSING_VALUE},
    };
    for (const auto &k : cases) {
        // The value is judged in place, so a copy is passed and the original remains for the
        // messages.
        double n = k.n;
        EXPECT_EQ(CNC_judge_concentration(&n), k.sample) << k.n;
        EXPECT_EQ(n, k.judged) << k.n;
    }
}

TEST(CncConcentration, FlowUnits)
{
    // 1.415 L/min * 1000 / 60 = 23.5833 cm^3/s.
    EXPECT_NEAR(CNC_lpm_to_ccs(1.415), CNC_DEFAULT_Q_CC_S, 1e-4);
    EXPECT_NEAR(CNC_ccs_to_lpm(CNC_DEFAULT_Q_CC_S), 1.415, 1e-6);
}

// Each test gets its own empty tree, so a key set in one cannot reach another.
class CncFlowKey : public ::testing::Test {
protected:
    void SetUp() override { tree = CONF_alloc(); }
    void TearDown() override { CONF_free(tree); }
    CONF_node *tree = nullptr;
};

TEST_F(CncFlowKey, AbsentGivesTheDefault)
{
    // Starting from 0 shows that the default is really written.
    double q = 0;
    ASSERT_TRUE(CNC_read_flow(tree, CNC_DEFAULT_Q_CC_S, &q));
    EXPECT_DOUBLE_EQ(q, CNC_DEFAULT_Q_CC_S);
}

TEST_F(CncFlowKey, ANumberAboveZeroIsTaken)
{
    const struct { const char *text; double q; } cases[] = {
        {"10", 10}, {" 16.5 ", 16.5}, {"1e1", 10}, {"0.001", 0.001},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(CONF_set(tree, CNC_KEY_Q_CC_S, c.text));
        double q = 0;
        EXPECT_TRUE(CNC_read_flow(tree, CNC_DEFAULT_Q_CC_S, &q)) << c.text;
        EXPECT_DOUBLE_EQ(q, c.q) << c.text;
    }
}

TEST_F(CncFlowKey, AnythingElseIsRefusedAndLeavesTheFlowAlone)
{
    // An empty value is refused, although an absent key gives the default. Being above zero is not
    // enough either: 9.999e-99 is refused. The starting value 42 shows that a refusal leaves the
    // caller's flow untouched.
    const char *bad[] = {"", "abc", "0", "-23.5", "nan", "inf", "1e999", "1.415 L/min",
                         "23.5;", "9.999e-99"};
    for (const char *text : bad) {
        ASSERT_TRUE(CONF_set(tree, CNC_KEY_Q_CC_S, text));
        double q = 42;
        EXPECT_FALSE(CNC_read_flow(tree, CNC_DEFAULT_Q_CC_S, &q)) << "\"" << text << "\"";
        EXPECT_EQ(q, 42) << text;
    }
}

// The family's start records whether the flow was configured, afresh for each start: the
// models that measure their flow use a configured one instead.
TEST_F(CncFlowKey, PreInitRecordsWhetherTheFlowWasGiven)
{
    CNC_model model = {};
    model.default_q = CNC_DEFAULT_Q_CC_S;
    // The third row repeats the first after a configured start. A flag or flow left over from the
    // second row would show up there.
    const struct { const char *text; BOOL given; double q; } cases[] = {
        {nullptr, FALSE, CNC_DEFAULT_Q_CC_S},
        {"10", TRUE, 10},
        {nullptr, FALSE, CNC_DEFAULT_Q_CC_S},
    };
    for (const auto &c : cases) {
        CONF_node *local = CONF_alloc();
        if (c.text) {
            ASSERT_TRUE(CONF_set(local, CNC_KEY_Q_CC_S, c.text));
        }
        CNC_pre_init(&model, local);
        EXPECT_EQ(CNC_flow_configured(), c.given) << (c.text ? c.text : "absent");
        EXPECT_DOUBLE_EQ(g_cfg_q_cnc, c.q);
        // The flag and g_cfg_q_cnc are global, so both are read before the cleanup, and the
        // cleanup runs before the next start.
        CNC_instrument_cleanup();
        CONF_free(local);
    }
}

} // namespace
