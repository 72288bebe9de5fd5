// The mobility size spectrometer display's computations: derived distributions of both sweeps,
// their totals and shared graph scale, what each message rebuilds, the view keys and menu
// choices, and the rows of the table and of the housekeeping page.
#include "test_console_globals.h"

#include "generated/msg_list.h"
#include "rowtext.h"
#include "sems_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// A bin message with `values` from bin 0, the other bins missing.
NET_SEMS_Bins bins(std::initializer_list<double> values, double rest = MISSING_VALUE)
{
    // The start time is an arbitrary fixed value; none of the checks below read it back.
    NET_SEMS_Bins b;
    b.start_time = 1000;
    // The whole array gets `rest` before the listed values overwrite its front, so bins({}, 7)
    // means 7 in all the bins. The second loop has no bound of its own: `values` must not hold
    // more than SEMS_N_BINS numbers.
    for (int i = 0; i < SEMS_N_BINS; i++)
        b.v[i] = rest;
    int i = 0;
    for (double v : values)
        b.v[i++] = v;
    return b;
}

// The table's page as text rows from row 1, each from column 1.
std::vector<std::string> table_rows(const SEMS_data &d, bool up, int page)
{
    // The layout gives loose texts with a row and a column counted from 1. They are put together
    // here into whole lines, so a test can compare a line as it would stand on the screen; a row
    // without a text stays an empty string.
    std::vector<std::string> rows;
    for (const SIZEDIST_text &t : SIZEDIST_layout_table(SEMS_TABLE, SEMS_table_of(d, up).v,
                                                        SEMS_N_BINS, page)) {
        // The vector grows just as far as the highest row seen, so its size tells a test how many
        // rows the page uses, headings included.
        if (rows.size() < size_t(t.row))
            rows.resize(size_t(t.row));
        ROWTEXT_place(rows[size_t(t.row) - 1], size_t(t.col) - 1, t.text);
    }
    return rows;
}

// The data is initialised afresh before each test. `take` hands over a message that must be
// accepted; a failed ASSERT_TRUE inside it ends `take` but not the calling test, which goes on
// with the unchanged data.
struct SemsData : ::testing::Test {
    void SetUp() override { SEMS_data_init(&d); }
    void take(int type, const NET_SEMS_Bins &b) { ASSERT_TRUE(SEMS_take(&d, type, &b, sizeof b)); }
    SEMS_data d;
};

TEST_F(SemsData, ABinOf100nmGivesItsDensitiesAndTheIntegralRow)
{
    // Bin 0 is worked through by hand: 1000 / 0.05 = 20000 for dN/dlogD. A sphere of 100 nm, or
    // 0.1 um, has pi/6 * 0.001 = 5.236e-4 um^3, and 20000 times that is 10.47 um^3/cm^3.
    take(MSG_SEMS_D, bins({100}));
    take(MSG_SEMS_DLOGD, bins({0.05}, 0.05));
    take(MSG_SEMS_DN_UP, bins({1000}));
    EXPECT_DOUBLE_EQ(d.up.dNdLogD.v[0], 20000);
    EXPECT_NEAR(d.up.dVdLogD.v[0], 10.471975511965978, 1e-12);
    EXPECT_DOUBLE_EQ(d.up.N.v[0], 1000);
    // Bin 1 has a width but no count, and a missing count must not come out as a density of 0.
    EXPECT_EQ(d.up.dNdLogD.v[1], MISSING_VALUE);
    auto rows = SEMS_status_rows(d);
    // Two heading rows, one row for each sweep, a blank one and the ten housekeeping values make
    // 15.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], "Integrals:      dN     dN/dlogD     dV/dlogD");
    EXPECT_EQ(rows[1], "           (cm^-3)      (cm^-3)  (um^3/cm^3)");
    EXPECT_EQ(rows[2], "   Upward:  1000.0     2.000e+04     1.047e+01");
    // A sweep without values has totals of 0 and prints them as numbers, unlike the housekeeping
    // values below, which print dashes until their message has come.
    EXPECT_EQ(rows[3], " Downward:     0.0     0.000e+00     0.000e+00");
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5], "T:               ------");
    EXPECT_EQ(rows[8], "HV out:            ---------f");
}

TEST_F(SemsData, HousekeepingRowsPrintEveryField)
{
    // The values are in the order of the structure's fields and all differ, so two exchanged
    // fields would show up in the rows.
    NET_SEMS_Info in = {21.5, 40.25, 980.5, 1234.0, 101.25, 3.5, 3.25, 0.35, 10.5, 35.25};
    ASSERT_TRUE(SEMS_take(&d, MSG_SEMS_INFO, &in, sizeof in));
    auto rows = SEMS_status_rows(d);
    const char *want[] = {"T:                21.50", "RH:               40.25",
                          "P impactor:      980.50", "HV out:            1.234e+03f",
                          "P dma:           101.25", "Q sheath:          3.50",
                          "Q excess:          3.25", "Q mono:            0.35",
                          "T CPC condenser:  10.50", "T CPC saturator:  35.25"};
    // The housekeeping starts at index 5, after the totals and the blank row. The failure text
    // counts rows from 1, hence 6 + i.
    for (size_t i = 0; i < 10; i++)
        EXPECT_EQ(rows[5 + i], want[i]) << "row " << 6 + i;
}

TEST_F(SemsData, ZeroMissingAndNoNumberBinsAreMissingAndTheSumGoesOn)
{
    // The diameters stop at bin 4 while the counts go on to bin 5, so one bin has a count and a
    // width but no diameter.
    take(MSG_SEMS_D, bins({100, 110, 120, 130, 140}));
    take(MSG_SEMS_DLOGD, bins({}, 0.05));
    take(MSG_SEMS_DN_UP, bins({10, 0, 5, MISSING_VALUE, NAN, 2}));
    const SEMS_sweep &s = d.up;
    // The count is 0 in bin 1, missing in bin 3 and not a number in bin 4. All three leave the bin
    // missing in the derived distributions, the cumulative one included.
    for (int i : {1, 3, 4}) {
        EXPECT_EQ(s.dNdLogD.v[i], MISSING_VALUE) << i;
        EXPECT_EQ(s.dVdLogD.v[i], MISSING_VALUE) << i;
        EXPECT_EQ(s.N.v[i], MISSING_VALUE) << i;
    }
    // The sum steps over the unusable bins without starting again: 10, then 10 + 5 = 15 in bin 2,
    // then 15 + 2 = 17 in bin 5.
    EXPECT_DOUBLE_EQ(s.N.v[0], 10);
    EXPECT_DOUBLE_EQ(s.N.v[2], 15);
    EXPECT_DOUBLE_EQ(s.N.v[5], 17);
    // The total of the cumulative distribution is its last sum, not the sum of its bins, and its
    // minimum is the first usable bin's sum.
    EXPECT_DOUBLE_EQ(s.N.total, 17);
    EXPECT_DOUBLE_EQ(s.N.min, 10);
    EXPECT_DOUBLE_EQ(s.N.max, 17);
    // Bin 5 has no diameter: it has dN/dlogD but no dV/dlogD.
    EXPECT_DOUBLE_EQ(s.dNdLogD.total, (10 + 5 + 2) / 0.05);
    // The smallest usable density is that of bin 5, 2 / 0.05 = 40; the zero count of bin 1 does
    // not pull the minimum down to 0.
    EXPECT_DOUBLE_EQ(s.dNdLogD.min, 40);
    EXPECT_EQ(s.dVdLogD.v[5], MISSING_VALUE);
    // A zero width is unusable too, and a quotient beyond a double is missing, not infinite.
    take(MSG_SEMS_DLOGD, bins({0, 1e-300}, 0.05));
    // Bin 0 would divide by zero, and 1e300 / 1e-300 in bin 1 passes the range of a double.
    take(MSG_SEMS_DN_UP, bins({10, 1e300}));
    EXPECT_EQ(s.dNdLogD.v[0], MISSING_VALUE);
    EXPECT_EQ(s.dNdLogD.v[1], MISSING_VALUE);
    // The cumulative count needs no width, so it survives where the density cannot be formed.
    EXPECT_DOUBLE_EQ(s.N.v[0], 10);
    // With no usable density left the total is 0 and the maximum is back at its seed, so nothing
    // remains of the values computed before.
    EXPECT_DOUBLE_EQ(s.dNdLogD.total, 0);
    EXPECT_EQ(s.dNdLogD.max, SIZEDIST_SEED_MAX);
}

TEST_F(SemsData, BothSweepsOfAQuantityShareOneScale)
{
    // Widths of 1.0 make dN/dlogD equal to the counts, so the expected limits can be read straight
    // from the messages.
    take(MSG_SEMS_D, bins({100, 200}));
    take(MSG_SEMS_DLOGD, bins({}, 1.0));
    take(MSG_SEMS_DN_UP, bins({100, 500}));
    take(MSG_SEMS_DN_DOWN, bins({200, 800}));
    // The minimum comes from the upward sweep and the maximum from the downward one. Both graphs
    // must show 100 to 800, or their bars could not be compared by eye.
    for (SEMS_GRAPH_MODE gm : {SEMS_GM_dNdlogD_UP, SEMS_GM_dNdlogD_DOWN}) {
        SEMS_graph g = SEMS_graph_of(d, gm);
        EXPECT_DOUBLE_EQ(g.y.max, 800) << gm;
        EXPECT_DOUBLE_EQ(g.y.min, 100) << gm;
        EXPECT_STREQ(g.y.format, "*~.1e");
        // This compares addresses: the graph points into the arrays of `d` and holds no copy, so
        // it must not outlive `d`.
        EXPECT_EQ(g.x.v, d.D);
        EXPECT_DOUBLE_EQ(g.x.min, 100);
        EXPECT_DOUBLE_EQ(g.x.max, 200);
        EXPECT_STREQ(g.x.format, "*~.0f");
    }
    EXPECT_EQ(SEMS_graph_of(d, SEMS_GM_dNdlogD_UP).y.v, d.up.dNdLogD.v);
    EXPECT_EQ(SEMS_graph_of(d, SEMS_GM_dNdlogD_DOWN).y.v, d.down.dNdLogD.v);
    EXPECT_STREQ(SEMS_graph_of(d, SEMS_GM_dNdlogD_DOWN).title, "dN/dlogD, downward sweep");
    SEMS_graph n = SEMS_graph_of(d, SEMS_GM_N_UP);
    EXPECT_EQ(n.y.v, d.up.N.v);
    // The cumulative sums are 100 and 600 upward, 200 and 1000 downward, which gives the shared
    // range 100 to 1000.
    EXPECT_DOUBLE_EQ(n.y.min, 100);
    EXPECT_DOUBLE_EQ(n.y.max, 1000);
    EXPECT_STREQ(n.y.format, "*~7.0f");
    EXPECT_STREQ(n.title, "cum N(D), upward sweep");
    EXPECT_STREQ(SEMS_graph_of(d, SEMS_GM_dVdlogD_DOWN).title, "dV/dlogD, downward sweep");
    // One sweep without values leaves the scale to the other.
    SEMS_data_init(&d);
    take(MSG_SEMS_DLOGD, bins({}, 1.0));
    take(MSG_SEMS_DN_DOWN, bins({200, 800}));
    // The seeds of the empty upward sweep must not enter the shared range, so its graph takes 200
    // to 800 from the other sweep.
    SEMS_graph up = SEMS_graph_of(d, SEMS_GM_dNdlogD_UP);
    EXPECT_DOUBLE_EQ(up.y.min, 200);
    EXPECT_DOUBLE_EQ(up.y.max, 800);
}

TEST_F(SemsData, GraphLabelsStandAtTheirBinsAndTheLastStaysInside)
{
    // The diameters run from 10 to 305 in steps of 5, so a label's text tells which bin it was
    // taken from: 45 is bin 7.
    NET_SEMS_Bins D = bins({});
    for (int i = 0; i < SEMS_N_BINS; i++)
        D.v[i] = 10 + 5 * i;
    take(MSG_SEMS_D, D);
    take(MSG_SEMS_DLOGD, bins({}, 1.0));
    take(MSG_SEMS_DN_UP, bins({100, 500}));
    SEMS_graph g = SEMS_graph_of(d, SEMS_GM_dNdlogD_UP);
    SIZEDIST_graph_layout l = SIZEDIST_layout_graph(g.x, g.y, SEMS_N_BINS, SEMS_GRAPH_GEOM);
    ASSERT_TRUE(l.drawn);
    // Bars are one column wide from column 8, which puts bin 59 on 8 + 59 = 67.
    EXPECT_EQ(l.col[0], 8);
    EXPECT_EQ(l.col[59], 67);
    // Heights count from the minimum of the scale, not from 0: the bin of 100 gets no bar and the
    // bin of 500 the full 18 cells.
    EXPECT_EQ(l.height[0], 0);
    EXPECT_EQ(l.height[1], 18);
    // Row 20 is the row of the diameter labels; the value labels beside the graph are left out
    // here.
    std::vector<std::pair<int, std::string>> diameters;
    for (const SIZEDIST_text &t : l.labels)
        if (t.row == 20)
            diameters.push_back({t.col, t.text});
    // Nine labels are spread over bins 0 to 59 with the fraction dropped: the fourth is 3 * 59 / 8
    // = 22, on column 30 with diameter 120. The last would start on column 67 and is moved to 65.
    const std::vector<std::pair<int, std::string>> want = {
        {8, "10"}, {15, "45"}, {22, "80"}, {30, "120"}, {37, "155"},
        {44, "190"}, {52, "230"}, {59, "265"}, {65, "305"}};
    EXPECT_EQ(diameters, want) << "bin 59's label is pulled inside the border";
}

TEST_F(SemsData, EachMessageRebuildsWhatDependsOnItAndNothingElse)
{
    // Before the diameters: no range, so the graphs draw only their titles.
    EXPECT_EQ(d.D_max, SIZEDIST_SEED_MAX);
    EXPECT_EQ(d.D_min, SIZEDIST_SEED_MIN);
    take(MSG_SEMS_DLOGD, bins({}, 0.05));
    take(MSG_SEMS_DN_DOWN, bins({1000, 2000}));
    take(MSG_SEMS_DN_UP, bins({1000}));
    // The counts arrived before the diameters. The density per width exists already, while the
    // volume waits for the diameter message.
    EXPECT_EQ(d.down.dVdLogD.v[0], MISSING_VALUE) << "no diameter yet";
    EXPECT_DOUBLE_EQ(d.down.dNdLogD.v[1], 40000);
    // The diameters rebuild dV/dlogD of both sweeps.
    take(MSG_SEMS_D, bins({100, 0, 50}));
    // A diameter of 0 counts for the range of the axis but gives no volume, as bin 1 shows below.
    EXPECT_DOUBLE_EQ(d.D_min, 0);
    EXPECT_DOUBLE_EQ(d.D_max, 100);
    EXPECT_NEAR(d.up.dVdLogD.v[0], 10.47197551, 1e-8);
    EXPECT_NEAR(d.down.dVdLogD.v[0], 10.47197551, 1e-8);
    EXPECT_EQ(d.down.dVdLogD.v[1], MISSING_VALUE) << "a diameter of 0";
    // An upward sweep leaves the downward one as it was.
    SEMS_sweep down = d.down;
    double dN_down[SEMS_N_BINS];
    memcpy(dN_down, d.dN_down, sizeof dN_down);
    take(MSG_SEMS_DN_UP, bins({}, 7));
    EXPECT_EQ(memcmp(&down, &d.down, sizeof down), 0);
    EXPECT_EQ(memcmp(dN_down, d.dN_down, sizeof dN_down), 0);
    EXPECT_DOUBLE_EQ(d.up.N.total, 7 * 60);
    // New widths rebuild both sweeps' densities.
    take(MSG_SEMS_DLOGD, bins({}, 0.1));
    // A width message alone is enough because the counts are kept in `d`: 7 / 0.1 = 70 upward and
    // 2000 / 0.1 = 20000 downward. Twice the width halves the volume density to 5.236.
    EXPECT_DOUBLE_EQ(d.up.dNdLogD.v[5], 70);
    EXPECT_DOUBLE_EQ(d.down.dNdLogD.v[1], 20000);
    EXPECT_NEAR(d.down.dVdLogD.v[0], 5.235987756, 1e-8);
}

TEST_F(SemsData, MessagesOfAnotherTypeOrSizeChangeNothing)
{
    NET_SEMS_Bins b = bins({1000});
    // A size one double short, a null pointer and a bin message sent under the status type or an
    // unrelated type are all refused. Refusal is the return value alone; the data must stay as
    // initialised.
    EXPECT_FALSE(SEMS_take(&d, MSG_SEMS_DN_UP, &b, sizeof b - 8));
    EXPECT_FALSE(SEMS_take(&d, MSG_SEMS_DN_UP, nullptr, sizeof b));
    EXPECT_FALSE(SEMS_take(&d, MSG_SEMS_STATUS, &b, sizeof b));
    EXPECT_FALSE(SEMS_take(&d, MSG_LOG_INFO, &b, sizeof b));
    EXPECT_EQ(d.dN_up[0], MISSING_VALUE);
    EXPECT_FALSE(d.stat.have_comms);
    NET_SEMS_Status st = {TRUE};
    EXPECT_TRUE(SEMS_take(&d, MSG_SEMS_STATUS, &st, sizeof st));
    EXPECT_TRUE(d.stat.have_comms);
}

TEST_F(SemsData, TableHasFourPagesOfSeventeenBins)
{
    NET_SEMS_Bins D = bins({}), dN = bins({});
    for (int i = 0; i < SEMS_N_BINS; i++) {
        // Diameter and count both carry the bin number, so one printed row identifies its bin.
        D.v[i] = 10 + i;
        dN.v[i] = 1000 + i;
    }
    take(MSG_SEMS_D, D);
    take(MSG_SEMS_DLOGD, bins({}, 0.05));
    take(MSG_SEMS_DN_UP, dN);
    auto page0 = table_rows(d, true, 0);
    // Pages count from 0, and a full page has two heading rows above its 17 bins.
    ASSERT_EQ(page0.size(), 2u + 17u);
    EXPECT_EQ(page0[0], "    D           dN  cum N(D)    dN/dlogD       dV/dlogD");
    EXPECT_EQ(page0[1], " (nm)      (cm^-3)   (cm^-3)     (cm^-3)    (um^3/cm^3)");
    EXPECT_EQ(page0[2], "   10   1.000e+03 1000.0      2.000e+04     1.047e-02");
    auto page3 = table_rows(d, true, 3);
    // The first three pages hold 3 * 17 = 51 bins, which leaves 9 of the 60 for the last one.
    ASSERT_EQ(page3.size(), 2u + 9u) << "bins 51 to 59 on rows 3 to 11";
    EXPECT_EQ(page3[2].substr(0, 17), "   61   1.051e+03");
    EXPECT_EQ(page3[10].substr(0, 17), "   69   1.059e+03");
    // The downward sweep has no values yet: placeholders, as wide as the values.
    auto down = table_rows(d, false, 3);
    // The diameters belong to both sweeps, so they are printed even where the sweep itself has no
    // values.
    EXPECT_EQ(down[2], "   61   --------- ------      ---------     ---------");
}

TEST(SemsView, KeysChooseTheGraphsTheTableAndItsPages)
{
    SEMS_view v = SEMS_view_init();
    EXPECT_EQ(v.mode.dm, SEMS_DM_GRAPH);
    EXPECT_EQ(v.mode.gm, SEMS_GM_dNdlogD_UP);
    EXPECT_TRUE(v.mode.tabular_up);
    // The steps run one after another on the same view, so each row's expectation builds on the
    // state left by the rows above it; a step put in between changes what follows.
    struct Step {
        // A page key is passed as key 0 with a step of 1 or -1, a letter with a step of 0.
        int key, page_step;
        bool taken;
        SEMS_DISPLAY_MODE dm;
        SEMS_GRAPH_MODE gm;
        bool up;
        int page;
    } steps[] = {
        {'h', 0, true, SEMS_DM_STATUS, SEMS_GM_dNdlogD_UP, true, 0},
        {'N', 0, true, SEMS_DM_GRAPH, SEMS_GM_dNdlogD_UP, true, 0},
        {'n', 0, true, SEMS_DM_GRAPH, SEMS_GM_dNdlogD_DOWN, true, 0},
        {'N', 0, true, SEMS_DM_GRAPH, SEMS_GM_dNdlogD_UP, true, 0},
        {'v', 0, true, SEMS_DM_GRAPH, SEMS_GM_dVdlogD_UP, true, 0},
        {'V', 0, true, SEMS_DM_GRAPH, SEMS_GM_dVdlogD_DOWN, true, 0},
        {'c', 0, true, SEMS_DM_GRAPH, SEMS_GM_N_UP, true, 0},
        {'C', 0, true, SEMS_DM_GRAPH, SEMS_GM_N_DOWN, true, 0},
        {0, 1, false, SEMS_DM_GRAPH, SEMS_GM_N_DOWN, true, 0},
        {'x', 0, false, SEMS_DM_GRAPH, SEMS_GM_N_DOWN, true, 0},
        {'t', 0, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 0},
        {0, -1, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 0},
        {0, 1, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 1},
        {0, 1, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 2},
        {0, 1, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 3},
        {0, 1, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 3},
        {'T', 0, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, false, 3},
        {'t', 0, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, true, 3},
        {'T', 0, true, SEMS_DM_TABULAR, SEMS_GM_N_DOWN, false, 3},
        {'s', 0, true, SEMS_DM_STATUS, SEMS_GM_N_DOWN, false, 3},
        {0, -1, false, SEMS_DM_STATUS, SEMS_GM_N_DOWN, false, 3},
        {'C', 0, true, SEMS_DM_GRAPH, SEMS_GM_N_UP, false, 3},
        {'T', 0, true, SEMS_DM_TABULAR, SEMS_GM_N_UP, true, 0},
    };
    int n = 0;
    // A letter for the graph already shown turns to its other sweep; coming from another quantity
    // or view it starts upward. The table letter works the same way, keeping the page inside the
    // table and returning to page 0 from elsewhere.
    for (const Step &s : steps) {
        // A page key counts as taken in the table even at the first or last page, where the page
        // stays put. Outside the table it is refused.
        EXPECT_EQ(SEMS_view_key(&v, s.key, s.page_step), s.taken) << "step " << n;
        EXPECT_EQ(v.mode.dm, s.dm) << "step " << n;
        EXPECT_EQ(v.mode.gm, s.gm) << "step " << n;
        EXPECT_EQ(bool(v.mode.tabular_up), s.up) << "step " << n;
        EXPECT_EQ(v.tabular_page, s.page) << "step " << n;
        n++;
    }
}

TEST(SemsView, MenuEntriesCarryTheirChoiceAndTheTableKeepsItsPage)
{
    SEMS_view v = SEMS_view_init();
    // The choice is computed from the current view and changes nothing itself. The upward graph is
    // on the screen, so its own entry offers the downward one, while another quantity's entry
    // starts upward.
    SEMS_setmode_arg a = SEMS_graph_choice(v, SEMS_GM_dNdlogD_UP);
    EXPECT_EQ(a.dm, SEMS_DM_GRAPH);
    EXPECT_EQ(a.gm, SEMS_GM_dNdlogD_DOWN);
    EXPECT_EQ(SEMS_graph_choice(v, SEMS_GM_dVdlogD_UP).gm, SEMS_GM_dVdlogD_UP);
    EXPECT_TRUE(SEMS_table_choice(v).tabular_up) << "not in the table: upward";

    v.mode.dm = SEMS_DM_TABULAR;
    v.tabular_page = 2;
    // Inside the table the entry offers the other sweep, and applying it leaves page 2 open.
    a = SEMS_table_choice(v);
    EXPECT_EQ(a.dm, SEMS_DM_TABULAR);
    EXPECT_FALSE(a.tabular_up);
    SEMS_setmode(&v, a);
    EXPECT_FALSE(v.mode.tabular_up);
    EXPECT_EQ(v.tabular_page, 2);
    EXPECT_TRUE(SEMS_table_choice(v).tabular_up);

    // The argument asks for another graph and the upward table as well, and both are ignored with
    // the housekeeping page.
    SEMS_setmode(&v, {SEMS_DM_STATUS, SEMS_GM_N_DOWN, TRUE});
    EXPECT_EQ(v.mode.dm, SEMS_DM_STATUS);
    EXPECT_EQ(v.mode.gm, SEMS_GM_dNdlogD_UP) << "housekeeping takes nothing more";
    EXPECT_FALSE(v.mode.tabular_up);
    // The table entry from another view keeps the page too.
    SEMS_setmode(&v, SEMS_table_choice(v));
    EXPECT_EQ(v.mode.dm, SEMS_DM_TABULAR);
    EXPECT_TRUE(v.mode.tabular_up);
    // This differs from the table key, which goes back to page 0 when pressed in another view.
    EXPECT_EQ(v.tabular_page, 2);
}

} // namespace
