// The CCN counter's window in tmux: its housekeeping page (supersaturation set and
// calculated, the temperature differences, the stability flags, the scanning line), its
// graph of the 21 bins, and its menu commands (scanning, dT setpoint, calibration) as the
// client receives them; then the real client on its simulator.
#include "test_console_sizedist.h"

#include "netmsg.h"

#include <cstring>
#include <ctime>

using namespace kiv2test;

namespace {

constexpr double M = MISSING_VALUE;
const int CCN_COLS = 41;

// Midnight UTC of a day, as an epoch.
double midnight()
{
    struct tm tm = {};
    tm.tm_year = 2027 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 15;
    return double(timegm(&tm));
}

class ConsoleCcn : public ConsoleSizeDist {
protected:
    // The client played by the test, its window open and its comms reported.
    void open()
    {
        client = std::make_unique<SkelClient>("CCN1", "CCN counter", 'N', "ccn");
        ASSERT_TRUE(c().registered());
        keys({"M-n"});
        ASSERT_TRUE(locate("CCN counter", CCN_COLS)) << tmux_.screen();
        status(FALSE);
    }
    void status(BOOL in_calibration)
    {
        ASSERT_TRUE(c().probe().send(MSG_CCN_STATUS, 3, nullptr,
                                   NET_CCN_Status{TRUE, in_calibration}));
    }
    void scanning(double last, double next, double time_next, BOOL enabled)
    {
        NET_CCN_Scanning sc = {last, midnight(), next, time_next, enabled};
        ASSERT_TRUE(c().probe().send(MSG_CCN_SCANNING, 3, nullptr, sc));
    }
    // The console's messages to the client so far, of `type`.
    std::vector<BusMessage> sent(int type)
    {
        std::vector<BusMessage> out;
        for (const BusMessage &m : c().probe().received())
            if (m.type == type && m.source == "CLIENT")
                out.push_back(m);
        return out;
    }
    bool wait_sent(int type, size_t n)
    {
        return c().probe().wait_for([&](auto &) { return sent(type).size() >= n; });
    }
    SkelClient &c() { return *client; }
    std::unique_ptr<SkelClient> client;
};

NET_CCN_ScanningControl control_of(const BusMessage &m)
{
    NET_CCN_ScanningControl sc = {};
    EXPECT_EQ(m.data.size(), sizeof sc);
    memcpy(&sc, m.data.data(), std::min(m.data.size(), sizeof sc));
    return sc;
}

TEST_F(ConsoleCcn, HousekeepingShowsSetAndCalculatedValuesAndTheScanningLine)
{
    open();
    NET_CCN_Instant in = {};
    in.running.dT_T3_T1_stddev = 0.012;
    in.cnc = 812.5;
    in.ss_setting = 0.3;
    in.T1 = 20.0;
    in.T3 = 25.5;
    in.T_inlet = 22.0;
    in.T_OPC = 27.0;
    in.T_nafion = M;
    in.stable_flag = 3;
    in.bin_number = 7;
    for (int i = 0; i < 21; i++)
        in.dN[i] = in.running.dN[i] = M;
    NET_CCN_Avg avg = in.running;
    avg.dT_T3_T1_stddev = 0.25;
    avg.stable_flag = 0;
    ASSERT_TRUE(c().probe().send(MSG_CCN_AVERAGE, 1, nullptr, avg));
    ASSERT_TRUE(c().probe().send(MSG_CCN_INSTANT, 1, nullptr, in));
    NET_CCN_DMTModelResults model = {};
    model.ss_calc = 0.15;
    ASSERT_TRUE(c().probe().send(MSG_CCN_DMTMODELRESULTS, 1, nullptr, model));
    scanning(5.0, 7.5, midnight() + 3661.7, TRUE);

    text("h");
    ASSERT_TRUE(row_is(1, R"(^ +Housekeeping - Instantanous +$)")) << tmux_.screen();
    ASSERT_TRUE(row_reads(2, "N ccn (1/cc):        812.5")) << tmux_.screen();
    EXPECT_TRUE(row_reads(3, "SS Set/Calc (%):       0.300/0.150")) << tmux_.screen();
    EXPECT_TRUE(row_reads(4, "dT Set/Calc (C):        5.00/5.50")) << tmux_.screen();
    EXPECT_TRUE(row_reads(5, "T stable CALC/rep:     N,n")) << tmux_.screen();
    EXPECT_TRUE(row_reads(6, "StdDev T3-T1(C):       0.012")) << tmux_.screen();
    EXPECT_TRUE(row_reads(7, "Bin # (N ccn):         7")) << tmux_.screen();
    EXPECT_TRUE(row_reads(20, "dT OPC/Nafion (C):    1.5/------")) << tmux_.screen();
    EXPECT_TRUE(row_reads(21, "Next dT SP:            7.50 @ 01:01:01")) << tmux_.screen();

    // The last average: its own deviation and flags.
    text("aa");
    ASSERT_TRUE(row_is(1, R"(Housekeeping - Last average)")) << tmux_.screen();
    EXPECT_TRUE(row_reads(6, "StdDev T3-T1(C):       0.250")) << tmux_.screen();
    EXPECT_TRUE(row_reads(5, "T stable CALC/rep:     Y,y")) << tmux_.screen();

    const struct {
        double time_next;
        BOOL enabled, in_calibration;
        const char *line;
    } cases[] = {
        {M, TRUE, FALSE, "Next dT SP:            7.50 @"},
        {-1, TRUE, FALSE, "Next dT SP:         NONE"},
        {midnight() + 60, FALSE, FALSE, "Next dT SP:         NONE"},
        {midnight() + 60, TRUE, TRUE, "RUNNING CALIBRATION"},
    };
    for (const auto &k : cases) {
        status(k.in_calibration);
        scanning(5.0, 7.5, k.time_next, k.enabled);
        EXPECT_TRUE(row_reads(21, k.line)) << k.line << "\n" << tmux_.screen();
    }
}

TEST_F(ConsoleCcn, GraphOfTheFixedDiametersLabelsRow21)
{
    open();
    NET_CCN_Instant in = {};
    for (int i = 0; i < 21; i++) {
        in.dN[i] = i;
        in.running.dN[i] = M;
    }
    ASSERT_TRUE(c().probe().send(MSG_CCN_INSTANT, 1, nullptr, in));
    text("n");
    ASSERT_TRUE(row_is(1, R"(^ +dN - Instantanous +$)")) << tmux_.screen();
    // Bins 0, 5, 10, 15 and 20: 0.5, 2.9, 5.3, 7.6 and 10.0 printed without decimals.
    EXPECT_TRUE(row_is(21, R"(^ {7}0 {4}3 {4}5 {4}8 {4}10 *$)")) << tmux_.screen();
    EXPECT_EQ(at(2, 8 + 20, 1), at(19, 8 + 20, 1));
    EXPECT_NE(at(19, 8 + 20, 1), " ");
    EXPECT_EQ(at(19, 8, 1), " ");
}

TEST_F(ConsoleCcn, MenuCommandsReachTheClient)
{
    open();
    // Scanning off, so the entry switches it on: the setpoint missing, the switch applied.
    menu_entry("2 Enable setpoint scanning", "2", true);
    ASSERT_TRUE(wait_sent(MSG_CCN_SET_SCANNING, 1)) << tmux_.screen();
    BusMessage m = sent(MSG_CCN_SET_SCANNING)[0];
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.dest, "CCN1");
    NET_CCN_ScanningControl sc = control_of(m);
    EXPECT_TRUE(UTIL_is_missing(sc.sp));
    EXPECT_EQ(sc.enable, 1);
    EXPECT_EQ(sc.set_enable, 1);

    // "Apply" as opened sends nothing; 5 sends {5, 1, 0}.
    scanning(2.0, 4.0, midnight(), TRUE);
    c().probe().sync();
    number_dialog("3 Change dT setpoint", "3", "Change setpoint", nullptr);
    number_dialog("3 Change dT setpoint", "3", "Change setpoint", "5");
    ASSERT_TRUE(wait_sent(MSG_CCN_SET_SCANNING, 2)) << tmux_.screen();
    std::vector<BusMessage> setpoints = sent(MSG_CCN_SET_SCANNING);
    ASSERT_EQ(setpoints.size(), 2u);
    sc = control_of(setpoints[1]);
    EXPECT_EQ(double(sc.sp), 5.0);
    EXPECT_EQ(sc.enable, 1);
    EXPECT_EQ(sc.set_enable, 0);

    // Calibration: 0 cycles sends nothing, 3 sends {3}.
    number_dialog("4 Start calibration scans", "4", "Start Calibration", "0");
    number_dialog("4 Start calibration scans", "4", "Start Calibration", "3");
    ASSERT_TRUE(wait_sent(MSG_CCN_START_CALIBRATION, 1)) << tmux_.screen();
    std::vector<BusMessage> starts = sent(MSG_CCN_START_CALIBRATION);
    ASSERT_EQ(starts.size(), 1u);
    NET_CCN_StartCalibration cal = {};
    ASSERT_EQ(starts[0].data.size(), sizeof cal);
    memcpy(&cal, starts[0].data.data(), sizeof cal);
    EXPECT_EQ(cal.cycles, 3);
    EXPECT_EQ(starts[0].dest, "CCN1");

    // During a calibration entry 4 stops it at once, without a dialog; with scanning on,
    // entry 2 switches it off.
    status(TRUE);
    menu_entry("4 Stop calibration scans", "4", true);
    ASSERT_TRUE(wait_sent(MSG_CCN_STOP_CALIBRATION, 1)) << tmux_.screen();
    EXPECT_TRUE(sent(MSG_CCN_STOP_CALIBRATION)[0].data.empty());
    menu_entry("2 Disable setpoint scanning", "2", true);
    ASSERT_TRUE(wait_sent(MSG_CCN_SET_SCANNING, 3)) << tmux_.screen();
    sc = control_of(sent(MSG_CCN_SET_SCANNING)[2]);
    EXPECT_EQ(sc.enable, 0);
    EXPECT_EQ(sc.set_enable, 1);
    EXPECT_EQ(sent(MSG_CCN_START_CALIBRATION).size(), 1u);
}

} // namespace

// The real client: the housekeeping page fills from the counter, entry 2 switches scanning and
// the client's answer relabels the menu and the scanning line, and a calibration started from
// the window runs until entry 4 stops it.
TEST_F(ConsoleSizeDist, CcnCommandsDriveTheRealClient)
{
    real_client("ccn", "CCN1", "ccn.sim",
                "IdentifierChar = N\nDisplayName = \"CCN counter\"\nSetpoint;00:00 = 2.0\n"
                "Setpoint;30:00 = 6.0\nCalibration;Average = 1:00\n"
                "Calibration;S1 = 2.0;1000;50\nCalibration;S2 = 4.0;1000;50\n",
                "115200,8,N,1");
    ASSERT_TRUE(wait_until([&] {
        keys({"M-n"});
        return locate("CCN counter", CCN_COLS, 1.0);
    })) << tmux_.screen();
    ASSERT_TRUE(wait_until([&] { return inside(11).find("NO COMMS") == std::string::npos; }, 60))
        << tmux_.screen();
    text("h");
    ASSERT_TRUE(row_is(2, R"(^N ccn \(1/cc\): +\d+\.\d *$)", 60)) << tmux_.screen();
    text("M");
    ASSERT_TRUE(shows("setpoint scanning")) << tmux_.screen();
    bool enabled = tmux_.screen().find("2 Disable setpoint scanning") != std::string::npos;
    text("H"); // closes the menu on the page shown
    ASSERT_TRUE(gone("setpoint scanning")) << tmux_.screen();
    const char *before = enabled ? "2 Disable setpoint scanning" : "2 Enable setpoint scanning";
    const char *after = enabled ? "2 Enable setpoint scanning" : "2 Disable setpoint scanning";
    menu_entry(before, "2", true);
    EXPECT_TRUE(row_is(21, enabled ? R"(^Next dT SP:         NONE)"
                                   : R"(^Next dT SP: +\d\.\d\d @ \d\d:(00|30):00 *$)"))
        << tmux_.screen();
    text("M");
    EXPECT_TRUE(shows(after)) << tmux_.screen();
    text("H");
    ASSERT_TRUE(gone(after)) << tmux_.screen();

    number_dialog("4 Start calibration scans", "4", "Start Calibration", "1");
    ASSERT_TRUE(row_reads(21, "RUNNING CALIBRATION", 60)) << tmux_.screen();
    menu_entry("4 Stop calibration scans", "4", true);
    EXPECT_TRUE(row_is(21, "^Next dT SP:", 60)) << tmux_.screen();
}
