// The GRIMM sizer's lines: tags, offsets, the flow poll rule, the count step, housekeeping
// and the volume readings.
#include "grimm_lines.h"

#include "util.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(GrimmLines, TagsChannelsOffsetsAndPolls)
{
    struct Tag {
        const char *line;
        GRIMM_line_kind kind;
        BOOL second;
    } tags[] = {
        {"C0 1 2", GRIMM_LINE_COUNTS, FALSE}, {"N1", GRIMM_LINE_COUNTS, FALSE},
        {"c0", GRIMM_LINE_COUNTS, TRUE},      {"n5", GRIMM_LINE_COUNTS, TRUE},
        {"J 0.3", GRIMM_LINE_SIZES, FALSE},   {"j 0.3", GRIMM_LINE_SIZES, TRUE},
        {"P 1", GRIMM_LINE_HOUSEKEEPING, FALSE}, {"K", GRIMM_LINE_IGNORED, FALSE},
        {"M", GRIMM_LINE_IGNORED, FALSE},     {"m", GRIMM_LINE_IGNORED, FALSE},
        {"X 1", GRIMM_LINE_BAD, FALSE},       {"", GRIMM_LINE_BAD, FALSE},
    };
    for (const Tag &t : tags) {
        BOOL second;
        EXPECT_EQ(GRIMM_classify(t.line, &second), t.kind) << t.line;
        EXPECT_EQ(second, t.second) << t.line;
    }
    for (auto [configured, want] : std::map<int, int>{{0, 31}, {-3, 31}, {40, 31}, {12, 12}, {1, 1}})
        EXPECT_EQ(GRIMM_channels(configured), want) << configured;
    // 31 channels: C, C, c, c at 0, 8, 15, 23; 12 channels: C, c at 0 and 8.
    EXPECT_EQ(GRIMM_offset(31, FALSE, FALSE), 0);
    EXPECT_EQ(GRIMM_offset(31, FALSE, TRUE), 8);
    EXPECT_EQ(GRIMM_offset(31, TRUE, FALSE), 15);
    EXPECT_EQ(GRIMM_offset(31, TRUE, TRUE), 23);
    EXPECT_EQ(GRIMM_offset(12, FALSE, TRUE), 0);
    EXPECT_EQ(GRIMM_offset(12, TRUE, FALSE), 8);
    EXPECT_EQ(GRIMM_lines_per_cycle(31), 4);
    EXPECT_EQ(GRIMM_lines_per_cycle(15), 2);
    EXPECT_EQ(GRIMM_lines_per_cycle(12), 2);
    // With 31 channels only the second 'c' line polls.
    EXPECT_FALSE(GRIMM_poll_due(31, FALSE, FALSE));
    EXPECT_FALSE(GRIMM_poll_due(31, FALSE, TRUE));
    EXPECT_FALSE(GRIMM_poll_due(31, TRUE, FALSE));
    EXPECT_TRUE(GRIMM_poll_due(31, TRUE, TRUE));
    EXPECT_TRUE(GRIMM_poll_due(12, FALSE, FALSE));
    EXPECT_TRUE(GRIMM_poll_due(12, TRUE, TRUE));
}

TEST(GrimmLines, FlowAndConcentration)
{
    // Two readings 60 s apart, 0.001 m^3 more: 1 L/min; 120 particles there are 1.44 cm^-3.
    EXPECT_NEAR(GRIMM_flow(0.5, 1000, 0.501, 1060), 1.0, 1e-9);
    EXPECT_NEAR(GRIMM_concentration(120, 1.0), 1.44, 1e-12);
    EXPECT_NEAR(GRIMM_concentration(60, 2.0), 0.36, 1e-12);
    // The first reading, no elapsed time: no flow; an unchanged volume: 0 L/min and no
    // concentration from it.
    EXPECT_TRUE(UTIL_is_missing(GRIMM_flow(MISSING_VALUE, -1, 0.5, 1000)));
    EXPECT_TRUE(UTIL_is_missing(GRIMM_flow(0.5, 1000, 0.6, 1000)));
    EXPECT_DOUBLE_EQ(GRIMM_flow(0.5, 1000, 0.5, 1060), 0.0);
    for (double q : {0.0, -1.0, MISSING_VALUE})
        EXPECT_TRUE(UTIL_is_missing(GRIMM_concentration(120, q))) << q;
    EXPECT_TRUE(UTIL_is_missing(GRIMM_concentration(MISSING_VALUE, 1.0)));
}

// The channel values of a cycle of lines at Q 1 L/min (so the factor is 1.2 / 100).
std::map<int, double> run_cycle(GRIMM_counts &c, const std::vector<std::pair<int, std::vector<double>>> &lines)
{
    std::map<int, double> got;
    for (auto &[offset, values] : lines) {
        GRIMM_taken t[GRIMM_LINE_VALUES + 1];
        int n = GRIMM_count_step(&c, offset, values.data(), 1.0, t);
        for (int k = 0; k < n; ++k)
            got[t[k].channel] = t[k].dN;
    }
    return got;
}

TEST(GrimmLines, CountStepDifferencesCumulativeCounts)
{
    // 31 channels: cumulative counts 31 - i; each channel differs by 1 from the next, the
    // highest keeps its own count.
    GRIMM_counts c = {31, {}};
    for (double &b : c.bins_save)
        b = MISSING_VALUE;
    std::vector<std::pair<int, std::vector<double>>> cycle;
    for (int offset : {0, 8, 15, 23}) {
        std::vector<double> v;
        for (int j = 0; j < 8; ++j)
            v.push_back(100.0 * (31 - (offset + j)));
        cycle.push_back({offset, v});
    }
    std::map<int, double> got = run_cycle(c, cycle);
    ASSERT_EQ(got.size(), 31u);
    for (int ch = 0; ch < 30; ++ch)
        EXPECT_NEAR(got[ch], 100 * 0.012, 1e-12) << ch;
    EXPECT_NEAR(got[30], 100 * 0.012, 1e-12);

    // Counts 100 and 40 for channels 1 and 2: channel 1 is 60 before scaling.
    double first[8] = {100, 40, 30, 20, 10, 5, 2, 1};
    GRIMM_taken t[9];
    int n = GRIMM_count_step(&c, 0, first, 1.0, t);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(t[0].channel, 0);
    EXPECT_NEAR(t[0].dN, 60 * 0.012, 1e-12);
}

TEST(GrimmLines, ChannelsTheSizerLacksAreNeverGiven)
{
    GRIMM_counts c = {12, {}};
    for (double &b : c.bins_save)
        b = MISSING_VALUE;
    std::vector<double> a = {1200, 1100, 1000, 900, 800, 700, 600, 500};
    std::vector<double> b = {400, 300, 200, 100, 77, 77, 77, 77};
    std::map<int, double> got = run_cycle(c, {{0, a}, {8, b}});
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got.rbegin()->first, 11);
    EXPECT_NEAR(got[7], 100 * 0.012, 1e-12); // from the second line's extra value
    EXPECT_NEAR(got[11], 100 * 0.012, 1e-12); // the highest keeps its cumulative count
}

// The count lines of a sizer whose cumulative count of channel i is 120 x (n - i): the line
// that carries channels offset + 1 to offset + 8.
struct CountLine {
    BOOL second_half;
    int offset;
};
std::vector<double> counts_from(int n, int offset)
{
    std::vector<double> v;
    for (int j = 0; j < 8; ++j)
        v.push_back(offset + j < n ? 120.0 * (n - (offset + j)) : 0);
    return v;
}

TEST(GrimmLines, ACycleCountsOnlyWhenItsLinesComeWholeAndInStep)
{
    const CountLine C0 = {FALSE, 0}, C8 = {FALSE, 8}, c15 = {TRUE, 15}, c23 = {TRUE, 23};
    const CountLine c8 = {TRUE, 8};
    const auto ON = GRIMM_CYCLE_GOES_ON, DONE = GRIMM_CYCLE_COMPLETE,
               OUT = GRIMM_CYCLE_OUT_OF_STEP;
    struct Case {
        const char *what;
        int n;
        std::vector<CountLine> lines;
        std::vector<GRIMM_cycle_result> want;
    } cases[] = {
        {"whole cycle", 31, {C0, C8, c15, c23}, {ON, ON, ON, DONE}},
        {"second line lost", 31, {C0, c15, c23, C0, C8, c15, c23}, {ON, OUT, OUT, ON, ON, ON, DONE}},
        // The third line's first channel repeats the second line's last: the fourth is no
        // third line, though of the same half.
        {"third line lost", 31, {C0, C8, c23, C0, C8, c15, c23}, {ON, ON, OUT, ON, ON, ON, DONE}},
        // The second line taken for a first is found out by the line after it.
        {"first line lost", 31, {C8, c15, c23, C0, C8, c15, c23}, {ON, OUT, OUT, ON, ON, ON, DONE}},
        // A first line where the fourth was due starts the next cycle at once.
        {"fourth line lost", 31, {C0, C8, c15, C0, C8, c15, c23}, {ON, ON, ON, ON, ON, ON, DONE}},
        {"a first line that does not go on", 31, {C0, C0, C8, c15, c23}, {ON, ON, ON, ON, DONE}},
        {"two-line cycle", 12, {C0, c8}, {ON, DONE}},
        {"two-line cycle, second line lost", 12, {C0, C0, c8}, {ON, ON, DONE}},
        {"two-line cycle, first line lost", 12, {c8, C0, c8}, {OUT, ON, DONE}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GRIMM_counts c = {k.n, {}};
        for (double &b : c.bins_save)
            b = MISSING_VALUE;
        GRIMM_cycle cy;
        GRIMM_cycle_restart(&cy);
        ASSERT_EQ(k.lines.size(), k.want.size());
        for (size_t i = 0; i < k.lines.size(); ++i) {
            std::vector<double> v = counts_from(k.n, k.lines[i].offset);
            int at = -1;
            EXPECT_EQ(GRIMM_cycle_add(&cy, &c, k.lines[i].second_half, v.data(), 1.0, &at),
                      k.want[i]) << "line " << i;
        }
        // The complete cycle gives every channel its own 120 particles (1.44 cm^-3).
        std::map<int, double> got;
        for (int t = 0; t < cy.n_taken; ++t)
            got[cy.taken[t].channel] = cy.taken[t].dN;
        ASSERT_EQ(got.size(), size_t(k.n));
        for (auto [ch, dN] : got)
            EXPECT_NEAR(dN, 1.44, 1e-12) << "channel " << ch + 1;
    }
}

TEST(GrimmLines, ImpossibleCountsMakeABadLineAndDropTheCycle)
{
    const struct {
        const char *what;
        std::vector<double> counts;
    } cases[] = {
        {"a negative count", {2640, 2520, -5, 2280, 2160, 2040, 1920, 1800}},
        {"counts that rise with the size", {2640, 2520, 2400, 2900, 2160, 2040, 1920, 1800}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        GRIMM_counts c = {31, {}};
        for (double &b : c.bins_save)
            b = MISSING_VALUE;
        GRIMM_cycle cy;
        GRIMM_cycle_restart(&cy);
        int at = -1;
        std::vector<double> first = counts_from(31, 0);
        ASSERT_EQ(GRIMM_cycle_add(&cy, &c, FALSE, first.data(), 1.0, &at), GRIMM_CYCLE_GOES_ON);
        EXPECT_EQ(GRIMM_cycle_add(&cy, &c, FALSE, k.counts.data(), 1.0, &at),
                  GRIMM_CYCLE_IMPOSSIBLE);
        // The cycle starts again with its first line, not with the second it lost.
        std::vector<double> second = counts_from(31, 8);
        EXPECT_EQ(GRIMM_cycle_add(&cy, &c, FALSE, second.data(), 1.0, &at), GRIMM_CYCLE_GOES_ON);
        EXPECT_EQ(at, 0);
    }
}

TEST(GrimmLines, HousekeepingValuesAndVolume)
{
    GRIMM_housekeeping hk;
    ASSERT_TRUE(GRIMM_parse_housekeeping("P 26 12 26 10 12 21 1 8 98 450 0 3 11 12 13", &hk));
    EXPECT_EQ(hk.loc, 21);
    EXPECT_EQ(hk.gf, 1);
    EXPECT_EQ(hk.error_code, 8);
    EXPECT_EQ(hk.batt, 98);
    EXPECT_EQ(hk.I_motor, 450);
    EXPECT_EQ(hk.sens[2], 13);
    EXPECT_FALSE(GRIMM_parse_housekeeping("P 26 12 26 10 12 21 1 8 98 450 0 3 11 12", &hk));

    struct Case {
        const char *line;
        bool ok;
        double volume;
    } cases[] = {
        {"V 0.012345", true, 0.012345},
        {"Vol:   1.5 m3", true, 1.5},
        {"K  V=.25", true, 25}, // the number starts at the first digit
        {"no volume here", false, 0},
        {"V none", false, 0},
    };
    for (const Case &c : cases) {
        double v = 0;
        EXPECT_EQ(GRIMM_parse_volume(c.line, &v), c.ok) << c.line;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.volume) << c.line;
        }
    }
    double values[8];
    EXPECT_TRUE(GRIMM_read_values("C0 1 2 3 4 5 6 7 x", values));
    EXPECT_TRUE(UTIL_is_missing(values[7]));
    EXPECT_FALSE(GRIMM_read_values("C0 1 2 3 4 5 6 7", values));
}

} // namespace
