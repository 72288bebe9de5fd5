// kiv2.ccn's setpoint: the hourly schedule on a shifted clock, the operator's command, the
// setpoint link to a TDMA controller on a second simulated port, the calibration scans
// against a model 3010 counter client as reference, and a counter that falls silent.
#include "test_ccn.h"

#include <cmath>
#include <ctime>

#include "util.h"

using namespace kiv2test;

namespace {

class CcnScans : public CcnStation {
protected:
    // The station and the counter on a clock at 12:20 UTC today; gives 12:00.
    double start_at_twenty_past_noon()
    {
        double now = (double)time(nullptr);
        double hour = std::floor(now / 86400) * 86400 + 12 * 3600;
        start_station(1.0, hour + 20 * 60 - now);
        counter();
        return hour;
    }
};

NET_CCN_Scanning last_scanning(const std::vector<NET_CCN_Scanning> &v)
{
    return v.empty() ? NET_CCN_Scanning{} : v.back();
}

// Schedule 00:00 = 10 and 30:00 = 20, started at 12:20 UTC: the latest entry of the hour is
// in force at start (20), the entry at 00:00 is due at once (10); the scanning message names
// the next entry. The operator's setpoint goes to the counter as it is.
TEST_F(CcnScans, TheScheduleAndTheOperatorsSetpoint)
{
    double hour = start_at_twenty_past_noon();
    client("Setpoint;00:00 = 10\nSetpoint;30:00 = 20\n");
    ASSERT_TRUE(counter_got("20.00"));
    size_t first = dev->received().find("20.00");
    ASSERT_TRUE(counter_got("10.00", first));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        NET_CCN_Scanning s = last_scanning(from<NET_CCN_Scanning>(MSG_CCN_SCANNING));
        return s.last == 10 && s.time_last == hour;
    }));
    NET_CCN_Scanning s = last_scanning(from<NET_CCN_Scanning>(MSG_CCN_SCANNING));
    EXPECT_EQ(s.next, 20);
    EXPECT_EQ(s.time_next, hour + 1800);
    EXPECT_TRUE(s.enabled);

    NET_CCN_ScanningControl c = {5, TRUE, FALSE};
    ASSERT_TRUE(probe->send(MSG_CCN_SET_SCANNING, 0, "CCN", c));
    ASSERT_TRUE(counter_got("05.00"));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return last_scanning(from<NET_CCN_Scanning>(MSG_CCN_SCANNING)).last == 5;
    }));
    // Scanning off, from the console's switch.
    c = {MISSING_VALUE, FALSE, TRUE};
    ASSERT_TRUE(probe->send(MSG_CCN_SET_SCANNING, 0, "CCN", c));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        NET_CCN_Scanning x = last_scanning(from<NET_CCN_Scanning>(MSG_CCN_SCANNING));
        return !x.enabled && x.last == 5;
    }));
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// A single entry, 00:00 = 10, started at 12:20 UTC: its run re-arms it for 13:00, and the
// scanning message its run sends names that run. A setpoint that is no finite number is
// refused with a monitor text and never reaches the counter, which still takes the next
// good one.
TEST_F(CcnScans, ASingleEntryNamesItsNextRunAndASetpointOfNoNumberIsRefused)
{
    double hour = start_at_twenty_past_noon();
    client("Setpoint;00:00 = 10\n");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        for (const NET_CCN_Scanning &s : from<NET_CCN_Scanning>(MSG_CCN_SCANNING))
            if (s.last == 10 && s.time_last == hour && s.time_next == hour + 3600)
                return true;
        return false;
    }));
    EXPECT_EQ(last_scanning(from<NET_CCN_Scanning>(MSG_CCN_SCANNING)).next, 10);

    size_t heard = dev->received().size();
    for (double sp : {NAN, INFINITY, -INFINITY}) {
        NET_CCN_ScanningControl c = {sp, FALSE, TRUE};
        ASSERT_TRUE(probe->send(MSG_CCN_SET_SCANNING, 0, "CCN", c));
    }
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return count_monitor(*probe, "CCN: Refused a setpoint that is no number") == 3;
    }));
    NET_CCN_ScanningControl good = {5, TRUE, FALSE};
    ASSERT_TRUE(probe->send(MSG_CCN_SET_SCANNING, 0, "CCN", good));
    ASSERT_TRUE(counter_got("05.00", heard));
    // No setpoint before it: no "nan", no clamped "99.99" or "00.00".
    std::string between = dev->received().substr(heard);
    between.resize(between.find("05.00"));
    for (const char *refused : {"nan", "inf", "99.99", "00.00"})
        EXPECT_EQ(between.find(refused), std::string::npos) << refused << " in " << between;
    for (const NET_CCN_Scanning &s : from<NET_CCN_Scanning>(MSG_CCN_SCANNING)) {
        EXPECT_TRUE(std::isfinite(s.last));
        EXPECT_TRUE(s.enabled); // the refused commands did not switch scanning off either
    }
}

// The TDMA controller takes the setpoint over with a value, gives it back with 0.00, and gets
// "99.99" for every line of the wrong form or out of range.
TEST_F(CcnScans, TheSetpointLink)
{
    start_station();
    counter();
    SimDevice tdma(st, "tdma", SimDevice::write_profile(st, "tdma", "eol \"\\r\"\n"));
    client("SPInit = 3\nScanning = 1\nTDMAPort = " + tdma.port("9600,8,N,1") + "\n");
    ASSERT_TRUE(wait_status({1, 0}));
    ASSERT_TRUE(counter_got("03.00"));
    auto scanning = [&] { return last_scanning(from<NET_CCN_Scanning>(MSG_CCN_SCANNING)); };
    auto tdma_got = [&](const std::string &text, size_t n) {
        return wait_until([&] { return occurrences(tdma.received(), text) >= n; });
    };

    tdma.must("send \"12.50\\r\"");
    ASSERT_TRUE(tdma_got("12.50\r", 1));
    ASSERT_TRUE(counter_got("12.50"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return scanning().last == 12.5 && !scanning().enabled; }));

    size_t before = dev->received().size();
    tdma.must("send \"0.00\\r\"");
    ASSERT_TRUE(tdma_got("00.00\r", 1));
    ASSERT_TRUE(counter_got("03.00", before));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return scanning().last == 3 && scanning().enabled; }));

    const char *bad[] = {"12", " 1.5", "40.00", "-1.0", "x1.0"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(bad[i]);
        tdma.must(std::string("send \"") + bad[i] + "\\r\"");
        ASSERT_TRUE(tdma_got("99.99\r", i + 1));
    }
    EXPECT_EQ(dev->received().find("40.00"), std::string::npos);
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// The watchdog: 600 s after the controller's last value without a release it is reported
// once; a release disarms it. The counter is silent (the link is served without comms) and
// the clock runs fast; the test reads the same clock.
TEST_F(CcnScans, TheSetpointLinkWatchdog)
{
    start_station(200.0);
    counter({"silence on"});
    SimDevice tdma(st, "tdma", SimDevice::write_profile(st, "tdma", "eol \"\\r\"\n"));
    client("TDMAPort = " + tdma.port("9600,8,N,1") + "\n");
    auto tdma_got = [&](const std::string &text) {
        return wait_until([&] { return tdma.received().find(text) != std::string::npos; });
    };
    const std::string text =
        "CCN: TDMA watchdog timer expired (no comms with the TDMA with an active setpoint)";
    tdma.must("send \"12.50\\r\"");
    ASSERT_TRUE(tdma_got("12.50\r"));
    tdma.must("send \"0.00\\r\"");
    ASSERT_TRUE(tdma_got("00.00\r"));
    double released = UTIL_ftime();
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > released + 700; }));
    tdma.must("send \"13.00\\r\"");
    ASSERT_TRUE(tdma_got("13.00\r"));
    double taken = UTIL_ftime();
    ASSERT_TRUE(wait_text(text));
    ASSERT_TRUE(probe->sync());
    std::vector<MonitorText> all = monitor_texts(*probe, "CCN");
    ASSERT_EQ(count_monitor(*probe, text), 1u);
    for (const MonitorText &m : all)
        if (m.text == text) {
            EXPECT_GE(m.time, std::floor(taken) + 590);
        }
}

// The calibration station: the counter, a model 3010 counter client tagged "cncc" as the
// reference, on a clock ten times faster.
class CcnCalibration : public CcnStation {
protected:
    void SetUp() override
    {
        start_station(10.0);
        reference = std::make_unique<SimDevice>(st, "cpc", KIV2_SOURCE_DIR "/sim/profiles/cpc_3010.sim");
        reference->must("set flow 10");
        reference->must("set concentration 1000");
        counter();
    }
    Process &calibrating_client(const std::string &flushes)
    {
        Process &p = client("SPInit = 4\n"
                            "Calibration;Output;Voltage = AO1\n"
                            "Calibration;Average = 3\n" +
                                flushes +
                                "Calibration;S1 = 0.5;1000;50\n"
                                "Calibration;S2 = 0.5;2000;100\n"
                                "Calibration;Skipped = 0.7;;80\n"
                                "Calibration;S3 = 1.0;1000;50\n",
                            "[CPCREF]\nPort = " + reference->port("9600,8,N,1") +
                                "\nQ_cnc_cc_s = 10\nTags = cncc\n");
        Process &ref = st.start("kiv2.cpc_3010", {"CPCREF"});
        EXPECT_TRUE(ref.wait_stderr("CPCREF: start-up complete")) << ref.err_text();
        EXPECT_TRUE(wait_status({1, 0}));
        EXPECT_TRUE(probe->wait_for([&](auto &) { return probe->count(MSG_COMMON_CNC_INSTANT, "CPCREF") >= 2; }));
        return p;
    }
    bool start(int cycles)
    {
        NET_CCN_StartCalibration c = {cycles};
        return probe->send(MSG_CCN_START_CALIBRATION, 0, "CCN", c);
    }
    // Where in the probe's record the first message satisfying `pred` is, after `from`.
    template <class P> size_t index_of(P pred, size_t from = 0) const
    {
        const auto &all = probe->received();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].source == "CCN" && pred(all[i]))
                return i;
        return std::string::npos;
    }
    std::unique_ptr<SimDevice> reference;
};

TEST_F(CcnCalibration, TwoPassesOfThreeSteps)
{
    calibrating_client("Calibration;Flush = 1\nCalibration;dTFlush = 2\n");
    ASSERT_TRUE(start(2));
    ASSERT_TRUE(wait_status({1, 1}));
    ASSERT_TRUE(wait_text("CCN: Calibration scans started"));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return count_monitor(*probe, "CCN: Calibration scans completed") > 0;
    }, 60));
    EXPECT_EQ(statuses(), (std::vector<CcnStatus>{{0, 0}, {1, 0}, {1, 1}, {1, 0}}));

    // The output channel, once per step, in volts.
    std::vector<double> volts;
    for (const NET_IO_Real &r : from<NET_IO_Real>(MSG_IO_SET_REAL)) {
        EXPECT_STREQ(r.name, "AO1");
        volts.push_back(r.val);
    }
    EXPECT_EQ(volts, (std::vector<double>{1, 2, 1, 1, 2, 1}));

    DataFile f;
    std::vector<DataRecord> k;
    ASSERT_TRUE(wait_until([&] { return (k = records("k", f)).size() >= 6; }));
    ASSERT_EQ(k.size(), 6u);
    const double steps[3][3] = {{0.5, 1000, 50}, {0.5, 2000, 100}, {1.0, 1000, 50}};
    for (size_t i = 0; i < k.size(); ++i) {
        SCOPED_TRACE("k record " + std::to_string(i));
        EXPECT_DOUBLE_EQ(std::stod(f.value(k[i], "DTCAL")), steps[i % 3][0]);
        EXPECT_DOUBLE_EQ(std::stod(f.value(k[i], "VCAL")), steps[i % 3][1]);
        EXPECT_DOUBLE_EQ(std::stod(f.value(k[i], "DCAL")), steps[i % 3][2]);
        EXPECT_NEAR(std::stod(f.value(k[i], "NCAL")), 1000, 1);
        if (i > 0) {
            EXPECT_GT(k[i].epoch, k[i - 1].epoch);
        }
    }
    // Each step's average went out too, stamped like its "k" record.
    auto avgs = from<NET_CCN_Avg>(MSG_CCN_AVERAGE);
    ASSERT_EQ(avgs.size(), 6u);
    EXPECT_NEAR(avgs[0].start_time, k[0].epoch, 1.0);

    // The end: status {1, 0}, then the saved setpoint written again and announced, then the
    // text.
    size_t end_status = index_of([](const BusMessage &m) {
        return m.type == MSG_CCN_STATUS && m.data[0] == 1 && m.data[1] == 0;
    }, index_of([](const BusMessage &m) { return m.type == MSG_CCN_STATUS && m.data[1] == 1; }));
    size_t restored = index_of([](const BusMessage &m) {
        NET_CCN_Scanning s;
        if (m.type != MSG_CCN_SCANNING || m.data.size() != sizeof s)
            return false;
        memcpy(&s, m.data.data(), sizeof s);
        return s.last == 4;
    }, end_status);
    size_t completed = index_of([](const BusMessage &m) { return m.type == MSG_LOG_MONITOR; }, restored);
    ASSERT_NE(end_status, std::string::npos);
    ASSERT_NE(restored, std::string::npos);
    ASSERT_NE(completed, std::string::npos);
    std::string r = dev->received();
    size_t last_step = r.rfind("01.00");
    ASSERT_NE(last_step, std::string::npos);
    EXPECT_NE(r.find("04.00", last_step), std::string::npos);

    // The logging clock's period that began before the end is dropped; the next one is made.
    double end = UTIL_ftime();
    ASSERT_TRUE(send_new_average(*probe, end - 5));
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(count(MSG_CCN_AVERAGE), 6u);
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > end + 1; }));
    ASSERT_TRUE(send_new_average(*probe, UTIL_ftime()));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 7));
}

TEST_F(CcnCalibration, AStopDuringAFlushAborts)
{
    calibrating_client("Calibration;dTFlush = 1:00\n");
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(wait_status({1, 1}));
    ASSERT_TRUE(counter_got("00.50"));
    size_t before = dev->received().find("00.50");
    ASSERT_TRUE(probe->send(MSG_CCN_STOP_CALIBRATION, 0, "CCN"));
    ASSERT_TRUE(wait_text("CCN: Calibration scans aborted"));
    ASSERT_TRUE(counter_got("04.00", before));
    EXPECT_EQ(statuses().back(), (CcnStatus{1, 0}));
    // A second start is taken again afterwards; a start during it changes nothing.
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return count_monitor(*probe, "CCN: Calibration scans started") == 2; }));
    ASSERT_TRUE(start(5));
    ASSERT_TRUE(probe->send(MSG_CCN_STOP_CALIBRATION, 0, "CCN"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return count_monitor(*probe, "CCN: Calibration scans aborted") == 2; }));
    EXPECT_EQ(count_monitor(*probe, "CCN: Calibration scans started"), 2u);
    DataFile f;
    EXPECT_TRUE(records("k", f).empty());
}

// A counter that falls silent: comms lost, the status says so, the instants stop and the
// running calibration is aborted.
TEST_F(CcnCalibration, ASilentCounterEndsCommsAndTheCalibration)
{
    calibrating_client("Calibration;dTFlush = 1:00\n");
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(wait_status({1, 1}));
    dev->must("silence on");
    ASSERT_TRUE(wait_text("CCN: Calibration scans aborted"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses().back() == CcnStatus{0, 0}; }));
    ASSERT_TRUE(probe->sync());
    size_t instants = count(MSG_CCN_INSTANT);
    ASSERT_TRUE(probe->wait_for([&](auto &) { return probe->count(MSG_COMMON_CNC_INSTANT, "CPCREF") >= 20; }));
    EXPECT_EQ(count(MSG_CCN_INSTANT), instants);
    EXPECT_EQ(statuses().back(), (CcnStatus{0, 0}));
}

} // namespace
