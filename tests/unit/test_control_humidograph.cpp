// The humidograph builtin's setpoint texts, the check of a setpoint from the bus, the merge
// of scheduled setpoints, the pump voltage and the span-check locks.
#include "builtins/humidograph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace control_humidograph;

// In a setpoint this value means "not given": the channel or pump is left as it is.
const double M = MISSING_VALUE;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// Compares exactly. NaN never equals itself, so a refused value passes only if it was replaced by
// the missing value.
void expect_setpoint(const HUMIDOGRAPH_setpoint &got, double a, double b, double pump, int range)
{
    EXPECT_EQ(got.a, a);
    EXPECT_EQ(got.b, b);
    EXPECT_EQ(got.pump, pump);
    EXPECT_EQ(got.range, range);
}

// The fields are A, B, pump and range, and trailing ones may be left out. A range of -1 means none
// was given. A text is valid when at least one field can be applied, so "x;60" is taken for B
// while A is named in bad.
TEST(ControlHumidograph, SetpointTexts)
{
    const struct Case {
        const char *text;
        BOOL valid;
        double a, b, pump;
        int range;
        const char *bad;
    } cases[] = {
        {"20", TRUE, 20, M, M, -1, ""},            // channel A only
        {";;;H", TRUE, M, M, M, 1, ""},            // only the range, high
        {";;;high", TRUE, M, M, M, 1, ""},
        {";;;L", TRUE, M, M, M, 0, ""},
        {";;;0", TRUE, M, M, M, 0, ""},
        {";;;2", TRUE, M, M, M, 1, ""},            // a nonzero number is high
        {"40,60,-25,0", TRUE, 40, 60, -25, 0, ""},
        {"40;60;50", TRUE, 40, 60, 50, -1, ""},
        {"x;60", TRUE, M, 60, M, -1, "A"},         // no number: left alone, said
        {"nan;1e999;5", TRUE, M, M, 5, -1, "A,B"}, // not finite: the same
        {"abc;;;", FALSE, M, M, M, -1, "A"},    // nothing to apply: no setpoint
        {"x;y", FALSE, M, M, M, -1, "A,B"},
        {"", FALSE, M, M, M, -1, ""},
        {";;;", FALSE, M, M, M, -1, ""},
        {nullptr, FALSE, M, M, M, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "NULL");
        // Neither the setpoint nor the report buffer is initialised, so the checks after a refused
        // or null text also show that the parser fills both.
        HUMIDOGRAPH_setpoint sp;
        char bad[32];
        EXPECT_EQ(HUMIDOGRAPH_setpoint_parse(c.text, &sp, bad), c.valid);
        expect_setpoint(sp, c.a, c.b, c.pump, c.range);
        EXPECT_STREQ(bad, c.bad);
    }
}

// The result tells whether the setpoint came through unchanged, not whether it is usable: with NaN
// for A and infinity for the pump it is FALSE, yet B = 60 and the high range remain. A range of 7
// becomes -1.
TEST(ControlHumidograph, BusSetpointsLoseWhatTheOutputsCannotTake)
{
    const struct Case {
        HUMIDOGRAPH_setpoint in;
        BOOL clean;
        double a, b, pump;
        int range;
        const char *bad;
    } cases[] = {
        {{40, 60, -25, 0}, TRUE, 40, 60, -25, 0, ""},
        {{M, M, M, -1}, TRUE, M, M, M, -1, ""},
        {{NaN, 60, INF, 1}, FALSE, M, 60, M, 1, "A,Pump"},
        {{40, -INF, 5, 7}, FALSE, 40, M, 5, -1, "B,Range"},
    };
    for (const Case &c : cases) {
        HUMIDOGRAPH_setpoint out;
        char bad[32];
        EXPECT_EQ(HUMIDOGRAPH_setpoint_check(&c.in, &out, bad), c.clean) << c.bad;
        expect_setpoint(out, c.a, c.b, c.pump, c.range);
        EXPECT_STREQ(bad, c.bad);
    }
}

// Only given fields overwrite. b has no A, so 20 stays; c has no B or pump, so 60 and 10 stay. Its
// range 0 does replace 1, because only -1 means "not given".
TEST(ControlHumidograph, ScheduledSetpointsMerge)
{
    HUMIDOGRAPH_setpoint last = HUMIDOGRAPH_setpoint_none();
    HUMIDOGRAPH_setpoint a = {20, M, M, -1}, b = {M, 60, 10, 1}, c = {30, M, M, 0};
    HUMIDOGRAPH_setpoint_merge(&last, &a);
    expect_setpoint(last, 20, M, M, -1);
    HUMIDOGRAPH_setpoint_merge(&last, &b);
    expect_setpoint(last, 20, 60, 10, 1);
    HUMIDOGRAPH_setpoint_merge(&last, &c);
    expect_setpoint(last, 30, 60, 10, 0);
}

// The voltage is 5 + pump / 25, held between 1.2 and 8.8: 50 gives 7.0 and -90 gives 1.4, while
// 100 would give 9.0 and is cut to 8.8. The limits are reached at 95 and -95.
TEST(ControlHumidograph, PumpVoltage)
{
    const struct { double pump, volts; } cases[] = {
        {0, 5.0}, {50, 7.0}, {100, 8.8}, {-100, 1.2}, {-25, 4.0}, {95, 8.8}, {-95, 1.2},
        {-90, 1.4},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(HUMIDOGRAPH_pump_voltage(c.pump), c.volts, 1e-12) << c.pump;
}

// Lists the holders from head to tail, so the tests see the order as well as the names.
std::vector<std::string> names(const LL_TYPE &l)
{
    std::vector<std::string> out;
    for (LL_NODE *n = l.head; n; n = n->next)
        out.push_back(static_cast<HUMIDOGRAPH_spanchecklock *>(n->data)->name);
    return out;
}

// A source that asks again does not get a second lock; its entry moves to the end, so the second
// NEPH1 leaves NEPH2, NEPH1. Release returns the number of locks removed, and one release is
// enough however often the source asked.
TEST(ControlHumidograph, OneLockPerSource)
{
    LL_TYPE locks = {};
    ASSERT_TRUE(HUMIDOGRAPH_lock_hold(&locks, "NEPH1"));
    ASSERT_TRUE(HUMIDOGRAPH_lock_hold(&locks, "NEPH2"));
    ASSERT_TRUE(HUMIDOGRAPH_lock_hold(&locks, "NEPH1"));
    EXPECT_EQ(names(locks), (std::vector<std::string>{"NEPH2", "NEPH1"}));
    EXPECT_EQ(HUMIDOGRAPH_lock_release(&locks, "neph2"), 0u); // names compare exactly
    EXPECT_EQ(HUMIDOGRAPH_lock_release(&locks, "NEPH2"), 1u);
    EXPECT_EQ(HUMIDOGRAPH_lock_release(&locks, "NEPH2"), 0u);
    EXPECT_EQ(names(locks), (std::vector<std::string>{"NEPH1"}));
    const std::string longer(40, 'N'); // kept and matched by its first 31 characters
    ASSERT_TRUE(HUMIDOGRAPH_lock_hold(&locks, longer.c_str()));
    EXPECT_EQ(HUMIDOGRAPH_lock_release(&locks, longer.c_str()), 1u);
    // NEPH1 is still held at this point, so the list has to be emptied here.
    LL_clear(&locks);
}

} // namespace
