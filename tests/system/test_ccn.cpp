// kiv2.ccn against the simulated CCN counter with the real servers and the stand-in model
// program: the start of comms, the instants and the alarm word, the averages and the model's
// answer in record "a", and the client without an answer or without the model.
#include "test_ccn.h"

#include "util.h"

#include <csignal>
#include <ctime>

using namespace kiv2test;

namespace {

using Ccn = CcnStation;
using Texts = std::vector<std::string>;

const double T0 = 1.8e9;
// How the data file shows a "*@02.3f" variable without a value.
const char MISSING_3F[] = "99.999";

TEST_F(Ccn, StatusInstantsAndTheAlarmWord)
{
    start_station();
    counter();
    Process &p = client();
    ASSERT_TRUE(wait_status({1, 0}));
    ASSERT_TRUE(more_instants(2));
    EXPECT_EQ(statuses(), (std::vector<CcnStatus>{{0, 0}, {1, 0}}));
    NET_SERVER_InstrumentInfo ii;
    ASSERT_TRUE(registration(*probe, "CCN", ii));
    EXPECT_STREQ(ii.type, "ccn");

    NET_CCN_Instant in = from<NET_CCN_Instant>(MSG_CCN_INSTANT).back();
    NET_COMMON_CNC_Instant c = from<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT).back();
    EXPECT_EQ(in.cnc, 523.4);
    EXPECT_EQ(in.T3, 30);
    EXPECT_EQ(in.dN[20], 0.5);
    EXPECT_EQ(in.dN[0], 101);
    EXPECT_EQ(in.Q_sheath, 500);
    EXPECT_EQ(in.alarm_bits, 0);
    EXPECT_EQ(in.stable_flag & 1, 0);
    EXPECT_EQ(in.running.cnc, 523.4);
    EXPECT_EQ(c.in, in.cnc);
    EXPECT_EQ(c.ra, in.running.cnc);
    EXPECT_EQ(c.start_time, in.start_time);

    // Instants come once a second of the clock.
    auto all = from<NET_CCN_Instant>(MSG_CCN_INSTANT);
    ASSERT_GE(all.size(), 2u);
    EXPECT_NEAR(all.back().start_time - all[all.size() - 2].start_time, 1.0, 0.3);

    dev->must("set alarm -3");
    dev->must("set stable 0");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = from<NET_CCN_Instant>(MSG_CCN_INSTANT);
        return !v.empty() && v.back().alarm_bits == 0x1FD && (v.back().stable_flag & 1);
    }));
    EXPECT_TRUE(texts().empty()) << texts().front();
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);
}

// The stability flags: a deviation of T3 - T1 above "StdDevStable" sets bit 1; a status line
// that says "not stable" sets bit 0 and keeps the following concentrations out of "Np".
TEST_F(Ccn, StabilityFlags)
{
    start_station();
    counter();
    client("StdDevStable = 0.5\n");
    auto instant = [&] { return from<NET_CCN_Instant>(MSG_CCN_INSTANT).back(); };
    ASSERT_TRUE(more_instants(2));
    dev->must("set t3 32");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return count(MSG_CCN_INSTANT) && instant().T3 == 32; }));
    ASSERT_TRUE(more_instants(1));
    EXPECT_EQ(instant().stable_flag & 2, 2);
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 1));
    NET_CCN_Avg avg = from<NET_CCN_Avg>(MSG_CCN_AVERAGE).back();
    EXPECT_EQ(avg.stable_flag, 2);
    EXPECT_NEAR(avg.cnc_stable, 523.4, 1e-9);

    dev->must("set t3 30");
    dev->must("set stable 0");
    dev->must("set cnc 100");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return instant().cnc == 100 && (instant().stable_flag & 1); }));
    ASSERT_TRUE(more_instants(1));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 2));
    avg = from<NET_CCN_Avg>(MSG_CCN_AVERAGE).back();
    EXPECT_EQ(avg.stable_flag & 1, 1);
    EXPECT_LT(avg.cnc, 523.4);
    // Only the concentrations taken before the counter said "not stable" are in "Np".
    EXPECT_TRUE(avg.cnc_stable == 523.4 || UTIL_is_missing(avg.cnc_stable)) << avg.cnc_stable;
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "F2"), "2");
}

// Each boundary sends 14 and 37; the average goes to the model program, whose answer comes
// back as 15 and fills "Uc" of record "a".
TEST_F(Ccn, TheModelCompletesTheAverageRecord)
{
    start_station();
    counter();
    client();
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 1));
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, 1));
    ASSERT_TRUE(wait_count(MSG_CCN_DMTMODELRESULTS, 1));
    NET_CCN_Avg avg = from<NET_CCN_Avg>(MSG_CCN_AVERAGE).back();
    NET_COMMON_CNC_Avg common = from<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back();
    EXPECT_EQ(avg.start_time, T0);
    EXPECT_NEAR(avg.cnc, 523.4, 1e-9);
    EXPECT_NEAR(avg.T3, 30, 1e-9);
    EXPECT_EQ(common.start_time, T0);
    EXPECT_EQ(common.avg, avg.cnc);

    NET_CCN_DMTModelResults r = from<NET_CCN_DMTModelResults>(MSG_CCN_DMTMODELRESULTS).back();
    EXPECT_EQ(r.start_time, T0);
    EXPECT_NEAR(r.ss_calc, 1.0, 1e-9); // the stand-in: 0.1 % per kelvin of T_hot - T_cold
    EXPECT_NEAR(r.Q_tot, 9.166667e-6, 1e-11);
    EXPECT_NEAR(r.Q_sh_aer, 10, 1e-9);
    EXPECT_NEAR(r.P, 1e5, 1e-6);
    EXPECT_NEAR(r.T_inlet, 298.15, 1e-9);
    EXPECT_NEAR(r.T_cold, 293.15, 1e-9);
    EXPECT_NEAR(r.T_hot, 303.15, 1e-9);

    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "Uc"), "01.000");
    EXPECT_EQ(f.value(a, "N"), "00523.40");
    EXPECT_EQ(f.value(a, "T3"), "030.00");
    EXPECT_EQ(f.value(a, "Q2"), "00.500");
    EXPECT_EQ(f.value(a, "Nb21"), "00000.5");
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 4028 $ Sep 12 2012 17:49:53");
    Texts cols = f.columns["a"];
    ASSERT_EQ(cols.size(), 22u + 21u);
    EXPECT_EQ(Texts(cols.begin(), cols.begin() + 6), (Texts{"F1", "F2", "V1", "U", "Uc", "T1"}));
    EXPECT_EQ(cols.back(), "Nb21");
    EXPECT_EQ(f.columns["k"], (Texts{"DTCAL", "VCAL", "DCAL", "NCAL"}));
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// Flows out of the model's range: no request, "a" at once without "Uc", no 15.
TEST_F(Ccn, FlowsOutOfRangeWriteTheRecordAtOnce)
{
    start_station();
    counter({"set q_sample 300", "set q_sheath 3000"});
    client();
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "Uc"), MISSING_3F);
    EXPECT_EQ(f.value(a, "Q1"), "00.300");
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(count(MSG_CCN_DMTMODELRESULTS), 0u);
}

// A model that never answers: at the second boundary the first record is written without
// "Uc" and one monitor text says so; the second average is not handed over.
TEST_F(Ccn, AModelThatDoesNotAnswerInTime)
{
    start_station();
    model_settings("# a model that is too slow\nNeverAnswer = true\n");
    counter();
    client();
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 1));
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0 + 60, a, f));
    EXPECT_EQ(f.value(a, "Uc"), MISSING_3F);
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "Uc"), MISSING_3F);
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(texts(), (Texts{"CCN: DMTModel did not finish calculating"}));
    EXPECT_EQ(f.of("a").size(), 2u);
}

// A late answer: both records go out without "Uc" (one monitor text); the answer is still
// published as 15 for its own average, and the next average is handed over again.
TEST_F(Ccn, ALateAnswerIsPublishedButWritesNoRecord)
{
    start_station();
    model_settings("AnswerDelay = 2\n");
    counter();
    client();
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 1));
    ASSERT_TRUE(send_new_average(*probe, T0 + 60));
    ASSERT_TRUE(wait_count(MSG_CCN_DMTMODELRESULTS, 1));
    EXPECT_EQ(from<NET_CCN_DMTModelResults>(MSG_CCN_DMTMODELRESULTS)[0].start_time, T0);
    DataRecord a;
    DataFile f;
    for (double t : {T0, T0 + 60}) {
        ASSERT_TRUE(wait_record("a", t, a, f));
        EXPECT_EQ(f.value(a, "Uc"), MISSING_3F) << t;
    }
    ASSERT_TRUE(more_instants(1));
    ASSERT_TRUE(send_new_average(*probe, T0 + 120));
    ASSERT_TRUE(wait_count(MSG_CCN_DMTMODELRESULTS, 2));
    ASSERT_TRUE(wait_record("a", T0 + 120, a, f));
    EXPECT_EQ(f.value(a, "Uc"), "01.000");
    EXPECT_EQ(f.of("a").size(), 3u);
    EXPECT_EQ(texts(), (Texts{"CCN: DMTModel did not finish calculating"}));
}

// Without the model program on PATH the client says so once and runs on.
TEST_F(Ccn, RunsOnWithoutTheModelProgram)
{
    start_station();
    st.set_env("PATH", "/usr/bin:/bin");
    counter();
    client();
    ASSERT_TRUE(wait_text("CCN: Unable to start DMTModel"));
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "Uc"), MISSING_3F);
    EXPECT_EQ(count(MSG_CCN_DMTMODELRESULTS), 0u);
}

} // namespace

namespace {

// A stop while the model computes: the average went out, so its record is written before
// the client ends, without "Uc".
TEST_F(Ccn, AStopWhileTheModelComputesWritesTheRecord)
{
    start_station();
    model_settings("NeverAnswer = true\n");
    counter();
    Process &p = client();
    ASSERT_TRUE(more_instants(2));
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_count(MSG_CCN_AVERAGE, 1));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0) << p.err_text();
    DataFile f = read_data_dir(st.datadir());
    ASSERT_EQ(f.of("a").size(), 1u);
    EXPECT_EQ(f.of("a")[0].epoch, T0);
    EXPECT_EQ(f.value(f.of("a")[0], "Uc"), MISSING_3F);
    EXPECT_EQ(f.value(f.of("a")[0], "N"), "00523.40");
}

// The start time a data file's name carries ("..._20261221T100000Z.csv"), or -1.
double file_start(const std::string &path)
{
    size_t z = path.rfind("Z.csv");
    if (z == std::string::npos || z < 15)
        return -1;
    struct tm tm = {};
    if (!strptime(path.substr(z - 15, 15).c_str(), "%Y%m%dT%H%M%S", &tm))
        return -1;
    return double(timegm(&tm));
}

// The logging clock four times faster; the model's answer takes about a real second (the
// request goes out a character at a time), so each boundary's record "a" comes after the
// file switch of that instant, or at the next boundary without the model's value when the
// answer is later still. Either way it lands in the file of its period, and the monitor
// record of the switch time opens the new file. Every file holds exactly its span, the first
// file too (the client started just before the clock).
TEST_F(Ccn, RecordsOfASlowModelLandInTheFileOfTheirPeriod)
{
    start_station(4.0);
    counter();
    client("", "[Control;Log]\nType = LOGGING\nAvgInterval = 10\nMonitorInterval = 10\n"
               "RotateInterval = 20\n");
    Process &control = st.start("kiv2.control");
    ASSERT_TRUE(control.wait_stderr("start-up complete")) << control.err_text();
    ASSERT_TRUE(wait_until([&] { return data_files(st.datadir()).size() >= 5; }, 90.0));
    std::vector<std::string> paths = data_files(st.datadir());
    size_t a_records = 0, answered_after_the_switch = 0;
    for (size_t i = 0; i + 2 < paths.size(); ++i) { // the newest two may still be growing
        SCOPED_TRACE(paths[i]);
        DataFile f = read_data_file(paths[i]);
        double begin = file_start(paths[i]), end = file_start(paths[i + 1]);
        for (const DataRecord &r : f.records) {
            EXPECT_GE(r.epoch, begin) << r.letter << " " << r.time;
            EXPECT_LT(r.epoch, end) << r.letter << " " << r.time;
        }
        a_records += f.of("a").size();
        if (i == 0)
            continue;
        ASSERT_FALSE(f.records.empty());
        EXPECT_EQ(f.records[0].letter, "m");
        EXPECT_EQ(f.records[0].epoch, begin);
        ASSERT_EQ(f.of("a").size(), 2u);
        EXPECT_EQ(f.of("a").back().epoch, end - 10);
        answered_after_the_switch += f.value(f.of("a").back(), "Uc") == "01.000";
    }
    EXPECT_GE(a_records, 4u);
    EXPECT_GE(answered_after_the_switch, 1u);
}

} // namespace
