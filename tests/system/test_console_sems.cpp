// The console's mobility size spectrometer window: a test link registers as the outside
// client ("sems") and plays its message family; the console in tmux shows both sweeps as
// graphs, as a paged table and as integrals beside the housekeeping.
#include "test_console.h"

#include "net_ds/sems.h"

#include <functional>
#include <initializer_list>
#include <sstream>

using namespace kiv2test;

namespace {

// A bin message with `values` from bin 0, the other bins at `rest`.
NET_SEMS_Bins bins(std::initializer_list<double> values, double rest = MISSING_VALUE)
{
    NET_SEMS_Bins b;
    b.start_time = 1000;
    for (int i = 0; i < SEMS_N_BINS; i++)
        b.v[i] = rest;
    int i = 0;
    for (double v : values)
        b.v[i++] = v;
    return b;
}

// Bins whose value is f(i).
NET_SEMS_Bins bins_of(const std::function<double(int)> &f)
{
    NET_SEMS_Bins b = bins({});
    for (int i = 0; i < SEMS_N_BINS; i++)
        b.v[i] = f(i);
    return b;
}

const char *const TITLE = "Mobility spectrometer";
const int WIN_COLS = 69, WIN_ROWS = 22;

class ConsoleSems : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        start();
        client_ = std::make_unique<SkelClient>("SEMS1", TITLE, 'E', "sems");
        ASSERT_TRUE(client_->registered());
        ASSERT_TRUE(wait_status_char('E', true)) << tmux_.screen();
        keys({"M-e"});
        ASSERT_TRUE(shows(TITLE)) << tmux_.screen();
    }
    template <class T> void send(int type, const T &data)
    {
        ASSERT_TRUE(client_->probe().send(type, 3, nullptr, data));
    }
    void have_comms()
    {
        NET_SEMS_Status st = {TRUE};
        send(MSG_SEMS_STATUS, st);
        ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();
    }

    // The window's rows (69 columns each, the border included) from the screen: the window
    // is found by its title on the top border.
    std::vector<std::string> window()
    {
        std::vector<std::string> rows;
        std::istringstream in(tmux_.screen());
        for (std::string line; std::getline(in, line);) {
            line.resize(80, ' ');
            rows.push_back(line);
        }
        for (size_t top = 0; top + WIN_ROWS <= rows.size(); top++) {
            size_t at = rows[top].find(TITLE);
            if (at == std::string::npos)
                continue;
            size_t left = at - (WIN_COLS - strlen(TITLE)) / 2; // the title is centred
            std::vector<std::string> win;
            for (size_t r = top; r < top + WIN_ROWS; r++)
                win.push_back(rows[r].substr(left, WIN_COLS));
            return win;
        }
        return {};
    }
    // Waits until row `row` of the window, from column `col`, begins with `text`.
    bool window_shows(int row, int col, const std::string &text)
    {
        return wait_until([&] {
            std::vector<std::string> w = window();
            return w.size() == size_t(WIN_ROWS) && w[size_t(row)].compare(size_t(col), text.size(), text) == 0;
        });
    }
    std::string dump()
    {
        std::string s;
        for (const std::string &r : window())
            s += "|" + r + "|\n";
        return s + tmux_.screen();
    }

    std::unique_ptr<SkelClient> client_;
};

} // namespace

// A bin of 100 nm with 1000 cm^-3 and a width of 0.05: dN/dlogD 2.000e+04, dV/dlogD
// 1.047e+01, in the table and, as the only usable bin, in the upward integrals.
TEST_F(ConsoleSems, ABinOf100nmShowsItsDensitiesInTheTableAndTheIntegrals)
{
    have_comms();
    send(MSG_SEMS_D, bins({100}));
    send(MSG_SEMS_DLOGD, bins({}, 0.05));
    send(MSG_SEMS_DN_UP, bins({1000}));
    text("t");
    EXPECT_TRUE(window_shows(1, 1, "    D           dN  cum N(D)    dN/dlogD       dV/dlogD"))
        << dump();
    EXPECT_TRUE(window_shows(2, 1, " (nm)      (cm^-3)   (cm^-3)     (cm^-3)    (um^3/cm^3)"))
        << dump();
    EXPECT_TRUE(window_shows(3, 1, "  100   1.000e+03 1000.0      2.000e+04     1.047e+01  "))
        << dump();
    text("h");
    EXPECT_TRUE(window_shows(1, 1, "Integrals:      dN     dN/dlogD     dV/dlogD")) << dump();
    EXPECT_TRUE(window_shows(2, 1, "           (cm^-3)      (cm^-3)  (um^3/cm^3)")) << dump();
    EXPECT_TRUE(window_shows(3, 1, "   Upward:  1000.0     2.000e+04     1.047e+01  ")) << dump();
    EXPECT_TRUE(window_shows(4, 1, " Downward:     0.0     0.000e+00     0.000e+00  ")) << dump();
    NET_SEMS_Info info = {21.5, 40.25, 980.5, 1234.0, 101.25, 3.5, 3.25, 0.35, 10.5, 35.25};
    send(MSG_SEMS_INFO, info);
    EXPECT_TRUE(window_shows(6, 1, "T:                21.50  ")) << dump();
    EXPECT_TRUE(window_shows(9, 1, "HV out:            1.234e+03f  ")) << dump();
    EXPECT_TRUE(window_shows(15, 1, "T CPC saturator:  35.25  ")) << dump();
    EXPECT_EQ(window()[5], "x" + std::string(WIN_COLS - 2, ' ') + "x") << "row 5 stays empty";
}

// A zero concentration is missing from the three derived columns; the cumulative sum goes on
// with the next usable bin, and the integrals hold only the usable bins.
TEST_F(ConsoleSems, AZeroBinIsMissingAndTheSumContinues)
{
    have_comms();
    send(MSG_SEMS_D, bins({100, 110, 120}));
    send(MSG_SEMS_DLOGD, bins({}, 0.05));
    send(MSG_SEMS_DN_UP, bins({10, 0, 5}));
    text("t");
    EXPECT_TRUE(window_shows(3, 1, "  100   1.000e+01   10.0      2.000e+02     1.047e-01")) << dump();
    EXPECT_TRUE(window_shows(4, 1, "  110   0.000e+00 ------      ---------     ---------")) << dump();
    EXPECT_TRUE(window_shows(5, 1, "  120   5.000e+00   15.0      1.000e+02     9.048e-02")) << dump();
    EXPECT_TRUE(window_shows(6, 1, "-----   --------- ------      ---------     ---------")) << dump();
    text("h");
    EXPECT_TRUE(window_shows(3, 1, "   Upward:    15.0     3.000e+02     1.952e-01")) << dump();
}

// Maxima of 500 (upward) and 800 (downward): both graphs are drawn on one scale up to 800.
TEST_F(ConsoleSems, BothSweepsAreDrawnOnOneScale)
{
    have_comms();
    send(MSG_SEMS_D, bins({100, 200}));
    send(MSG_SEMS_DLOGD, bins({}, 1.0));
    send(MSG_SEMS_DN_UP, bins({100, 500}));
    send(MSG_SEMS_DN_DOWN, bins({200, 800}));
    // The bar of bin i stands at column 8 + i, (v - 100) / 700 x 18 cells high from row 19.
    auto bar = [&](int col) {
        std::vector<std::string> w = window();
        int cells = 0;
        for (int row = 19; row >= 2 && w[size_t(row)][size_t(col)] != ' '; row--)
            cells++;
        return cells;
    };
    ASSERT_TRUE(window_shows(1, 23, "dN/dlogD, upward sweep")) << dump();
    EXPECT_TRUE(window_shows(2, 1, "8.0e+02")) << dump();
    EXPECT_TRUE(window_shows(19, 1, "1.0e+02")) << dump();
    EXPECT_TRUE(window_shows(20, 8, "100")) << dump();
    EXPECT_EQ(bar(8), 0) << dump();
    EXPECT_EQ(bar(9), 10) << dump();
    text("n");
    ASSERT_TRUE(window_shows(1, 22, "dN/dlogD, downward sweep")) << dump();
    EXPECT_TRUE(window_shows(2, 1, "8.0e+02")) << dump();
    EXPECT_TRUE(window_shows(19, 1, "1.0e+02")) << dump();
    EXPECT_EQ(bar(8), 3) << dump();
    EXPECT_EQ(bar(9), 18) << dump();
    // The cumulative graphs share theirs too: up to 1000, the downward total.
    text("c");
    ASSERT_TRUE(window_shows(1, 23, "cum N(D), upward sweep")) << dump();
    EXPECT_TRUE(window_shows(2, 1, "   1000")) << dump();
    EXPECT_TRUE(window_shows(19, 1, "    100")) << dump();
}

// Four pages of 17 bins; page 3 holds bins 51 to 59 on rows 3 to 11. 'T' switches the sweep
// and keeps the page.
TEST_F(ConsoleSems, TheTableHasFourPagesAndTSwitchesTheSweep)
{
    have_comms();
    send(MSG_SEMS_D, bins_of([](int i) { return 10.0 + i; }));
    send(MSG_SEMS_DLOGD, bins({}, 0.05));
    send(MSG_SEMS_DN_DOWN, bins_of([](int i) { return 2000.0 + i; }));
    send(MSG_SEMS_DN_UP, bins_of([](int i) { return 1000.0 + i; }));
    text("t");
    ASSERT_TRUE(window_shows(3, 1, "   10   1.000e+03")) << dump();
    EXPECT_TRUE(window_shows(19, 1, "   26   1.016e+03")) << dump();
    for (int i = 0; i < 4; i++)
        keys({"NPage"});
    ASSERT_TRUE(window_shows(3, 1, "   61   1.051e+03")) << dump();
    EXPECT_TRUE(window_shows(11, 1, "   69   1.059e+03")) << dump();
    EXPECT_EQ(window()[12], "x" + std::string(WIN_COLS - 2, ' ') + "x") << dump();
    text("T");
    ASSERT_TRUE(window_shows(3, 1, "   61   2.051e+03")) << dump();
    EXPECT_TRUE(window_shows(11, 1, "   69   2.059e+03")) << dump();
    keys({"PPage"});
    ASSERT_TRUE(window_shows(3, 1, "   44   2.034e+03")) << dump();
    text("t");
    ASSERT_TRUE(window_shows(3, 1, "   44   1.034e+03")) << dump();
    // From another view the table starts again with the upward sweep at page 0.
    text("hT");
    EXPECT_TRUE(window_shows(3, 1, "   10   1.000e+03")) << dump();
}

// Before MSG_SEMS_D the graphs show only their titles; "NO COMMS" covers row 11 of every
// view until the status says the client has contact; an upward sweep leaves the downward one
// as it was.
TEST_F(ConsoleSems, TitlesOnlyBeforeDiametersNoCommsOverTheViewAndSweepsApart)
{
    send(MSG_SEMS_DLOGD, bins({}, 0.05));
    send(MSG_SEMS_DN_DOWN, bins({2000, 3000}));
    send(MSG_SEMS_DN_UP, bins({1000, 1500}));
    ASSERT_TRUE(window_shows(1, 23, "dN/dlogD, upward sweep")) << dump();
    ASSERT_TRUE(window_shows(11, 30, "NO COMMS")) << dump();
    auto blank_but_nocomms = [&] {
        std::vector<std::string> w = window();
        for (int row = 2; row <= 20; row++) {
            std::string inside = w[size_t(row)].substr(1, WIN_COLS - 2);
            if (row == 11)
                inside.replace(29, 8, 8, ' ');
            if (inside != std::string(WIN_COLS - 2, ' '))
                return false;
        }
        return true;
    };
    for (const char *key : {"n", "v", "c"}) {
        text(key);
        EXPECT_TRUE(wait_until(blank_but_nocomms)) << key << "\n" << dump();
    }
    text("h");
    ASSERT_TRUE(window_shows(11, 1, "Q sheath:        ------")) << dump();
    EXPECT_TRUE(window_shows(11, 30, "NO COMMS")) << dump();
    EXPECT_TRUE(window_shows(4, 1, " Downward:  5000.0     1.000e+05")) << dump();
    have_comms();
    send(MSG_SEMS_DN_UP, bins({7, 8}));
    EXPECT_TRUE(window_shows(3, 1, "   Upward:    15.0     3.000e+02")) << dump();
    EXPECT_TRUE(window_shows(4, 1, " Downward:  5000.0     1.000e+05")) << dump();
    text("tT");
    EXPECT_TRUE(window_shows(3, 1, "-----   2.000e+03 2000.0      4.000e+04")) << dump();
    EXPECT_TRUE(window_shows(4, 1, "-----   3.000e+03 5000.0      6.000e+04")) << dump();
}

// The display menu: its view entries after "1 Hide window"; the table entry keeps the page.
TEST_F(ConsoleSems, TheMenuChoosesTheViews)
{
    have_comms();
    send(MSG_SEMS_D, bins_of([](int i) { return 10.0 + i; }));
    send(MSG_SEMS_DN_UP, bins_of([](int i) { return 1000.0 + i; }));
    text("t");
    keys({"NPage"});
    ASSERT_TRUE(window_shows(3, 1, "   27   1.017e+03")) << dump();
    const char *entries[] = {"1 Hide window", "N Display dN/dlogD", "V Display dV/dlogD",
                             "C Display cum N(D)", "T Display tabular mode",
                             "H Display housekeeping information"};
    text("m");
    for (const char *e : entries)
        EXPECT_TRUE(shows(e)) << e << "\n" << tmux_.screen();
    text("V");
    ASSERT_TRUE(window_shows(1, 23, "dV/dlogD, upward sweep")) << dump();
    text("m");
    ASSERT_TRUE(shows("V Display dV/dlogD")) << tmux_.screen();
    text("V");
    ASSERT_TRUE(window_shows(1, 22, "dV/dlogD, downward sweep")) << dump();
    text("m");
    ASSERT_TRUE(shows("T Display tabular mode")) << tmux_.screen();
    text("T");
    EXPECT_TRUE(window_shows(3, 1, "   27   1.017e+03")) << "the page is kept\n" << dump();
    text("m");
    ASSERT_TRUE(shows("T Display tabular mode")) << tmux_.screen();
    text("T");
    EXPECT_TRUE(window_shows(3, 1, "   27   ---------")) << "the downward sweep\n" << dump();
}
