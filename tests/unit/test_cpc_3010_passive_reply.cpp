/* The listen-only model 3010 client's lines: time lines, count lines, the "Timeout" key. */
#include "cpc_3010_passive_reply.h"

#include <gtest/gtest.h>

namespace {

// Feeds text lines to the readers of a listen-only counter connection and checks both the accept
// flag and the number stored. Digits with white space make a time line and two comma-separated
// integers a count line, so the two kinds stay apart. The timeout reader turns a duration into
// seconds.
TEST(Cpc3010PassiveLines, TimeLinesAreDigitsAndWhiteSpace)
{
    // A blank line reads as 0, and the first number wins: "6 7" gives 6.
    const struct { const char *line; int t; } cases[] = {
        {"6", 6}, {"  10 ", 10}, {"0", 0}, {"\t 42\x0b", 42}, {"6 7", 6}, {"   ", 0},
        {"2147483647", 2147483647},
    };
    for (const auto &c : cases) {
        int t = -1;
        ASSERT_TRUE(CPC3010P_time_line(c.line, &t)) << c.line;
        EXPECT_EQ(t, c.t) << c.line;
    }
    // 2147483648 is one above the largest 32-bit int, so it is refused rather than wrapped.
    for (const char *foreign : {"142,0", "-6", "+6", "6s", "1.5", "READY", "2147483648",
                                "99999999999999999999", (const char *)nullptr}) {
        int t = -1;
        EXPECT_FALSE(CPC3010P_time_line(foreign, &t)) << (foreign ? foreign : "(null)");
        EXPECT_EQ(t, -1);
    }
}

TEST(Cpc3010PassiveLines, CountLinesAreTwoIntegers)
{
    int c = 0;
    ASSERT_TRUE(CPC3010P_count_line("142,0", &c));
    EXPECT_EQ(c, 142);
    ASSERT_TRUE(CPC3010P_count_line(" -5, 3", &c));
    EXPECT_EQ(c, -5) << "a negative count parses; the client judges it";
    for (const char *bad : {"142", "142,", "142;0", "6", "142,0x", "a,b", ""})
        EXPECT_FALSE(CPC3010P_count_line(bad, &c)) << bad;
}

TEST(Cpc3010PassiveLines, TimeoutIsADurationAboveZero)
{
    // Colons separate base-60 parts: 1:30 is 1 * 60 + 30 = 90 s.
    const struct { const char *text; double s; } good[] = {
        {"6", 6}, {"1:30", 90}, {"1:00:00", 3600}, {"0.5", 0.5}, {" 20 ", 20},
    };
    for (const auto &g : good) {
        double s = -1;
        ASSERT_TRUE(CPC3010P_read_timeout(g.text, &s)) << g.text;
        EXPECT_DOUBLE_EQ(s, g.s) << g.text;
    }
    // 1e999 overflows a double, and a refused text must leave the earlier 42 in place.
    for (const char *bad : {"", "junk", "6s", "0", "-5", "1::2", "1:x", "nan", "1e999", (const char *)nullptr}) {
        double s = 42;
        EXPECT_FALSE(CPC3010P_read_timeout(bad, &s)) << (bad ? bad : "(null)");
        EXPECT_EQ(s, 42);
    }
}

} // namespace
