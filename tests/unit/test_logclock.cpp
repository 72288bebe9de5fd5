// The logging clock's timing rules: where each clock first falls, which intervals it runs on,
// and how its keys are read.
#include "builtins/logclock.h"

#include "conf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace control_log;

namespace {

// 2026-12-21 00:00:00 UTC.
const double DAY = 1797811200.0;

// Hours may run past the day: hms(24, 0, 0) is 86400, the next midnight, and the sweep below goes
// on to 25.
double hms(int h, int m, double s)
{
    return h * 3600.0 + m * 60.0 + s;
}

// Start and expected time are both counted from DAY, so an expected value of 86400 or more lies in
// the next day.
struct AlignCase {
    const char *what;
    double start;    // seconds after DAY
    double interval;
    double expected; // seconds after DAY
};

// The expected time is the first multiple of the interval, counted from midnight, that lies after
// the whole running second. For 7 s at 23:59:58 that is 12343 * 7 = 86401, or 00:00:01. For 1.5 s
// at 4.2 the multiple 4.5 falls in the running second, so 6 is taken. An interval above a day
// gives the next midnight.
const AlignCase ALIGN_CASES[] = {
    {"defaults at 12:00:30: average", hms(12, 0, 30), 60, hms(12, 1, 0)},
    {"defaults at 12:00:30: monitor", hms(12, 0, 30), 900, hms(12, 15, 0)},
    {"defaults at 12:00:30: rotation", hms(12, 0, 30), 86400, hms(24, 0, 0)},
    {"exactly on a boundary: the next one", hms(12, 0, 0), 60, hms(12, 1, 0)},
    {"inside the boundary's second: the next one", hms(12, 0, 0.7), 60, hms(12, 1, 0)},
    {"just before a boundary", hms(11, 59, 59.999), 60, hms(12, 0, 0)},
    {"two hours: the next even hour", hms(13, 0, 0), 7200, hms(14, 0, 0)},
    {"two hours on an even hour", hms(14, 0, 0), 7200, hms(16, 0, 0)},
    {"25 hours: the next midnight", hms(12, 0, 30), 90000, hms(24, 0, 0)},
    {"a day from midnight: the next midnight", 0, 86400, hms(24, 0, 0)},
    {"a minute from midnight", 0, 60, 60},
    {"a day just before midnight", hms(23, 59, 59.5), 86400, hms(24, 0, 0)},
    {"a minute just before midnight", hms(23, 59, 59.5), 60, hms(24, 0, 0)},
    {"5 s just before midnight", hms(23, 59, 59.9), 5, hms(24, 0, 0)},
    {"5 s", hms(12, 0, 2), 5, hms(12, 0, 5)},
    // 86400 is no multiple of 7: the multiples of the old day run past midnight.
    {"7 s does not divide the day", hms(23, 59, 58), 7, hms(24, 0, 1)},
    {"7 s from midnight", 0, 7, 7},
    {"1.5 s: a multiple after the running second", hms(0, 0, 3), 1.5, 4.5},
    {"1.5 s: the multiple inside the running second is skipped", hms(0, 0, 4.2), 1.5, 6},
    {"just under a day", hms(12, 0, 0), 86399, 86399},
    {"the least interval", hms(12, 0, 0.5), 1, hms(12, 0, 1)},
};

TEST(LogClockAlign, FirstTimes)
{
    for (const AlignCase &c : ALIGN_CASES)
        EXPECT_DOUBLE_EQ(LOG_align_time(DAY + c.start, c.interval), DAY + c.expected)
            << c.what << " (interval " << c.interval << ")";
}

// Whatever the start, the first time is a whole multiple of the interval from the day start,
// later than the running second and no more than one interval (and that second) away.
TEST(LogClockAlign, MultiplesOfTheDay)
{
    // These all divide 86400, so midnight is itself a multiple and the starts, from 23:00 to
    // 01:00, can cross it without a break in the pattern.
    const double intervals[] = {1, 5, 10, 60, 300, 900, 3600, 7200};
    for (double interval : intervals)
        for (double start = hms(23, 0, 0); start < hms(25, 0, 0); start += 97.3) {
            double t = DAY + start;
            double a = LOG_align_time(t, interval);
            // Midnight of the day the start lies in, not of the result, so a result past midnight
            // is still counted from the old day.
            double day = std::floor(std::floor(t) / 86400) * 86400;
            double k = (a - day) / interval;
            EXPECT_DOUBLE_EQ(k, std::round(k)) << "interval " << interval << " start " << start;
            EXPECT_GE(a, std::floor(t) + 1) << "interval " << interval << " start " << start;
            // The search begins at the next whole second, and from there a multiple is at most one
            // interval off.
            EXPECT_LE(a, std::floor(t) + 1 + interval) << "interval " << interval;
        }
}

// The least interval is one second and there is no upper bound among finite values; infinities and
// NaN are refused.
TEST(LogClockInterval, AcceptedIntervals)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double interval;
        BOOL ok;
    } cases[] = {{1, TRUE},     {1.5, TRUE},   {60, TRUE},   {86400, TRUE},
                 {1e9, TRUE},   {0.999, FALSE}, {1e-6, FALSE}, {0, FALSE},
                 {-60, FALSE},  {inf, FALSE},   {-inf, FALSE},
                 {std::numeric_limits<double>::quiet_NaN(), FALSE}};
    for (const auto &c : cases)
        EXPECT_EQ(LOG_interval_ok(c.interval), c.ok) << c.interval;
}

// Three outcomes are told apart. A usable value is taken, as 2:30 is for 150 s. An absent key,
// zero or a negative number gives the default silently. Text that cannot be read, or a positive
// value that is refused such as 0.5 or 1e999, gives the default with a message. An empty text is
// present, so it is reported, unlike an absent key.
TEST(LogClockInterval, Keys)
{
    const struct {
        const char *text; // nullptr: the key is absent
        // A negative default stands for a clock that is off unless the key turns it on.
        double dflt;
        double expected;
        bool reported;
    } cases[] = {
        {nullptr, 60, 60, false},     {"30", 60, 30, false},       {"2:30", 60, 150, false},
        {"2:00:00", 86400, 7200, false}, {"25:00:00", 86400, 90000, false},
        {"0", 60, 60, false},         {"-5", 60, 60, false},       {"1", 60, 1, false},
        {nullptr, -1, -1, false},     {"0", -1, -1, false},        {"-1", -1, -1, false},
        {"45", -1, 45, false},        {"0.5", 60, 60, true},       {"0:0.5", 900, 900, true},
        {"abc", 60, 60, true},        {"", 60, 60, true},          {"1:xx", 60, 60, true},
        {"1e999", 60, 60, true},      {"0.001", -1, -1, true},     {"soon", -1, -1, true},
    };
    for (const auto &c : cases) {
        CONF_node *local = CONF_alloc();
        if (c.text) {
            ASSERT_TRUE(CONF_set(local, "Interval", c.text));
        }
        // Capture surrounds just the call under test, so that err holds its message and nothing
        // else.
        testing::internal::CaptureStderr();
        double got = LOG_read_interval(local, "Interval", c.dflt);
        std::string err = testing::internal::GetCapturedStderr();
        CONF_free(local);
        std::string what = c.text ? c.text : "(absent)";
        EXPECT_DOUBLE_EQ(got, c.expected) << what;
        if (c.reported) {
            EXPECT_NE(err.find("Interval \"" + what + "\" refused"), std::string::npos) << err;
            // The ending of the message depends on the default: a positive one is named as the
            // interval used, a negative one means that the clock does not run.
            EXPECT_NE(err.find(c.dflt > 0 ? "s used" : "the clock stays off"), std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err, "") << what;
        }
    }
}

} // namespace
