// The console's station displays on a real terminal (tmux) against the real message server
// and, where the commands must take effect, the real kiv2.control with its builtins: the
// station summary, the bypass status window and its commands, the cut-point control and the
// humidograph display. Bus probes play the programs whose messages the displays show.
#include "sim_device.h"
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
// Gives seconds on the same time scale as `DAY`, so the tests can set a message time and predict
// the clock text on the screen: utc(10, 1, 30.7) is DAY + 36090.7 and is drawn as 10:01:30, the
// fraction cut off and not rounded.
double utc(int h, int m, double s = 0) { return DAY + h * 3600 + m * 60 + s; }
const double M = MISSING_VALUE;

// Seven missing members: five values, then two times, the order in which `summary` fills `cncc`. A
// quantity left like this gets no row in the summary unless something else, such as the
// out-of-sector flag, calls for one.
NET_DISPAGGREGATOR_One none()
{
    return {M, M, M, M, M, M, M};
}

// A summary with every quantity missing but the particle concentration.
NET_DISPAGGREGATOR_All summary(const char *station, double cncc)
{
    // The struct goes onto the bus as raw bytes, so it is cleared before anything is set. Zero is
    // a real reading, though, which is why the quantities are then set to missing one by one.
    NET_DISPAGGREGATOR_All a;
    memset(&a, 0, sizeof a);
    // The single quantities are reached through pointers so that one loop can fill them. The
    // scattering and absorption arrays, with three entries apiece, follow in the next loop. A
    // quantity added to the struct must be added here too, or it stays at 0 and counts as a value.
    for (NET_DISPAGGREGATOR_One *q : {&a.cncc, &a.cnca, &a.alphaGR, &a.alphabGR, &a.neph_P,
                                      &a.neph_T, &a.neph_RH, &a.wind_s, &a.wind_d})
        *q = none();
    for (int i = 0; i < 3; i++)
        a.bap[i] = a.bsp[i] = a.bbsp[i] = none();
    // The same number stands in all five value columns. The two times differ so that a test can
    // tell their columns apart: 10:01:30.7 and 10:02:00.
    a.cncc = {cncc, cncc, cncc, cncc, cncc, utc(10, 1, 30.7), utc(10, 2, 0)};
    a.n_avgs = 60;
    UTIL_strncpynt(a.station, station, sizeof a.station);
    return a;
}

// Common ground for the station display tests: it starts the programs on a shared clock, reads
// single rows or the highlighted text from the terminal, walks the root menu to a display, and
// checks what the console put on the bus. The screen readers take one snapshot and don't wait, so
// a test first waits with `shows` or `gone` and then looks at a row.
class ConsoleStation : public Console {
protected:
    // The console and the test on one clock that reads `start` now and runs `rate` times
    // faster than real time.
    void start_clocked(double at, double rate, int cols = 100, int rows = 30)
    {
        // Real time is read once and used for both anchor and offset, so that the clock reads `at`
        // at exactly the anchor moment. A second reading would shift the two against each other.
        double real = real_now();
        std::map<std::string, std::string> env = {
            {"KIV2_TIME_ANCHOR", std::to_string(real)},
            {"KIV2_TIME_RATE", std::to_string(rate)},
            {"KIV2_TIME_OFFSET", std::to_string(at - real)}};
        // The clock settings go to the station's programs and to the test process itself, and then
        // to the console through `start`. If one of them were left out, its times would not match
        // the others. The last argument of `setenv` overwrites what an earlier test in the same
        // process left behind.
        for (const auto &[k, v] : env) {
            station_.set_env(k, v);
            setenv(k.c_str(), v.c_str(), 1);
        }
        start(env, cols, rows);
    }
    // Call it after `start_clocked`, so that the control program gets the test's clock. It returns
    // once the builtins report that start-up is complete. The check is an EXPECT because a
    // function that returns a value can't use ASSERT, so a failed start is recorded and the test
    // goes on.
    Process &start_control(const std::string &config)
    {
        station_.write_config(config);
        Process &p = station_.start("kiv2.control");
        EXPECT_TRUE(p.wait_stderr("KIV-CONTROL: start-up complete")) << p.err_text();
        return p;
    }
    std::vector<std::string> rows() { return text_lines(tmux_.screen()); }
    // The screen row that holds `text`, "" when none does.
    std::string row_with(const std::string &text)
    {
        // The first row from the top wins, so `text` must be specific enough not to occur higher
        // up in another window.
        for (const std::string &r : rows())
            if (r.find(text) != std::string::npos)
                return r;
        return "";
    }
    // The row holding `text`, from the window's column 1 to its last character before the
    // right border.
    std::string body(const std::string &text)
    {
        // The vertical border reads as 'x' in the captured text. Trailing blanks and borders are
        // skipped to find `end`, and since the copy starts at column 1, a length of `end` reaches
        // just that character: for "xAB  x", `end` is 2 and the result is "AB". A text that itself
        // ends in 'x' would lose it.
        std::string r = row_with(text);
        size_t end = r.find_last_not_of(" x");
        return r.size() > 1 && end != std::string::npos ? r.substr(1, end) : "";
    }
    // Whether the root menu lists `label` now (the menu shows the entries of its opening).
    bool menu_has(const std::string &label)
    {
        // Enter opens the root menu only when the focused window doesn't take the key for itself.
        // The row is read before Escape, and the menu must be gone before the function returns, or
        // the caller's next Enter would pick an entry.
        keys({"Enter"});
        EXPECT_TRUE(shows("Disk operations")) << tmux_.screen();
        bool has = !row_with(label).empty();
        keys({"Escape"});
        EXPECT_TRUE(gone("Disk operations")) << tmux_.screen();
        return has;
    }
    // Picks the root-menu entry `label` once the menu lists it: the menu opens with its
    // first entry chosen, and Down walks them in order until the chosen entry's row shows
    // in reverse video.
    void pick(const std::string &label)
    {
        // An open menu doesn't gain entries, so waiting on one menu would not help: each try opens
        // it afresh and closes it. This bridges the time until the console has received the
        // message that brings the display into being.
        ASSERT_TRUE(wait_until([&] { return menu_has(label); }, 20.0, 0.2))
            << "no entry " << label << "\n" << tmux_.screen();
        keys({"Enter"});
        ASSERT_TRUE(shows("Disk operations")) << tmux_.screen();
        std::string chosen = chosen_text();
        // The chosen entry is tested before Down is pressed, so a label at the very top needs no
        // key. The limit of 40 steps ends the walk with a failure when the highlight doesn't reach
        // the label.
        for (int i = 0; i < 40; i++) {
            if (chosen.find(label) != std::string::npos) {
                keys({"Enter"});
                return;
            }
            // Without the wait after this key the old highlight could be read again, and a further
            // Down would then run past the wanted entry.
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
        // A line break is added for every row, even one without reverse video. Two entries with
        // equal text on different rows therefore give different strings, and `pick` notices that
        // the highlight moved.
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
    // Waits until at least `n` messages of the type have come from the console. The count covers
    // everything the probe has received so far, so a test that expects a type a second time must
    // ask for 2.
    bool console_sent(BusProbe &watch, int type, size_t n = 1)
    {
        return watch.wait_for([&](const std::vector<BusMessage> &) {
            return watch.count(type, "CLIENT") >= n;
        });
    }
    // Writes the settings with nothing in them but the password. The tests that need it call it
    // before `start_clocked`, so the file is in place when the console starts.
    void set_password(const std::string &pw)
    {
        write_file(conf_path(), "[Settings]\nPassword = " + pw + "\n");
    }
};

// ---- Station summary ----------------------------------------------------------------------

TEST_F(ConsoleStation, SummaryShowsTheAggregatorsRowsAndTheStationState)
{
    start_clocked(utc(10, 40), 1);
    // Two sources on purpose: the averages come from the aggregator's link, while cut size,
    // filter, flow and flags come from another one. The state rows must not depend on who sent the
    // summary.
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

    // The current cut is 0, drawn as coarse, and the next change is at 11:00:01.1, drawn as
    // 11:00:01.
    NET_CUTPOINTS_Status cp = {{0}, utc(10, 30), {2}, utc(11, 0, 1.1)};
    ASSERT_TRUE(other.send(MSG_CUTPOINTS_STATUS, 3, nullptr, cp));
    // Filters count from 0 on the bus and from 1 on the screen, so 2 is expected as 3.
    NET_FILTER_Status f = {};
    f.bypassed = TRUE;
    f.current_filter = 2;
    ASSERT_TRUE(other.send(MSG_FILTER_STATUS, 7, nullptr, f));
    // The pressure drop is chosen to give the flow 2011.0 in the table below. The later message
    // spells the channel with capitals and must still reach the same row.
    NET_IO_MultiReal io = io_channels({{"pd_p01", 1013.25 / 273.15}});
    ASSERT_TRUE(other.send(MSG_IO_INSTANT, 1, nullptr, io));
    // The summary has no wind direction, so that row appears only because of this flag, with
    // dashes in place of the values.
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
    // The messages travel on their own time, so each row is first awaited by its short text and
    // then compared in full, which also checks the column positions.
    for (const Case &c : cases) {
        ASSERT_TRUE(shows(c.text)) << tmux_.screen();
        EXPECT_EQ(body(c.text), c.row) << c.text;
    }

    // A pressure drop of 0 gives no flow; bypassed replaces the cut size.
    io = io_channels({{"Pd_P01", 0.0}});
    ASSERT_TRUE(other.send(MSG_IO_INSTANT, 1, nullptr, io));
    NET_LOG_AVG_Bypass b = {TRUE, -1};
    ASSERT_TRUE(other.send(MSG_LOG_AVG_BYPASS, 3, nullptr, b));
    // The search is case-sensitive: the filter row already holds "BYPASSED" and doesn't satisfy
    // it. The flow message left the same link before the bypass message.
    ASSERT_TRUE(shows("Bypassed")) << tmux_.screen();
    EXPECT_TRUE(gone("Q stack")) << tmux_.screen();
    EXPECT_TRUE(gone("Cut size")) << tmux_.screen();
}

// The whole chain: the simulated 3010 counting 1000 cm^-3, its client tagged cncc, and the
// control program's logging clock and display aggregator, on a clock ten times faster.
TEST_F(ConsoleStation, SummaryShowsARealCounterThroughTheAggregator)
{
    // The clock is set before any other program starts, so the serial server, the counter's client
    // and the control program all run on it. At ten times real speed the averages fill without a
    // long wait.
    start_clocked(real_now(), 10);
    start_seriald(station_);
    SimDevice dev(station_, "cpc", KIV2_SOURCE_DIR "/sim/profiles/cpc_3010.sim");
    dev.must("set flow 10");
    dev.must("set concentration 1000");
    // The tag `cncc` is what leads the counter's readings into the "N cncc" row. The simulated
    // flow and the configured one are both 10, so the simulated 1000 comes out as 1000.0.
    station_.write_config("[CPC]\nPort = " + dev.port("9600,8,N,1") +
                          "\nQ_cnc_cc_s = 10\nTags = cncc\n[Disk]\nStationID = tst\n"
                          "[Control;Log]\nType = LOGGING\nAvgInterval = 3\n"
                          "[Control;Agg]\nType = DISPLAYAGGREGATOR\n");
    Process &cpc = station_.start("kiv2.cpc_3010", {"CPC"});
    ASSERT_TRUE(cpc.wait_stderr("CPC: start-up complete")) << cpc.err_text();
    Process &control = station_.start("kiv2.control");
    ASSERT_TRUE(control.wait_stderr("KIV-CONTROL: start-up complete")) << control.err_text();
    ASSERT_TRUE(shows("Halvor aerosol monitoring station - TST")) << tmux_.screen();
    EXPECT_NE(row_with("Latest 60 Averages"), "");
    const std::regex row("N cncc       \\(1/cc\\)  1000\\.0  1000\\.0  1000\\.0  1000\\.0  "
                         "1000\\.0  [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
    // The times can't be foretold here, so only their form is matched. The wait goes on until all
    // five value columns read 1000.0, since the row may appear before they are all filled.
    EXPECT_TRUE(tmux_.wait_for_screen(
        [&](const std::string &screen) { return std::regex_search(screen, row); }, 60))
        << tmux_.screen();
    EXPECT_EQ(row_with("N cnca"), "") << tmux_.screen();
    EXPECT_EQ(row_with("Bsp blue"), "") << tmux_.screen();
}

// The summary takes the first source that sends data and keeps to it. The value 3.0 shows that
// AGG1 is still followed after AGG2 has spoken, and only when AGG1 has left may AGG2 take the
// display.
TEST_F(ConsoleStation, SummaryStaysWithItsAggregatorUntilThatOneLeaves)
{
    start_clocked(utc(10, 40), 1);
    auto first = std::make_unique<BusProbe>("AGG1");
    BusProbe second("AGG2");
    // A summary without data binds nothing: the next one with data is taken from AGG1.
    ASSERT_TRUE(second.send(MSG_DISPAGGREGATOR_ALL, 1, nullptr));
    // The two probes are separate links with no order between them. Syncing makes sure the empty
    // summary is on its way before AGG1 sends its own.
    ASSERT_TRUE(second.sync());
    ASSERT_TRUE(first->send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("ONE", 1.0)));
    ASSERT_TRUE(shows("station - ONE")) << tmux_.screen();
    ASSERT_TRUE(second.send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("TWO", 2.0)));
    ASSERT_TRUE(first->send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("ONE", 3.0)));
    ASSERT_TRUE(shows("   3.0 ")) << tmux_.screen();
    EXPECT_EQ(row_with("TWO"), "");
    // Destroying the probe closes its link, which the console sees as the source leaving. The
    // display goes at once, and it takes a new summary from AGG2 to bring it back.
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
    // Tab stops from "Cancel": 1 is the override tick, 2 the button that sets the lock, 3 the one
    // that releases it.
    int tabs;
    bool valve;
    int type;
};

class ConsoleBypassStatus : public ConsoleStation {
protected:
    // Runs one command from the menu key to the closed dialog. The bypass status window must have
    // the focus, and it has it again afterwards, so calls can follow one another. A failed ASSERT
    // leaves only this function; the caller then fails on the message that doesn't arrive.
    void command(const Command &c)
    {
        keys({"m"});
        ASSERT_TRUE(shows("3 Set contamination")) << tmux_.screen();
        keys({c.menu_key});
        ASSERT_TRUE(shows("[ ] Override locks")) << "the tick starts clear\n" << tmux_.screen();
        if (c.override_) {
            // The first Tab lands on the tick and Enter turns it on, so the loop that follows
            // starts at 1: with `tabs` 3, two more Tabs reach the release button.
            keys({"Tab", "Enter"});
            ASSERT_TRUE(shows("[*] Override locks")) << tmux_.screen();
            for (int i = 1; i < c.tabs; i++)
                keys({"Tab"});
        } else {
            for (int i = 0; i < c.tabs; i++)
                keys({"Tab"});
        }
        keys({"Enter"});
        // The valve question opens with the focus on "Cancel". Enter alone would drop the command,
        // so BTab first steps back to the button that confirms.
        if (c.valve) {
            ASSERT_TRUE(shows("Open the manual ball valve now")) << tmux_.screen();
            keys({"BTab", "Enter"});
        }
        ASSERT_TRUE(gone("Override locks")) << tmux_.screen();
    }
};

TEST_F(ConsoleBypassStatus, CommandsGoOutAsTheConsolesLockOrAsOverrides)
{
    start_clocked(utc(10, 40), 1);
    start_control(CONTAM_ENTRY);
    BusProbe watch("WATCH");
    pick("Bypass Status");
    ASSERT_TRUE(shows("Not bypassed")) << tmux_.screen();
    EXPECT_NE(row_with("Not contaminated"), "");

    // Each lock is followed by its own release, plain and override alike. The order matters
    // because the real builtin keeps the state: a release shows a flush only when the lock before
    // it was in force.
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
        // Collects all console messages in the range of contamination commands, not just the
        // expected type, so a wrong command beside the right one is caught too. This relies on the
        // eight types being numbered without a gap between the two ends.
        for (const BusMessage &m : watch.received())
            if (m.source == "CLIENT" && m.type >= MSG_CONTAMINATION_BYPASS &&
                m.type <= MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE)
                all.push_back(m);
        // The probe keeps what it has received, so the total must grow by exactly one per case: 1
        // after the first, 8 after the last.
        ASSERT_EQ(all.size(), ++sent) << "one command per button";
        // These commands go out with flag 1 and no destination, unlike the cut-point and
        // humidograph commands, which are addressed to one source with flag 0.
        EXPECT_EQ(all.back().flags, 1u);
        EXPECT_EQ(all.back().dest, "");
        EXPECT_TRUE(all.back().data.empty());
        // What the contamination builtin makes of it.
        switch (c.type) {
        case MSG_CONTAMINATION_BYPASS:
        case MSG_CONTAMINATION_BYPASSOVERRIDE:
            // "Not bypassed" has a small b and can't satisfy this search, so the capital proves
            // the state changed. The same holds for "Contaminated" below.
            EXPECT_TRUE(shows("Bypassed")) << tmux_.screen();
            break;
        case MSG_CONTAMINATION_UNBYPASS:
        case MSG_CONTAMINATION_UNBYPASSOVERRIDE:
            // The flush lasts two minutes, so the remaining time begins with 1 as soon as it is
            // running. Comparing only that digit keeps the check independent of the exact second.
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

TEST_F(ConsoleBypassStatus, CancellingTheValveQuestionAndAWrongPasswordSendNothing)
{
    // The password is written before the console starts and before any menu is used; from then on
    // the bypass entry asks for it.
    set_password("secret");
    start_clocked(utc(10, 40), 1);
    BusProbe watch("WATCH"), control("CTRL");
    NET_LOG_AVG_Contamination c = {TRUE, -1};
    ASSERT_TRUE(control.send(MSG_LOG_AVG_CONTAMINATION, 3, nullptr, c));
    NET_LOG_AVG_ContamFlags f = {7};
    ASSERT_TRUE(control.send(MSG_LOG_AVG_CONTAM_FLAGS, 3, nullptr, f));
    NET_LOG_AVG_Flush fl = {utc(10, 40) + 600};
    ASSERT_TRUE(control.send(MSG_LOG_AVG_FLUSH, 1, nullptr, fl));
    // The second message moves the end from 600 s ahead to 60 s ahead. "Latest" therefore means
    // the last one received and not the furthest one: the display must count down from 60, not
    // from 600.
    fl.flush_until = utc(10, 40) + 60;
    ASSERT_TRUE(control.send(MSG_LOG_AVG_FLUSH, 1, nullptr, fl));
    pick("Bypass Status");
    ASSERT_TRUE(shows("Contaminated - Wind CNC")) << tmux_.screen();
    EXPECT_NE(row_with("System flushing for 59"), "") << "the latest end wins\n" << tmux_.screen();

    keys({"m"});
    ASSERT_TRUE(shows("2 Set bypass")) << tmux_.screen();
    keys({"2"});
    // After a wrong password neither the menu nor the dialog may be on the screen, which the
    // search for "Set bypass" covers.
    answer_password("wrong");
    EXPECT_EQ(row_with("Set bypass"), "") << tmux_.screen();

    keys({"m"});
    ASSERT_TRUE(shows("2 Set bypass")) << tmux_.screen();
    keys({"2"});
    answer_password("secret");
    ASSERT_TRUE(shows("[ ] Override locks")) << tmux_.screen();
    // Three Tabs from "Cancel" with the override left clear reach the release button, the one that
    // raises the valve question. Enter on that question then cancels it.
    keys({"Tab", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(shows("Open the manual ball valve now")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Open the manual ball valve now")) << tmux_.screen();
    // A flush marks the point by which anything the console sent has arrived.
    flush_buffers();
    ASSERT_TRUE(console_sent(watch, MSG_LOG_FLUSH));
    // The absence of commands means something only now: the flush has arrived, and it was sent
    // after everything else on the same link.
    for (const BusMessage &m : watch.received())
        EXPECT_FALSE(m.source == "CLIENT" && m.type >= MSG_CONTAMINATION_BYPASS &&
                     m.type <= MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE)
            << "type " << m.type;
}

// ---- Cut-point control ----------------------------------------------------------------------

const char CUT_STATION[] = "[Disk]\nStationID = tst\n[Control;Agg]\nType = DISPLAYAGGREGATOR\n"
                           "[Control;Cut]\nType = CUTPOINTS\nFlushTime = 2:00\n"
                           "Cutpoint;0 = FINE\nCutpoint;30:00 = COARSE\n";

// The menu's second entry names the cut that is not in use, so it changes from fine to coarse once
// the builtin has switched. The summary, fed by the builtin's status, is the witness that the
// command took effect.
TEST_F(ConsoleStation, CutpointControlSwitchesTheBuiltinAndTheSummaryFollows)
{
    start_clocked(utc(10, 40), 1);
    start_control(CUT_STATION);
    ASSERT_TRUE(shows("Halvor aerosol monitoring station - TST")) << tmux_.screen();
    // At 10:40 the half-hour entry is in force, so the cut is coarse and the change to fine is due
    // at 11:00. The last digit of the seconds is left open.
    ASSERT_TRUE(shows("Cut size     Coarse (10 um)  NEXT  11:00:0")) << tmux_.screen();

    pick("Cutpoint control");
    ASSERT_TRUE(shows("1 Disable cutpoint scanning")) << tmux_.screen();
    ASSERT_NE(row_with("2 Set fine (1 um) cut"), "") << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(shows("Cut size        Fine (1 um)")) << tmux_.screen();
    pick("Cutpoint control");
    ASSERT_TRUE(shows("2 Set coarse (10 um) cut")) << tmux_.screen();
    keys({"1"});
    // Scanning off: the status names no next cut.
    ASSERT_TRUE(gone("NEXT")) << tmux_.screen();
    pick("Cutpoint control");
    ASSERT_TRUE(shows("1 Enable cutpoint scaninng")) << tmux_.screen();
    // Key 3 closes the menu without a command, so scanning stays off.
    keys({"3"});
    ASSERT_TRUE(gone("1 Enable cutpoint scaninng")) << tmux_.screen();
}

TEST_F(ConsoleStation, CutpointControlIsBoundToItsFirstSource)
{
    start_clocked(utc(10, 40), 1);
    auto cuts = std::make_unique<BusProbe>("CUTS");
    BusProbe cuts2("CUTS2");
    // The two sources contradict each other on purpose: scanning off and fine from the first,
    // scanning on and coarse from the second. The menu texts then tell which one the display
    // follows.
    NET_CUTPOINTS_Scanning off = {FALSE}, on = {TRUE};
    NET_CUTPOINTS_Status fine = {{2}, utc(10, 0), {-1}, -1}, coarse = {{0}, utc(10, 0), {1}, -1};
    ASSERT_TRUE(cuts->send(MSG_CUTPOINTS_SCANNING, 3, nullptr, off));
    ASSERT_TRUE(cuts->send(MSG_CUTPOINTS_STATUS, 3, nullptr, fine));
    ASSERT_TRUE(cuts2.send(MSG_CUTPOINTS_SCANNING, 3, nullptr, on));
    ASSERT_TRUE(cuts2.send(MSG_CUTPOINTS_STATUS, 3, nullptr, coarse));
    ASSERT_TRUE(cuts2.sync());

    pick("Cutpoint control");
    ASSERT_TRUE(shows("1 Enable cutpoint scaninng")) << "the second source is ignored\n"
                                                     << tmux_.screen();
    ASSERT_NE(row_with("2 Set coarse (10 um) cut"), "") << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(cuts->wait_type(MSG_CUTPOINTS_CHANGE_CUTPOINT, "CLIENT"));
    pick("Cutpoint control");
    ASSERT_TRUE(shows("1 Enable cutpoint scaninng")) << tmux_.screen();
    keys({"1"});
    ASSERT_TRUE(cuts->wait_type(MSG_CUTPOINTS_SET_SCANNING, "CLIENT"));
    for (const BusMessage &m : cuts->received()) {
        if (m.source != "CLIENT")
            continue;
        // Both commands go to the bound source alone, by name, so another cut-point source on the
        // bus stays as it is.
        EXPECT_EQ(m.flags, 0u);
        EXPECT_EQ(m.dest, "CUTS");
        if (m.type == MSG_CUTPOINTS_CHANGE_CUTPOINT) {
            // The size is asserted before the cast, so a short message ends the test and is not
            // read past its end.
            ASSERT_EQ(m.data.size(), sizeof(NET_CUTPOINTS_Cutpoint));
            EXPECT_EQ(reinterpret_cast<const NET_CUTPOINTS_Cutpoint *>(m.data.data())->val, 0)
                << "cut 2 is fine: the command asks for coarse";
        } else {
            ASSERT_EQ(m.data.size(), 1u);
            EXPECT_EQ(m.data[0], 1) << "scanning was off";
        }
    }
    EXPECT_EQ(cuts2.count(MSG_CUTPOINTS_CHANGE_CUTPOINT, "CLIENT"), 0u);

    // The bound source leaves: the entry goes; the next source's message brings it back.
    cuts.reset();
    // The menu is reopened until the entry is missing, which also shows that the console has
    // noticed the departure. Only then does the second source send, so its status can bind a new
    // display.
    EXPECT_TRUE(wait_until([&] { return !menu_has("Cutpoint control"); }, 20.0, 0.2));
    ASSERT_TRUE(cuts2.send(MSG_CUTPOINTS_STATUS, 3, nullptr, coarse));
    pick("Cutpoint control");
    ASSERT_TRUE(shows("2 Set fine (1 um) cut")) << tmux_.screen();
}

// The password prompt outlives the display it was asked for: the display's source leaves and
// another one's display takes its place; the accepted password then sends nothing, to
// neither source.
TEST_F(ConsoleStation, AContinuationWhoseDisplayIsGoneSendsNothing)
{
    set_password("secret");
    start_clocked(utc(10, 40), 1);
    auto cuts = std::make_unique<BusProbe>("CUTS");
    BusProbe cuts2("CUTS2");
    NET_CUTPOINTS_Status coarse = {{0}, utc(10, 0), {1}, -1};
    ASSERT_TRUE(cuts->send(MSG_CUTPOINTS_STATUS, 3, nullptr, coarse));
    // The summaries show on the screen when the console has taken what came before them.
    ASSERT_TRUE(cuts->send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("ONE", 1.0)));
    ASSERT_TRUE(shows("station - ONE")) << tmux_.screen();
    pick("Cutpoint control");
    ASSERT_TRUE(shows("2 Set fine (1 um) cut")) << tmux_.screen();
    // The key passes on to the password prompt, and the command waits behind it. The test changes
    // the source while it is pending.
    keys({"2"});
    ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
    cuts.reset();
    // The summary comes from the same link as the cut-point status, so its disappearance shows
    // that the console has handled the departure before the replacement is sent.
    ASSERT_TRUE(gone("station - ONE")) << tmux_.screen();
    ASSERT_TRUE(cuts2.send(MSG_CUTPOINTS_STATUS, 3, nullptr, coarse));
    ASSERT_TRUE(cuts2.send(MSG_DISPAGGREGATOR_ALL, 1, nullptr, summary("TWO", 1.0)));
    ASSERT_TRUE(shows("station - TWO")) << tmux_.screen();
    text("secret");
    keys({"Enter"});
    ASSERT_TRUE(gone("Enter password")) << tmux_.screen();
    flush_buffers();
    // The flush reaches CUTS2 after anything sent earlier, so a count of 0 is final.
    ASSERT_TRUE(cuts2.wait_type(MSG_LOG_FLUSH, "CLIENT"));
    EXPECT_EQ(cuts2.count(MSG_CUTPOINTS_CHANGE_CUTPOINT, "CLIENT"), 0u);
}

// ---- Humidograph ----------------------------------------------------------------------------

NET_COMMON_Neph_Instant neph(double bsp_green)
{
    // `in` and `ra` start out missing throughout. Green scattering is set only in `ra`, and inlet
    // humidity and temperature only in `in`, so the display's rows show which part they draw from:
    // the sensor row has values but dashes under its averages, and the blue row has dashes only.
    NET_COMMON_Neph_Instant n;
    NET_COMMON_Neph_Shared s = {{M, M, M}, {M, M, M}, M, M, M, M, M, M, M};
    n.start_time = utc(10, 40);
    n.in = s;
    n.ra = s;
    // Scattering is in 1/m on the bus and in 1/Mm on the screen: 20e-6 is drawn as 20.0. With
    // 30e-6 on the wet side the ratio is 1.50.
    n.ra.bsp[1] = bsp_green;
    n.in.RH_inlet = 45.0;
    n.in.T_inlet = 20.0;
    return n;
}

// A test link registered as an instrument carrying `tag`.
std::unique_ptr<BusProbe> tagged(const std::string &name, const char *tag)
{
    // The tag in the registration is what makes a link the "ref" or the "wet" nephelometer; the
    // bus name doesn't decide it. Registration comes before the first reading, and the probe must
    // be kept alive, as its destruction closes the link.
    auto p = std::make_unique<BusProbe>(name);
    NET_SERVER_InstrumentInfo ii;
    KIVMSG_register_init(&ii);
    UTIL_strncpynt(ii.type, "test", sizeof ii.type);
    UTIL_strncpynt(ii.display_name, name.c_str(), sizeof ii.display_name);
    UTIL_strncpynt(ii.tags[0].tag, tag, sizeof ii.tags[0].tag);
    EXPECT_TRUE(KIVMSG_register_instrument(p->link(), &ii));
    return p;
}

class ConsoleHumidograph : public ConsoleStation {
protected:
    void open_menu()
    {
        keys({"m"});
        ASSERT_TRUE(shows("3 Change setpoint")) << tmux_.screen();
    }
};

TEST_F(ConsoleHumidograph, ShowsSensorsScatteringAndSetpointsAndSendsItsCommands)
{
    start_clocked(utc(10, 40), 1);
    BusProbe humi("HUMI");
    auto ref = tagged("REF", "ref"), wet = tagged("WET", "wet");
    NET_HUMIDOGRAPH_Scanning off = {FALSE};
    // The next setpoint is filled in although scanning is off: the display must then say NONE and
    // ignore it. Channel A is missing and the range is -1, to see how the row and the dialog treat
    // unknown values.
    NET_HUMIDOGRAPH_Status st = {{M, 40, -20, -1}, utc(10, 0), {70, 80, -100, 0}, utc(11, 0)};
    ASSERT_TRUE(humi.send(MSG_HUMIDOGRAPH_SCANNING, 3, nullptr, off));
    ASSERT_TRUE(humi.send(MSG_HUMIDOGRAPH_STATUS, 3, nullptr, st));
    pick("Humidograph");
    ASSERT_TRUE(shows("(1/Mm)        ref      wet    f(RH)")) << tmux_.screen();
    ASSERT_TRUE(ref->send(MSG_COMMON_NEPH_INSTANT, 1, nullptr, neph(20e-6)));
    ASSERT_TRUE(wet->send(MSG_COMMON_NEPH_INSTANT, 1, nullptr, neph(30e-6)));

    struct Case {
        const char *text, *row;
    } cases[] = {
        {"BspG", "BspG        20.0    30.0    1.50"},
        {"BspB", "BspB     ------- ------- -------"},
        {"refInlet", "refInlet  45.0   20.0   7.9   ----  ----"},
        {"CurrSP", "CurrSP    10:00:00 -----   40.0 -20.0    H"},
        {"NextSP", "NextSP    NONE"},
    };
    for (const Case &c : cases) {
        // Waits for the full row, because it may first be drawn with dashes and get its values
        // from a later message. The short text serves only the failure message.
        ASSERT_TRUE(shows(c.row)) << c.text << "\n" << tmux_.screen();
    }
    EXPECT_NE(row_with("Sensor     RH%      T    Td  RHavg  TDavg"), "");
    EXPECT_NE(row_with("[A]qqqq[B]qqqq[C]qqq[D]u"), "") << tmux_.screen();

    open_menu();
    ASSERT_NE(row_with("2 Enable setpoint scanning"), "") << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(humi.wait_type(MSG_HUMIDOGRAPH_SET_SCANNING, "CLIENT"));

    // A missing value starts empty and goes out missing; the unknown range stays unchanged.
    open_menu();
    keys({"3"});
    ASSERT_TRUE(shows("Setpoint channel D (pump range): unchanged")) << tmux_.screen();
    EXPECT_NE(row_with("-20.0"), "") << tmux_.screen();
    // One step back from "Cancel" is the button that sends. Nothing was edited, so what goes out
    // is what the dialog was opened with.
    keys({"BTab", "Enter"});
    ASSERT_TRUE(humi.wait_type(MSG_HUMIDOGRAPH_CHANGE_SETPOINT, "CLIENT"));
    for (const BusMessage &m : humi.received()) {
        if (m.source != "CLIENT")
            continue;
        EXPECT_EQ(m.flags, 0u);
        EXPECT_EQ(m.dest, "HUMI");
        if (m.type == MSG_HUMIDOGRAPH_SET_SCANNING) {
            ASSERT_EQ(m.data.size(), 1u);
            EXPECT_EQ(m.data[0], 1);
        } else {
            ASSERT_EQ(m.data.size(), sizeof(NET_HUMIDOGRAPH_Setpoint));
            NET_HUMIDOGRAPH_Setpoint sp;
            // The bytes are copied into a real struct, so its fields are read from properly
            // aligned memory wherever the message data lies.
            memcpy(&sp, m.data.data(), sizeof sp);
            EXPECT_EQ(double(sp.a), M) << "never 0 for a value that was not there";
            EXPECT_EQ(double(sp.b), 40.0);
            EXPECT_EQ(double(sp.pump), -20.0);
            EXPECT_EQ(sp.range, -1);
        }
    }
}

TEST_F(ConsoleHumidograph, ChangeSetpointIsAppliedByTheBuiltin)
{
    start_clocked(utc(10, 40), 1);
    // The start-up time keeps the Init setpoint, 30;40;0;L, in force while the test runs. The
    // schedule's entry for the second half hour, 70;80;-100;L, would otherwise replace it.
    start_control("[Control;Hum]\nType = HUMIDOGRAPH\nStartupTime = 30\n"
                  "Setpoint;Init = 30;40;0;L\nSetpoint;Idle = 10;10;-100;L\n"
                  "Setpoint;Spancheck = 0;0;100;H\nSetpoint;0 = 50;60;50;H\n"
                  "Setpoint;30:00 = 70;80;-100;L\n");
    pick("Humidograph");
    ASSERT_TRUE(shows(" 30.0   40.0  +0.0    L")) << tmux_.screen();
    open_menu();
    keys({"3"});
    ASSERT_TRUE(shows("Setpoint channel D (pump range): L")) << tmux_.screen();
    // From "Cancel" to channel A, which starts from the current setpoint.
    keys({"Tab", "C-e", "C-u"});
    text("55");
    keys({"Tab", "Tab", "Tab", "Enter"}); // to D, which flips to "unchanged"
    ASSERT_TRUE(shows("Setpoint channel D (pump range): unchanged")) << tmux_.screen();
    // Enter steps channel D on from L to "unchanged" and then to H, so two presses are needed.
    keys({"Enter"});
    ASSERT_TRUE(shows("Setpoint channel D (pump range): H")) << tmux_.screen();
    keys({"Tab", "Enter"});
    ASSERT_TRUE(gone("Change setpoint")) << tmux_.screen();
    // Only A and D were edited. B and the pump keep 40.0 and +0.0 because the dialog sends the
    // values it started from, and the row comes from the builtin's own status after it has applied
    // them.
    ASSERT_TRUE(shows(" 55.0   40.0  +0.0    H")) << tmux_.screen();
}

} // namespace
