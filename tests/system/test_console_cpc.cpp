// The particle counter windows of the console in tmux, the console started before the
// counters (their statuses are not replayed to a later console): each real counter client on
// its simulated counter fills its model's window at the columns of its layout; the 3010's
// named flags and switch error, the 3783's flags word and water state, the BMI 1710's views;
// values stay under "NO COMMS" after a loss of comms; and, from a test-side client, the
// switch error hides set flags, while messages of another family or source change nothing.
#include "test_console.h"
#include "test_counter_station.h"

#include "netmsg.h"

#include <functional>

using namespace kiv2test;

namespace {

class ConsoleCpc : public Console {
protected:
    void SetUp() override
    {
        station_.set_fast_clock(CPC_FAST);
        Console::SetUp();
        start_seriald(station_);
        start();
    }

    // The counter `profile` with `commands` applied, and `program` on it as "CPC" with the
    // identifier character 'c' and `keys`; waits until its start-up is complete.
    Process &counter(const std::string &program, const std::string &profile,
                     const std::vector<std::string> &commands = {}, const std::string &keys = "")
    {
        dev_ = std::make_unique<SimDevice>(station_, profile,
                                           KIV2_SOURCE_DIR "/sim/profiles/" + profile + ".sim");
        for (const std::string &c : commands)
            dev_->must(c);
        station_.write_config("[CPC]\nPort = " + dev_->port("9600,8,N,1") +
                              "\nIdentifierChar = c\nDisplayName = \"Counter\"\n" + keys);
        Process &p = station_.start(program, {"CPC"});
        EXPECT_TRUE(p.wait_stderr("CPC: start-up complete")) << p.err_text();
        return p;
    }

    // Opens the window (ALT-c) and takes its place from `label`, which stands at window row
    // `row`, column `col`. FALSE when the label never shows.
    bool open_window(const std::string &label, int row, int col)
    {
        keys({"M-c"});
        return wait_until([&] {
            auto ls = lines();
            for (size_t r = 0; r < ls.size(); ++r) {
                size_t c = ls[r].find(label);
                if (c != std::string::npos) {
                    top_ = int(r) - row;
                    left_ = int(c) - col;
                    return true;
                }
            }
            return false;
        });
    }

    // `n` characters of window row `row` from window column `col`, padded with blanks.
    std::string at(int row, int col, size_t n)
    {
        auto ls = lines();
        size_t r = size_t(top_ + row), c = size_t(left_ + col);
        std::string text = r < ls.size() && c < ls[r].size() ? ls[r].substr(c, n) : "";
        text.resize(n, ' ');
        return text;
    }
    // Waits until window row `row` holds `text` at column `col`.
    bool shows_at(int row, int col, const std::string &text)
    {
        return wait_until([&] { return at(row, col, text.size()) == text; });
    }
    // Waits until window row `row` holds nothing between the borders of a window `cols` wide.
    bool blank_row(int row, int cols) { return shows_at(row, 1, std::string(size_t(cols - 2), ' ')); }

    std::unique_ptr<SimDevice> dev_;

private:
    int top_ = 0, left_ = 0;
};

// The 3010 at 1000 cm^-3 (the client's flow is the counter's): its own display, the
// temperatures and Delta T; flags 7 name all three conditions on rows 9 and 10; after a loss
// of comms the values stay under "NO COMMS".
TEST_F(ConsoleCpc, The3010ShowsItsDisplayDeltaTAndNamedFlags)
{
    counter("kiv2.cpc_3010", "cpc_3010", {"set flow 10"}, "Q_cnc_cc_s = 10\n");
    ASSERT_TRUE(open_window("Last Average:", 2, 1)) << tmux_.screen();
    EXPECT_TRUE(shows_at(1, 1, "                Value  StdDev")) << tmux_.screen();
    EXPECT_TRUE(shows_at(2, 1, "Last Average: -------  ------")) << tmux_.screen();
    EXPECT_TRUE(shows_at(3, 1, "Running Avg:   1000.0    0.00")) << tmux_.screen();
    EXPECT_TRUE(shows_at(4, 1, "Last reading:  1000.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(5, 1, "Display Conc:  1000.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(6, 1, "T Saturator:     35.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(7, 1, "T Condenser:     10.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(8, 1, "Delta T:         25.0")) << tmux_.screen();
    EXPECT_TRUE(blank_row(9, 31)) << tmux_.screen();
    EXPECT_TRUE(blank_row(10, 31)) << tmux_.screen();

    for (const char *c : {"set ready NOTREADY", "set vacuum NOVAC", "set liquid LOW"})
        dev_->must(c);
    EXPECT_TRUE(shows_at(9, 1, "LASER/TEMP             VACUUM")) << tmux_.screen();
    EXPECT_TRUE(shows_at(10, 1, "LOW BUTANOL                  ")) << tmux_.screen();

    dev_->must("silence on");
    EXPECT_TRUE(shows_at(10, 1, "          NO COMMS           ")) << tmux_.screen();
    EXPECT_TRUE(blank_row(9, 31)) << tmux_.screen();
    EXPECT_TRUE(shows_at(5, 1, "Display Conc:  1000.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(8, 1, "Delta T:         25.0")) << tmux_.screen();
}

// A 3010 that reports a switch error at each start: the window says so until the counter
// answers right, and then fills in.
TEST_F(ConsoleCpc, The3010SwitchErrorShowsUntilTheCounterIsRight)
{
    counter("kiv2.cpc_3010", "cpc_3010", {"set flow 10", "set a00 SWITCHERROR"},
            "Q_cnc_cc_s = 10\n");
    ASSERT_TRUE(open_window("Last Average:", 2, 1)) << tmux_.screen();
    EXPECT_TRUE(shows_at(10, 1, "     INVALID DIP SWITCH      ")) << tmux_.screen();
    EXPECT_TRUE(shows_at(5, 1, "Display Conc: -------")) << tmux_.screen();
    dev_->must("set a00 OK");
    EXPECT_TRUE(shows_at(5, 1, "Display Conc:  1000.0")) << tmux_.screen();
    EXPECT_TRUE(blank_row(10, 31)) << tmux_.screen();
}

// The 3783: its two columns; the flags word 0010 with "Water low" at column 30 once the
// counter reports its water low.
TEST_F(ConsoleCpc, The3783ShowsTheFlagsWordAndWaterLow)
{
    counter("kiv2.cpc_3783", "cpc_3783");
    ASSERT_TRUE(open_window("Last Average:", 2, 1)) << tmux_.screen();
    EXPECT_TRUE(shows_at(1, 20, "  Value    StdDev")) << tmux_.screen();
    EXPECT_TRUE(shows_at(4, 30, "Display:              100.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(5, 1, "T Inlet (C):          24.0   Q inlet (lpm):          0.6"))
        << tmux_.screen();
    EXPECT_TRUE(shows_at(8, 30, "P Absolute (hPa):    1013")) << tmux_.screen();
    EXPECT_TRUE(shows_at(9, 30, "Liquid:                10")) << tmux_.screen();
    EXPECT_TRUE(shows_at(11, 1, "V Photo (mV):        800     I Laser (mA):          70"))
        << tmux_.screen();
    EXPECT_TRUE(blank_row(12, 61)) << tmux_.screen();

    dev_->must("set flags 0010");
    EXPECT_TRUE(shows_at(12, 1, "Flags:              0010")) << tmux_.screen();
    dev_->must("set rll LOW,5");
    EXPECT_TRUE(shows_at(12, 1, "Flags:              0010     Water low")) << tmux_.screen();
    EXPECT_TRUE(shows_at(9, 30, "Liquid:                 5")) << tmux_.screen();
    dev_->must("set flags 0000");
    EXPECT_TRUE(shows_at(12, 1, "Water low                    ")) << tmux_.screen();
}

// The BMI 1710: 'd' and the menu entry step through the instantaneous reading, the running
// average (between the old and the new concentration once it changes) and the last average
// (none yet: the placeholder); the fill count shows in each.
TEST_F(ConsoleCpc, TheBmi1710ViewsFollowDAndTheMenuNamesTheCurrentOne)
{
    counter("kiv2.cpc_bmi1710", "cpc_bmi1710");
    ASSERT_TRUE(open_window("Concentration (cm-3):", 1, 1)) << tmux_.screen();
    EXPECT_TRUE(shows_at(1, 1, "Concentration (cm-3): 1234.0")) << tmux_.screen();
    EXPECT_TRUE(shows_at(5, 33, "Power (%):       20.00")) << tmux_.screen();
    EXPECT_TRUE(shows_at(8, 1, "Q Sample (lpm):          1.000  Fill Count:      17"))
        << tmux_.screen();
    EXPECT_TRUE(blank_row(9, 56)) << tmux_.screen();
    dev_->must("set concn 2000");
    ASSERT_TRUE(shows_at(1, 22, " 2000.0")) << tmux_.screen();

    // What row 1 shows in each view.
    auto instantaneous = [&] { return at(1, 22, 7) == " 2000.0"; };
    auto running = [&] {
        std::string v = at(1, 22, 7);
        return v.find('-') == std::string::npos && std::stod(v) > 1234 && std::stod(v) < 2000;
    };
    auto last_average = [&] { return at(1, 22, 7) == "-------"; };
    const struct {
        const char *label;
        std::function<bool()> after;
    } views[] = {
        {"D Displaying instantanous data", running},
        {"D Displaying running average", last_average},
        {"D Displaying last average", instantaneous},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.label);
        text("M");
        ASSERT_TRUE(shows("1 Hide window")) << tmux_.screen();
        EXPECT_TRUE(shows(v.label)) << tmux_.screen();
        text("D");
        ASSERT_TRUE(gone("1 Hide window")) << tmux_.screen();
        EXPECT_TRUE(wait_until(v.after)) << tmux_.screen();
        EXPECT_TRUE(shows_at(8, 33, "Fill Count:      17")) << tmux_.screen();
    }
    for (const std::function<bool()> &after :
         std::vector<std::function<bool()>>{running, last_average, instantaneous}) {
        text("d");
        EXPECT_TRUE(wait_until(after)) << tmux_.screen();
    }
}

// Every other model on its simulated counter: a row of its own and its status row.
struct Model {
    const char *name, *program, *profile;
    std::vector<std::string> commands;
    const char *keys;
    int cols, rows;
    std::vector<std::pair<int, std::string>> shown; // window row, text from column 1
    const char *flags_command; // NULL: the model shows no flags
    int flags_above;           // the flags text stands this many rows above the status row
    std::string flags_text;
};

void PrintTo(const Model &m, std::ostream *os)
{
    *os << m.name;
}

const Model MODELS[] = {
    {"cpc_3010_passive", "kiv2.cpc_3010_passive", "cpc_3010_passive", {"set counts 142"}, "", 31,
     12,
     {{4, "Last reading:     6.0"}, {5, "Display Conc: -------"}, {8, "Delta T:        -----"}},
     nullptr, 0, ""},
    {"cpc_3022", "kiv2.cpc_3022", "cpc_3022", {"set flow 10"}, "Q_cnc_cc_s = 10\n", 31, 14,
     {{9, "T Optics:        38.0"}, {10, "Q (lpm):          0.600"}, {8, "Delta T:         25.0"}},
     "set ready NOTREADY", 1, "LASER/TEMP"},
    {"cpc_3703", "kiv2.cpc_3703", "cpc_3703", {"set reading 1000"}, "", 31, 7,
     {{4, "Last reading:  1000.0"}}, nullptr, 0, ""},
    {"cpc_3775", "kiv2.cpc_3775", "cpc_3775", {}, "", 31, 18,
     {{5, "T Condenser:     10.0"}, {11, "P ambient (hPa):1013"}, {15, "Liquid:            2"}},
     "set flags 0004", 0, "Flags:         0004"},
    {"cpc_3781", "kiv2.cpc_3781", "cpc_3781", {"set count 50"}, "", 31, 12,
     {{4, "Last reading:     2.0"}, {6, "T Growth:        60.0"}, {8, "Q (lpm):          1.50"},
      {9, "P (hPa):       1013"}},
     "set flags 0004", 0, "Flags:         0004"},
    {"cpc_pulse", "kiv2.cpc_pulse", "cpc_pulse", {"set c1 1000"}, "Q_cnc_cc_s = 10\n", 31, 7,
     {{4, "Last reading:   100.0"}}, nullptr, 0, ""},
};

class ConsoleCpcModels : public ConsoleCpc, public ::testing::WithParamInterface<Model> {};

TEST_P(ConsoleCpcModels, TheRealClientFillsItsWindow)
{
    const Model &m = GetParam();
    Process &client = counter(m.program, m.profile, m.commands, m.keys);
    ASSERT_TRUE(open_window("Last Average:", 2, 1)) << tmux_.screen();
    EXPECT_TRUE(shows_at(1, 1, "                Value  StdDev")) << tmux_.screen();
    for (const auto &[row, text] : m.shown)
        EXPECT_TRUE(shows_at(row, 1, text)) << tmux_.screen();
    const int status_row = m.rows - 2;
    EXPECT_TRUE(blank_row(status_row, m.cols)) << tmux_.screen();
    if (m.flags_command) {
        dev_->must(m.flags_command);
        EXPECT_TRUE(shows_at(status_row - m.flags_above, 1, m.flags_text)) << tmux_.screen();
    }
    client.stop();
    EXPECT_TRUE(gone("Last Average:")) << tmux_.screen();
}

INSTANTIATE_TEST_SUITE_P(Models, ConsoleCpcModels, ::testing::ValuesIn(MODELS),
                         [](const auto &info) { return std::string(info.param.name); });

// A test-side 3010 client: the switch error hides the comms state and the flags; a message of
// another family or from another source changes nothing.
TEST_F(ConsoleCpc, TheSwitchErrorHidesTheFlagsAndForeignMessagesChangeNothing)
{
    SkelClient c("CPC", "Counter", 'c', "cpc_3010");
    ASSERT_TRUE(c.registered());
    ASSERT_TRUE(open_window("Last Average:", 2, 1)) << tmux_.screen();
    EXPECT_TRUE(shows_at(10, 1, "          NO COMMS           ")) << tmux_.screen();
    EXPECT_TRUE(shows_at(8, 1, "Delta T:        -----")) << tmux_.screen();

    ASSERT_TRUE(c.probe().send(MSG_CPC_3010_STATUS, 3, nullptr, NET_CPC_3010_Status{TRUE, TRUE, 7}));
    EXPECT_TRUE(shows_at(10, 1, "     INVALID DIP SWITCH      ")) << tmux_.screen();
    EXPECT_TRUE(blank_row(9, 31)) << tmux_.screen();

    NET_CPC_3010_Instant in = {1.8e9, 500, 510, 10, 35, {1.8e9, 505, 1}};
    ASSERT_TRUE(c.probe().send(MSG_CPC_3010_INSTANT, 1, nullptr, in));
    EXPECT_TRUE(shows_at(5, 1, "Display Conc:   510.0")) << tmux_.screen();

    // Another family's instant, and this family's from another source.
    NET_CPC_3022_Instant other_family = {1.8e9, 1, 2, 3, 4, 5, 6, {1.8e9, 7, 8}};
    ASSERT_TRUE(c.probe().send(MSG_CPC_3022_INSTANT, 1, nullptr, other_family));
    BusProbe other("OTHER");
    in.display_concentration = 999;
    ASSERT_TRUE(other.send(MSG_CPC_3010_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(c.probe().send(MSG_CPC_3010_STATUS, 3, nullptr, NET_CPC_3010_Status{TRUE, FALSE, 2}));
    ASSERT_TRUE(shows_at(10, 1, "LOW BUTANOL")) << tmux_.screen();
    EXPECT_EQ(at(5, 1, 21), "Display Conc:   510.0");
    EXPECT_EQ(at(4, 1, 21), "Last reading:   500.0");
}

} // namespace
