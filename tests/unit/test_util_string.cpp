// Texts and byte buffers: bounded copies, comparisons, wildcards, field splitting, shifts.
#include "consts.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Checks the string helpers with literal inputs and exact expected outputs, mostly from tables of
// cases run in a loop. Copy and field buffers are mostly pre-filled with 'x', so a missing
// terminator or an unwritten result shows as a mismatch instead of passing by luck. The two field
// splitters share a signature, so check_fields takes either one as a function pointer and applies
// the same checks. No test depends on another's state, but the stripping test loads its buffer
// through UTIL_strncpynt.
TEST(UtilString, StrncpyntAlwaysTerminatesAndReportsACut)
{
    char dst[8];
    memset(dst, 'x', sizeof dst);
    EXPECT_TRUE(UTIL_strncpynt(dst, "abc", sizeof dst));
    EXPECT_STREQ(dst, "abc");
    // Seven characters plus the terminator fill the 8 bytes exactly, so this is the longest text
    // that counts as uncut.
    EXPECT_TRUE(UTIL_strncpynt(dst, "1234567", sizeof dst));
    EXPECT_STREQ(dst, "1234567");
    memset(dst, 'x', sizeof dst);
    EXPECT_FALSE(UTIL_strncpynt(dst, "12345678", sizeof dst));
    EXPECT_STREQ(dst, "1234567");
    EXPECT_FALSE(UTIL_strncpynt(dst, nullptr, sizeof dst));
    EXPECT_STREQ(dst, "");
    dst[0] = 'q';
    // With size 0 there is no room even for a terminator, so the marker 'q' must survive.
    EXPECT_FALSE(UTIL_strncpynt(dst, "abc", 0));
    EXPECT_EQ(dst[0], 'q');
    EXPECT_FALSE(UTIL_strncpynt(dst, "abc", 1));
    EXPECT_STREQ(dst, "");
}

TEST(UtilString, StrcasecmpOrdersWithoutCase)
{
    EXPECT_EQ(UTIL_strcasecmp("Normal", "NORMAL"), 0);
    EXPECT_EQ(UTIL_strcasecmp("", ""), 0);
    EXPECT_LT(UTIL_strcasecmp("abc", "ABD"), 0);
    EXPECT_GT(UTIL_strcasecmp("b", "A"), 0);
    EXPECT_LT(UTIL_strcasecmp("ab", "ABC"), 0);
    EXPECT_GT(UTIL_strcasecmp("abc", "AB"), 0);
    // '_' lies between the upper and lower case letters in ASCII: order as lower case.
    EXPECT_LT(UTIL_strcasecmp("Q_x", "Qa"), 0);
    // Holds only if bytes compare as unsigned: 0xE9 is 233, above 'e' (101), but negative as a
    // signed char.
    EXPECT_GT(UTIL_strcasecmp("\xe9", "e"), 0);
    EXPECT_EQ(UTIL_strcasecmp(nullptr, nullptr), 0);
    EXPECT_LT(UTIL_strcasecmp(nullptr, ""), 0);
    EXPECT_GT(UTIL_strcasecmp("", nullptr), 0);
}

TEST(UtilString, StripLeadingAndTrailingSpace)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"  12 34 \r\n", "12 34"}, {"abc", "abc"}, {" \t ", ""}, {"", ""}, {"\tx", "x"},
    };
    for (const auto &c : cases) {
        char buf[64];
        UTIL_strncpynt(buf, c.in, sizeof buf);
        // The result must be the buffer itself, so leading blanks are removed by moving the text,
        // not by returning a later pointer.
        EXPECT_EQ(UTIL_strip_lead_trail_space(buf), buf);
        EXPECT_STREQ(buf, c.out) << "\"" << c.in << "\"";
    }
    EXPECT_EQ(UTIL_strip_lead_trail_space(nullptr), nullptr);
}

TEST(UtilString, WildcardMatch)
{
    // The pattern must cover the whole text, and '?' is an ordinary character. "abcbcd" against
    // "a*bcd" needs a retry: an empty star fails at the second 'b', then the star takes "bc" and
    // the rest matches.
    struct {
        const char *text, *pattern;
        bool match;
    } cases[] = {
        {"Q_sample", "Q*", true},   {"q_sample", "Q*", false}, {"Q", "Q*", true},
        {"WS_Raw", "*Raw*", true},  {"WSpeed", "*Raw*", false}, {"Pd_imp", "Pd*", true},
        {"abc", "abc", true},       {"abc", "ab", false},      {"ab", "abc", false},
        {"", "*", true},            {"", "", true},            {"a", "", false},
        {"abcbcd", "a*bcd", true},  {"abcbce", "a*bcd", false}, {"axbxc", "a*b*c", true},
        {"aaa", "a**a", true},      {"ab?", "ab?", true},      {"abx", "ab?", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ((bool)UTIL_wildcard_match(c.text, c.pattern), c.match)
            << "\"" << c.text << "\" ~ \"" << c.pattern << "\"";
    EXPECT_FALSE(UTIL_wildcard_match(nullptr, "*"));
    EXPECT_FALSE(UTIL_wildcard_match("a", nullptr));
}

TEST(UtilString, WildcardMatchStaysFastOnHostilePatterns)
{
    // A naive recursive matcher takes exponential time here.
    std::string text(4000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "b";
    // The text has no 'b', so every placement of the stars fails. No time is asserted; an
    // exponential search would show as a test that does not finish.
    EXPECT_FALSE(UTIL_wildcard_match(text.c_str(), pattern.c_str()));
}

namespace {

struct FieldCase {
    const char *text;
    int n;
    const char *delims;
    // False also for a field that exists but was cut to fit.
    bool found;
    const char *field;
};

void check_fields(BOOL (*split)(const char *, int, const char *, char *, size_t),
                  const std::vector<FieldCase> &cases)
{
    for (const auto &c : cases) {
        // Room for 15 characters and the terminator; the 15 and 16 character cases in the tables
        // depend on this size.
        char out[16];
        memset(out, 'x', sizeof out);
        EXPECT_EQ((bool)split(c.text, c.n, c.delims, out, sizeof out), c.found)
            << "\"" << c.text << "\" field " << c.n;
        EXPECT_STREQ(out, c.field) << "\"" << c.text << "\" field " << c.n;
    }
}

} // namespace

TEST(UtilString, StringfieldAdjacentDelimitersEncloseAnEmptyField)
{
    // Each character of delims separates on its own, so in "12;-5" field 1 is the empty text
    // between ';' and '-'. An empty text still has field 0.
    check_fields(UTIL_stringfield, {
        {"a,b,c", 0, ",", true, "a"},
        {"a,b,c", 2, ",", true, "c"},
        {"a,b,c", 3, ",", false, ""},
        {"a,,c", 1, ",", true, ""},
        {"a,,c", 2, ",", true, "c"},
        {",a", 0, ",", true, ""},
        {"a,", 1, ",", true, ""},
        {"a,", 2, ",", false, ""},
        {"", 0, ",", true, ""},
        {"", 1, ",", false, ""},
        {"350-10", 1, ";-", true, "10"},
        {"12;-5", 1, ";-", true, ""},
        {"1;2,3", 2, ";,", true, "3"},
        {"abc", -1, ",", false, ""},
        {"a,0123456789abcdef,b", 1, ",", false, "0123456789abcde"},
        {"a,0123456789abcde,b", 1, ",", true, "0123456789abcde"},
    });
}

TEST(UtilString, StringfieldConsecTakesWords)
{
    // A run of delimiters counts as one and leading ones are skipped, so "1;:,2" has "2" as field
    // 1 and a blank text has no field.
    check_fields(UTIL_stringfield_consec, {
        {"01 DP 5.3 T 21.4 RH 37.2", 2, " \t", true, "5.3"},
        {"01 DP 5.3 T 21.4 RH 37.2", 6, " \t", true, "37.2"},
        {"01 DP 5.3 T 21.4 RH 37.2", 7, " \t", false, ""},
        // The text after "ALARM" starts with a blank; its fields count from the first word.
        {" 01 DP 5.3", 2, " \t", true, "5.3"},
        {"a \t  b", 1, " \t", true, "b"},
        {"a b  ", 2, " \t", false, ""},
        {"   ", 0, " ", false, ""},
        {"", 0, " ", false, ""},
        {"1;:,2", 1, ";:,", true, "2"},
        {"x 0123456789abcdefgh", 1, " ", false, "0123456789abcde"},
    });
}

TEST(UtilString, StringfieldGuardsItsArguments)
{
    char out[4] = "zz";
    EXPECT_FALSE(UTIL_stringfield(nullptr, 0, ",", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(UTIL_stringfield_consec("a", 0, ",", out, 0));
    EXPECT_FALSE(UTIL_stringfield("a", 0, ",", nullptr, 4));
    // Without delimiters the whole text is field 0.
    EXPECT_TRUE(UTIL_stringfield("a,b", 0, nullptr, out, sizeof out));
    EXPECT_STREQ(out, "a,b");
}

TEST(UtilString, ShiftArray)
{
    struct {
        // Negative moves bytes towards the start, positive towards the end, and vacated bytes
        // become zero. LONG_MIN has no positive counterpart in a long, so it covers code that
        // negates the shift.
        long shift;
        const char *expected;
    } cases[] = {
        {-1, "bcdef\0"}, {-2, "cdef\0\0"}, {1, "\0abcde"}, {0, "abcdef"},
        {-6, "\0\0\0\0\0\0"}, {7, "\0\0\0\0\0\0"}, {LONG_MIN, "\0\0\0\0\0\0"},
    };
    for (const auto &c : cases) {
        char buf[6];
        memcpy(buf, "abcdef", 6);
        UTIL_shift_array(buf, sizeof buf, c.shift);
        // Explicit lengths are needed because the zero bytes would end a C string comparison
        // early.
        EXPECT_EQ(std::string(buf, 6), std::string(c.expected, 6)) << c.shift;
    }
    UTIL_shift_array(nullptr, 4, -1); // nothing happens
}

TEST(UtilString, ShiftArrayKeepsASlidingWindow)
{
    // The flask client's prompt window: full at 4 bytes, the oldest byte goes first.
    char window[4] = {};
    size_t used = 0;
    for (char c : std::string("AS>xy")) {
        // Only 'y' finds the window full: "AS>x" becomes "S>x" plus a zero byte, used drops to 3,
        // and 'y' lands in the last slot.
        if (used == sizeof window) {
            UTIL_shift_array(window, sizeof window, -1);
            --used;
        }
        window[used++] = c;
    }
    EXPECT_EQ(std::string(window, 4), std::string("S>xy"));
}
