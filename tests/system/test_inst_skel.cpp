// kiv2.inst_skel against a simulated template device, with the real message and serial
// servers: registration, the average and monitor records, the comms states and the ways the
// program ends.
#include "bus_log.h"
#include "bus_probe.h"
#include "datafile.h"
#include "harness.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>

using namespace kiv2test;

namespace {

const std::string POLL = "Poll instrument\r\n";
// The library clock of the programs runs this much faster, so the 20 s long pause takes 2 s.
constexpr double FAST = 10.0;

// A station with both servers, a template device and kiv2.inst_skel as "SKEL".
class InstSkel : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.set_fast_clock(FAST);
        st.export_env();
        msgd = &start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override { probe.reset(); }

    void device(const std::string &profile_text = "")
    {
        std::string profile = KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim";
        if (!profile_text.empty())
            profile = SimDevice::write_profile(st, "skel", profile_text);
        dev = std::make_unique<SimDevice>(st, "skel", profile);
    }
    Process &client(const std::string &keys = "")
    {
        st.write_config("[SKEL]\nPort = " + dev->port("9600,8,N,1") + "\n" + keys);
        Process &p = st.start("kiv2.inst_skel", {"SKEL"});
        EXPECT_TRUE(p.wait_stderr("SKEL: start-up complete")) << p.err_text();
        return p;
    }
    // The client working the device, then the device silent until the retry failed too.
    Process &client_after_failed_retry()
    {
        device();
        Process &p = client();
        EXPECT_TRUE(wait_polls(2));
        dev->must("silence on");
        EXPECT_TRUE(wait_monitor(*probe, "SKEL: Comms restore failed"));
        return p;
    }
    size_t polls() { return dev->received().size() / POLL.size(); }
    bool wait_polls(size_t n)
    {
        return wait_until([&] { return polls() >= n; });
    }
    std::vector<std::string> texts() { return monitor_lines(*probe, "SKEL"); }
    // The one data file's record of `letter` stamped `t`, once it is there.
    bool wait_record(const std::string &letter, double t, DataRecord &out)
    {
        return wait_until([&] {
            for (const DataRecord &r : read_data_dir(st.datadir()).of(letter))
                if (r.epoch == t) {
                    out = r;
                    return true;
                }
            return false;
        });
    }

    Station st;
    Process *msgd = nullptr;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
};

using Texts = std::vector<std::string>;

TEST_F(InstSkel, RegistersItsTypeDisplayNameAndIdentifier)
{
    struct Case {
        const char *keys;
        std::string display;
        char id;
    } cases[] = {
        {"", "SKEL", '\0'},
        {"DisplayName = Main template\nIdentifierChar = Sx\nOutPort = /dev/null:9600,9,N,1\n",
         "Main template", 'S'},
        {"DisplayName = A display name forty characters long, yes\n",
         std::string("A display name forty characters long, yes").substr(0, 31), '\0'},
    };
    device();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        probe->clear();
        Process &p = client(c.keys);
        NET_SERVER_InstrumentInfo ii;
        ASSERT_TRUE(probe->wait_for([&](auto &) { return registration(*probe, "SKEL", ii); }));
        EXPECT_STREQ(ii.type, "inst_skel");
        EXPECT_EQ(ii.display_name, c.display);
        EXPECT_EQ(ii.id_ch, c.id);
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

// The device counts 1, 2, 3, ... one number per poll, so a period that took the values a..b
// has the mean (a + b) / 2: from the means the records give, the last value of each period
// follows, and it must lie between the polls counted before the boundary was sent and after
// its record appeared.
TEST_F(InstSkel, AverageRecordsHoldTheMeanOfEachPeriodAndMonitorRecordsTheRunningMean)
{
    device("eol \"\\n\\r\"\n"
           "counter reading 1 1\n"
           "on \"Poll instrument\\r\\n\" line \"{reading}\"\n");
    client();
    ASSERT_TRUE(wait_polls(3));
    const double T0 = 1.8e9;
    double last = 0; // the last value of the period before
    for (int i = 0; i < 3; ++i) {
        double t = T0 + 600 * i;
        size_t before = polls();
        ASSERT_TRUE(send_new_average(*probe, t));
        DataRecord a;
        ASSERT_TRUE(wait_record("a", t, a)) << i;
        size_t after = polls();
        DataFile f = read_data_dir(st.datadir());
        EXPECT_EQ(f.value(a, "F"), "0000");
        double mean = std::stod(f.value(a, "Var"));
        double b = 2 * mean - (last + 1);
        EXPECT_EQ(b, std::floor(b)) << "period " << i << " mean " << mean;
        EXPECT_GE(b, last + 1) << "period " << i;
        EXPECT_GE(b, double(before) - 1) << "period " << i;
        EXPECT_LE(b, double(after)) << "period " << i;
        last = b;
        ASSERT_TRUE(wait_polls(after + 3));
    }

    size_t before = polls();
    const double TM = T0 + 1800 + 60;
    ASSERT_TRUE(send_monitor_record(*probe, TM));
    DataRecord m;
    ASSERT_TRUE(wait_record("m", TM, m));
    DataFile f = read_data_dir(st.datadir());
    double k = 2 * std::stod(f.value(m, "Varm")) - (last + 1);
    EXPECT_EQ(k, std::floor(k));
    EXPECT_GE(k, double(before) - 1);
    EXPECT_LE(k, double(polls()));
    EXPECT_EQ(f.value(m, "F"), "0000");
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:56");
    EXPECT_EQ(f.columns["a"], (Texts{"F", "Var"}));
    EXPECT_EQ(f.columns["m"], (Texts{"F", "Varm"}));
    EXPECT_TRUE(texts().empty()) << texts().front();
}

TEST_F(InstSkel, ALineWithoutANumberAddsNothingToTheMean)
{
    device();
    client();
    dev->must("set reading no-number");
    ASSERT_TRUE(wait_polls(polls() + 2));
    const double T0 = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T0));
    DataRecord a;
    ASSERT_TRUE(wait_record("a", T0, a));
    ASSERT_TRUE(wait_polls(polls() + 3));
    ASSERT_TRUE(send_new_average(*probe, T0 + 600));
    ASSERT_TRUE(wait_record("a", T0 + 600, a));
    EXPECT_EQ(read_data_dir(st.datadir()).value(a, "Var"), "999.9") << "the missing text";
    EXPECT_TRUE(texts().empty()) << "every line is a report";
}

TEST_F(InstSkel, SilenceLosesCommsRetriesOnceThenWaitsLongWithResetsUntilItAnswers)
{
    device();
    client();
    ASSERT_TRUE(wait_polls(2));
    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "SKEL: Comms restore failed"));
    EXPECT_EQ(texts(), (Texts{"SKEL: Comms lost", "SKEL: Comms restore failed"}));
    // The retry that failed is reported, not followed by a reset; each failure after a long
    // wait resets the port instead, without a word.
    int hangups = dev->hangups();
    ASSERT_TRUE(wait_until([&] { return dev->hangups() >= hangups + 2; }, 30.0));
    probe->pump();
    EXPECT_EQ(texts(), (Texts{"SKEL: Comms lost", "SKEL: Comms restore failed"}));

    dev->must("silence off");
    ASSERT_TRUE(wait_monitor(*probe, "SKEL: Comms restored", 1, 30.0));
    size_t now = polls();
    EXPECT_TRUE(wait_polls(now + 3)) << "polling goes on once a second";
    EXPECT_EQ(texts(),
              (Texts{"SKEL: Comms lost", "SKEL: Comms restore failed", "SKEL: Comms restored"}));
    for (const MonitorText &t : monitor_texts(*probe, "SKEL")) {
        EXPECT_TRUE(t.error);
        EXPECT_EQ(t.time, std::floor(t.time));
    }
}

TEST_F(InstSkel, SilentAtStartFailsToInitializeThenRestoreFailsOnce)
{
    device("eol \"\\n\\r\"\nsilence on\non \"Poll instrument\\r\\n\" line \"12.5\"\n");
    client();
    ASSERT_TRUE(wait_monitor(*probe, "SKEL: Comms restore failed"));
    int hangups = dev->hangups();
    ASSERT_TRUE(wait_until([&] { return dev->hangups() >= hangups + 1; }, 30.0));
    probe->pump();
    EXPECT_EQ(texts(), (Texts{"SKEL: Failed to initialize comms", "SKEL: Comms restore failed"}));
}

TEST_F(InstSkel, AStopWhileCommsAreDownEndsWithCodeZeroAndNoMoreText)
{
    Process &p = client_after_failed_retry();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
    // Its link closed at exit: the server announced its departure.
    EXPECT_TRUE(probe->wait_type(MSG_NOTIFY_CLIENT_TERMINATE, "SKEL"));
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(texts(), (Texts{"SKEL: Comms lost", "SKEL: Comms restore failed"}));
}

// A stop during the long pause ends the client there: no further start attempt, with its
// poll and its port reset, reaches the device. (Closing the port at exit is no reset.)
TEST_F(InstSkel, AStopDuringTheLongPauseExitsWithoutTouchingTheDevice)
{
    Process &p = client_after_failed_retry();
    // After the reset that follows a failed attempt, the client handles its messages and
    // goes into the long pause (20 s, 2 s on this clock): its answer to a flush request sent
    // during the reset says it is there.
    int hangups = dev->hangups();
    ASSERT_TRUE(wait_until([&] { return dev->hangups() > hangups; }, 30.0, 0.005));
    probe->clear();
    ASSERT_TRUE(send_log_flush(*probe));
    ASSERT_TRUE(probe->wait_type(MSG_LOG_INFO, "SKEL"));
    size_t received = dev->received().size();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(dev->received().size(), received) << "a poll after the stop";
}

TEST_F(InstSkel, TheMessageServerGoingAwayEndsItWithCodeZero)
{
    struct Case {
        const char *what;
        bool silent;
    } cases[] = {{"comms up", false}, {"in the long wait", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Station s;
        s.set_fast_clock(FAST);
        Process &server = start_msgd(s);
        start_seriald(s);
        SimDevice d(s, "skel", KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
        if (c.silent)
            d.must("silence on");
        s.write_config("[SKEL]\nPort = " + d.port("9600,8,N,1") + "\n");
        Process &p = s.start("kiv2.inst_skel", {"SKEL"});
        ASSERT_TRUE(p.wait_stderr("SKEL: start-up complete"));
        if (c.silent) {
            ASSERT_TRUE(wait_until([&] { return d.hangups() >= 1; }, 30.0));
        }
        server.stop();
        EXPECT_EQ(p.wait_exit(), 0) << p.err_text();
    }
}

} // namespace
