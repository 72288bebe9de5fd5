/* The pulse-counting interface's count lines and the "Channel" key. */
#include "cpc_pulse_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds report lines and "Channel" texts to the two parsing functions and checks the verdict as
// well as the value handed back. Line cases start the count at -1, a value no case expects as a
// count, so a parser that leaves it alone is noticed. The channel selects a field counted from 1,
// and a fault in another field still spoils the line.
TEST(CpcPulseLine, TheChannelsCount)
{
    const struct { const char *line; int channel; double count; } cases[] = {
        {"000123 000456 000789", 2, 456}, {"000123 000456 000789", 1, 123},
        {"000123 000456 000789", 3, 789}, {"  000123\t\t000456   000789  ", 2, 456},
        {"000000 000000 000000", 1, 0},
    };
    for (const auto &c : cases) {
        double n = -1;
        ASSERT_EQ(CPCPULSE_parse_line(c.line, c.channel, &n), CPCPULSE_COUNT) << c.line;
        EXPECT_EQ(n, c.count) << c.line << " channel " << c.channel;
    }
}

TEST(CpcPulseLine, ShortLinesAreNeitherCountsNorBad)
{
    double n = -1;
    for (const char *line : {"12345678901234", "1", "STATUS OK", "  000123  "})
        EXPECT_EQ(CPCPULSE_parse_line(line, 1, &n), CPCPULSE_SHORT) << line;
    // A short line must leave the caller's count alone. The limit lies between 14 characters,
    // still short, and the 15 on the next line.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(CPCPULSE_parse_line("123456789012345", 1, &n), CPCPULSE_COUNT);
}

TEST(CpcPulseLine, BadReports)
{
    const struct { const char *line; int channel; } cases[] = {
        {"000123 000456 000789", 4},  {"-00123 000456 000789", 1}, {"000123 000456.5 000789", 1},
        {"000123 000456 00078x", 1},  {"000123,000456,000789", 1}, {"+00123 000456 000789", 2},
    };
    for (const auto &c : cases) {
        double n = -1;
        EXPECT_EQ(CPCPULSE_parse_line(c.line, c.channel, &n), CPCPULSE_BAD)
            << c.line << " channel " << c.channel;
    }
}

/* Only the first 63 characters are looked at. */
TEST(CpcPulseLine, ACountBeyondTheSixtyThirdCharacterIsNotSeen)
{
    // 60 blanks and "12 " fill the 63 characters, so 345 is cut off and channel 2 has no field.
    std::string line(60, ' ');
    line += "12 345";
    double n = -1;
    EXPECT_EQ(CPCPULSE_parse_line(line.c_str(), 1, &n), CPCPULSE_COUNT);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(CPCPULSE_parse_line(line.c_str(), 2, &n), CPCPULSE_BAD);
}

TEST(CpcPulseChannel, AsAtoiReadsIt)
{
    const struct { const char *text; int channel; bool junk; } cases[] = {
        {nullptr, 1, false}, {"2", 2, false}, {" 3 ", 3, false}, {"0", 1, false},
        {"-4", 1, false},    {"junk", 1, true}, {"", 1, true},    {"2x", 2, true},
        {"99999999999", 2147483647, false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected flag, so the function has to write it in both
        // directions.
        BOOL junk = !c.junk;
        EXPECT_EQ(CPCPULSE_channel(c.text, &junk), c.channel) << (c.text ? c.text : "(null)");
        EXPECT_EQ(bool(junk), c.junk) << (c.text ? c.text : "(null)");
    }
}

} // namespace
