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
        std::string chosen = chosen_text();
        for (int i = 0; i < 40; i++) {
            if (chosen.find(label) != std::string::npos) {
                keys({"Enter"});
                return;
            }
            keys({"Down"});
            // The next entry is chosen once the reverse video has moved.
            wait_until([&] { return chosen_text() != chosen; }, 5.0);
            chosen = chosen_text();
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

// ---- Bypass status and its commands --------------------------------------------------------

const char CONTAM_ENTRY[] = "[Control;Contam]\nType = CONTAMINATION\nFlushTime = 2:00\n";

// One command of the bypass status menu: the menu key, whether the override is ticked, how
// many Tabs from "Cancel" reach the button, whether the valve question follows, and what
// the console sends.
struct Command {
    const char *menu_key;
    bool override_;
    int tabs;
    bool valve;
    int type;
};

class BypassStatus : public StationDisplays {
protected:
    void command(const Command &c)
    {
        keys({"m"});
        ASSERT_TRUE(shows("3 Set contamination")) << tmux_.screen();
        keys({c.menu_key});
        ASSERT_TRUE(shows("[ ] Override locks")) << "the tick starts clear\n" << tmux_.screen();
        if (c.override_) {
            keys({"Tab", "Enter"});
            ASSERT_TRUE(shows("[*] Override locks")) << tmux_.screen();
            for (int i = 1; i < c.tabs; i++)
                keys({"Tab"});
        } else {
            for (int i = 0; i < c.tabs; i++)
                keys({"Tab"});
        }
        keys({"Enter"});
        if (c.valve) {
            ASSERT_TRUE(shows("Open the manual ball valve now")) << tmux_.screen();
            keys({"BTab", "Enter"});
        }
        ASSERT_TRUE(gone("Override locks")) << tmux_.screen();
    }
};

TEST_F(BypassStatus, CommandsGoOutAsTheConsolesLockOrAsOverrides)
{
    start_clocked(utc(10, 40), 1);
    start_control(CONTAM_ENTRY);
    BusProbe watch("WATCH");
    pick("Bypass Status");
    ASSERT_TRUE(shows("Not bypassed")) << tmux_.screen();
    EXPECT_NE(row_with("Not contaminated"), "");

    const Command cases[] = {
        {"2", false, 2, false, MSG_CONTAMINATION_BYPASS},
        {"2", false, 3, true, MSG_CONTAMINATION_UNBYPASS},
        {"2", true, 2, false, MSG_CONTAMINATION_BYPASSOVERRIDE},
        {"2", true, 3, true, MSG_CONTAMINATION_UNBYPASSOVERRIDE},
        {"3", false, 2, false, MSG_CONTAMINATION_CONTAMINATE},
        {"3", false, 3, false, MSG_CONTAMINATION_UNCONTAMINATE},
        {"3", true, 2, false, MSG_CONTAMINATION_CONTAMINATEOVERRIDE},
        {"3", true, 3, false, MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE},
    };
    size_t sent = 0;
    for (const Command &c : cases) {
        SCOPED_TRACE(c.type);
        command(c);
        ASSERT_TRUE(console_sent(watch, c.type)) << tmux_.screen();
        std::vector<BusMessage> all;
        for (const BusMessage &m : watch.received())
            if (m.source == "CLIENT" && m.type >= MSG_CONTAMINATION_BYPASS &&
                m.type <= MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE)
                all.push_back(m);
        ASSERT_EQ(all.size(), ++sent) << "one command per button";
        EXPECT_EQ(all.back().flags, 1u);
        EXPECT_EQ(all.back().dest, "");
        EXPECT_TRUE(all.back().data.empty());
        // What the contamination builtin makes of it.
        switch (c.type) {
        case MSG_CONTAMINATION_BYPASS:
        case MSG_CONTAMINATION_BYPASSOVERRIDE:
            EXPECT_TRUE(shows("Bypassed")) << tmux_.screen();
            break;
        case MSG_CONTAMINATION_UNBYPASS:
        case MSG_CONTAMINATION_UNBYPASSOVERRIDE:
            EXPECT_TRUE(shows("Bypass released - flushing for 1")) << tmux_.screen();
            break;
        case MSG_CONTAMINATION_CONTAMINATE:
        case MSG_CONTAMINATION_CONTAMINATEOVERRIDE:
            EXPECT_TRUE(shows("Contaminated")) << tmux_.screen();
            break;
        default: EXPECT_TRUE(shows("Contamination clear - flushing for 1")) << tmux_.screen();
        }
    }
}

TEST_F(BypassStatus, CancellingTheValveQuestionAndAWrongPasswordSendNothing)
{
    set_password("secret");
    start_clocked(utc(10, 40), 1);
    BusProbe watch("WATCH"), control("CTRL");
    NET_LOG_AVG_Contamination c = {TRUE, -1};
    ASSERT_TRUE(control.send(MSG_LOG_AVG_CONTAMINATION, 3, nullptr, c));
    NET_LOG_AVG_ContamFlags f = {7};
    ASSERT_TRUE(control.send(MSG_LOG_AVG_CONTAM_FLAGS, 3, nullptr, f));
    NET_LOG_AVG_Flush fl = {utc(10, 40) + 600};
    ASSERT_TRUE(control.send(MSG_LOG_AVG_FLUSH, 1, nullptr, fl));
    fl.flush_until = utc(10, 40) + 60;
    ASSERT_TRUE(control.send(MSG_LOG_AVG_FLUSH, 1, nullptr, fl));
    pick("Bypass Status");
    ASSERT_TRUE(shows("Contaminated - Wind CNC")) << tmux_.screen();
    EXPECT_NE(row_with("System flushing for 59"), "") << "the latest end wins\n" << tmux_.screen();

    keys({"m"});
    ASSERT_TRUE(shows("2 Set bypass")) << tmux_.screen();
    keys({"2"});
    answer_password("wrong");
    EXPECT_EQ(row_with("Set bypass"), "") << tmux_.screen();

    keys({"m"});
    ASSERT_TRUE(shows("2 Set bypass")) << tmux_.screen();
    keys({"2"});
    answer_password("secret");
    ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen();
    keys({"Tab", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(shows("Open the manual ball valve now")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Open the manual ball valve now")) << tmux_.screen();
    // A flush marks the point by which anything the console sent has arrived.
    flush_buffers();
    ASSERT_TRUE(console_sent(watch, MSG_LOG_FLUSH));
    for (const BusMessage &m : watch.received())
        EXPECT_FALSE(m.source == "CLIENT" && m.type >= MSG_CONTAMINATION_BYPASS &&
                     m.type <= MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE)
            << "type " << m.type;
}

} // namespace
