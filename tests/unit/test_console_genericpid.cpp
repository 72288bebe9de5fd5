// The PID controller display's pure parts: the window's shape by the tuning state and
// results, its rows in each shape, the tuning dialog's presets and the commands built from
// the dialogs.
#include "test_console_globals.h"

#include "genericpid_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const double M = MISSING_VALUE;
const NET_GENERICPID_Params NONE = {M, M, M};

// A view as it stands before any data: numbers are missing, not zero, so a row shows dashes until
// a test fills in its value.
GENERICPID_view fresh()
{
    GENERICPID_view v = {};
    v.instant = {-1, M, M, M, M};
    v.lastsp.sp = M;
    v.info.params = {NONE, NONE, NONE};
    v.t_instant.pv_stddev = M;
    v.t_instant.current = {NONE, NONE};
    v.t_instant.last = NONE;
    v.t_results = {NONE, NONE};
    return v;
}

// Joins each piece's row number and text, so one comparison catches both a wrong text and a piece
// that moved to another row. The column is not compared.
std::vector<std::string> texts(const std::vector<ROWTEXT_piece> &rows)
{
    std::vector<std::string> out;
    for (const ROWTEXT_piece &p : rows)
        out.push_back(std::to_string(p.row) + ":" + p.text);
    return out;
}

TEST(ConsoleGenericPid, ShapeFollowsTheTuningStateAndResults)
{
    NET_GENERICPID_TuningResults none = {NONE, NONE}, some = {{M, 0.5, M}, NONE};
    // A state other than 0 gives the tuning shape, negative ones and those with results included.
    // Only state 0 looks at the results, and it gives the plain shape when there are none. The
    // plain shape has rule row 0.
    struct {
        int state;
        const NET_GENERICPID_TuningResults &r;
        GENERICPID_shape shape;
        int cols, rows, rule;
    } cases[] = {
        {0, none, GENERICPID_PLAIN, 31, 6, 0},   {1, none, GENERICPID_TUNING, 55, 11, 4},
        {6, some, GENERICPID_TUNING, 55, 11, 4}, {0, some, GENERICPID_RESULTS, 55, 9, 5},
        {-2, none, GENERICPID_TUNING, 55, 11, 4},
    };
    for (const auto &c : cases) {
        GENERICPID_shape s = GENERICPID_shape_of({c.state, 0, 0}, c.r);
        EXPECT_EQ(s, c.shape) << c.state;
        int cols, rows;
        GENERICPID_size(s, &cols, &rows);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(GENERICPID_rule_row(s), c.rule);
    }
}

TEST(ConsoleGenericPid, PlainRowsCutLongChannelNames)
{
    GENERICPID_view v = fresh();
    strcpy(v.info.chan_pv, "Load_PV");
    // The 21 bytes are the 20 letters and the terminator. The row shows the first 16 letters, up
    // to P, while the shorter Load_PV is set to the right in the same 16 columns.
    memcpy(v.info.chan_out, "ABCDEFGHIJKLMNOPQRST", 21);
    v.instant = {1, 4.5, -0.25, 2, M};
    v.lastsp.sp = 5;
    EXPECT_EQ(texts(GENERICPID_rows(GENERICPID_PLAIN, v)),
              (std::vector<std::string>{"1:         Load_PV:  4.5000e+00",
                                        "2:ABCDEFGHIJKLMNOP: -2.5000e-01",
                                        "3:              SP:  5.0000e+00",
                                        "4:I:  2.0000e+00 D: -----------"}));
}

TEST(ConsoleGenericPid, TuningAndResultsRows)
{
    GENERICPID_view v = fresh();
    // State 1, run 0 of 8. Runs count from 0 here and from 1 on the screen, so the row reads 1/8.
    v.t_status = {1, 0, 8};
    v.t_instant.pv_stddev = 0.125;
    v.t_instant.current = {{1, 2, 3}, {0.1, 0.2, 0.3}};
    v.t_instant.last = {4, 5, 6};
    v.t_results = {{7, 8, 9}, NONE};
    auto tuning = texts(GENERICPID_rows(GENERICPID_TUNING, v));
    ASSERT_EQ(tuning.size(), 8u);
    // The fourth piece is already on row 5, because row 4 holds the rule in this shape.
    EXPECT_EQ(tuning[3], "5:Params   P:  1.0000e+00 I:  2.0000e+00 D:  3.0000e+00");
    EXPECT_EQ(tuning[4], "6:StdDev   P:  1.0000e-01 I:  2.0000e-01 D:  3.0000e-01");
    EXPECT_EQ(tuning[5], "7:LastRun  P:  4.0000e+00 I:  5.0000e+00 D:  6.0000e+00");
    EXPECT_EQ(tuning[6], "8:Run          1/8               PV StdDev:  1.2500e-01");
    EXPECT_EQ(tuning[7], "9:Status:      Waiting baseline stablity");

    // The view still says state 1, yet the results rows come out: the shape passed in selects the
    // rows, not the state in the view. Here row 4 is a text row and the rule is on row 5.
    auto results = texts(GENERICPID_rows(GENERICPID_RESULTS, v));
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[3].substr(0, 2), "4:");
    EXPECT_EQ(results[4], "6:Params   P:  7.0000e+00 I:  8.0000e+00 D:  9.0000e+00");
    EXPECT_EQ(results[5], "7:StdDev   P: ----------- I: ----------- D: -----------");

    // State 6 and everything tried above it share one name. A negative state reads Not Tuning,
    // although the shape test above gives -2 the tuning window.
    const struct {
        int state;
        const char *name;
    } names[] = {{0, "Not Tuning"}, {3, "Priming downward sweep"}, {6, "Upward sweep"},
                 {7, "Upward sweep"}, {1000, "Upward sweep"}, {-1, "Not Tuning"}};
    for (const auto &n : names)
        EXPECT_STREQ(GENERICPID_state_name(n.state), n.name) << n.state;
}

TEST(ConsoleGenericPid, TuningPresetsFromTheOutput)
{
    GENERICPID_tune_presets p = GENERICPID_tuning_presets(-4);
    // The start output keeps its sign, while the amplitude stays positive for an output of -4.
    EXPECT_EQ(p.start_out, "-4.000000e+00");
    EXPECT_EQ(p.amplitude, "1.000000e+00");
    EXPECT_EQ(p.stddev, "2.000000e-02");
    // In an entry's text a missing value is written out as a number, where the window's rows show
    // dashes.
    EXPECT_EQ(GENERICPID_e(M), "9.999000e-99");
}

TEST(ConsoleGenericPid, ParametersAndTuningRequestFromTheDialogs)
{
    const std::string texts[9] = {"1.5", "2", "0.25", "-1", "1", "-2", "2", "-3", "3"};
    const bool all[3] = {true, true, true}, no_i[3] = {true, false, true};
    NET_GENERICPID_ControllerParams c = GENERICPID_params_from(texts, all);
    EXPECT_EQ(double(c.params.p), 1.5);
    EXPECT_EQ(double(c.params.i), 2);
    EXPECT_EQ(double(c.params.d), 0.25);
    EXPECT_EQ(double(c.min.i), -2);
    EXPECT_EQ(double(c.max.d), 3);
    // Unticked: no limits for I, whatever its entries hold.
    c = GENERICPID_params_from(texts, no_i);
    // The entries still hold -2 and 2, but the cleared tick makes both limits missing; P on one
    // side keeps its own pair.
    EXPECT_EQ(double(c.min.i), M);
    EXPECT_EQ(double(c.max.i), M);
    EXPECT_EQ(double(c.min.p), -1);
    EXPECT_EQ(double(c.max.p), 1);

    EXPECT_EQ(GENERICPID_limit_label(2, true), "[*] Limit D");
    EXPECT_EQ(GENERICPID_limit_label(2, false), "[ ] Limit D");
    EXPECT_EQ(GENERICPID_limit_label(0, false), "[ ] Limit P");

    // The order is runs, priming runs, start output, amplitude, samples and standard deviation.
    // Three of the texts have the form the presets produce, so this also checks that they read
    // back as numbers.
    const std::string tune[6] = {"8", "2", "-4.000000e+00", "1.000000e+00", "120",
                                 "2.000000e-02"};
    NET_GENERICPID_TuningRequest rq = GENERICPID_tuning_request(tune, GENERICPID_TUNE_ZN_PI);
    EXPECT_EQ(rq.num_runs, 8u);
    EXPECT_EQ(rq.num_prime, 2u);
    EXPECT_EQ(double(rq.start_out), -4);
    EXPECT_EQ(double(rq.output_amp), 1);
    EXPECT_EQ(rq.stablity_samples, 120u);
    EXPECT_EQ(double(rq.stablity_stddev), 0.02);
    EXPECT_EQ(rq.param_gen, GENERICPID_TUNE_ZN_PI);
}

} // namespace
