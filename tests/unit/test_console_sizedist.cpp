// The size-distribution views without a screen: the recomputation of a distribution and its
// ranges (missing and non-finite bins), the bar graph's heights and label places, the table's
// pages, and the view keys and menu choices.
#include "test_console_globals.h"

#include "caps_logic.h"
#include "rowtext.h"
#include "sizedist_logic.h"
#include "sizedist_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <curses.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// The placeholder is an ordinary number that compares equal to itself. NaN does not, so the
// expected arrays below use M where the input holds NaN.
constexpr double M = MISSING_VALUE;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The bin count is set from the vector before the values are read, since the update takes a bare
// pointer and has no other way to know the length.
SIZEDIST_dist dist_of(const std::vector<double> &dN)
{
    SIZEDIST_dist d;
    SIZEDIST_dist_init(&d, int(dN.size()));
    SIZEDIST_update_dN_from_ptr(&d, dN.data());
    return d;
}

TEST(SizeDistBins, CumulativeSumSkipsMissingAndNonFiniteBins)
{
    // Each case gives the input counts, then the counts and running sums expected after the
    // update, and last the two ranges.
    struct Case {
        std::vector<double> dN, want_dN, want_ND;
        double dN_min, dN_max, ND_min, ND_max;
    } cases[] = {
        {{5, M, 7}, {5, M, 7}, {5, M, 12}, 5, 7, 5, 12},
        // A zero is a value: it widens the dN range down to 0 and carries the total so far.
        {{3, 0, 2}, {3, 0, 2}, {3, 3, 5}, 0, 3, 3, 5},
        {{NaN, 4, Inf, -Inf, 1}, {M, 4, M, M, 1}, {M, 4, M, M, 5}, 1, 4, 4, 5},
    };
    // In the last case only 4 and 1 are usable: the sums are 4 and 5, the gaps stay missing in
    // both arrays, and neither infinity reaches a range.
    for (const Case &c : cases) {
        SIZEDIST_dist d = dist_of(c.dN);
        for (size_t i = 0; i < c.dN.size(); i++) {
            EXPECT_EQ(d.dN[i], c.want_dN[i]) << i;
            EXPECT_EQ(d.ND[i], c.want_ND[i]) << i;
        }
        EXPECT_EQ(d.dN_min, c.dN_min);
        EXPECT_EQ(d.dN_max, c.dN_max);
        EXPECT_EQ(d.ND_min, c.ND_min);
        EXPECT_EQ(d.ND_max, c.ND_max);
    }
    // With no usable bin both ranges stay empty, which is what the graph tests for before it
    // draws.
    SIZEDIST_dist none = dist_of({M, NaN, M});
    EXPECT_TRUE(SIZEDIST_range_empty(none.dN_min, none.dN_max));
    EXPECT_TRUE(SIZEDIST_range_empty(none.ND_min, none.ND_max));
}

TEST(SizeDistBins, RecomputingReseedsTheRanges)
{
    // The first counts leave maxima of 200 and 300. Had the second update gone on from those, the
    // smaller count of 1 could never bring them down.
    SIZEDIST_dist d = dist_of({100, 200});
    const double later[2] = {1, M};
    SIZEDIST_update_dN_from_ptr(&d, later);
    EXPECT_EQ(d.dN_max, 1);
    EXPECT_EQ(d.ND_max, 1);
    EXPECT_EQ(d.dN[1], M);
}

TEST(SizeDistBins, DiametersReadFromAPackedMessageAndDropNonFiniteOnes)
{
    // Doubles at an offset of 4 bytes, as in the packed bus structures.
    unsigned char packed[4 + 4 * sizeof(double)];
    // One value is not a number and one is missing; both must end as the placeholder without
    // touching the range.
    const double D[4] = {0.3, NaN, 10.0, M};
    // The bytes are copied in because the address may not be aligned for a double, so writing
    // through a double pointer would be undefined behaviour.
    memcpy(packed + 4, D, sizeof D);
    SIZEDIST_dist d;
    SIZEDIST_dist_init(&d, 4);
    // Before a diameter message the range must count as empty, so that no graph is drawn on a
    // made-up axis.
    EXPECT_TRUE(SIZEDIST_range_empty(d.D_min, d.D_max));
    // The raw address is passed on as it is, so the function has to cope with unaligned doubles.
    SIZEDIST_update_D_from_ptr(&d, packed + 4);
    EXPECT_EQ(d.D[0], 0.3);
    EXPECT_EQ(d.D[1], M);
    EXPECT_EQ(d.D[2], 10.0);
    EXPECT_EQ(d.D[3], M);
    EXPECT_EQ(d.D_min, 0.3);
    EXPECT_EQ(d.D_max, 10.0);
}

// ---- The graph ------------------------------------------------------------------------------

const SIZEDIST_graph_geom OPS = {8, 1, 4, 20, 54};

TEST(SizeDistGraph, BarHeightsRoundHalvesUpAndStopAt18)
{
    // Diameters set the axis range and the labels. The columns of the bars follow the bin index,
    // not the diameter.
    const double x[6] = {1, 2, 3, 4, 5, 6};
    const double y[6] = {0, 0.25, 0.3, 5, 10, M};
    SIZEDIST_graph_layout l =
        SIZEDIST_layout_graph({x, 1, 6, "*~.1f"}, {y, 0, 10, "*~5.1f"}, 6, OPS);
    ASSERT_TRUE(l.drawn);
    // 0.25 of 10 is 0.45 of a cell: none; 0.3 is 0.54: one; the maximum 18; missing none.
    EXPECT_EQ(l.height, (std::vector<int>{0, 0, 1, 9, 18, 0}));
    // Bars start at column 8 and are one column wide. The missing bin keeps its column, with
    // height 0.
    EXPECT_EQ(l.col, (std::vector<int>{8, 9, 10, 11, 12, 13}));
    // This value lies at exactly half a cell, 0.5 / 18 * 18 = 0.5, and must round up to 1.
    const double half[2] = {0, 0.5 / 18};
    EXPECT_EQ(SIZEDIST_layout_graph({x, 1, 2, ""}, {half, 0, 1, ""}, 2, OPS).height[1], 1);
}

TEST(SizeDistGraph, NothingIsDrawnWithoutARange)
{
    // The arrays are the same in all the cases; the limits passed with them decide whether there
    // is a graph.
    const double x[3] = {1, 2, 3}, y[3] = {4, 4, 4};
    struct Case {
        double x_min, x_max, y_min, y_max;
    } cases[] = {
        {1, 3, 4, 4},                                   // every value equal
        {SIZEDIST_SEED_MIN, SIZEDIST_SEED_MAX, 0, 4},   // no diameters yet
        {1, 3, SIZEDIST_SEED_MIN, SIZEDIST_SEED_MAX},   // no values yet
        {2, 2, 0, 4},                                   // one diameter
    };
    // Both axes need a range. Equal limits would mean dividing by zero when the heights are
    // scaled, and unfilled limits are still the seeds.
    for (const Case &c : cases) {
        SIZEDIST_graph_layout l = SIZEDIST_layout_graph({x, c.x_min, c.x_max, "*~.1f"},
                                                        {y, c.y_min, c.y_max, "*~5.1f"}, 3, OPS);
        EXPECT_FALSE(l.drawn);
        // No label may be left standing either, since there is no scale it could belong to.
        EXPECT_TRUE(l.labels.empty());
    }
}

TEST(SizeDistGraph, DiameterLabelsStandAtTheirBinsAndStayInsideTheWindow)
{
    // Each value equals its index, so the ranges 0 to 59 fit the arrays even for the cases that
    // draw fewer bins.
    std::vector<double> x(60), y(60);
    for (int i = 0; i < 60; i++) {
        x[i] = i;
        y[i] = i;
    }
    struct Case {
        // The geometry holds, in this order, the first bar's column, the bar width, the number of
        // diameter labels, their row and the window's width.
        SIZEDIST_graph_geom g;
        int n;
        // The format decides the length of the label text and with it whether the last label still
        // fits.
        const char *format;
        std::vector<int> cols;
    } cases[] = {
        // The optical counter: bins 0, 3 and 7 in two-column bars from 11; a text of 9 ends
        // on column 33, the last of the 34 columns; one of 10 would pass it.
        {{11, 2, 3, 20, 34}, 8, "*~9.0f", {11, 17, 25}},
        {{11, 2, 3, 20, 34}, 8, "*~10.0f", {11, 17, 23}},
        // The mobility spectrometer: nine labels; bin 59 (column 67) with 3 characters moves.
        {{8, 1, 9, 20, 69}, 60, "*~3.0f", {8, 15, 22, 30, 37, 44, 52, 59, 65}},
        // The sizer: channels 0, 10, 20 and 30.
        {OPS, 31, "*~.1f", {8, 18, 28, 38}},
    };
    // A label passing the window is moved to start at width - 1 - length: 34 - 1 - 10 = 23 for the
    // ten-character text and 69 - 1 - 3 = 65 for the three-character one.
    for (const Case &c : cases) {
        SIZEDIST_graph_layout l = SIZEDIST_layout_graph({x.data(), 0, 59, c.format},
                                                        {y.data(), 0, 59, "*~5.1f"}, c.n, c.g);
        ASSERT_TRUE(l.drawn);
        // The diameter labels come first in the list and seven value labels follow, which the
        // index below relies on.
        ASSERT_EQ(l.labels.size(), c.cols.size() + 7);
        for (size_t k = 0; k < c.cols.size(); k++) {
            EXPECT_EQ(l.labels[k].row, c.g.label_row);
            // Label k stands at bin k * (bins - 1) / (labels - 1) with the fraction dropped. Of 8
            // bins the second of three labels takes 7 / 2 = 3, on column 11 + 2 * 3 = 17.
            EXPECT_EQ(l.labels[k].col, c.cols[k]) << c.format << " label " << k;
        }
    }
}

TEST(SizeDistGraph, SevenValueLabelsFromTheMaximumDown)
{
    const double x[2] = {1, 2}, y[2] = {0, 60};
    SIZEDIST_graph_layout l = SIZEDIST_layout_graph({x, 1, 2, "*~.1f"}, {y, 0, 60, "*~5.1f"}, 2,
                                                    OPS);
    ASSERT_EQ(l.labels.size(), 4u + 7u);
    // The 18 cells of a full bar span rows 2 to 19, and the seven labels cannot be spaced evenly
    // over them: the first step is two rows, the others three.
    const int rows[7] = {2, 4, 7, 10, 13, 16, 19};
    // The range is cut into six equal steps, here 60 / 6 = 10. In these formats the figure ahead
    // of the point counts the digits before the decimal point, so *~5.1f fills 5 + 1 + 1 = 7
    // characters.
    const char *texts[7] = {"   60.0", "   50.0", "   40.0", "   30.0",
                            "   20.0", "   10.0", "    0.0"};
    // The first four labels belong to the diameters, so the values start at index 4.
    for (int k = 0; k < 7; k++) {
        const SIZEDIST_text &t = l.labels[4 + k];
        EXPECT_EQ(t.row, rows[k]);
        EXPECT_EQ(t.col, 1);
        EXPECT_EQ(t.text, texts[k]);
    }
    // A missing diameter prints the placeholder as its label.
    const double xm[2] = {M, 2};
    EXPECT_EQ(SIZEDIST_layout_graph({xm, 2, 3, "*~.1f"}, {y, 0, 60, "*~5.1f"}, 2, OPS)
                  .labels[0]
                  .text,
              "---");
}

// ---- The table ------------------------------------------------------------------------------

const SIZEDIST_column OPS_COLS[3] = {{1, "    D", " (um)", "*~2.2f"},
                                     {9, "        dN", "   (cm^-3)", "   *~5.1f"},
                                     {19, "  cum N(D)", "   (cm^-3)", "   *~5.1f"}};

TEST(SizeDistTable, PagesOf16BinsUnderTheirHeadings)
{
    // Three columns, headings from row 2, and 16 bins on a page.
    SIZEDIST_table t = {OPS_COLS, 3, 2, 16};
    // The page count is rounded up: 31 and 21 bins both need a second page, and 60 bins at 17 a
    // page need four.
    EXPECT_EQ(SIZEDIST_pages(t, 31), 2);
    EXPECT_EQ(SIZEDIST_pages(t, 21), 2);
    EXPECT_EQ(SIZEDIST_pages(t, 8), 1);
    EXPECT_EQ(SIZEDIST_pages(SIZEDIST_table{OPS_COLS, 3, 1, 17}, 60), 4);

    std::vector<double> D(31), dN(31), ND(31);
    for (int i = 0; i < 31; i++) {
        D[i] = 0.25 + i;
        // One bin on the second page is made missing to see its placeholder among the numbers.
        dN[i] = i == 20 ? M : 1.5;
        ND[i] = i;
    }
    // The arrays must be in the order of the column descriptions, because a column finds its
    // values by position.
    const double *const values[3] = {D.data(), dN.data(), ND.data()};
    std::vector<SIZEDIST_text> p1 = SIZEDIST_layout_table(t, values, 31, 1);
    // Six heading texts, then 15 rows (bins 16 to 30) of three values.
    ASSERT_EQ(p1.size(), 6u + 15u * 3u);
    // Headings come column by column, two texts each: index 0 and 1 are the first column's on rows
    // 2 and 3, and index 5 is the third column's lower one.
    EXPECT_EQ(p1[0].row, 2);
    EXPECT_EQ(p1[0].text, "    D");
    EXPECT_EQ(p1[1].row, 3);
    EXPECT_EQ(p1[5].col, 19);
    // Values follow the headings row by row. Page 1 starts at bin 16, whose diameter is 0.25 + 16
    // = 16.25.
    const SIZEDIST_text &first = p1[6];
    EXPECT_EQ(first.row, 4);
    EXPECT_EQ(first.col, 1);
    EXPECT_EQ(first.text, "16.25");
    // Bin 20 is the fifth row of the page: 6 headings, 4 rows of 3 texts, then 1 for the second
    // column.
    EXPECT_EQ(p1[6 + 4 * 3 + 1].text, "   -------") << "bin 20's missing dN";
    EXPECT_EQ(p1.back().row, 18);
    EXPECT_EQ(p1.back().text, "      30.0");
    // Page 2 would start at bin 32, beyond the 31 bins, so the headings stand alone and no value
    // is read past the arrays.
    EXPECT_EQ(SIZEDIST_layout_table(t, values, 31, 2).size(), 6u) << "past the last page";
}

// ---- Keys and the menu ----------------------------------------------------------------------

TEST(SizeDistView, KeysChangeTheViewAndTurnPagesOnlyInTheTable)
{
    // The starting view is the cumulative graph of instantaneous values on page 0.
    const SIZEDIST_view start = {SIZEDIST_DM_GRAPH, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0};
    // The keys of a case are pressed one after another from the starting view. `last_taken` speaks
    // of the final key alone, and `pages` is the number of table pages the display has.
    struct Case {
        std::vector<int> keys;
        int pages;
        SIZEDIST_view want;
        bool last_taken;
    } cases[] = {
        {{'n'}, 2, {SIZEDIST_DM_GRAPH, SIZEDIST_GM_dN, SIZEDIST_AM_INSTANT, 0}, true},
        {{'n', 'N'}, 2, {SIZEDIST_DM_GRAPH, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0}, true},
        {{'a', 'A', 'a'}, 2, start, true},
        {{'a', 'A'}, 2, {SIZEDIST_DM_GRAPH, SIZEDIST_GM_ND, SIZEDIST_AM_AVG, 0}, true},
        {{KEY_NPAGE}, 2, start, false},
        {{'t', KEY_NPAGE, KEY_NPAGE}, 2, {SIZEDIST_DM_TABULAR, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 1}, true},
        {{'t', KEY_NPAGE, 'T'}, 2, {SIZEDIST_DM_TABULAR, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 1}, true},
        {{'t', KEY_NPAGE, 'h', 't'}, 2, {SIZEDIST_DM_TABULAR, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0}, true},
        {{'t', KEY_NPAGE, KEY_PPAGE, KEY_PPAGE}, 2, {SIZEDIST_DM_TABULAR, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0}, true},
        // One page (the optical counter): the page keys are taken and stay on page 0.
        {{'T', KEY_NPAGE}, 1, {SIZEDIST_DM_TABULAR, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0}, true},
        {{'s'}, 2, {SIZEDIST_DM_STATUS, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0}, true},
        // From the housekeeping page 'n' shows the cumulative graph, not the toggled one.
        {{'n', 'H', 'n'}, 2, start, true},
        {{'x'}, 2, start, false},
    };
    // Pressing the table key inside the table keeps the page, while entering from the housekeeping
    // page starts at page 0. The average key goes round three modes, so the third press is back at
    // the start.
    for (const Case &c : cases) {
        SIZEDIST_view v = start;
        BOOL taken = FALSE;
        // The last argument tells that this display has average modes. Without them the same key
        // is refused, as checked after the loop.
        for (int k : c.keys)
            taken = SIZEDIST_view_key(&v, k, c.pages, TRUE);
        EXPECT_EQ(v.dm, c.want.dm) << c.keys.size();
        EXPECT_EQ(v.gm, c.want.gm);
        EXPECT_EQ(v.am, c.want.am);
        EXPECT_EQ(v.tabular_page, c.want.tabular_page);
        EXPECT_EQ(bool(taken), c.last_taken) << c.keys.back();
    }
    SIZEDIST_view v = start;
    EXPECT_FALSE(SIZEDIST_view_key(&v, 'a', 4, FALSE)) << "a display without average modes";
}

TEST(SizeDistView, MenuChoicesKeepTheTablePageAndReportAChangedAverageMode)
{
    SIZEDIST_view v = {SIZEDIST_DM_TABULAR, SIZEDIST_GM_dN, SIZEDIST_AM_INSTANT, 1};
    // The return value reports a changed average mode and nothing else, so a request that leaves
    // it alone gives FALSE.
    EXPECT_FALSE(SIZEDIST_apply_setmode(&v, {SIZEDIST_DM_TABULAR, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT}));
    EXPECT_EQ(v.tabular_page, 1);
    EXPECT_EQ(v.gm, SIZEDIST_GM_dN) << "only the graph entry sets the graph";
    // The current display and graph are passed back unchanged with the next average mode, and the
    // change is reported.
    EXPECT_TRUE(SIZEDIST_apply_setmode(&v, {v.dm, v.gm, SIZEDIST_next_am(v.am)}));
    EXPECT_EQ(v.am, SIZEDIST_AM_RUNNING);
    EXPECT_STREQ(g_sizedist_avg_mode_names[v.am], "Running average");
    // The average mode is now the running one and is handed over as it is, so changing the graph
    // reports nothing.
    EXPECT_FALSE(SIZEDIST_apply_setmode(&v, {SIZEDIST_DM_GRAPH, SIZEDIST_toggled_gm(v), v.am}));
    EXPECT_EQ(v.gm, SIZEDIST_GM_ND) << "from the table, N shows the cumulative graph";
    EXPECT_EQ(v.dm, SIZEDIST_DM_GRAPH);
}

// ---- The housekeeping rows and the time lines -------------------------------------------------

double utc(int hour, int minute, double second)
{
    // Fields not set here must be zero before the conversion. The year counts from 1900 and the
    // month from 0.
    struct tm tm = {};
    tm.tm_year = 2027 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 30;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // timegm reads the fields as UTC, so the result does not depend on the machine's time zone.
    // The structure holds whole seconds only, so the fraction is added afterwards.
    return double(timegm(&tm)) + second;
}

TEST(SizeDistRows, CcnScanningLineAndCapsNextZeroDropTheFraction)
{
    // The cases also fix the order of the checks: a calibration hides everything else, then a
    // disabled scan or a negative time gives NONE, and a missing time leaves the place after the @
    // blank.
    struct Case {
        double time_next;
        BOOL enabled, in_calibration;
        const char *line;
    } cases[] = {
        {utc(1, 1, 1.7), TRUE, FALSE, "Next dT SP:            7.50 @ 01:01:01"},
        {utc(23, 59, 59.7), TRUE, FALSE, "Next dT SP:            7.50 @ 23:59:59"},
        {M, TRUE, FALSE, "Next dT SP:            7.50 @ "},
        {-1, TRUE, FALSE, "Next dT SP:         NONE"},
        {utc(1, 1, 1), FALSE, FALSE, "Next dT SP:         NONE"},
        {utc(1, 1, 1), TRUE, TRUE, "RUNNING CALIBRATION"},
        {-1, FALSE, TRUE, "RUNNING CALIBRATION"},
    };
    for (const Case &c : cases) {
        // The third value, 7.5, is the set point that the line prints; the first is the present
        // one and does not appear.
        NET_CCN_Scanning sc = {5.0, -1, 7.5, c.time_next, c.enabled};
        NET_CCN_Status st = {TRUE, c.in_calibration};
        EXPECT_EQ(CCN_scanning_line(sc, st), c.line);
    }
    // Rounding 59.7 seconds up would show midnight of the next day; the time has to stay at
    // 23:59:59.
    EXPECT_EQ(CAPS_next_zero_line({utc(23, 59, 59.7)}), "Next zero:                 23:59:59");
    EXPECT_EQ(CAPS_next_zero_line({-1}), "");
}

TEST(SizeDistRows, CcnReadingFollowsTheAverageModeAndDifferencesKeepMissing)
{
    NET_CCN_Instant in;
    NET_CCN_Avg avg;
    // Clearing both structures first gives the fields not named below a known 0, which the rows
    // print as numbers.
    memset(&in, 0, sizeof in);
    memset(&avg, 0, sizeof avg);
    in.T1 = 20;
    // The instantaneous difference is 25.5 - 20 = 5.50, which row 2 shows beside the set point of
    // 5.00.
    in.T3 = 25.5;
    in.T_OPC = M;
    in.stable_flag = 3;
    in.running.T1 = 19;
    // The running average lacks T3 but has T1, so its difference has one good operand and one
    // missing.
    in.running.T3 = M;
    in.running.dT_T3_T1_stddev = 0.012;
    avg.dT_T3_T1_stddev = 0.25;
    avg.stable_flag = 2;
    NET_CCN_Scanning sc = {5.0, -1, 7.5, -1, FALSE};
    NET_CCN_Status st = {TRUE, FALSE};
    NET_CCN_DMTModelResults model;
    memset(&model, 0, sizeof model);
    model.ss_calc = M;

    // The last argument of CCN_reading_of picks the source: 0 the instantaneous values, 1 their
    // running average, 2 the separate average message.
    std::vector<std::string> now = CCN_housekeeping_rows(CCN_reading_of(in, avg, 0), sc, st, model);
    ASSERT_EQ(now.size(), 20u);
    EXPECT_EQ(now[1], "SS Set/Calc (%):       0.000/------");
    EXPECT_EQ(now[2], "dT Set/Calc (C):        5.00/5.50 ");
    EXPECT_EQ(now[3], "T stable CALC/rep:     N,n");
    EXPECT_EQ(now[4], "StdDev T3-T1(C):       0.012") << "the instant's from its running average";
    // A difference with a missing operand is itself missing. Plain subtraction would print the
    // placeholder's number as if it were a temperature.
    EXPECT_EQ(now[18], "dT OPC/Nafion (C): ------/ 0.0  ");
    EXPECT_EQ(now[19], "Next dT SP:         NONE");
    std::vector<std::string> running =
        CCN_housekeeping_rows(CCN_reading_of(in, avg, 1), sc, st, model);
    EXPECT_EQ(running[2], "dT Set/Calc (C):        5.00/-----");
    std::vector<std::string> last = CCN_housekeeping_rows(CCN_reading_of(in, avg, 2), sc, st, model);
    // The flag of 3 gave N,n above, and the average's flag of 2 gives N,y, so the flag comes from
    // the chosen source as well.
    EXPECT_EQ(last[3], "T stable CALC/rep:     N,y");
    EXPECT_EQ(last[4], "StdDev T3-T1(C):       0.250");
}

TEST(SizeDistRows, SizerErrorCodeIsUnsignedAndCounterSearchingKeepsItsWidth)
{
    NET_GRIMM_Instant in;
    memset(&in, 0, sizeof in);
    // With all 16 bits set the error code must print as 65535; taken as a signed number of that
    // size it would be -1.
    in.flags = 65535;
    // The location, in contrast, is signed and keeps its minus sign.
    in.loc = -1;
    NET_COMMON_CNC_Instant cin = {0, 0, 0};
    std::vector<std::string> g = GRIMM_housekeeping_rows(in, cin);
    ASSERT_EQ(g.size(), 12u);
    EXPECT_EQ(g[0], "Conc (cm-3):      0.0");
    EXPECT_EQ(g[2], "Error code:    65535");
    EXPECT_EQ(g[3], "Location:        -1");
    EXPECT_EQ(g[11], "Sens 3:           0");

    NET_LASAIR_Instant li;
    memset(&li, 0, sizeof li);
    std::vector<std::string> off = LASAIR_housekeeping_rows(li);
    // The same structure is printed again with this one field changed, so the two results differ
    // by the flag alone.
    li.searching = TRUE;
    std::vector<std::string> on = LASAIR_housekeeping_rows(li);
    ASSERT_EQ(on.size(), 9u);
    // FALSE and TRUE are set flush right in the same width, so a change leaves no stray letter of
    // the longer word on the screen.
    EXPECT_EQ(off[4], "Searching:             FALSE");
    EXPECT_EQ(on[4], "Searching:              TRUE");
}

// Before any data every value of the Lasair page shows the screen's placeholder.
TEST(SizeDistRows, CounterHousekeepingShowsDashesForMissingValues)
{
    NET_LASAIR_Instant li;
    memset(&li, 0, sizeof li);
    // A cleared field would print as 0, which is a valid reading, so the values have to be marked
    // missing one by one.
    li.N = li.Q = li.V_laser = M;
    ROWTEXT_fill_missing(li.analog, 4);
    std::vector<std::string> rows = LASAIR_housekeeping_rows(li);
    ASSERT_EQ(rows.size(), 9u);
    // The listed rows cover the first three values and the first and last of the four analog ones.
    // The number of dashes differs by row: nine, seven or six.
    const struct {
        size_t row;
        const char *text;
    } cases[] = {
        {0, "Total counts (cm-3): ---------"}, {1, "Flow (lpm):              -------"},
        {2, "Laser voltage:            ------"}, {5, "Analog 1:                 ------"},
        {8, "Analog 4:                 ------"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows[c.row], c.text) << c.row;
}

} // namespace
