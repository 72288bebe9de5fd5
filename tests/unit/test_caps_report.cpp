// The CAPS monitor's reports, flags, durations and zero schedule.
#include "caps_report.h"

#include "util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string report(const std::string &press, const std::string &temp, const std::string &status)
{
    return "0,12.345,1.5," + press + "," + temp + ",3500.0,0," + status + ",1.234";
}

TEST(CapsReport, FieldsConversionsAndFlags)
{
    CAPS_report r;
    ASSERT_TRUE(CAPS_parse_report(report("750.0", "298.15", "10110").c_str(), &r));
    EXPECT_NEAR(r.press, 999.915, 1e-9);
    EXPECT_NEAR(r.temp, 25.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.ext, 12.345);
    EXPECT_DOUBLE_EQ(r.loss, 1.5);
    EXPECT_DOUBLE_EQ(r.signal, 3500.0);
    EXPECT_DOUBLE_EQ(r.baseline, 1.234);
    ASSERT_TRUE(CAPS_parse_report(report("x", "", "10110").c_str(), &r));
    EXPECT_TRUE(UTIL_is_missing(r.press));
    EXPECT_TRUE(UTIL_is_missing(r.temp));

    struct Case {
        const char *status;
        bool ok;
        WORD flags;
        int baseline_status;
    } cases[] = {
        {"10110", true, 0x0000, 0},
        {"00000", true, 0x0050, 0},
        {"12100", true, 0x0042, 2},
        {"17100", true, 0x0042, 2},   // a digit above the range counts as the highest
        {"ab11110", true, 0x0001, 1}, // the digits start at the first one
        {"1011", false, 0, 0},        // too short
        {"abc", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(CAPS_parse_report(report("750", "298.15", c.status).c_str(), &r), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.baseline_status, c.baseline_status);
    }
    EXPECT_FALSE(CAPS_parse_report("0,12.3,1.5,750,298.15,3500,0,10110", &r)); // eight fields
    EXPECT_FALSE(CAPS_parse_report(nullptr, &r));
}

TEST(CapsSchedule, DurationsAndTimes)
{
    struct Case {
        const char *text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"90", true, 90}, {"1:30", true, 90}, {"1:00:00", true, 3600},
        {"15:00", true, 900}, {"soon", false, 0}, {"", false, 0}, {"1:x", false, 0},
    };
    for (const Case &c : cases) {
        int64_t s = -7;
        EXPECT_EQ(CAPS_duration(c.text, &s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
    // ZeroHours 2 and entries at 15:00 and 45:00, started at 03:20: the base is 02:00, the
    // entries first come at 04:15 and 04:45.
    const int64_t midnight = 1'700'000'000 - 1'700'000'000 % 86400;
    const int64_t now = midnight + 3 * 3600 + 20 * 60;
    int64_t base = CAPS_interval_base(midnight, now, 7200);
    EXPECT_EQ(base, midnight + 7200);
    EXPECT_EQ(CAPS_first_time(base, 900, 7200, now), midnight + 4 * 3600 + 15 * 60);
    EXPECT_EQ(CAPS_first_time(base, 2700, 7200, now), midnight + 4 * 3600 + 45 * 60);
    // An entry still to come this interval stays where it is.
    EXPECT_EQ(CAPS_first_time(base, 5400, 7200, now), base + 5400);
    // A huge ZeroHours: one interval from midnight, no overflow and no endless loop.
    const int64_t huge = int64_t(2147483647) * 3600;
    EXPECT_EQ(CAPS_interval_base(midnight, now, huge), midnight);
    EXPECT_EQ(CAPS_first_time(midnight, 900, huge, now), midnight + 900 + huge);
}

} // namespace
