// The PID controller: proportional, integral and derivative steps, limits without wind-up,
// reverse action, calibrations, resets, missing inputs and its configuration keys.
#include "pid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a controller from key and value pairs and keeps the configuration tree until the
// controller goes out of scope.
struct Controller {
    PID_controller c;
    CONF_node *tree = CONF_alloc();
    explicit Controller(std::initializer_list<std::pair<const char *, const char *>> keys = {})
    {
        for (const auto &k : keys)
            CONF_set(tree, k.first, k.second);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(PID_control_build(&c, tree));
    }
    ~Controller() { CONF_free(tree); }
    double step(double pv, double sp, double dt = 1.0) { return PID_control_process(&c, pv, sp, dt); }
};

} // namespace

TEST(Pid, DefaultsAreAPlainProportionalController)
{
    PID_controller c;
    ASSERT_TRUE(PID_control_build(&c, nullptr));
    EXPECT_EQ(c.params.p, 1.0);
    EXPECT_EQ(c.params.i, 0.0);
    EXPECT_EQ(c.inverse, FALSE);
    // The build stamps the current time; 5 s of slack allows for a slow machine.
    EXPECT_NEAR(c.last_itter, UTIL_ftime(), 5.0);
    EXPECT_EQ(c.out, MISSING_VALUE);
    EXPECT_DOUBLE_EQ(PID_control_process(&c, 7, 10, 1), 3.0);
    EXPECT_DOUBLE_EQ(PID_control_process(&c, 7, 10, 100), 3.0);
}

TEST(Pid, ProportionalAndReverseAction)
{
    Controller direct({{"P", "2"}});
    EXPECT_DOUBLE_EQ(direct.step(7, 10), 6.0);
    Controller inverse({{"P", "2"}, {"Inverse", "TRUE"}});
    EXPECT_DOUBLE_EQ(inverse.step(7, 10), -6.0);
}

TEST(Pid, IntegralStartsAfterTheFirstStep)
{
    Controller pi({{"P", "1"}, {"I", "10"}});
    EXPECT_DOUBLE_EQ(pi.step(9, 10, 1e9), 1.0); // a long pause before the first step is harmless
    EXPECT_DOUBLE_EQ(pi.step(9, 10, 1), 1.1);
    EXPECT_DOUBLE_EQ(pi.step(9, 10, 2), 1.3);
    EXPECT_DOUBLE_EQ(pi.c.i_val, 0.3);
    EXPECT_DOUBLE_EQ(pi.step(9, 10, 0), 1.3); // no time passed: nothing integrated
    // The reset also forgets the previous error, so the step after it counts as a first step and
    // its 5 s are not integrated.
    PID_control_reset(&pi.c);
    EXPECT_EQ(pi.c.i_val, 0.0);
    EXPECT_EQ(pi.c.e1, MISSING_VALUE);
    EXPECT_DOUBLE_EQ(pi.step(9, 10, 5), 1.0);
}

TEST(Pid, DerivativeOfTheError)
{
    Controller pd({{"P", "0.5"}, {"D", "2"}});
    EXPECT_DOUBLE_EQ(pd.step(9, 10), 0.5);  // e = 1, no derivative yet
    // P scales the sum of the terms, derivative included: 0.5·(3 + 4) = 3.5.
    EXPECT_DOUBLE_EQ(pd.step(7, 10), 0.5 * (3 + 2 * 2.0)); // e = 3 after 1 s: d_val 4
    EXPECT_DOUBLE_EQ(pd.c.d_val, 4.0);
    EXPECT_DOUBLE_EQ(pd.step(7, 10, 2), 1.5); // steady: derivative back to 0
}

TEST(Pid, LimitsBoundEachTermAndTheIntegralDoesNotWindUp)
{
    // P has an upper limit only, so a negative proportional term passes unbounded further down.
    Controller c({{"P", "1"}, {"I", "1"}, {"I;Max", "0.5"}, {"I;Min", "-2"},
                  {"P;Max", "0.25"}, {"D", "1"}, {"D;Min", "-0.1"}});
    c.step(9, 10);
    for (int i = 0; i < 100; ++i)
        c.step(9, 10); // e = 1 for 100 s
    EXPECT_DOUBLE_EQ(c.c.i_val, 0.5);
    EXPECT_DOUBLE_EQ(c.step(9, 10), 0.25 + 0.5);
    // The error turns: the integral comes down at once instead of unwinding 100 s of error.
    double out = c.step(11, 10); // e = -1: P -1, I 0.5 - 1 = -0.5, D -2 held at -0.1
    EXPECT_DOUBLE_EQ(out, -1 - 0.5 - 0.1);
    // From -0.5, ten more steps of -1 would reach -10.5; I;Min stops the integral at -2.
    for (int i = 0; i < 10; ++i)
        c.step(11, 10);
    EXPECT_DOUBLE_EQ(c.c.i_val, -2.0);
}

TEST(Pid, CalibrationsOnInputAndOutput)
{
    Controller c({{"P", "3"}, {"Cal;PV", "1,2"}, {"Cal;Out", "10,1"}});
    // Error in calibrated units: (1 + 2·5) - (1 + 2·4) = 2; output 10 + 3·2.
    EXPECT_DOUBLE_EQ(c.step(4, 5), 16.0);
}

// With no error the output comes from the integral alone, as P·i_val. To hold 2·5 = 10 with P 4,
// i_val must be 2.5. Reverse action negates the output, so there it must be -2.5.
TEST(Pid, PresetIntegralHoldsTheCalibratedSetpointEitherWay)
{
    for (const char *inverse : {"FALSE", "TRUE"}) {
        Controller c({{"P", "4"}, {"I", "30"}, {"Cal;PV", "0,2"}, {"Inverse", inverse}});
        double sp = 5;
        double preset = PHYSUNITS_applypoly(&c.c.pv_cal, sp);
        if (c.c.inverse)
            preset = -preset;
        // The reset has to come before the preset, since it sets i_val to 0.
        PID_control_reset(&c.c);
        c.c.i_val = preset / c.c.params.p;
        EXPECT_DOUBLE_EQ(c.step(sp, sp), 10.0) << inverse;
        // A second step does integrate, but over an error of 0, so the output stays put.
        EXPECT_DOUBLE_EQ(c.step(sp, sp), 10.0) << inverse;
    }
}

TEST(Pid, MissingInputsHoldTheLastOutput)
{
    Controller c({{"P", "1"}, {"I", "1"}});
    // No output has been computed yet, so the one held is still MISSING_VALUE.
    EXPECT_EQ(c.step(MISSING_VALUE, 10), MISSING_VALUE);
    c.step(8, 10);
    // e = 2: the first step gives 2, the second adds 2·1/1 and gives 4.
    double held = c.step(8, 10);
    EXPECT_DOUBLE_EQ(c.step(MISSING_VALUE, 10), held);
    EXPECT_DOUBLE_EQ(c.step(8, MISSING_VALUE), held);
    // Steps with a missing input integrate nothing, so only the second step's 2 is in the sum.
    EXPECT_DOUBLE_EQ(c.c.i_val, 2.0);
}

TEST(Pid, BadSettingsAreReportedAndTheRestIsRead)
{
    CONF_node *tree = CONF_alloc();
    CONF_set(tree, "P", "fast");
    CONF_set(tree, "I", "12");
    // 1e999 is beyond the range of a double; the limit stays missing.
    CONF_set(tree, "D;Max", "1e999");
    CONF_set(tree, "Cal;Out", "1,x");
    PID_controller c;
    EXPECT_FALSE(PID_control_build(&c, tree));
    EXPECT_EQ(c.params.p, 1.0);
    EXPECT_EQ(c.params.i, 12.0);
    EXPECT_EQ(c.D_max, MISSING_VALUE);
    EXPECT_EQ(c.out_cal.n, 0);
    // The same controller is built again from the corrected tree: blanks around a number are
    // accepted, and an empty calibration is valid.
    CONF_set(tree, "P", " 2.5 ");
    CONF_set(tree, "D;Max", "3");
    CONF_set(tree, "Cal;Out", "");
    EXPECT_TRUE(PID_control_build(&c, tree));
    EXPECT_EQ(c.params.p, 2.5);
    EXPECT_EQ(c.D_max, 3.0);
    CONF_free(tree);
}
