// Text buffers and the alt printf: the '*' conversion's digits, signs, widths, missing values
// and overflow, mixed with ordinary printf conversions.
#include "sfmt.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Formats values into an SFMT_buffer and compares the text. A buffer starts from SFMT_BUFFER_INIT
// or SFMT_init, is filled by the copy, append and printf calls, read through SFMT_get_buffer and
// ended with SFMT_destroy. The star tests send tables of StarCase rows through check, which
// formats each row with alt in a fresh buffer. The later tests reuse one buffer over several
// calls, so they also show which calls replace the text and which add to it.
std::string alt(const char *fmt, double v)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    EXPECT_TRUE(SFMT_altprintf(&b, fmt, v));
    // The text is copied out before the destroy, since the returned pointer must not be used after
    // it.
    std::string text = SFMT_get_buffer(&b);
    SFMT_destroy(&b);
    return text;
}

struct StarCase {
    const char *fmt;
    double value;
    const char *expected;
};

// A mismatch does not stop the loop, so one run reports each failing row with its format and
// value.
void check(const StarCase *cases, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(alt(cases[i].fmt, cases[i].value), cases[i].expected)
            << "format \"" << cases[i].fmt << "\" value " << cases[i].value;
}

} // namespace

TEST(SfmtStar, FixedPointDigitsWidthsAndSigns)
{
    // The number before the point counts whole digits, so the field is that number plus the point
    // and the decimals: *~5.1f has 5 + 1 + 1 = 7 columns, and -2.34 becomes three spaces and -2.3.
    // A leading zero pads with zeros, and a minus sign takes the place of one: *02.1f makes 05.0
    // of 5.0 but -5.0 of -5.0. The sign is settled after rounding, so -0.4 without decimals is
    // plain zeros.
    const StarCase cases[] = {
        {"*@03.1f", 12.34, "012.3"},
        {"*@03.1f", 1.25, "001.2"}, // 1.25 is exact: ties go to even
        {"*02.1f", 5.0, "05.0"},
        {"*02.1f", -5.0, "-5.0"},
        {"*02.1f", -15.0, "-15.0"},
        {"*@010.0f", 123.0, "0000000123"},
        {"*@02.3f", 1.5, "01.500"},
        {"*@01.7f", 0.12345678, "0.1234568"},
        {"*~5.1f", -2.34, "   -2.3"},
        {"*~5.1f", 12.0, "   12.0"},
        {"* ~3.3f", 1.5, "  1.500"},
        {"*~ 5.1f", 1.5, "    1.5"},
        {"*~+3.1f", 1.5, " +1.5"},
        {"*~-4.0f", 12.0, "12  "},
        {"*~- 4.1f", 2.0, " 2.0  "},
        {"*~.0f", 1234.6, "1235"},
        {"*~.2f", 0.005, "0.01"}, // 0.005 lies just above the tie in binary
        {"*2.1f", 3.14159, " 3.1"},
        {"*7.1f", 1e6, "1000000.0"},
        {"*7.1f", 12.0, "     12.0"},
        {"*2.1f", -0.01, " 0.0"}, // a negative zero prints without its sign
        {"*@04.0f", -0.4, "0000"},
    };
    check(cases, sizeof cases / sizeof cases[0]);
}

TEST(SfmtStar, ExponentForms)
{
    // The three numbers are whole digits, decimals and least exponent digits. With 1.2.1 the value
    // 1500.0 ends in E+3, with 1.2.3 the value 2.5 ends in e+000, and without the third number two
    // digits are the least. For 9.999e9 with two decimals the mantissa rounds to 10.00, so it is
    // shifted to 1.00 and the exponent rises from 9 to 10.
    const StarCase cases[] = {
        {"*01.3.02E", 1234.5, "1.234E+03"},  // an exact tie: to the even digit
        {"*01.3.02E", 0.0, "0.000E+00"},
        {"*+01.4.02e", 1234.5, "+1.2345e+03"},
        {"*+01.4.02e", -0.00012345, "-1.2345e-04"},
        {"*~+01.03.02e", 6.02e23, "+6.020e+23"},
        {"*~ 01.4.02e", 1.0, " 1.0000e+00"},
        {"*~1.3.02e", -1.5e-7, "-1.500e-07"},
        {"*~1.2.1E", 1500.0, "1.50E+3"},
        {"*~1.2.02e", 9.999e9, "1.00e+10"}, // rounding carries into the exponent
        {"*~1.4.02e", 1e-5, "1.0000e-05"},
        {"*~.1e", 12345.0, "1.2e+04"},
        {"*~.1e", 1e-300, "1.0e-300"}, // no least width: the exponent may grow
        {"*@01.2.3e", 2.5, "2.50e+000"},
        {"*-1.1e", 2.0, "2.0e+00"},
        {"*1.0e", 3.0, "3e+00"},
    };
    check(cases, sizeof cases / sizeof cases[0]);
}

TEST(SfmtStar, MissingValuePlaceholders)
{
    // Formats without ~ fill the digits with nines, while those with ~ fill the field with dashes:
    // *~4.1f gives 4 + 1 + 1 = 6 of them. NaN, both infinities and a value within rounding noise
    // of MISSING_VALUE print the same placeholder.
    const double m = MISSING_VALUE;
    const StarCase cases[] = {
        {"*@02.3f", m, "99.999"}, // the CCN's own missing text for this format
        {"*@03.1f", m, "999.9"},
        {"*@010.0f", m, "9999999999"},
        {"*02.1f", m, "99.9"},
        {"*.0f", m, "9"},
        {"*01.3.02E", m, "9.999E+99"},
        {"*+01.4.02e", m, "9.9999e+99"},
        {"*@01.2.3e", m, "9.99e+999"},
        {"*~4.1f", m, "------"},
        {"*~-4.0f", m, "----"},
        {"*~+01.03.02e", m, "----------"},
        {"*~.1f", m, "---"},
        {"*~.0f", m, "-"},
        {"*@02.3f", NAN, "99.999"},
        {"*@02.3f", INFINITY, "99.999"},
        {"*~3.1f", -INFINITY, "-----"},
        {"*@02.3f", MISSING_VALUE * (1 + 1e-12), "99.999"},
    };
    check(cases, sizeof cases / sizeof cases[0]);
}

TEST(SfmtStar, OverflowNeverShowsWrongDigits)
{
    // Whether a value fits is decided after rounding. In *~3.1f, 999.94 becomes 999.9 and fits,
    // but 999.96 becomes 1000.0 and gives 3 + 1 + 1 = 5 stars. The exponent counts too: 1e12 needs
    // two exponent digits where *~1.2.1E has room for one.
    const StarCase cases[] = {
        // Data files widen: the whole value is kept.
        {"*@02.1f", 123456.78, "123456.8"},
        {"*@03.1f", -1234.5, "-1234.5"},
        {"*01.3.02E", 1e-120, "1.000E-120"},
        // Screens keep their width and show that the value does not fit.
        {"*~2.1f", 123.4, "****"},
        {"*~3.1f", -123.4, "-123.4"}, // a sign may take one more column
        {"*~3.1f", -1234.5, "*****"},
        {"*~3.1f", -12.3, "-12.3"},
        {"*~3.1f", 999.94, "999.9"},
        {"*~3.1f", 999.96, "*****"}, // rounding carries into a fourth digit
        {"*~1.2.1E", 1e12, "*******"},
        {"*~+01.03.02e", 1e100, "**********"},
        {"*~1.3.02e", -1.5, "-1.500e+00"},
        {"*~1.3f", -0.5, "-0.500"},
    };
    check(cases, sizeof cases / sizeof cases[0]);

    // The largest double in fixed point stays within the buffer and keeps every digit.
    std::string big = alt("*@01.2f", 1.7976931348623157e308);
    // The value has 309 whole digits, then come the point and two decimals, 312 characters in all.
    EXPECT_EQ(big.size(), 309u + 3u);
    EXPECT_EQ(big.substr(0, 6), "179769");
}

TEST(SfmtStar, EveryFormatTheProgramsUseIsAConversion)
{
    // Each prints a value, its placeholder, and an overflowing value without ever printing
    // itself literally; in the screen form the placeholder keeps the field's width.
    const char *formats[] = {
       "* ~3.3f", "*+01.4.02e", "*01.3.02E", "*02.1f", "*02.2f", "*04.2f", "*04.3f", "*05.1f",
       "*2.1f", "*2.3f", "*3.3f", "*7.1f", "*@01.2f", "*@01.7f", "*@010.0f", "*@02.0f",
       "*@02.1f", "*@02.2f", "*@02.3f", "*@02.4f", "*@02.5f", "*@03.0f", "*@03.1f", "*@03.2f",
       "*@03.3f", "*@03.4f", "*@04.0f", "*@04.1f", "*@04.2f", "*@04.4f", "*@05.1f", "*@05.2f",
       "*@05.3f", "*@06.0f", "*@07.1f", "*@07.2f", "*~ 01.4.02e", "*~ 4.1f", "*~ 4.2f",
       "*~ 5.1f", "*~+01.03.02e", "*~+3.1f", "*~- 4.1f", "*~-2.2f", "*~-2.3f", "*~-4.0f",
       "*~-9.0f", "*~.0f", "*~.1e", "*~.1f", "*~.2f", "*~01.4.02e", "*~1.2.02e", "*~1.2.1E",
       "*~1.3.02e", "*~1.3f", "*~1.4.02e", "*~1.5f", "*~1.6f", "*~1.7f", "*~10.0f", "*~2.1f",
       "*~2.2f", "*~2.3f", "*~2.4f", "*~2.5f", "*~2.6f", "*~2.7f", "*~3.0f", "*~3.1f",
       "*~3.2f", "*~3.3f", "*~3.4f", "*~4.0f", "*~4.1f", "*~4.2f", "*~4.3f", "*~4.4f",
       "*~4.7f", "*~5.0f", "*~5.1f", "*~5.2f", "*~5.3f", "*~5.4f", "*~6.0f", "*~6.1f",
       "*~6.2f", "*~7.0f", "*~7.1f",
    };
    for (const char *f : formats) {
        // Zero, a negative, an ordinary value, one too large for the narrow fields, and the
        // missing value.
        for (double v : {0.0, -1.25, 12345.678, 1e30, MISSING_VALUE}) {
            std::string text = alt(f, v);
            // Searching from f + 1 leaves out the star, so a format echoed as plain text is found
            // even if its star was dropped.
            EXPECT_EQ(text.find(f + 1), std::string::npos) << f << " " << v;
            EXPECT_FALSE(text.empty()) << f;
        }
        // Zero fits each ~ format listed, so its length serves as the field width.
        if (strchr(f, '~')) {
            EXPECT_EQ(alt(f, MISSING_VALUE).size(), alt(f, 0.0).size()) << f;
        }
    }
}

TEST(SfmtStar, TextsThatAreNoConversion)
{
    // Two stars print one. Another star stays in the text, with what follows it, unless a complete
    // conversion comes after.
    struct {
        const char *fmt;
        const char *expected;
    } cases[] = {
        {"a ** b", "a * b"},
        {"* x", "* x"},
        {"*", "*"},
        {"3 * 100 = 300", "3 * 100 = 300"},
        {"*5f", "*5f"},         // no point
        {"*1.2.3f", "*1.2.3f"}, // exponent digits only for e and E
        {"*1.2.e", "*1.2.e"},   // an empty exponent
        {"*1.2.0e", "*1.2.0e"}, // no exponent digits
        {"*100.1f", "*100.1f"}, // numbers above 99
        {"*1.2g", "*1.2g"},
    };
    for (const auto &c : cases) {
        SFMT_buffer b = SFMT_BUFFER_INIT;
        // No values are passed, so a star text must be recognised as a conversion before an
        // argument is fetched for it.
        EXPECT_TRUE(SFMT_altprintf(&b, c.fmt));
        EXPECT_STREQ(SFMT_get_buffer(&b), c.expected) << c.fmt;
        SFMT_destroy(&b);
    }
}

TEST(SfmtAlt, MixesOrdinaryAndStarConversions)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    // Both kinds of conversion draw on one argument list from left to right: %8s takes the string,
    // then the stars take 270.0 and 12.4. Fetching one with the wrong type would spoil those after
    // it.
    ASSERT_TRUE(SFMT_altprintf(&b, "Home:  %8s *~3.0f/*~-4.0f|", "BASE", 270.0, 12.4));
    EXPECT_STREQ(SFMT_get_buffer(&b), "Home:      BASE 270/12  |");
    ASSERT_TRUE(SFMT_altprintf(&b, "%5d %04X *~2.1f %s %c%%", 42, 0xBEEFu, 1.25, "ok", 'z'));
    EXPECT_STREQ(SFMT_get_buffer(&b), "   42 BEEF  1.2 ok z%");
    // A star inside a percent conversion is printf's own width or precision and takes an int
    // first: 4 is the width for 7, 3 the width for 8, and 2 the precision for 3.14159. Only the
    // last star starts a conversion of its own.
    ASSERT_TRUE(SFMT_altprintf(&b, "%*d|%-*d|%.*f|*@02.1f", 4, 7, 3, 8, 2, 3.14159, 9.87));
    EXPECT_STREQ(SFMT_get_buffer(&b), "   7|8  |3.14|09.9");
    // A negative width argument means left-aligned in that width, as in printf.
    ASSERT_TRUE(SFMT_altprintf(&b, "%*d|", -4, 7));
    EXPECT_STREQ(SFMT_get_buffer(&b), "7   |");
    // The length modifiers decide how much is fetched and kept: %hhd reduces 300 to a signed char,
    // 300 - 256 = 44.
    ASSERT_TRUE(SFMT_altprintf(&b, "%ld %lld %zu %hhd %lu %g", -5L, 1LL << 40, (size_t)9,
                               300, 7UL, 0.5));
    EXPECT_STREQ(SFMT_get_buffer(&b), "-5 1099511627776 9 44 7 0.5");
    // A null string prints as (null). The precision cuts "abc" to "ab" before the width pads it to
    // five columns.
    ASSERT_TRUE(SFMT_altprintf(&b, "%s|%5.2s|", (const char *)nullptr, "abc"));
    EXPECT_STREQ(SFMT_get_buffer(&b), "(null)|   ab|");
    ASSERT_TRUE(SFMT_altprintfcat(&b, "*~.0f", 5.0));
    EXPECT_STREQ(SFMT_get_buffer(&b), "(null)|   ab|5");
    SFMT_destroy(&b);
}

TEST(SfmtAlt, RefusesWhatCouldHarm)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    int stored = -1;
    // %n takes its pointer from the list but stores nothing through it. Were the pointer not
    // taken, *~1.0f would fetch it in place of 3.0.
    ASSERT_TRUE(SFMT_altprintf(&b, "ab%n*~1.0f", &stored, 3.0));
    EXPECT_STREQ(SFMT_get_buffer(&b), "ab3");
    EXPECT_EQ(stored, -1);
    // An unknown conversion ends the formatting; the rest stays as it is.
    ASSERT_TRUE(SFMT_altprintf(&b, "%d %y *~1.0f %d", 1, 2.0, 3));
    EXPECT_STREQ(SFMT_get_buffer(&b), "1 %y *~1.0f %d");
    // Numbered arguments are handled like an unknown conversion, and the text stays.
    ASSERT_TRUE(SFMT_altprintf(&b, "%1$d", 5));
    EXPECT_STREQ(SFMT_get_buffer(&b), "%1$d");
    ASSERT_TRUE(SFMT_altprintf(&b, "50%"));
    EXPECT_STREQ(SFMT_get_buffer(&b), "50%");
    // Huge widths are bounded.
    ASSERT_TRUE(SFMT_altprintf(&b, "%999999999d|%*d", 1, 2000000000, 2));
    // A width written in the format and one passed as an argument are both cut to 4096; the bar
    // between them adds one.
    EXPECT_EQ(b.len, 4096u + 1u + 4096u);
    SFMT_destroy(&b);
}

namespace {

// Turns a variable argument list into the va_list that SFMT_valtprintfcat needs. The text is added
// to what the buffer holds, so the caller writes the fixed start first. The list must stay open
// until the call returns, and va_end follows on success and failure alike.
BOOL valt(SFMT_buffer *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    BOOL ok = SFMT_valtprintfcat(b, fmt, ap);
    va_end(ap);
    return ok;
}

} // namespace

TEST(SfmtAlt, VaListForm)
{
    // The filter status text: a fixed start, then the reason with its own arguments.
    SFMT_buffer b = SFMT_BUFFER_INIT;
    ASSERT_TRUE(SFMT_printf(&b, "%s: Advancing to spot %d because ", "ORBA1", 3));
    ASSERT_TRUE(valt(&b, "transmittance *~1.3f below %s", 0.5, "limit"));
    EXPECT_STREQ(SFMT_get_buffer(&b), "ORBA1: Advancing to spot 3 because transmittance "
                                      "0.500 below limit");
    SFMT_destroy(&b);
}

TEST(SfmtBuffer, CopyAppendAndPrintf)
{
    SFMT_buffer b;
    // A buffer declared without SFMT_BUFFER_INIT holds indeterminate values until this call, so it
    // must come before the others.
    SFMT_init(&b);
    EXPECT_STREQ(SFMT_get_buffer(&b), "");
    EXPECT_STREQ(SFMT_get_buffer(nullptr), "");
    ASSERT_TRUE(SFMT_copy(&b, "abc"));
    ASSERT_TRUE(SFMT_append(&b, "def"));
    // Only the first two bytes are taken, which makes the length 3 + 3 + 2 = 8.
    ASSERT_TRUE(SFMT_append_n(&b, "ghijk", 2));
    EXPECT_STREQ(SFMT_get_buffer(&b), "abcdefgh");
    EXPECT_EQ(b.len, 8u);
    ASSERT_TRUE(SFMT_printfcat(&b, "-%03d", 7));
    EXPECT_STREQ(SFMT_get_buffer(&b), "abcdefgh-007");
    ASSERT_TRUE(SFMT_printf(&b, "%s", "x"));
    EXPECT_STREQ(SFMT_get_buffer(&b), "x");
    ASSERT_TRUE(SFMT_copy(&b, ""));
    EXPECT_STREQ(SFMT_get_buffer(&b), "");
    EXPECT_EQ(b.len, 0u);
    SFMT_destroy(&b);
    // A destroyed buffer still reads as an empty string.
    EXPECT_STREQ(SFMT_get_buffer(&b), "");
    SFMT_destroy(&b); // twice is harmless
}

TEST(SfmtBuffer, GrowsWithoutLimitAndKeepsBytes)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    std::string expected;
    // The numbers and commas add up to 20 + 270 + 3600 + 5000 = 8890 bytes, so the buffer has to
    // grow along the way without losing earlier text.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(SFMT_printfcat(&b, "%d,", i));
        expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(SFMT_get_buffer(&b), expected);
    ASSERT_TRUE(SFMT_copy(&b, ""));
    // The count, not a zero byte, sets how much is stored. The checks use text and len directly,
    // because reading it as a C string would stop after the a.
    ASSERT_TRUE(SFMT_append_n(&b, "a\0b", 3));
    EXPECT_EQ(b.len, 3u);
    EXPECT_EQ(std::string(b.text, b.len), std::string("a\0b", 3));
    EXPECT_EQ(b.text[b.len], '\0');
    SFMT_destroy(&b);
}

TEST(SfmtBuffer, ArgumentsMayPointIntoTheBuffer)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    ASSERT_TRUE(SFMT_copy(&b, "0123456789"));
    // The source is the buffer's own text, which may move when the buffer grows, so the old bytes
    // must stay readable until they are copied. Each round doubles the length: 10 bytes become
    // 2560 after eight.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(SFMT_append(&b, SFMT_get_buffer(&b)));
    EXPECT_EQ(b.len, 10u << 8);
    // This call replaces the text it is reading, so the result must be complete before the old
    // text goes.
    ASSERT_TRUE(SFMT_printf(&b, "<%s>", SFMT_get_buffer(&b)));
    EXPECT_EQ(b.len, (10u << 8) + 2);
    ASSERT_TRUE(SFMT_copy(&b, "abc"));
    // Both arguments must show the text as it was before the call, "abc" and "bc", even though
    // output is being added to the same buffer.
    ASSERT_TRUE(SFMT_altprintfcat(&b, "%s|%s", SFMT_get_buffer(&b), SFMT_get_buffer(&b) + 1));
    EXPECT_STREQ(SFMT_get_buffer(&b), "abcabc|bc");
    // Source and destination overlap here: the tail from offset 3 moves to the front.
    ASSERT_TRUE(SFMT_copy(&b, SFMT_get_buffer(&b) + 3));
    EXPECT_STREQ(SFMT_get_buffer(&b), "abc|bc");
    SFMT_destroy(&b);
}

TEST(SfmtBuffer, RefusalsLeaveTheTextAlone)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    ASSERT_TRUE(SFMT_copy(&b, "keep"));
    EXPECT_FALSE(SFMT_copy(&b, nullptr));
    EXPECT_FALSE(SFMT_append(&b, nullptr));
    EXPECT_FALSE(SFMT_append_n(&b, nullptr, 3));
    // With a count of zero there is nothing to read, so a null pointer is accepted.
    EXPECT_TRUE(SFMT_append_n(&b, nullptr, 0));
    EXPECT_FALSE(SFMT_altprintf(&b, nullptr));
    EXPECT_FALSE(SFMT_copy(nullptr, "x"));
    EXPECT_STREQ(SFMT_get_buffer(&b), "keep");
    SFMT_destroy(&b);
}
