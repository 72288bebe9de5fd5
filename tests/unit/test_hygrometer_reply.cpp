/* The hygrometer's report line: the values, the alarm and the balance cycle, and bad lines. */
#include "hygrometer_reply.h"

#include <gtest/gtest.h>

namespace {

constexpr double M = MISSING_VALUE;

TEST(HygrometerReport, Lines)
{
    const struct {
        const char *line;
        BOOL alarm, cycle;
        double Td, T, rh;
    } cases[] = {
        {"01 DP 5.3 T 21.4 RH 37.2", FALSE, FALSE, 5.3, 21.4, 37.2},
        {"01\tDP  \t-2.5   T 19.0 RH 80", FALSE, FALSE, -2.5, 19.0, 80},
        /* After "ALARM" the fields count from its end. */
        {"ALARM 01 DP 5.3 T 21.4 RH 37.2", TRUE, FALSE, 5.3, 21.4, 37.2},
        {"01 DP x T 21.4 RH --", FALSE, FALSE, M, 21.4, M},
        {"ABC CYCLE", FALSE, TRUE, M, M, M},
        {"01 ABC CYCLE 02", FALSE, TRUE, M, M, M},
        {"ALARM ABC CYCLE", TRUE, TRUE, M, M, M},
        /* A cycle before the alarm is not read: only the text after the alarm counts. */
        {"ABC CYCLE ALARM 01 DP 1 T 2 RH 3", TRUE, FALSE, 1, 2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        HYG_report r;
        ASSERT_TRUE(HYG_parse_report(c.line, &r));
        EXPECT_EQ(r.alarm, c.alarm);
        EXPECT_EQ(r.abc_cycle, c.cycle);
        EXPECT_EQ(r.Td, c.Td);
        EXPECT_EQ(r.T, c.T);
        EXPECT_EQ(r.rh, c.rh);
    }
}

TEST(HygrometerReport, ShortLinesAreBad)
{
    for (const char *line : {"", "01 DP 5.3 T 21.4 RH", "01 DP 5.3", "ALARM", "ALARM 01 DP 5.3 T 21.4",
                             "01 DP 5.3 T 21.4 ALARM RH 37.2"}) {
        HYG_report r;
        EXPECT_FALSE(HYG_parse_report(line, &r)) << line;
    }
}

} // namespace
