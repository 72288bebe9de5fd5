// The console's windows of the hygrometer, the UPS, the aethalometer and the analog-input
// parser, fed by test-side clients that register the instrument type and send its messages.
#include "test_console.h"

#include "netmsg.h"
#include "sim_device.h"

#include <regex>
#include <sstream>

using namespace kiv2test;

namespace {

constexpr double M = MISSING_VALUE;
// A row of a window with nothing between its borders (drawn as 'x').
const char EMPTY_ROW[] = R"(^\s*x\s*x\s*$)";

// Fixture for windows whose place on the screen is not assumed: a test finds a known label, then
// addresses the rest of the window by offsets from it. find() and row_matches() poll the screen;
// at() does not, so it belongs after a wait that shows the drawing is done.
class ConsoleInstruments : public Console {
protected:
    // Where `label` first stands on the screen once it does: row and column.
    bool find(const std::string &label, int &row, int &col)
    {
        // Each poll reads the screen afresh and takes the topmost, leftmost match. The outputs are
        // written only on success and callers leave theirs uninitialised, so they must assert the
        // result before using them.
        return wait_until([&] {
            auto ls = lines();
            for (size_t r = 0; r < ls.size(); ++r) {
                size_t c = ls[r].find(label);
                if (c != std::string::npos) {
                    row = int(r);
                    col = int(c);
                    return true;
                }
            }
            return false;
        });
    }
    // The text of screen row `row` from column `col`, `n` characters.
    std::string at(int row, int col, size_t n)
    {
        // One snapshot, without waiting. A negative column turns into a huge size_t and gives ""
        // just as one past the line's end does; a line that ends early gives fewer than `n`
        // characters.
        auto ls = lines();
        if (row < 0 || size_t(row) >= ls.size() || size_t(col) >= ls[row].size())
            return "";
        return ls[row].substr(size_t(col), n);
    }
    // Waits until row `row` matches `re`.
    bool row_matches(int row, const std::string &re)
    {
        std::regex r(re);
        // regex_search accepts a match anywhere in the row, so a pattern meant for the whole row
        // needs its own ^ and $, as EMPTY_ROW has.
        return wait_until([&] {
            auto ls = lines();
            return row >= 0 && size_t(row) < ls.size() && std::regex_search(ls[row], r);
        });
    }
};

TEST_F(ConsoleInstruments, HygrometerShowsReadingsAlarmAndCycle)
{
    start();
    SkelClient c("HYG1", "Hygrometer", 'H', "hygrometer");
    ASSERT_TRUE(c.registered());
    keys({"M-h"});
    int r, col;
    ASSERT_TRUE(find("Instant  Average", r, col)) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 4, "NO COMMS")) << tmux_.screen();
    // After the start time come the three instant values, then the three averages in the same
    // order: 21.4 and 21.5 share the T row, 5.3 and 5.2 the Td row.
    NET_HYGROMETER_Instant in = {1.8e9, 21.4, 5.3, 37.2, 21.5, 5.2, 37.0};
    ASSERT_TRUE(c.probe().send(MSG_HYGROMETER_INSTANT, 1, nullptr, in));
    EXPECT_TRUE(row_matches(r + 1, R"(T \(C\): +21\.4 +21\.5)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 2, R"(Td \(C\): +5\.3 +5\.2)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 3, R"(RH \(%\): +37\.2 +37\.0)")) << tmux_.screen();
    // The rows checked above show that the readings were drawn, so a NO COMMS still standing here
    // is not just an old screen.
    EXPECT_TRUE(row_matches(r + 4, "NO COMMS")) << "readings alone are no status";
    // The first flag is the cycle, the second the alarm, and the alarm wins when both are set;
    // with neither the row is empty. Each case changes the text of the one before it, so a row
    // left over from the previous status cannot satisfy the check.
    const struct { NET_HYGROMETER_Status s; const char *shown; } cases[] = {
        {{0, 1, 1}, "ALARM"},
        {{1, 0, 1}, "ABC cycle in progress"},
        {{1, 1, 1}, "ALARM"},
        {{0, 0, 1}, nullptr},
    };
    for (const auto &k : cases) {
        ASSERT_TRUE(c.probe().send(MSG_HYGROMETER_STATUS, 3, nullptr, k.s));
        if (k.shown) {
            EXPECT_TRUE(row_matches(r + 4, std::string(R"(x\s*)") + k.shown + R"(\s*x\s*$)"))
                << tmux_.screen();
        } else {
            EXPECT_TRUE(row_matches(r + 4, EMPTY_ROW)) << tmux_.screen();
        }
    }
}

TEST_F(ConsoleInstruments, UpsShowsItsReportAndNotReady)
{
    start();
    SkelClient c("UPS1", "UPS", 'U', "bestups");
    ASSERT_TRUE(c.registered());
    keys({"M-u"});
    int r, col;
    ASSERT_TRUE(find("Inverter:", r, col)) << tmux_.screen();
    EXPECT_EQ(at(r, col + 17, 4), " OFF");
    EXPECT_TRUE(row_matches(r + 10, "NO COMMS")) << tmux_.screen();
    // The window is 27 by 13: its border stands left of column 1 and after column 25, its top
    // on the row above row 1 and its bottom 12 rows below that.
    std::string left = at(r, col - 1, 1);
    EXPECT_NE(left, " ");
    EXPECT_EQ(at(r, col + 25, 1), left);
    EXPECT_NE(at(r - 1, col + 12, 1), " ");
    EXPECT_NE(at(r + 11, col + 12, 1), " ");
    NET_BESTUPS_Parameters p = {1.8e9, 230.1, 229.8, 1.2, 27.1, M, 50.0, 250, 300, 25, 720, 24,
                                FALSE, TRUE, FALSE};
    ASSERT_TRUE(c.probe().send(MSG_BESTUPS_INSTANT, 1, nullptr, p));
    // The status goes after the parameters: once NOT READY has replaced NO COMMS, the report sent
    // before it should be on the screen too, and the at() calls below can read it without waiting.
    ASSERT_TRUE(c.probe().send(MSG_BESTUPS_STATUS, 3, nullptr, NET_BESTUPS_Status{TRUE}));
    EXPECT_TRUE(row_matches(r + 10, "NOT READY")) << tmux_.screen();
    EXPECT_EQ(at(r, col + 17, 4), "  ON");
    EXPECT_EQ(at(r + 1, col + 17, 4), " OFF");
    EXPECT_TRUE(row_matches(r + 2, R"(AC volts in: +230\.1)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 5, R"(Output load VA: +300)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 8, R"(AC frequency: +50\.00)")) << tmux_.screen();
    // No battery current: the placeholder.
    EXPECT_TRUE(row_matches(r + 6, R"(Battery amps: +-+ *x)")) << tmux_.screen();
}

TEST_F(ConsoleInstruments, AethalometerOrdersItsColumnsByWavelength)
{
    start();
    SkelClient c("AE31", "Aethalometer", 'E', "aethalometer");
    ASSERT_TRUE(c.registered());
    keys({"M-e"});
    int r, col;
    ASSERT_TRUE(find("Chan (nm):", r, col)) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 8, "NO COMMS")) << tmux_.screen();
    NET_AETHALOMETER_Report rep;
    rep.start_time = 1.8e9;
    // `rep` has no initialiser, so these seven arrays are filled with MISSING_VALUE before the
    // first three wavelengths and concentrations are set; the other four channels stay absent.
    for (double *a : {rep.wavelengths, rep.conc, rep.attn, rep.sz, rep.sb, rep.rz, rep.rb})
        for (int i = 0; i < 7; ++i)
            a[i] = M;
    // The wavelengths are out of order, and each concentration must move with its own: 370 comes
    // first with 2345, then 520 with 2105, then 880 with 1650.
    const double wl[3] = {880, 370, 520}, conc[3] = {1650, 2345, 2105};
    for (int i = 0; i < 3; ++i) {
        rep.wavelengths[i] = wl[i];
        rep.conc[i] = conc[i];
    }
    rep.Q = 3.9;
    rep.fraction = 0.96;
    ASSERT_TRUE(c.probe().send(MSG_AETHALOMETER_REPORT, 3, nullptr, rep));
    ASSERT_TRUE(c.probe().send(MSG_AETHALOMETER_STATUS, 3, nullptr, NET_AETHALOMETER_Status{TRUE}));
    ASSERT_TRUE(row_matches(r, R"(Chan \(nm\): +370 +520 +880)")) << tmux_.screen();
    // The row pattern allows any spacing; these checks pin the three cells, each 8 wide, at
    // offsets 15, 23 and 31.
    EXPECT_NE(at(r, col + 15, 8).find("370"), std::string::npos) << at(r, col + 15, 8);
    EXPECT_NE(at(r, col + 23, 8).find("520"), std::string::npos) << at(r, col + 23, 8);
    EXPECT_NE(at(r, col + 31, 8).find("880"), std::string::npos) << at(r, col + 31, 8);
    EXPECT_TRUE(row_matches(r + 1, R"(Conc \(ng/m3\): *2345 +2105 +1650)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 7, R"(Fraction: +0\.96 +Flow: +3\.90)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 8, EMPTY_ROW)) << tmux_.screen();
}

TEST_F(ConsoleInstruments, AnalogInputsShowVariablesThenChannelsPageByPage)
{
    start();
    SkelClient c("AIN1", "Analog inputs", 'I', "ain_simple");
    ASSERT_TRUE(c.registered());
    keys({"M-i"});
    int r, col;
    ASSERT_TRUE(find("Analog inputs", r, col)) << tmux_.screen();
    NET_IO_MultiReal io = {};
    io.curtime = 1.8e9;
    io.n = 1;
    UTIL_strncpynt(io.chans[0].name, "Tamb", sizeof io.chans[0].name);
    io.chans[0].val = 2.5;
    ASSERT_TRUE(c.probe().send(MSG_IO_INSTANT, 1, nullptr, io));
    ASSERT_TRUE(c.probe().send(MSG_AINSIMPLE_STATUS, 3, nullptr, NET_AINSIMPLE_Status{TRUE}));
    ASSERT_TRUE(shows("Tamb: ")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 1, R"( +Tamb: +2\.500)")) << tmux_.screen();
    EXPECT_TRUE(shows("INSTANT")) << tmux_.screen();

    NET_AINSIMPLE_Instant in = {};
    in.start_time = 1.8e9;
    // Channels stand three to a row on seven rows, so a page holds 21 and these 22 need a second
    // page, which starts with I21.
    for (int i = 0; i < 64; ++i)
        in.analog_in.ch[i] = in.ra_analog_in.ch[i] = i < 22 ? i + 0.5 : M;
    in.analog_in.n_ch = in.ra_analog_in.n_ch = 22;
    ASSERT_TRUE(c.probe().send(MSG_AINSIMPLE_INSTANT, 1, nullptr, in));
    text("V");
    ASSERT_TRUE(shows("I00: ")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 1, R"(I00: +0\.5000 +I01: +1\.5000 +I02: +2\.5000)")) << tmux_.screen();
    EXPECT_TRUE(shows("INSTANT: PRESS PGUP/PGDN TO SCROLL")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("I21: "), std::string::npos);
    keys({"NPage"});
    ASSERT_TRUE(shows("I21: ")) << tmux_.screen();
    // The averages hold the same numbers as the instant values, so only the footer tells the two
    // modes apart.
    text("A");
    ASSERT_TRUE(shows("R. AVG: PRESS PGUP/PGDN TO SCROLL")) << tmux_.screen();
}

} // namespace

// The real chain: the simulated line instrument, kiv2.seriald, kiv2.ain_simple and the
// console: the window opens on the variables and lists the client's channel.
TEST_F(ConsoleInstruments, TheRealParserClientFillsItsWindow)
{
    start_seriald(station_);
    SimDevice dev(station_, "ain", KIV2_SOURCE_DIR "/sim/profiles/ain_simple.sim");
    // `var;Tamb = 1` names channel I01, counted from 0: the checks below expect 2.5 for both Tamb
    // and I01, and 1.0 for I00.
    station_.write_config("[AIN1]\nPort = " + dev.port("9600,8,N,1") +
                          "\nIdentifierChar = I\nDisplayName = \"Analog inputs\"\n"
                          "CountAIChannels = 2\nParser;Poll = \"\\\\x0D\"\nvar;Tamb = 1\n");
    start();
    Process &client = station_.start("kiv2.ain_simple", {"AIN1"});
    // The window can be called up only once the client is known to the console, so the test waits
    // for its start-up and then for its letter in the status display before pressing M-i.
    ASSERT_TRUE(client.wait_stderr("AIN1: start-up complete")) << client.err_text();
    ASSERT_TRUE(wait_status_char('I', true)) << tmux_.screen();
    keys({"M-i"});
    int r, col;
    ASSERT_TRUE(find("Analog inputs", r, col)) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 1, R"( +Tamb: +2\.500)")) << tmux_.screen();
    EXPECT_TRUE(row_matches(r + 8, "INSTANT")) << tmux_.screen();
    text("V");
    EXPECT_TRUE(row_matches(r + 1, R"(I00: +1\.0000 +I01: +2\.5000)")) << tmux_.screen();
    client.stop();
    EXPECT_TRUE(gone("Analog inputs")) << tmux_.screen();
}
