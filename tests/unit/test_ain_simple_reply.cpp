/* The analog-input parser: the escapes of its texts, its settings' readings and the parse of
 * a line into channel values. */
#include "ain_simple_reply.h"

#include <gtest/gtest.h>

namespace {

// Three table-driven groups check the steps that turn an instrument's text line into channel
// values. Escape decoding and the readings of settings are called directly, while the line cases
// go through a small helper that fills in an AIN_parser. A parse either fills the channels or
// refuses the line and leaves the caller's array alone, so each line case checks both the result
// and the array.
constexpr double M = MISSING_VALUE;

TEST(AinSimpleEscapes, Table)
{
    // A backslash before an unknown letter or an incomplete hex pair is dropped and the rest kept,
    // so \x4 gives x4. A decoded \x00 ends the text, and a lone trailing backslash stays.
    const struct { const char *in; std::string out; } cases[] = {
        {"\\;", ","},         {"\\x0D", "\r"},     {"\\X0a", "\n"},     {"\\x41\\x42", "AB"},
        {"\\xZ1", "xZ1"},     {"\\x4", "x4"},      {"\\x", "x"},        {"\\n\\r\\s\\t", "\n\r \t"},
        {"\\\\", "\\"},       {"\\q", "q"},        {"abc\\", "abc\\"},  {"a\\x00b", "a"},
        {"plain", "plain"},   {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AIN_process_escapes(c.in), c.out) << c.in;
}

TEST(AinSimpleSettings, BooleansAndChannels)
{
    EXPECT_TRUE(AIN_conf_bool("true"));
    EXPECT_TRUE(AIN_conf_bool("T"));
    EXPECT_TRUE(AIN_conf_bool("2"));
    EXPECT_FALSE(AIN_conf_bool("0"));
    EXPECT_FALSE(AIN_conf_bool("false"));
    EXPECT_FALSE(AIN_conf_bool("yes"));
    // Starts at -9 because -1 is itself an accepted channel number.
    int ch = -9;
    EXPECT_TRUE(AIN_channel_number("1", &ch));
    EXPECT_EQ(ch, 1);
    EXPECT_TRUE(AIN_channel_number(" 12 ", &ch));
    EXPECT_EQ(ch, 12);
    EXPECT_TRUE(AIN_channel_number("-1", &ch));
    EXPECT_EQ(ch, -1);
    for (const char *bad : {"x", "", "1x", "1.5", "99999999999"})
        EXPECT_FALSE(AIN_channel_number(bad, &ch)) << bad;
}

/* A parser of `n` channels; the other settings as given. */
AIN_parser parser(int n, const char *delims = " \t\r\n", BOOL consecutive = TRUE, int skip = 0,
                  int start = 0)
{
    AIN_parser p;
    p.n_channels = n;
    p.delims = delims;
    p.consecutive = consecutive;
    p.skip_chars = skip;
    p.start_field = start;
    return p;
}

TEST(AinSimpleLine, Parses)
{
    // With consecutive FALSE, the two blanks in "1.0  2.0" enclose an empty field, so channel 1 is
    // missing. Start fields count from 0: start 2 in "9 9 4 5" reads 4 and 5.
    const struct {
        const char *what, *line;
        AIN_parser p;
        BOOL ok;
        double v0, v1;
    } cases[] = {
        {"default", "1.0  2.0", parser(2), TRUE, 1.0, 2.0},
        {"leading blanks", "  1.0 2.5\r", parser(2), TRUE, 1.0, 2.5},
        {"each delimiter separates", "1.0  2.0", parser(2, " ", FALSE), TRUE, 1.0, M},
        {"quotes are missing", "\"\" 3.5", parser(2), TRUE, M, 3.5},
        {"commas", "a,1,2", parser(2, ",", TRUE, 0, 1), TRUE, 1, 2},
        {"start field 2", "9 9 4 5", parser(2, " ", TRUE, 0, 2), TRUE, 4, 5},
        {"skip characters", "ID=7 8", parser(2, " ", TRUE, 3), TRUE, 7, 8},
        {"too short for the skip", "abc", parser(1, " ", TRUE, 3), FALSE, 0, 0},
        {"nothing after leading delimiters", "   ", parser(1), FALSE, 0, 0},
        {"a field lacking", "7.0", parser(2), FALSE, 0, 0},
        {"a field of 64 characters",
         "1 1234567890123456789012345678901234567890123456789012345678901234", parser(2), FALSE, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so a value still at -1 was not written.
        double v[AIN_MAX_CHANNELS] = {-1, -1};
        ASSERT_EQ(AIN_parse_line(&c.p, c.line, v), c.ok);
        if (!c.ok) {
            /* A bad line changes no value. */
            EXPECT_EQ(v[0], -1);
            EXPECT_EQ(v[1], -1);
            continue;
        }
        EXPECT_EQ(v[0], c.v0);
        EXPECT_EQ(v[1], c.v1);
    }
}

} // namespace
