/* The ORBA photometer's pure computations: report lines, intensity words, answers, lists,
 * normalised intensities and the flow voltage backed out of the calibration polynomial. */
#include "orba3w/orba3w_compute.h"

#include "util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double M = MISSING_VALUE;

// The table loops ask this of the expected value first: a missing result is recognised by
// UTIL_is_missing, and only real numbers are compared as numbers.
bool is_missing(double v)
{
    return UTIL_is_missing(v);
}

// A data report: the head fields, then four words per channel, all "3F800000" (1.0) unless
// given; `fields` cuts it.
std::string report(const std::vector<std::pair<int, std::string>> &patch = {}, size_t fields = 49)
{
    // These nine fields have indices 0 to 8. Channel n's words start at index 9 + 4 * n, so
    // channels 0 to 9 bring the line to 49 fields.
    std::vector<std::string> f = {"03", "0", "1A", "2", "3", "1.5", "0.0123", "25.5", "20.25"};
    while (f.size() < 49)
        f.push_back("3F800000");
    // Patches go in before the cut, while all 49 fields exist, so an index from 0 to 48 is valid
    // whatever `fields` is.
    for (const auto &p : patch)
        f[size_t(p.first)] = p.second;
    f.resize(fields);
    // A comma is added only once the line holds something, which works because the first field is
    // never empty; later fields may be.
    std::string line;
    for (const std::string &s : f)
        line += (line.empty() ? "" : ",") + s;
    return line;
}

TEST(OrbaIntensityWords, BitsOfAnIeeeSingle)
{
    // Lower-case digits and leading blanks are accepted, and whatever follows the eighth digit is
    // ignored. Words whose exponent bits are all ones, infinity or NaN, count as missing, as do
    // words with fewer than eight characters.
    const struct { const char *word; double v; } cases[] = {
        {"3F800000", 1.0},       {"40000000", 2.0},    {"00000000", 0.0},
        {"c0000000", -2.0},      {"  3F800000", 1.0},  {"3F800000FFFF", 1.0},
        {"7F800000", M},         {"FF800000", M},      {"7FC00000", M},
        {"3F80000", M},          {"", M},              {"   ", M},
    };
    for (const auto &c : cases) {
        double v = ORBA_unpack_int(c.word);
        if (is_missing(c.v))
            EXPECT_TRUE(is_missing(v)) << c.word << " gave " << v;
        else
            EXPECT_EQ(v, c.v) << c.word;
    }
    // A character that is no hexadecimal digit gives 0 bits: "3FZ00000" is 0x3F000000, 0.5.
    EXPECT_EQ(ORBA_unpack_int("3FZ00000"), 0.5);
}

TEST(OrbaReportLine, KindsOfLines)
{
    ORBA_report r{};
    // The reports built here carry 3 in this field, so 77 stays only if parsing did not write to
    // the structure.
    r.spot = 77;
    // The first field decides between the kinds: "03" is a report, other fields starting with '0'
    // are ignored even when the rest of the line is a full report, and anything else is bad. A
    // report with a missing or overlong field is bad, not ignored.
    const struct { std::string line; ORBA_line_kind kind; } cases[] = {
        {report(), ORBA_LINE_REPORT},
        {report({}, 48), ORBA_LINE_BAD},           // one field short
        {"02," + report().substr(3), ORBA_LINE_IGNORED},
        {"0", ORBA_LINE_IGNORED},
        {"13" + report().substr(2), ORBA_LINE_BAD}, // not '0' first
        {"", ORBA_LINE_BAD},
        {"menu main", ORBA_LINE_BAD},
        {report({{20, std::string(80, 'A')}}), ORBA_LINE_BAD}, // a field longer than its buffer
    };
    for (const auto &c : cases) {
        ORBA_report before = r;
        EXPECT_EQ(ORBA_parse_report(c.line.c_str(), &r), c.kind) << c.line.substr(0, 40);
        if (c.kind != ORBA_LINE_REPORT) {
            EXPECT_EQ(r.spot, before.spot) << "a line that is no report changes nothing";
        }
        // A parsed report has overwritten the marker with 3, so it is set again for the next case.
        r.spot = 77;
    }
}

TEST(OrbaReportLine, FieldsAsTheyAreRead)
{
    ORBA_report r{};
    // Within a channel's four words, offset 0 is ID, 2 is IG and 3 is IB. So 12 + 4 * 9 = 48 is
    // the very last field, and 11 + 4 * 9 = 47 gets the word of infinity, which has to read as
    // missing.
    std::string line = report({{1, "8001"}, {2, "FFFFFFFF"}, {3, "12"}, {4, "8"}, {9 + 4 * 1, "00000000"},
                               {12 + 4 * 1, "3F800000"}, {12 + 4 * 9, "40000000"}, {11 + 4 * 9, "7F800000"}});
    ASSERT_EQ(ORBA_parse_report(line.c_str(), &r), ORBA_LINE_REPORT);
    EXPECT_EQ(r.flags, 0x8001);
    EXPECT_EQ(r.etime, 0xFFFFFFFFu);
    // The first integers are hexadecimal although they carry no prefix: "12" is 18, not twelve.
    EXPECT_EQ(r.filter_id, 0x12);
    EXPECT_EQ(r.spot, 8);
    EXPECT_EQ(r.Q, 1.5);
    EXPECT_EQ(r.Qt, 0.0123);
    EXPECT_EQ(r.T_case, 25.5);
    EXPECT_EQ(r.T, 20.25);
    EXPECT_EQ(r.ID[1], 0.0);
    EXPECT_EQ(r.IB[1], 1.0);
    EXPECT_EQ(r.IB[9], 2.0);
    EXPECT_TRUE(is_missing(r.IG[9]));
    // Fields with no number: hexadecimal integers read 0, decimal ones are missing.
    ASSERT_EQ(ORBA_parse_report(report({{1, "xyz"}, {4, ""}, {5, "n/a"}, {8, ""}}).c_str(), &r),
              ORBA_LINE_REPORT);
    // The same structure is parsed into again, so 0 proves that the field was written anew and
    // does not keep 0x8001 from the report before.
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.spot, 0);
    EXPECT_TRUE(is_missing(r.Q));
    EXPECT_TRUE(is_missing(r.T));
}

TEST(OrbaNormalised, SpotOverItsReferenceBothDarkCorrected)
{
    // Odd spots are expected to use channel 9 as their reference and even spots channel 0.
    EXPECT_EQ(ORBA_reference_channel(1), 9);
    EXPECT_EQ(ORBA_reference_channel(2), 0);
    EXPECT_EQ(ORBA_reference_channel(3), 9);
    EXPECT_EQ(ORBA_reference_channel(8), 0);
    // The second case is (110 - 10) / (210 - 10) = 0.5. In the third the reference equals its dark
    // value, so the divisor is 0 and the result is missing instead of infinite. The last four make
    // one operand missing at a time.
    const struct { double Is, Ds, Ir, Dr, want; } cases[] = {
        {1.0, 0, 2.0, 0, 0.5}, {110, 10, 210, 10, 0.5}, {1.0, 0, 1.0, 1.0, M},
        {M, 0, 2.0, 0, M},     {1.0, M, 2.0, 0, M},     {1.0, 0, M, 0, M}, {1.0, 0, 2.0, M, M},
    };
    for (const auto &c : cases) {
        double v = ORBA_normalised(c.Is, c.Ds, c.Ir, c.Dr);
        if (is_missing(c.want))
            EXPECT_TRUE(is_missing(v)) << c.Is << " " << c.Ds << " " << c.Ir << " " << c.Dr;
        else
            EXPECT_DOUBLE_EQ(v, c.want);
    }
    // Missing stays missing through the calibration factor; a difference with a missing
    // operand is missing, never the other operand alone.
    EXPECT_TRUE(is_missing(ORBA_scale(M, 1.05)));
    EXPECT_DOUBLE_EQ(ORBA_scale(2.0, 1.05), 2.1);
    EXPECT_TRUE(is_missing(ORBA_sub(M, 5)));
    EXPECT_TRUE(is_missing(ORBA_sub(5, M)));
    EXPECT_TRUE(is_missing(ORBA_ratio(1, 0)));
}

TEST(OrbaAnswers, ValueAfterTheFirstEquals)
{
    // Blanks around the value are trimmed and those inside it kept. Only the first '=' splits, so
    // "1.0=beta" stays whole. Blanks alone after it give an empty value and success, whereas
    // nothing at all after it is a failure.
    const struct { const char *line; bool ok; const char *value; } cases[] = {
        {"sn=SIM123", true, "SIM123"}, {"Serial = 12 34  ", true, "12 34"}, {"sn=   ", true, ""},
        {"fw=1.0=beta", true, "1.0=beta"}, {"sn=", false, ""}, {"SIM123", false, ""}, {"", false, ""},
    };
    for (const auto &c : cases) {
        char out[64] = "unchanged";
        EXPECT_EQ(ORBA_answer_value(c.line, out, sizeof out) != 0, c.ok) << c.line;
        if (c.ok) {
            EXPECT_STREQ(out, c.value) << c.line;
        }
    }
    // The value is cut to 63 characters although the buffer has room for 128, so this limit does
    // not come from the size passed in.
    std::string long_value = "sn=" + std::string(100, 'x');
    char out[128];
    ASSERT_TRUE(ORBA_answer_value(long_value.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), std::string(63, 'x'));
}

TEST(OrbaLists, FieldsUntilTheFirstMissingOne)
{
    const struct { const char *text; int n; double v[4]; } cases[] = {
        {"1,2;3:4", 4, {1, 2, 3, 4}}, {"0.1,2,0", 3, {0.1, 2, 0, -7}}, {"1,x,3", 1, {1, -7, -7, -7}},
        {"", 0, {-7, -7, -7, -7}},    {"5,6,7,8,9", 4, {5, 6, 7, 8}},
    };
    for (const auto &c : cases) {
        // No list contains -7, so any slot still holding it was not written. Reading stops at the
        // first field without a number, "1,x,3" giving one value, and a fifth value is not stored.
        double v[4] = {-7, -7, -7, -7};
        EXPECT_EQ(ORBA_read_list(c.text, v), c.n) << c.text;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(v[k], c.v[k]) << c.text << " [" << k << "]";
    }
    // With two fields the second is the factor; a single field is the factor itself. A result that
    // is not positive or not a number falls back to the neutral 1.0, and "0.5,abc" does not fall
    // back to its first field.
    EXPECT_EQ(ORBA_cal_q_factor("0.5,1.05"), 1.05);
    EXPECT_EQ(ORBA_cal_q_factor("1.2"), 1.2);
    EXPECT_EQ(ORBA_cal_q_factor("-2"), 1.0);
    EXPECT_EQ(ORBA_cal_q_factor("abc"), 1.0);
    EXPECT_EQ(ORBA_cal_q_factor("0.5,abc"), 1.0);
}

TEST(OrbaFlowVoltage, BackedOutOfTheCalibration)
{
    // `cal` holds the coefficients from the constant term up, and the wanted voltage solves cal[0]
    // + cal[1]*V + cal[2]*V^2 + cal[3]*V^3 = flow: 0.5 + 2 * 2.0 = 4.5. Zero leading coefficients
    // lower the degree. For a flow of 25 the roots are 5 and -5, and 5 lies nearer to 2.5.
    const struct { const char *what; double cal[4]; double flow, want; } cases[] = {
        {"linear, outside the range", {0, 1, 0, 0}, 7.5, 7.5},
        {"linear with offset", {0.5, 2, 0, 0}, 4.5, 2.0},
        {"quadratic, one root inside", {0, 0, 1, 0}, 4, 2.0},
        {"quadratic, both outside: nearer the middle", {0, 0, 1, 0}, 25, 5.0},
        {"quadratic, no real root", {10, 0, 1, 0}, 4, M},
        {"all zero", {0, 0, 0, 0}, 4, M},
        {"all missing", {M, M, M, M}, 4, M},
        {"missing flow", {0, 1, 0, 0}, M, M},
        {"cubic, triple root: C would be 0 with the other sign", {0, 0, 0, 1}, 8, 2.0},
        {"cubic, one real root outside the range", {0, 0, 0, 1}, -8, -2.0},
        {"cubic, one real root", {0, 1, 1, 1}, 6, 1.38919},
        {"cubic, three real roots: the one inside", {-5, 13.5, -7.5, 1}, 0, 2.0}, // 0.5, 2, 5
    };
    for (const auto &c : cases) {
        // The range 0.9 to 4.1 only chooses between roots; it rejects none, which is why 7.5 and
        // -2.0 are right answers. The tolerance covers expected values given to five decimals.
        double v = backout_cal(c.flow, c.cal, 0.9, 4.1);
        if (is_missing(c.want))
            EXPECT_TRUE(is_missing(v)) << c.what << " gave " << v;
        else
            EXPECT_NEAR(v, c.want, 1e-4) << c.what;
    }
}

TEST(OrbaFlowVoltage, PickRoot)
{
    // With both bounds the middle is (0.9 + 4.1) / 2 = 2.5. A later candidate has to be strictly
    // better to replace an earlier one, so the order of the roots matters in a tie.
    const struct { double min, max; std::vector<double> c; double want; } cases[] = {
        {0.9, 4.1, {2.0, 3.0}, 2.0},  // both inside and equally far from 2.5: the earlier stays
        {0.9, 4.1, {1.0, 3.0}, 3.0},  // both inside: 3.0 is nearer the middle
        {0.9, 4.1, {5.0, 2.0}, 2.0},  // inside beats outside
        {0.9, 4.1, {2.0, 5.0}, 2.0},
        {0.9, 4.1, {M, 7.0, 6.0}, 6.0}, // missing skipped; both outside: nearer the middle
        {M, M, {7.0, 1.0}, 7.0},       // no bounds, no middle: the first stays
        {1.0, M, {3.0, 1.5}, 1.5},     // one bound is the middle
        {0.9, 4.1, {M, M}, M},
    };
    for (const auto &c : cases) {
        double v = pick_root(c.min, c.max, int(c.c.size()), c.c.data());
        if (is_missing(c.want))
            EXPECT_TRUE(is_missing(v));
        else
            EXPECT_EQ(v, c.want);
    }
}

TEST(OrbaBands, RelativeBand)
{
    // The answers fit a limit on the ratio of the larger to the smaller magnitude, at most 1 +
    // band: 2.0 / 1.1 is about 1.82 and inside 1.9, 2.0 / 1.0 is outside. That makes the band
    // symmetric, with 1.9 and 1 / 1.9 both on its edge. Opposite signs never match, two zeros do.
    const struct { double value, around, band; bool in; } cases[] = {
        {-1.0, 1.0, 0.5, false}, {1.0, -1.0, 0.5, false}, {-1.0, -1.2, 0.5, true},
        {0.0, 0.0, 0.5, true},   {1.1, 2.0, 0.9, true},   {1.0, 2.0, 0.9, false},
        {1.9, 1.0, 0.9, true},   {1.0 / 1.9, 1.0, 0.9, true}, {0.5, 1.0, 0.9, false},
        {1.0, 1.0, 0.0, true},   {1.01, 1.0, 0.0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_relative_band(c.value, c.around, c.band) != 0, c.in)
            << c.value << " around " << c.around << " band " << c.band;
}

} // namespace
