// kiv2.cpc_3010 against the simulated model 3010 counter with the real servers: the start of
// comms, the concentration from counts and time in the instants and the averages, the status
// on flag changes, and the averaging control pausing the averages.
#include "test_cpc_3010.h"

#include <cmath>
#include <numeric>

using namespace kiv2test;

namespace {

using Texts = std::vector<std::string>;

double mean_of(const std::vector<double> &v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

double stddev_of(const std::vector<double> &v)
{
    double m = mean_of(v), s = 0;
    for (double x : v)
        s += (x - m) * (x - m);
    return std::sqrt(s / double(v.size()));
}

// The readings of the instants that came after the `after`-th average message (0: from the
// start) and before the next one, in the order the probe received them.
std::vector<double> period_readings(const BusProbe &probe, size_t after)
{
    std::vector<double> out;
    size_t averages = 0;
    for (const BusMessage &m : probe.received()) {
        if (m.source != "CPC")
            continue;
        if (m.type == MSG_CPC_3010_AVERAGE && averages++ == after)
            break;
        if (m.type == MSG_CPC_3010_INSTANT && averages == after) {
            NET_CPC_3010_Instant in;
            memcpy(&in, m.data.data(), sizeof in);
            out.push_back(in.concentration);
        }
    }
    return out;
}

using Cpc3010 = Cpc3010Station;

TEST_F(Cpc3010, StartsCommsAsTheCounterAnswers)
{
    struct Case {
        const char *what;
        std::vector<std::string> commands;
        std::string start; // what the counter hears first
    } cases[] = {
        // The count line after "A00", then the first pass: a count and the status poll.
        {"OK to A00", {}, "ZE\rA00\rDC\rDC\rRD\rR1\rR2\rR5\rR0\r"},
        // No answer to "A00": "DC" twice to wake it, then the count line.
        {"no answer to A00", {"set a00 \"\""}, "ZE\rA00\rDC\rDC\rDC\rDC\rRD\rR1\rR2\rR5\rR0\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        probe->clear();
        counter(c.commands, std::string("cpc") + std::to_string(&c - cases));
        Process &p = client();
        ASSERT_TRUE(wait_status({1, 0, 0}));
        ASSERT_TRUE(more_instants(1));
        EXPECT_EQ(dev->received().substr(0, c.start.size()), c.start);
        EXPECT_EQ(statuses(), (std::vector<Status3010>{{0, 0, 0}, {1, 0, 0}}));
        NET_SERVER_InstrumentInfo ii;
        ASSERT_TRUE(registration(*probe, "CPC", ii));
        EXPECT_STREQ(ii.type, "cpc_3010");
        EXPECT_TRUE(texts().empty()) << texts().front();
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

// N = C / (t Q) for each count line; each reading goes out as the model's instant and as 38,
// with the running mean of the period so far; each average boundary sends 60 and 37 with the
// mean and deviation of the period's readings and writes them to the "a" record.
TEST_F(Cpc3010, ReadingsGoOutAsInstantsAndAverageIntoRecordsAndAverages)
{
    counter({"set concentration 1000", "set display 998.5", "set t_condenser 10.5",
             "set t_saturator 35.2"});
    client();
    ASSERT_TRUE(more_instants(3));
    dev->must("set concentration 2000");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto in = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT);
        return in.size() > 3 && in.back().concentration == 2000 && in[in.size() - 2].concentration == 2000;
    }));

    const double T0 = 1.8e9;
    for (int period = 0; period < 2; ++period) {
        double t = T0 + 600 * period;
        ASSERT_TRUE(send_new_average(*probe, t));
        ASSERT_TRUE(wait_count(MSG_CPC_3010_AVERAGE, size_t(period + 1)));
        ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, size_t(period + 1)));
        std::vector<double> readings = period_readings(*probe, size_t(period));
        ASSERT_FALSE(readings.empty());
        NET_CPC_3010_Avg avg = from_client<NET_CPC_3010_Avg>(MSG_CPC_3010_AVERAGE).back();
        NET_COMMON_CNC_Avg common = from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back();
        EXPECT_EQ(avg.start_time, t);
        EXPECT_NEAR(avg.concentration, mean_of(readings), 1e-9);
        EXPECT_NEAR(avg.stddev_concentration, stddev_of(readings), 1e-6);
        EXPECT_EQ(common.start_time, t);
        EXPECT_EQ(common.avg, avg.concentration);

        DataRecord a;
        DataFile f;
        ASSERT_TRUE(wait_record("a", t, a, f));
        EXPECT_NEAR(std::stod(f.value(a, "N")), avg.concentration, 0.051);
        EXPECT_EQ(f.value(a, "F1"), "0000");
        EXPECT_EQ(f.value(a, "F2"), "0000");
        ASSERT_TRUE(more_instants(3));
    }

    // Every instant: the reading, the polled values, the running mean and deviation of the
    // period so far; 38 repeats its time, reading and running mean.
    auto instants = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT);
    auto commons = from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT);
    ASSERT_EQ(instants.size(), commons.size());
    std::vector<double> period;
    size_t averages = 0, k = 0;
    for (const BusMessage &m : probe->received()) {
        if (m.source != "CPC")
            continue;
        if (m.type == MSG_CPC_3010_AVERAGE) {
            ++averages;
            period.clear();
        }
        if (m.type != MSG_CPC_3010_INSTANT)
            continue;
        const NET_CPC_3010_Instant &in = instants[k];
        const NET_COMMON_CNC_Instant &c = commons[k++];
        SCOPED_TRACE("instant " + std::to_string(k) + " after average " + std::to_string(averages));
        period.push_back(in.concentration);
        EXPECT_TRUE(in.concentration == 1000 || in.concentration == 2000) << in.concentration;
        EXPECT_EQ(in.display_concentration, 998.5);
        EXPECT_EQ(in.T_condenser, 10.5);
        EXPECT_EQ(in.T_saturator, 35.2);
        EXPECT_NEAR(in.running.concentration, mean_of(period), 1e-9);
        EXPECT_NEAR(in.running.stddev_concentration, stddev_of(period), 1e-6);
        EXPECT_EQ(in.running.start_time, in.start_time);
        EXPECT_EQ(c.start_time, in.start_time);
        EXPECT_EQ(c.in, in.concentration);
        EXPECT_EQ(c.ra, in.running.concentration);
    }

    // The monitor record shows the polled temperatures.
    const double TM = T0 + 1230;
    settle(TM);
    DataRecord m;
    DataFile f;
    ASSERT_TRUE(wait_record("m", TM, m, f));
    EXPECT_DOUBLE_EQ(std::stod(f.value(m, "T1")), 10.5);
    EXPECT_DOUBLE_EQ(std::stod(f.value(m, "T2")), 35.2);
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 3641 $ Sep 12 2012 17:49:54");
    EXPECT_EQ(f.columns["a"], (Texts{"F1", "F2", "N"}));
    EXPECT_EQ(f.columns["m"], (Texts{"T1", "T2"}));
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// The counting time decides: 236 counts in 10 s at the default flow of 1.415 L/min is
// 1.0007 cm^-3; a count line of time 0 gives no reading while the status poll still runs.
TEST_F(Cpc3010, TheDefaultFlowAndAZeroCountingTime)
{
    counter({"set dc_override 10,236"});
    st.write_config("[CPC]\nPort = " + dev->port("9600,8,N,1") + "\n");
    Process &p = st.start("kiv2.cpc_3010", {"CPC"});
    ASSERT_TRUE(p.wait_stderr("CPC: start-up complete"));
    ASSERT_TRUE(more_instants(2));
    auto in = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT).back();
    EXPECT_NEAR(in.concentration, 236.0 / (10 * 23.58333333), 1e-9);

    dev->must("set dc_override 0,0");
    size_t polls = asked("R5\r");
    ASSERT_TRUE(wait_until([&] { return asked("R5\r") >= polls + 3; }));
    probe->pump();
    size_t instants = count(MSG_CPC_3010_INSTANT);
    ASSERT_TRUE(wait_until([&] { return asked("R5\r") >= polls + 6; }));
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(count(MSG_CPC_3010_INSTANT), instants);
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// Each change of the flags word goes out at once in the status; an unchanged word sends
// nothing; the "F2" column holds every flag raised while averaging in its period.
TEST_F(Cpc3010, FlagChangesSendTheStatusAndReachTheRecord)
{
    counter();
    client();
    ASSERT_TRUE(wait_status({1, 0, 0}));
    const struct {
        const char *command;
        int flags;
    } steps[] = {
        {"set ready NOTREADY", 0x0001}, // not ready, the vacuum good
        {"set vacuum NOVAC", 0x0005},
        {"set liquid LOW", 0x0007},
        {"set ready READY", 0x0002},    // ready: the vacuum is not asked
        {"set liquid FULL", 0x0000},
    };
    std::vector<Status3010> expected = {{0, 0, 0}, {1, 0, 0}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.command);
        dev->must(s.command);
        ASSERT_TRUE(wait_status({1, 0, s.flags}));
        expected.push_back({1, 0, s.flags});
        size_t polls = asked("R5\r");
        ASSERT_TRUE(wait_until([&] { return asked("R5\r") >= polls + 3; }));
        ASSERT_TRUE(probe->sync());
        EXPECT_EQ(statuses(), expected);
    }
    size_t vacuum = asked("RV\r");
    size_t polls = asked("R5\r");
    ASSERT_TRUE(wait_until([&] { return asked("R5\r") >= polls + 3; }));
    EXPECT_EQ(asked("RV\r"), vacuum) << "the vacuum is asked only while not ready";

    const double T0 = 1.8e9;
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(send_new_average(*probe, T0));
    ASSERT_TRUE(wait_record("a", T0, a, f));
    EXPECT_EQ(f.value(a, "F2"), "0007");
    polls = asked("R5\r");
    ASSERT_TRUE(wait_until([&] { return asked("R5\r") >= polls + 2; }));
    ASSERT_TRUE(send_new_average(*probe, T0 + 600));
    ASSERT_TRUE(wait_record("a", T0 + 600, a, f));
    EXPECT_EQ(f.value(a, "F2"), "0000");
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// While the averaging control keeps samples out (bypass 147, contamination 148), readings go
// out with a running mean that does not move, and the period's average leaves them out; a
// period that admitted nothing has the missing value as its average.
TEST_F(Cpc3010, TheAveragingControlPausesTheAverages)
{
    struct Case {
        const char *what;
        int type;
    } cases[] = {{"bypass", MSG_LOG_AVG_BYPASS}, {"contamination", MSG_LOG_AVG_CONTAMINATION}};
    counter({"set concentration 1000"});
    client();
    double t = 1.8e9;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto pause = [&](bool on) {
            NET_LOG_AVG_Bypass state = {}; // the contamination message has the same layout
            state.bypassed = on;
            state.flush_until = -1;
            ASSERT_TRUE(probe->send(c.type, 1, nullptr, &state, sizeof state));
            settle(t += 1);
        };
        ASSERT_TRUE(more_instants(3));
        ASSERT_TRUE(send_new_average(*probe, t += 600));
        ASSERT_TRUE(more_instants(3));

        pause(true);
        dev->must("set concentration 5000");
        ASSERT_TRUE(probe->wait_for([&](auto &) {
            auto in = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT);
            return in.back().concentration == 5000;
        }));
        // The period the pause began in ends; the next lies wholly within the pause.
        size_t averages = count(MSG_CPC_3010_AVERAGE);
        ASSERT_TRUE(send_new_average(*probe, t += 600));
        ASSERT_TRUE(wait_count(MSG_CPC_3010_AVERAGE, averages + 1));
        ASSERT_TRUE(more_instants(2));
        ASSERT_TRUE(send_new_average(*probe, t += 600));
        ASSERT_TRUE(wait_count(MSG_CPC_3010_AVERAGE, averages + 2));
        ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, averages + 2));
        NET_CPC_3010_Avg none = from_client<NET_CPC_3010_Avg>(MSG_CPC_3010_AVERAGE).back();
        EXPECT_EQ(none.start_time, t);
        EXPECT_EQ(none.concentration, 9.999e-99);
        EXPECT_EQ(none.stddev_concentration, 9.999e-99);
        EXPECT_EQ(from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back().avg, 9.999e-99);
        DataRecord a;
        DataFile f;
        ASSERT_TRUE(wait_record("a", t, a, f));
        EXPECT_NE(f.value(a, "F1"), "0000") << "the system flags show the pause";

        // Readings of the pause: published, kept out of the running mean.
        ASSERT_TRUE(more_instants(2));
        dev->must("set concentration 1000");
        ASSERT_TRUE(probe->wait_for([&](auto &) {
            auto in = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT);
            return in.back().concentration == 1000;
        }));
        pause(false);
        ASSERT_TRUE(more_instants(3));
        ASSERT_TRUE(send_new_average(*probe, t += 600));
        ASSERT_TRUE(wait_count(MSG_CPC_3010_AVERAGE, averages + 3));
        NET_CPC_3010_Avg after = from_client<NET_CPC_3010_Avg>(MSG_CPC_3010_AVERAGE).back();
        EXPECT_EQ(after.concentration, 1000) << "only the readings after the pause";
        EXPECT_EQ(after.stddev_concentration, 0);
        size_t paused = 0;
        for (const auto &in : from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT))
            if (in.concentration == 5000) {
                ++paused;
                EXPECT_TRUE(in.running.concentration == 9.999e-99 ||
                            in.running.concentration == 1000)
                    << in.running.concentration;
            }
        EXPECT_GE(paused, 3u);
        probe->clear();
    }
}

} // namespace
