// Numbers read from instrument lines and configuration: leading numbers, durations, wrapping.
#include "consts.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Checks the helpers that turn text into numbers, then two that adjust numbers. UTIL_atofv and
// UTIL_parse_delimited_inc report failure by returning MISSING_VALUE, so their tables share this
// struct and expect_number. UTIL_parse_number reports failure by its return value instead, since
// the missing value's own text is valid input there. The last tests cover wrapping into a
// half-open range and rounding up to a power of two.
struct NumberCase {
    const char *text;
    double expected; // MISSING_VALUE where no number may come out
};

// A missing result is tested with UTIL_is_missing, and other results may differ by a few units in
// the last place.
void expect_number(double got, double expected, const char *text)
{
    if (UTIL_is_missing(expected))
        EXPECT_TRUE(UTIL_is_missing(got)) << "\"" << text << "\" gave " << got;
    else
        EXPECT_DOUBLE_EQ(got, expected) << "\"" << text << "\"";
}

} // namespace

TEST(UtilNumber, AtofvTakesTheLeadingNumber)
{
    // Reading stops where the number stops: "1e" gives 1 because its exponent has no digits, and
    // "0x10" gives 0 because x ends it. A value too large for a double comes out as missing, not
    // as infinity.
    const NumberCase cases[] = {
        {"370;5", 370},          {"  12.5", 12.5},      {"-3.25e2xyz", -325},
        {"+7", 7},               {".5", 0.5},           {"5.", 5},
        {"1e", 1},               {"2E+3", 2000},        {"1.5e-3,", 0.0015},
        {"0x10", 0},             {"\t-0.0", 0},         {"12 34", 12},
        {"", MISSING_VALUE},     {"abc", MISSING_VALUE}, {"-", MISSING_VALUE},
        {".", MISSING_VALUE},    {"+.e5", MISSING_VALUE}, {"nan", MISSING_VALUE},
        {"inf", MISSING_VALUE},  {"1e999", MISSING_VALUE}, {"\"12\"", MISSING_VALUE},
        {"9.999e-99", MISSING_VALUE},
    };
    for (const auto &c : cases)
        expect_number(UTIL_atofv(c.text), c.expected, c.text);
    EXPECT_TRUE(UTIL_is_missing(UTIL_atofv(nullptr)));
}

// A whole text that is one number: what follows it, and texts that name no finite number,
// are refused; the missing value's own text reads as that value.
TEST(UtilNumber, ParseNumberTakesOnlyAWholeNumber)
{
    const struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", true, 12.5},    {"  -3.25e2 \t", true, -325}, {"+7", true, 7},
        {"9.999e-99", true, MISSING_VALUE},
        {"12abc", false, 0},     {"abc", false, 0},           {"", false, 0},
        {"  ", false, 0},        {"nan", false, 0},           {"inf", false, 0},
        {"-inf", false, 0},      {"1e999", false, 0},         {"12 34", false, 0},
        {"0x10", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(bool(UTIL_parse_number(c.text, &v)), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -1); // untouched when refused
    }
    double v = -1;
    EXPECT_FALSE(UTIL_parse_number(nullptr, &v));
}

TEST(UtilNumber, AtofvIgnoresTheLocale)
{
    // The console sets a locale for curses; a decimal comma there must not change readings.
    const char *previous = setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // Under a decimal comma, a parser that follows the locale would stop at the point and give 12.
    EXPECT_DOUBLE_EQ(UTIL_atofv("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(UTIL_parse_delimited_inc("1:30.5", ":", 60), 90.5);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(UtilNumber, IsMissingToleratesOnlyNoise)
{
    EXPECT_TRUE(UTIL_is_missing(MISSING_VALUE));
    EXPECT_TRUE(UTIL_is_missing(MISSING_VALUE * (1 + 1e-12)));
    EXPECT_FALSE(UTIL_is_missing(0.0));
    // This value is only about one part in ten thousand from the missing value, so the tolerance
    // must be much finer than that.
    EXPECT_FALSE(UTIL_is_missing(1e-98));
    EXPECT_FALSE(UTIL_is_missing(-MISSING_VALUE));
    EXPECT_FALSE(UTIL_is_missing(NAN));
}

TEST(UtilNumber, DurationsInSecondsMinutesAndHours)
{
    // Each further field multiplies the sum so far by 60: 1, 02, 03 gives (1 * 60 + 2) * 60 + 3 =
    // 3723. A field may exceed 59, so "1:75" is 135. A leading minus covers the whole duration,
    // making "-1:30" -90 and not -30. An empty field makes the whole text missing.
    const NumberCase cases[] = {
        {"45", 45},
        {"30:00", 1800},
        {"2:30", 150},
        {"1:00:00", 3600},
        {" 1 : 02 : 03 ", 3723},
        {"1:30.5", 90.5},
        {"-1:30", -90},
        {"0", 0},
        {"1:75", 135},
        {"", MISSING_VALUE},
        {"abc", MISSING_VALUE},
        {"5m", MISSING_VALUE},
        {"1:", MISSING_VALUE},
        {":30", MISSING_VALUE},
        {"1::30", MISSING_VALUE},
        {"1:-30", MISSING_VALUE},
        {"1:x", MISSING_VALUE},
        {"1e999", MISSING_VALUE},
        {"0000000000000000000000000000000000000000000000000000000000000000001", MISSING_VALUE},
    };
    for (const auto &c : cases)
        expect_number(UTIL_parse_delimited_inc(c.text, ":", 60), c.expected, c.text);
    EXPECT_TRUE(UTIL_is_missing(UTIL_parse_delimited_inc(nullptr, ":", 60)));
    // Separator and factor are the caller's: (1 * 10 + 2) * 10 + 3 = 123.
    EXPECT_DOUBLE_EQ(UTIL_parse_delimited_inc("1;2;3", ";", 10), 123);
}

TEST(UtilNumber, WrapIntoARange)
{
    // The upper bound is outside the range, so 360 becomes 0. For -1e-18, adding 360 rounds to
    // exactly 360 in a double, which must also become 0.
    struct {
        double value, lo, hi, expected;
    } cases[] = {
        {370, 0, 360, 10},   {-10, 0, 360, 350},   {360, 0, 360, 0},  {0, 0, 360, 0},
        {720.5, 0, 360, 0.5}, {-1e-18, 0, 360, 0}, {190, -180, 180, -170},
        {5, 10, 10, 5}, // empty range: unchanged
    };
    for (const auto &c : cases) {
        double got = UTIL_wrap(c.value, c.lo, c.hi);
        EXPECT_NEAR(got, c.expected, 1e-9) << c.value << " in [" << c.lo << "," << c.hi << ")";
        // An empty range contains no value, so the bounds can be checked only for the others.
        if (c.hi > c.lo) {
            EXPECT_GE(got, c.lo);
            EXPECT_LT(got, c.hi);
        }
    }
    EXPECT_TRUE(std::isnan(UTIL_wrap(NAN, 0, 360)));
}

TEST(UtilNumber, RoundupToPowerOfTwo)
{
    // The largest power of two a size_t holds is SIZE_MAX / 2 + 1; above it the result is 0.
    struct {
        size_t n, expected;
    } cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4096, 4096}, {4097, 8192},
        {SIZE_MAX / 2 + 1, SIZE_MAX / 2 + 1}, {SIZE_MAX / 2 + 2, 0}, {SIZE_MAX, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UTIL_roundup_p2(c.n), c.expected) << c.n;
}
