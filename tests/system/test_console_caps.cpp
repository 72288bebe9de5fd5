// The extinction monitor's window in tmux: the instant beside the running averages, the last
// zero and the flags, the next scheduled zero, and the zero command, with a client played by
// the test and with the real client on its simulator.
#include "test_console_sizedist.h"

#include "netmsg.h"

#include <ctime>

using namespace kiv2test;

namespace {

const int CAPS_COLS = 37;

NET_CAPS_Reading reading(double ext, double loss, double temp, double press, double signal,
                         uint16_t flags)
{
    return {1.8e9, ext, loss, temp, press, signal, flags};
}

// 23:59:59.7 UTC of a day.
double late_in_a_day()
{
    struct tm tm = {};
    tm.tm_year = 2027 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    return double(timegm(&tm)) + 0.7;
}

TEST_F(ConsoleSizeDist, CapsShowsInstantBesideRunningAveragesAndTheNextZero)
{
    SkelClient c("CAPS1", "Extinction", 'X', "caps");
    ASSERT_TRUE(c.registered());
    keys({"M-x"});
    ASSERT_TRUE(locate("Extinction", CAPS_COLS)) << tmux_.screen();
    EXPECT_TRUE(row_is(11, R"(^ +NO COMMS +$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(2, R"(^Extinction \(1/Mm\): +-+ +-+ *$)")) << tmux_.screen();

    NET_CAPS_Instant in = {1.8e9, reading(12.346, 1.5, 24.75, 999.75, 3500.0, 0x0001),
                           reading(11.0, 1.25, 25.0, 1000.5, 3498.25, 0)};
    ASSERT_TRUE(c.probe().send(MSG_CAPS_INSTANT, 1, nullptr, in));
    NET_CAPS_Reading avg = reading(99.0, 99.0, 99.0, 99.0, 99.0, 0x00FF);
    ASSERT_TRUE(c.probe().send(MSG_CAPS_AVERAGE, 1, nullptr, avg));
    NET_CAPS_Zero zero = {1.8e9, 1.734, 0.5};
    ASSERT_TRUE(c.probe().send(MSG_CAPS_ZERO, 3, nullptr, zero));
    EXPECT_EQ(inside(1).substr(0, 35), "                   Instant  Average");
    const char *rows[] = {"Extinction (1/Mm):   12.35    11.00",
                          "Loss (1/Mm):          1.50     1.25",
                          "Temperature (C):     24.75    25.00",
                          "Pressure (hPa):     999.75  1000.50",
                          "Signal (mV):       3500.00  3498.25"};
    ASSERT_TRUE(row_is(2, R"(12\.35)")) << tmux_.screen();
    for (int r = 2; r <= 6; r++)
        EXPECT_EQ(inside(r).substr(0, 35), rows[r - 2]) << tmux_.screen();
    EXPECT_TRUE(row_is(8, R"(^Baseline \(1/Mm\):               1\.73 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(9, R"(^Baseline Shift \(1/Mm\): +0\.50 *$)")) << tmux_.screen();
    EXPECT_TRUE(row_is(10, R"(^Flags:                      0001 *$)")) << tmux_.screen();
    // The rule across the window, tees at both borders.
    EXPECT_EQ(at(7, 0, 3), "tqq");
    EXPECT_EQ(at(7, CAPS_COLS - 1, 1), "u");

    // With comms and no zero scheduled the row stays empty; a scheduled zero shows its whole
    // seconds, and -1 empties the row again.
    ASSERT_TRUE(c.probe().send(MSG_CAPS_STATUS, 3, nullptr, NET_CAPS_Status{TRUE}));
    ASSERT_TRUE(row_is(11, R"(^\s*$)")) << tmux_.screen();
    ASSERT_TRUE(c.probe().send(MSG_CAPS_ZEROSCHEDULE, 3, nullptr,
                               NET_CAPS_ZeroSchedule{late_in_a_day()}));
    ASSERT_TRUE(row_is(11, R"(^Next zero:                 23:59:59 *$)")) << tmux_.screen();
    ASSERT_TRUE(c.probe().send(MSG_CAPS_ZEROSCHEDULE, 3, nullptr, NET_CAPS_ZeroSchedule{-1}));
    EXPECT_TRUE(row_is(11, R"(^\s*$)")) << tmux_.screen();

    // The zero command: addressed to the client, without data.
    menu_entry("2 Start zero now", "2", true);
    ASSERT_TRUE(c.probe().wait_for([&](const std::vector<BusMessage> &got) {
        for (const BusMessage &m : got)
            if (m.type == MSG_CAPS_ISSUE_ZERO && m.source == "CLIENT")
                return m.flags == 0 && m.dest == "CAPS1" && m.data.empty();
        return false;
    })) << tmux_.screen();
}

} // namespace

// The real client: its readings fill the window, its schedule gives the next zero, and "2
// Start zero now" reaches the monitor as ESC Z.
TEST_F(ConsoleSizeDist, CapsZeroCommandReachesTheRealMonitor)
{
    real_client("capsR", "CAPS1", "caps.sim",
                "IdentifierChar = X\nDisplayName = \"Extinction\"\nZeroHours = 2\n"
                "ZeroAt;15:00 =\nZeroAt;45:00 =\n");
    ASSERT_TRUE(wait_until([&] {
        keys({"M-x"});
        return locate("Extinction", CAPS_COLS, 1.0);
    })) << tmux_.screen();
    ASSERT_TRUE(row_is(2, R"(^Extinction \(1/Mm\):   12\.3[45] +\d+\.\d\d *$)", 60)) << tmux_.screen();
    EXPECT_TRUE(row_is(11, R"(^Next zero:                 \d\d:(15|45):00 *$)")) << tmux_.screen();
    EXPECT_EQ(dev_->received().find("\x1bZ\r"), std::string::npos);
    menu_entry("2 Start zero now", "2", true);
    EXPECT_TRUE(wait_until([&] { return dev_->received().find("\x1bZ\r") != std::string::npos; }))
        << dev_->received();
}
