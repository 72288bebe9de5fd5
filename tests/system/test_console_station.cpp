// The console's station displays on a real terminal (tmux) against the real message server
// and, where the commands must take effect, the real kiv2.control with its builtins: the
// station summary, the bypass status window and its commands, the cut-point control and the
// humidograph display. Bus probes play the programs whose messages the displays show.
#include "test_console.h"
#include "test_logging_station.h"
#include "test_values.h"

#include "net_ds/common_neph.h"
#include "net_ds/cutpoints.h"
#include "net_ds/dispaggregator.h"
#include "net_ds/filter.h"
#include "net_ds/humidograph.h"
#include "net_ds/log.h"

#include <cmath>
#include <sstream>

using namespace kiv2test;

namespace {

// 2026-03-02 00:00:00 UTC.
constexpr double DAY = 1772409600;
double utc(int h, int m, double s = 0) { return DAY + h * 3600 + m * 60 + s; }
const double M = MISSING_VALUE;

NET_DISPAGGREGATOR_One none()
{
    return {M, M, M, M, M, M, M};
}

// A summary with every quantity missing but the particle concentration.
NET_DISPAGGREGATOR_All summary(const char *station, double cncc)
{
    NET_DISPAGGREGATOR_All a;
    memset(&a, 0, sizeof a);
    for (NET_DISPAGGREGATOR_One *q : {&a.cncc, &a.cnca, &a.alphaGR, &a.alphabGR, &a.neph_P,
                                      &a.neph_T, &a.neph_RH, &a.wind_s, &a.wind_d})
        *q = none();
    for (int i = 0; i < 3; i++)
        a.bap[i] = a.bsp[i] = a.bbsp[i] = none();
    a.cncc = {cncc, cncc, cncc, cncc, cncc, utc(10, 1, 30.7), utc(10, 2, 0)};
    a.n_avgs = 60;
    UTIL_strncpynt(a.station, station, sizeof a.station);
    return a;
}

std::vector<std::string> split_rows(const std::string &screen)
{
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    return rows;
}

class StationDisplays : public Console {
protected:
    // The console and the test on one clock that reads `start` now and runs `rate` times
    // faster than real time.
    void start_clocked(double at, double rate, int cols = 100, int rows = 30)
    {
        double real = real_now();
        std::map<std::string, std::string> env = {
            {"KIV2_TIME_ANCHOR", std::to_string(real)},
            {"KIV2_TIME_RATE", std::to_string(rate)},
            {"KIV2_TIME_OFFSET", std::to_string(at - real)}};
        for (const auto &[k, v] : env) {
            station_.set_env(k, v);
            setenv(k.c_str(), v.c_str(), 1);
        }
        start(env, cols, rows);
    }
    Process &start_control(const std::string &config)
    {
        station_.write_config(config);
        Process &p = station_.start("kiv2.control");
        EXPECT_TRUE(p.wait_stderr("KIV-CONTROL: start-up complete")) << p.err_text();
        return p;
    }
    std::vector<std::string> rows() { return split_rows(tmux_.screen()); }
    // The screen row that holds `text`, "" when none does.
    std::string row_with(const std::string &text)
    {
        for (const std::string &r : rows())
            if (r.find(text) != std::string::npos)
                return r;
        return "";
    }
    // The row holding `text`, from the window's column 1 to its last character before the
    // right border.
    std::string body(const std::string &text)
    {
        std::string r = row_with(text);
        size_t end = r.find_last_not_of(" x");
        return r.size() > 1 && end != std::string::npos ? r.substr(1, end) : "";
    }
    // Picks the root-menu entry `label`: the menu opens with its first entry chosen, and
    // Down walks them in order until the chosen entry's row shows in reverse video.
    void pick(const std::string &label)
    {
        keys({"Enter"});
        ASSERT_TRUE(shows("Disk operations")) << tmux_.screen();
        for (int i = 0; i < 40; i++) {
            if (chosen_text().find(label) != std::string::npos) {
                keys({"Enter"});
                return;
            }
            keys({"Down"});
            wait_until([&] { return true; }, 0.1);
        }
        FAIL() << "no entry " << label << "\n" << tmux_.screen();
    }
    // The characters of the screen that are in reverse video, row by row.
    std::string chosen_text()
    {
        std::string out;
        for (const auto &row : cells()) {
            for (const ScreenCell &c : row)
                if (c.reverse)
                    out += c.c;
            out += '\n';
        }
        return out;
    }
    // The messages of `type` that the watcher received from the console.
    std::vector<BusMessage> from_console(BusProbe &watch, int type)
    {
        watch.pump();
        std::vector<BusMessage> out;
        for (const BusMessage &m : watch.received())
            if (m.type == type && m.source == "CLIENT")
                out.push_back(m);
        return out;
    }
    bool console_sent(BusProbe &watch, int type, size_t n = 1)
    {
        return watch.wait_for([&](const std::vector<BusMessage> &) {
            return watch.count(type, "CLIENT") >= n;
        });
    }
    void set_password(const std::string &pw)
    {
        write_file(conf_path(), "[Settings]\nPassword = " + pw + "\n");
    }
};

// ---- Station summary ----------------------------------------------------------------------

TEST_F(StationDisplays, SummaryShowsTheAggregatorsRowsAndTheStationState)
{
    start_clocked(utc(10, 40), 1);
    BusProbe agg("AGG1"), other("OTHER");
    ASSERT_TRUE(agg.send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("TST", 1000.0)));
    ASSERT_TRUE(shows("Halvor aerosol monitoring station - TST")) << tmux_.screen();
    EXPECT_NE(row_with("Latest 60 Averages"), "");
    std::string n = body("N cncc");
    // label at column 1, values at 21, 29, 37, 45, 53, times at 62 and 71.
    EXPECT_EQ(n, "N cncc       (1/cc)  1000.0  1000.0  1000.0  1000.0  1000.0  "
                           "10:01:30 10:02:00")
        << tmux_.screen();
    EXPECT_EQ(row_with("N cnca"), "") << "a quantity without values has no row";

    NET_CUTPOINTS_Status cp = {{0}, utc(10, 30), {2}, utc(11, 0, 1.1)};
    ASSERT_TRUE(other.send(MSG_CUTPOINTS_STATUS, 3, nullptr, cp));
    NET_FILTER_Status f = {};
    f.bypassed = TRUE;
    f.current_filter = 2;
    ASSERT_TRUE(other.send(MSG_FILTER_STATUS, 7, nullptr, f));
    NET_IO_MultiReal io = io_channels({{"pd_p01", 1013.25 / 273.15}});
    ASSERT_TRUE(other.send(MSG_IO_INSTANT, 1, nullptr, io));
    NET_LOG_AVG_ContamFlags flags = {4};
    ASSERT_TRUE(other.send(MSG_LOG_AVG_CONTAM_FLAGS, 3, nullptr, flags));

    struct Case {
        const char *text, *row;
    } cases[] = {
        {"Cut size", "Cut size     Coarse (10 um)  NEXT  11:00:01"},
        {"Active Filter", "Active Filter             3 (BYPASSED)"},
        {"Q stack", "Q stack      (slpm)  2011.0"},
        {"OUT OF SECTOR", "Wind Dir.     (deg) ------- ------- -------     OUT OF SECTOR"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(shows(c.text)) << tmux_.screen();
        EXPECT_EQ(body(c.text), c.row) << c.text;
    }

    // A pressure drop of 0 gives no flow; bypassed replaces the cut size.
    io = io_channels({{"Pd_P01", 0.0}});
    ASSERT_TRUE(other.send(MSG_IO_INSTANT, 1, nullptr, io));
    NET_LOG_AVG_Bypass b = {TRUE, -1};
    ASSERT_TRUE(other.send(MSG_LOG_AVG_BYPASS, 3, nullptr, b));
    ASSERT_TRUE(shows("Bypassed")) << tmux_.screen();
    EXPECT_TRUE(gone("Q stack")) << tmux_.screen();
    EXPECT_TRUE(gone("Cut size")) << tmux_.screen();
}

TEST_F(StationDisplays, SummaryStaysWithItsAggregatorUntilThatOneLeaves)
{
    start_clocked(utc(10, 40), 1);
    auto first = std::make_unique<BusProbe>("AGG1");
    BusProbe second("AGG2");
    ASSERT_TRUE(first->send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("ONE", 1.0)));
    ASSERT_TRUE(shows("station - ONE")) << tmux_.screen();
    ASSERT_TRUE(second.send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("TWO", 2.0)));
    ASSERT_TRUE(first->send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("ONE", 3.0)));
    ASSERT_TRUE(shows("   3.0 ")) << tmux_.screen();
    EXPECT_EQ(row_with("TWO"), "");
    first.reset();
    ASSERT_TRUE(gone("station - ONE")) << tmux_.screen();
    ASSERT_TRUE(second.send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("TWO", 2.0)));
    ASSERT_TRUE(shows("station - TWO")) << tmux_.screen();
}

} // namespace
