// kiv2.orba3w's reports as the bus and the data files see them: the intensities and their
// missing words, the calibrated flow and the backed-out voltage, the records, the wait for a
// saved filter status and the averages.
#include "test_orba3w.h"

#include <algorithm>

using namespace kiv2test;

namespace {

using Orba = OrbaStation;

std::string channels(std::vector<double> v)
{
    std::string s;
    for (double x : v)
        s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
}

// Blue 1.0 on channel 1 and 2.0 on channel 9 (dark 0): spot 1 is 0.5. Spot 2 is referenced
// to channel 0, spot 3 to channel 9. A word that is infinite, not a number or 7 digits long
// is missing, and so is every normalised intensity that uses it.
TEST_F(Orba, NormalisedIntensitiesAndMissingWords)
{
    instrument({"set blue \"" + channels({4, 1, 3, 1, 2, 2, 2, 2, 2, 2}) + "\""});
    client();
    auto wait_instant = [&](const std::function<bool(const NET_ORBA3W_Instant &)> &pred) {
        return probe->wait_for([&](auto &) {
            auto in = from_client<NET_ORBA3W_Instant>(MSG_ORBA3W_INSTANT);
            return !in.empty() && pred(in.back());
        });
    };
    ASSERT_TRUE(wait_instant([](const NET_ORBA3W_Instant &i) { return i.in.InB[0] == 0.5; }));
    NET_ORBA3W_Instant in = last_instant();
    EXPECT_EQ(double(in.in.IB[1]), 1.0);
    EXPECT_EQ(double(in.in.IB[9]), 2.0);
    EXPECT_EQ(double(in.in.InB[1]), 0.75); // spot 2: channel 2 over channel 0
    EXPECT_EQ(double(in.in.InB[2]), 0.5);  // spot 3: channel 3 over channel 9

    struct Case {
        const char *what;
        std::string patch;
        int channel;                // whose blue reading is missing
        std::vector<int> missing;   // spot indexes whose InB is missing
    } cases[] = {
        {"infinite reference word", "48=7F800000", 9, {0, 2, 4, 6}},
        {"not a number", "48=7FC00000", 9, {0, 2, 4, 6}},
        {"7 digits", "16=3F80000", 1, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dev->must("set patch \"" + c.patch + "\"");
        ASSERT_TRUE(wait_instant([&](const NET_ORBA3W_Instant &i) { return orba_missing(i.in.IB[c.channel]); }));
        in = last_instant();
        for (int k = 0; k < 8; k++) {
            bool want_missing = std::find(c.missing.begin(), c.missing.end(), k) != c.missing.end();
            EXPECT_EQ(orba_missing(in.in.InB[k]), want_missing) << "spot " << k + 1 << ": " << in.in.InB[k];
        }
        EXPECT_EQ(double(in.in.InB[1]), 0.75);
        dev->must("set patch \"\"");
        ASSERT_TRUE(wait_instant([](const NET_ORBA3W_Instant &i) { return i.in.InB[0] == 0.5; }));
    }
}

// "Cal;Q" scales the reported flow; the sensor voltage is backed out of the flow as reported,
// through the calibration read back (here flow = voltage). A flow field that is no number
// stays missing after the scaling.
TEST_F(Orba, CalibratedFlowAndBackedOutVoltage)
{
    instrument({"set flow 2.0", "set t_air 21.5", "set t_case 30.25"});
    client("Cal;Q = 0.5,1.05\nSmoothing;FlowVoltage = 3\n");
    ASSERT_TRUE(more_instants(4));
    NET_ORBA3W_Instant in = last_instant();
    EXPECT_DOUBLE_EQ(in.Q, 2.1);
    EXPECT_DOUBLE_EQ(in.VQ, 2.0);
    EXPECT_EQ(double(in.T), 21.5);
    EXPECT_EQ(double(in.T_case), 30.25);
    EXPECT_EQ(in.spot_index, 0);
    EXPECT_TRUE(orba_missing(in.Isam[0])) << "no spot, no sample intensity";
    dev->must("set flow n/a");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return orba_missing(last_instant().Q); }));
    EXPECT_EQ(from_client<NET_COMMON_PSAP_Instant>(MSG_COMMON_PSAP_INSTANT).size() > 0, true);
}

// No saved filter status within 30 s: the instrument goes to spot 0 once and the status is
// saved under the client's own name with flags 7 and state 9. Each average sends 22 and 46
// with the period's flow and temperatures; the absorption stays missing without a filter.
TEST_F(Orba, WithoutASavedStatusTheInstrumentIsParkedAndAveragesGoOut)
{
    BusProbe own("ORBA");
    ASSERT_TRUE(own.connected());
    instrument({"set flow 1.5"});
    client();
    ASSERT_TRUE(own.wait_for([&](auto &m) {
        return std::any_of(m.begin(), m.end(), [](const BusMessage &b) { return b.type == MSG_ORBA3W_FILTERSTATUS; });
    }, 30.0));
    const BusMessage *fs = nullptr;
    for (const BusMessage &m : own.received())
        if (m.type == MSG_ORBA3W_FILTERSTATUS && !fs)
            fs = &m;
    ASSERT_EQ(fs->data.size(), sizeof(NET_ORBA3W_FilterStatus));
    NET_ORBA3W_FilterStatus status;
    memcpy(&status, fs->data.data(), sizeof status);
    EXPECT_EQ(fs->flags, 7u);
    EXPECT_EQ(fs->dest, "ORBA");
    EXPECT_EQ(status.status, 9);
    EXPECT_STREQ(status.serial_number, "SIM123");
    EXPECT_EQ(asked("spot=0\r"), 1u);
    EXPECT_EQ(asked("spot="), 1u);
    ASSERT_TRUE(more_instants(3));
    EXPECT_EQ(last_instant().spot_index, 0);

    const double T0 = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_count(MSG_ORBA3W_AVERAGE, 1));
    ASSERT_TRUE(wait_count(MSG_COMMON_PSAP_AVERAGE, 1));
    NET_ORBA3W_Avg avg = from_client<NET_ORBA3W_Avg>(MSG_ORBA3W_AVERAGE).back();
    EXPECT_EQ(double(avg.start_time), T0);
    EXPECT_DOUBLE_EQ(avg.Q, 1.5);
    EXPECT_DOUBLE_EQ(avg.T, 20.0);
    EXPECT_DOUBLE_EQ(avg.T_case, 25.0);
    NET_COMMON_PSAP_Avg common = from_client<NET_COMMON_PSAP_Avg>(MSG_COMMON_PSAP_AVERAGE).back();
    EXPECT_EQ(double(common.start_time), T0);
    for (int c = 0; c < 3; c++) {
        EXPECT_TRUE(orba_missing(avg.bap[c]));
        EXPECT_TRUE(orba_missing(common.avg.bap[c]));
    }
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0, a, f));
    // A white filter check is required: the record shows no filter and no spot.
    EXPECT_EQ(f.value(a, "Fn"), "00");
    EXPECT_EQ(f.value(a, "Ff"), "0000");
}

// No filter and spot are known before the first report, nor from a filter change until the
// next report: the averages then write "Ff" and "Fn" as missing, never as -1. A report brings
// them back.
TEST_F(Orba, UnknownFilterAndSpotAreWrittenAsMissing)
{
    instrument({"silence on"});
    client();
    const double T0 = 1.8e9;
    auto average_shows = [&](double t, const std::string &filter, const std::string &spot) {
        ASSERT_TRUE(send_new_average(*probe, t));
        DataRecord a;
        DataFile f;
        ASSERT_TRUE(wait_record("a", t, a, f));
        EXPECT_EQ(f.value(a, "Ff"), filter);
        EXPECT_EQ(f.value(a, "Fn"), spot);
    };
    {
        SCOPED_TRACE("before the first report");
        average_shows(T0, "9999", "99");
    }
    dev->must("silence off");
    ASSERT_TRUE(more_instants(2));
    dev->must("silence on");
    ASSERT_TRUE(command(MSG_ORBA3W_FILTERCHANGE));
    ASSERT_TRUE(wait_text("ORBA: Filter change start (manual)"));
    {
        SCOPED_TRACE("after a filter change");
        average_shows(T0 + 60, "9999", "99");
    }
    dev->must("silence off");
    ASSERT_TRUE(more_instants(2));
    {
        SCOPED_TRACE("after the next report");
        average_shows(T0 + 120, "0001", "00");
    }
}

// The header line, the columns of "a", "m" and "n", the wavelength lines, record "i" (177
// columns) only with "LogRTIntensities", and "m" at the monitor times.
TEST_F(Orba, DataFileRecords)
{
    instrument();
    const double T0 = 1.8e9;
    for (bool realtime : {true, false}) {
        SCOPED_TRACE(realtime ? "with LogRTIntensities" : "without");
        Process &p = client(realtime ? "LogRTIntensities = TRUE\n" : "");
        ASSERT_TRUE(more_instants(2));
        double t = T0 + (realtime ? 0 : 900);
        ASSERT_TRUE(send_monitor_record(*probe, t));
        DataRecord m;
        DataFile f;
        ASSERT_TRUE(wait_record("m", t, m, f));
        f = read_data_file(data_files(st.datadir()).back());
        ASSERT_FALSE(f.header.empty());
        EXPECT_EQ(f.header[0], "!fil;kiv2;revision,$Revision: 4006 $ Sep 12 2012 17:49:54");
        using Names = std::vector<std::string>;
        EXPECT_EQ(f.columns["a"], (Names{"F1", "F2", "Ff", "Fn", "BaB", "BaG", "BaR", "IrB", "IrG", "IrR", "L"}));
        EXPECT_EQ(f.columns["m"], (Names{"IpB", "IpG", "IpR", "IpD", "IfB", "IfG", "IfR", "IfD", "Q", "Qt", "T1", "T2"}));
        EXPECT_EQ(f.columns["n"], (Names{"Ff", "Fn", "InB", "InG", "InR", "IpB", "IpG", "IpR", "IfB", "IfG", "IfR"}));
        EXPECT_EQ(f.columns["w"].size(), 64u);
        auto has = [&](const std::string &line) {
            return std::find(f.header.begin(), f.header.end(), line) != f.header.end();
        };
        EXPECT_TRUE(has("!var;BaB;Wavelength;0,467;ORBA"));
        EXPECT_TRUE(has("!var;IrR;Wavelength;0,652;ORBA"));
        EXPECT_FALSE(has("!var;IpD;Wavelength;0,467;ORBA"));
        EXPECT_EQ(f.value(m, "Q"), "01.000");
        EXPECT_EQ(f.value(m, "T1"), "20.0");
        EXPECT_EQ(f.columns.count("i"), realtime ? 1u : 0u);
        if (realtime) {
            EXPECT_EQ(f.columns["i"].size(), 177u);
            EXPECT_EQ(f.columns["i"][1], "If1B");
            EXPECT_EQ(f.columns["i"][176], "Ipg8D");
            EXPECT_GE(f.of("i").size(), 2u);
            EXPECT_TRUE(has("!var;Irw3G;Description,Instantaneous transmittance relative to last white filter green spot 3"));
        } else {
            EXPECT_TRUE(f.of("i").empty());
        }
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

} // namespace
