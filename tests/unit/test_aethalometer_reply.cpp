/* The aethalometer's data line: the field positions per channel count, empty and quoted
 * fields, lines lacking fields. */
#include "aethalometer_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double M = MISSING_VALUE;

/* A line of `n` channels whose field i holds the number i (fields 0 and 1 quoted). */
std::string numbered_line(int fields)
{
    std::string line = "\"d\",\"t\"";
    for (int i = 2; i < fields; ++i)
        line += "," + std::to_string(i);
    return line;
}

TEST(AethalometerLine, FieldsOfEachChannelCount)
{
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(AETH_fields_needed(n), 7 * n + 3);
        AETH_values v;
        ASSERT_TRUE(AETH_parse_line(numbered_line(7 * n + 3).c_str(), n, &v));
        const int E = n + 2;
        EXPECT_EQ(v.Q, E);
        EXPECT_EQ(v.fraction, E + 5);
        for (int c = 0; c < 7; ++c) {
            if (c >= n) {
                EXPECT_EQ(v.conc[c], M);
                EXPECT_EQ(v.attn[c], M);
                EXPECT_EQ(v.rb[c], M);
                continue;
            }
            EXPECT_EQ(v.conc[c], 2 + c);
            EXPECT_EQ(v.sz[c], E + 6 * c + 1);
            EXPECT_EQ(v.sb[c], E + 6 * c + 2);
            EXPECT_EQ(v.rz[c], E + 6 * c + 3);
            EXPECT_EQ(v.rb[c], E + 6 * c + 4);
            EXPECT_EQ(v.attn[c], E + 6 * c + 6);
        }
        EXPECT_FALSE(AETH_parse_line(numbered_line(7 * n + 2).c_str(), n, &v));
    }
}

TEST(AethalometerLine, EmptyAndQuotedFieldsAreMissing)
{
    AETH_values v;
    /* Two channels: the second concentration empty, the flow quoted. */
    ASSERT_TRUE(AETH_parse_line("a,b,2345,,\"3.9\",1,2,3,4,0.96,23.4,5,6,7,8,9,19.8", 2, &v));
    EXPECT_EQ(v.conc[0], 2345);
    EXPECT_EQ(v.conc[1], M);
    EXPECT_EQ(v.Q, M);
    EXPECT_EQ(v.attn[0], 23.4);
    EXPECT_EQ(v.attn[1], 19.8);
    /* A refused line leaves the values as they were. */
    EXPECT_FALSE(AETH_parse_line("1,2,3", 2, &v));
    EXPECT_EQ(v.conc[0], 2345);
    EXPECT_FALSE(AETH_parse_line("", 1, &v));
}

} // namespace
