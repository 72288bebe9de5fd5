// The optical sizer's and optical counter's windows in tmux: the graph only once the sizes
// are known, its bars and labels in their columns, the keys and menu entries of the views,
// the housekeeping pages, the table pages, and the real clients on their simulators.
#include "test_console_sizedist.h"

#include "netmsg.h"

#include <limits>

using namespace kiv2test;

namespace {

constexpr double M = MISSING_VALUE;
const int GRIMM_COLS = 54, LASAIR_COLS = 34;
const char BLANK[] = R"(^\s*$)";

class ConsoleOptical : public ConsoleSizeDist {
protected:
    // Every cell of window rows `from` to `to` in window column `col` is filled (bar) or
    // blank.
    bool column_is(int col, int from, int to, bool filled)
    {
        return wait_until([&] {
            for (int r = from; r <= to; r++) {
                std::string c = at(r, col, 1);
                if (c.empty() || (c != " ") != filled)
                    return false;
            }
            return true;
        });
    }
    // A client of `type` played by the test, with its window open: it reports comms (the
    // status message `status_type`) unless `comms` is false.
    std::unique_ptr<SkelClient> played(const char *display_name, char id, const char *type,
                                       int cols, int status_type, bool comms = true)
    {
        auto c = std::make_unique<SkelClient>(std::string(type) == "grimm" ? "OPS1" : "OPC1",
                                              display_name, id, type);
        EXPECT_TRUE(c->registered());
        keys({std::string("M-") + id});
        EXPECT_TRUE(locate(display_name, cols)) << tmux_.screen();
        if (comms) {
            EXPECT_TRUE(c->probe().send(status_type, 3, nullptr, BOOL(TRUE)));
        }
        return c;
    }
    // The client's sizes: `size(i)` for each of the N bins of the Info structure.
    template <class Info> void send_sizes(SkelClient &c, int type, double (*size)(int))
    {
        Info info;
        for (size_t i = 0; i < sizeof info.D / sizeof info.D[0]; i++)
            info.D[i] = size(int(i));
        EXPECT_TRUE(c.probe().send(type, 3, nullptr, info));
    }

    // The height of the bar in window column `col` (filled cells from row 19 up).
    int bar_height(int col)
    {
        int h = 0;
        while (h < 18 && at(19 - h, col, 1) != " " && !at(19 - h, col, 1).empty())
            h++;
        return h;
    }
};

NET_GRIMM_Instant grimm_instant(double (*instant)(int), double (*running)(int))
{
    NET_GRIMM_Instant in = {};
    in.start_time = 1.8e9;
    for (int i = 0; i < 31; i++) {
        in.dN[i] = instant(i);
        in.running.dN[i] = running(i);
    }
    in.Q = 1.25;
    in.loc = 21;
    in.gf = 12;
    in.batt = 26;
    in.I_motor = 10;
    in.zero_filter = 0;
    in.cal = 1;
    in.sens[0] = 11;
    in.sens[1] = 12;
    in.sens[2] = 13;
    in.flags = 65535;
    return in;
}

TEST_F(ConsoleOptical, SizerGraphWaitsForTheSizesThenDrawsBarsAndLabels)
{
    auto c = played("Optical sizer", 'G', "grimm", GRIMM_COLS, MSG_GRIMM_STATUS, false);
    EXPECT_TRUE(row_is(11, "NO COMMS")) << tmux_.screen();
    ASSERT_TRUE(c->probe().send(MSG_GRIMM_STATUS, 3, nullptr, NET_GRIMM_Status{TRUE}));
    NET_GRIMM_Instant in = grimm_instant([](int i) { return i + 1.0; }, [](int) { return M; });
    ASSERT_TRUE(c->probe().send(MSG_GRIMM_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(row_is(1, R"(^ +cum N\(D\) - Instantanous +$)")) << tmux_.screen();
    // No sizes yet: the title alone.
    for (int r = 2; r <= 20; r++)
        EXPECT_TRUE(row_is(r, BLANK, 1)) << "row " << r << "\n" << tmux_.screen();

    send_sizes<NET_GRIMM_Info>(*c, MSG_GRIMM_INFO, [](int i) { return 0.3 + 0.5 * i; });
    // N(D) from 1 to 496: bin 30 reaches row 2, bin 0 has no bar, bin 15 (136) 4.9 cells.
    ASSERT_TRUE(column_is(8 + 30, 2, 19, true)) << tmux_.screen();
    EXPECT_TRUE(column_is(8, 2, 19, false)) << tmux_.screen();
    EXPECT_EQ(bar_height(8 + 15), 5) << tmux_.screen();
    EXPECT_EQ(at(20, 8, 3), "0.3");
    EXPECT_EQ(at(20, 18, 3), "5.3");
    EXPECT_EQ(at(20, 28, 4), "10.3");
    EXPECT_EQ(at(20, 38, 4), "15.3");
    EXPECT_EQ(at(2, 1, 7), "  496.0");
    EXPECT_EQ(at(19, 1, 7), "    1.0");

    // 'n': the dN graph, scaled by dN's own range (1 to 31).
    text("n");
    ASSERT_TRUE(row_is(1, R"(^ +dN - Instantanous +$)")) << tmux_.screen();
    EXPECT_TRUE(wait_until([&] { return bar_height(8 + 15) == 9; })) << tmux_.screen();
    EXPECT_EQ(at(2, 1, 7), "   31.0");
    text("N");
    ASSERT_TRUE(row_is(1, R"(cum N\(D\) - Instantanous)")) << tmux_.screen();

    // 'a' cycles the modes at once in the title; the bins follow the next message.
    const char *modes[] = {"Running average", "Last average", "Instantanous"};
    for (const char *m : modes) {
        text("a");
        EXPECT_TRUE(row_is(1, std::string("cum N\\(D\\) - ") + m)) << tmux_.screen();
    }
}

TEST_F(ConsoleOptical, SizerTablePagesHousekeepingAndTheAverageEntry)
{
    auto c = played("Optical sizer", 'G', "grimm", GRIMM_COLS, MSG_GRIMM_STATUS);
    send_sizes<NET_GRIMM_Info>(*c, MSG_GRIMM_INFO, [](int i) { return 0.3 + 0.5 * i; });
    NET_GRIMM_Instant in = grimm_instant([](int i) { return i == 20 ? M : 2.0; },
                                         [](int i) { return 31.0 - i; });
    ASSERT_TRUE(c->probe().send(MSG_GRIMM_INSTANT, 1, nullptr, in));

    text("t");
    ASSERT_TRUE(row_is(1, R"(Tabular - Instantanous)")) << tmux_.screen();
    EXPECT_EQ(inside(2).substr(0, 28), "    D           dN  cum N(D)");
    EXPECT_EQ(inside(3).substr(0, 28), " (um)      (cm^-3)   (cm^-3)");
    EXPECT_TRUE(row_is(4, R"(^ 0\.30 +2\.0 +2\.0 *$)")) << tmux_.screen();
    keys({"NPage"});
    // Page 1: bins 16 to 30; bin 20 is missing, and the total goes on without it.
    ASSERT_TRUE(row_is(4, R"(^ 8\.30 +2\.0 +34\.0 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(8, R"(^10\.30 +-+ +-+ *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(18, R"(^15\.30 +2\.0 +60\.0 *$)")) << tmux_.screen();
    keys({"NPage"});
    EXPECT_TRUE(row_is(4, R"(^ 8\.30 )")) << "Page Down stops at page 1\n" << tmux_.screen();
    text("t");
    EXPECT_TRUE(row_is(4, R"(^ 8\.30 )")) << "'t' in the table keeps the page";

    // The housekeeping page: the last instant, and "Conc" from this client's own 38.
    text("h");
    ASSERT_TRUE(row_is(1, R"(^ +Housekeeping +$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(2, R"(^Conc \(cm-3\): +0\.0 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(3, R"(^Flow \(lpm\): +1\.250 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(4, R"(^Error code: +65535 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(5, R"(^Location: +21 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(13, R"(^Sens 3: +13 *$)")) << tmux_.screen();
    SkelClient other("OTHER", "Other counter", 'Q', "inst_skel");
    NET_COMMON_CNC_Instant cnc = {1.8e9, 55.5, 50};
    ASSERT_TRUE(other.probe().send(MSG_COMMON_CNC_INSTANT, 1, nullptr, cnc));
    other.probe().sync();
    cnc.in = 44.6;
    ASSERT_TRUE(c->probe().send(MSG_COMMON_CNC_INSTANT, 1, nullptr, cnc));
    EXPECT_TRUE(row_is(2, R"(^Conc \(cm-3\): +44\.6 *$)")) << tmux_.screen();

    // The menu's "A" entry switches to the running average and redraws from the running bins
    // of the last instant at once: 31 down to 1, so bin 0 is now the tallest.
    // From the housekeeping page 'n' shows the cumulative graph first.
    text("n");
    ASSERT_TRUE(row_is(1, R"(cum N\(D\) - Instantanous)")) << tmux_.screen();
    text("n");
    ASSERT_TRUE(row_is(1, R"(dN - Instantanous)")) << tmux_.screen();
    menu_entry("A Running average display", "A", false);
    ASSERT_TRUE(row_is(1, R"(dN - Running average)")) << tmux_.screen();
    EXPECT_TRUE(column_is(8, 2, 19, true)) << tmux_.screen();
    EXPECT_TRUE(column_is(8 + 30, 2, 19, false)) << tmux_.screen();
    menu_entry("T Display tabular mode", "T", false);
    EXPECT_TRUE(row_is(4, R"(^ 8\.30 )")) << "the menu's table keeps its page\n" << tmux_.screen();
}

TEST_F(ConsoleOptical, CounterBarsAreTwoColumnsWideOnOnePage)
{
    auto c = played("Optical counter", 'L', "lasair", LASAIR_COLS, MSG_LASAIR_STATUS);
    send_sizes<NET_LASAIR_Info>(*c, MSG_LASAIR_INFO, [](int i) { return 0.1 * (i + 1); });
    NET_LASAIR_Instant in = {};
    for (int i = 0; i < 8; i++) {
        in.dN[i] = 10.0 * (i + 1);
        in.running.dN[i] = M;
    }
    in.N = 360;
    in.Q = 2.83;
    in.V_laser = 4.5;
    in.manifold = 3;
    in.searching = FALSE;
    for (int i = 0; i < 4; i++)
        in.analog[i] = i + 0.5;
    ASSERT_TRUE(c->probe().send(MSG_LASAIR_INSTANT, 1, nullptr, in));
    text("n");
    ASSERT_TRUE(row_is(1, R"(dN - Instantanous)")) << tmux_.screen();
    // Bin 7 fills columns 25 and 26; bin 0 (the minimum) has none; bin 3 40/70 x 18 = 7.7.
    ASSERT_TRUE(column_is(25, 2, 19, true)) << tmux_.screen();
    EXPECT_TRUE(column_is(26, 2, 19, true)) << tmux_.screen();
    EXPECT_TRUE(column_is(27, 2, 19, false)) << tmux_.screen();
    EXPECT_TRUE(column_is(11, 2, 19, false)) << tmux_.screen();
    EXPECT_EQ(bar_height(11 + 2 * 3), 8);
    EXPECT_EQ(bar_height(12 + 2 * 3), 8);
    EXPECT_EQ(at(20, 11, 4), "0.10");
    EXPECT_EQ(at(20, 17, 4), "0.40");
    EXPECT_EQ(at(20, 25, 4), "0.80");

    text("t");
    ASSERT_TRUE(row_is(4, R"(^ +0\.10 +10\.0 +10\.0 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(11, R"(^ +0\.80 +80\.0 +360\.0 *$)")) << tmux_.screen();
    keys({"NPage"});
    keys({"PPage"});
    keys({"NPage"});
    EXPECT_TRUE(row_is(4, R"(^ +0\.10 )")) << "one page only\n" << tmux_.screen();

    text("h");
    ASSERT_TRUE(row_is(1, R"(^ +Housekeeping +$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(2, R"(^Total counts \(cm-3\): +360\.0 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(5, R"(^Manifold: +3 *$)")) << tmux_.screen();
    EXPECT_EQ(inside(6).substr(0, 28), "Searching:             FALSE");
    EXPECT_TRUE(row_is(10, R"(^Analog 4: +3\.500 *$)")) << tmux_.screen();
    in.searching = TRUE;
    ASSERT_TRUE(c->probe().send(MSG_LASAIR_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(row_is(6, R"(^Searching: {14}TRUE *$)")) << tmux_.screen();

    ASSERT_TRUE(c->probe().send(MSG_LASAIR_STATUS, 3, nullptr, NET_LASAIR_Status{FALSE}));
    ASSERT_TRUE(row_is(11, R"(^ +NO COMMS +$)")) << tmux_.screen();
    for (int r = 1; r <= 10; r++)
        EXPECT_TRUE(row_is(r, BLANK, 1)) << "row " << r << "\n" << tmux_.screen();
}

// Non-finite bins from a client count as missing: no bar, the placeholder in the table, and
// the total goes on without them.
TEST_F(ConsoleOptical, NonFiniteBinsCountAsMissing)
{
    auto c = played("Optical counter", 'L', "lasair", LASAIR_COLS, MSG_LASAIR_STATUS);
    send_sizes<NET_LASAIR_Info>(*c, MSG_LASAIR_INFO, [](int i) {
        return i == 2 ? std::numeric_limits<double>::quiet_NaN() : 0.1 * (i + 1);
    });
    NET_LASAIR_Instant in = {};
    for (int i = 0; i < 8; i++)
        in.dN[i] = i == 3 ? std::numeric_limits<double>::infinity() : 10.0;
    in.dN[5] = std::numeric_limits<double>::quiet_NaN();
    in.dN[7] = 20;
    ASSERT_TRUE(c->probe().send(MSG_LASAIR_INSTANT, 1, nullptr, in));
    text("n");
    ASSERT_TRUE(column_is(25, 2, 19, true)) << tmux_.screen();
    EXPECT_TRUE(column_is(11 + 2 * 3, 2, 19, false)) << tmux_.screen();
    text("t");
    EXPECT_TRUE(row_is(6, R"(^-+ +10\.0 +30\.0 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(7, R"(^ +0\.40 +-+ +-+ *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(11, R"(^ +0\.80 +20\.0 +70\.0 *$)")) << tmux_.screen();
}

} // namespace

// The real clients on their simulators: the sizer's window fills once its sizes and counts
// come, its housekeeping page shows the sizer's line and its count instant; the counter's
// window draws its channels.
TEST_F(ConsoleOptical, TheRealSizerFillsItsWindow)
{
    Process &client =
        real_client("grimm", "OPS1", "grimm.sim", "IdentifierChar = G\nDisplayName = \"Sizer\"\n");
    ASSERT_TRUE(wait_until([&] {
        keys({"M-g"});
        return locate("Sizer", GRIMM_COLS, 1.0);
    })) << tmux_.screen();
    ASSERT_TRUE(row_is(1, R"(cum N\(D\) - Instantanous)", 60)) << tmux_.screen();
    // Every channel counts alike, so N(D) climbs evenly to channel 30.
    ASSERT_TRUE(column_is(8 + 30, 2, 19, true)) << tmux_.screen();
    EXPECT_TRUE(column_is(8, 2, 19, false)) << tmux_.screen();
    EXPECT_TRUE(row_is(20, R"(^ {7}0\.[23] +1\.0 +4\.1 +16\.[56] *$)")) << tmux_.screen();
    text("h");
    EXPECT_TRUE(row_is(5, R"(^Location: +21 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(2, R"(^Conc \(cm-3\): +4[45]\.\d *$)")) << tmux_.screen();
    client.stop();
    EXPECT_TRUE(gone("Sizer")) << tmux_.screen();
}

TEST_F(ConsoleOptical, TheRealCounterFillsItsWindow)
{
    real_client("lasair", "OPC1", "lasair.sim",
                "IdentifierChar = L\nDisplayName = \"Counter\"\n");
    ASSERT_TRUE(wait_until([&] {
        keys({"M-l"});
        return locate("Counter", LASAIR_COLS, 1.0);
    })) << tmux_.screen();
    ASSERT_TRUE(row_is(1, R"(cum N\(D\) - Instantanous)", 60)) << tmux_.screen();
    text("h");
    ASSERT_TRUE(row_is(6, R"(^Searching: +( TRUE|FALSE) *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(2, R"(^Total counts \(cm-3\): +\d+\.\d *$)")) << tmux_.screen();
}
