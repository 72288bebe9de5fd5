// kiv2.grimm against the simulated GRIMM sizer with the real servers: the start of comms and
// its size lines, the flow from two volume polls, the channel concentrations, the 5-second
// instants, the records, a smaller sizer, housekeeping lines that are too short, and count
// lines lost on the way.
#include "test_optical.h"

#include "util.h"

using namespace kiv2test;

namespace {

constexpr double RATE = 10.0;

class Grimm : public OpticalStation {
protected:
    void SetUp() override { start_station(RATE); }
    void start(const std::vector<std::string> &commands = {}, const std::string &keys = "")
    {
        device("grimm.sim", commands);
        client("grimm", keys);
    }
    bool wait_comms(double timeout = 60)
    {
        return probe->wait_for([&](auto &) {
            for (const NET_GRIMM_Status &s : from_client<NET_GRIMM_Status>(MSG_GRIMM_STATUS))
                if (s.have_comms)
                    return true;
            return false;
        }, timeout);
    }
    // The record "a" of an average period that started at t.
    void average(double t, DataRecord &r, DataFile &f)
    {
        ASSERT_TRUE(send_new_average(*probe, t));
        ASSERT_TRUE(wait_record("a", t, r, f));
    }
};

TEST_F(Grimm, StartsCommsThenStreamsConcentrationsFromThePolledFlow)
{
    double started = UTIL_ftime();
    start();
    ASSERT_TRUE(wait_comms());
    // R and the 30 s wait lie between the start and the status with comms.
    EXPECT_GE(UTIL_ftime() - started, 30.0);
    std::string heard = dev->received();
    EXPECT_EQ(heard.substr(0, 12), "S\rF\rC\rM\rJ\rR\r") << heard;

    // The four size lines of 31 channels: four 125, the last complete.
    std::vector<NET_GRIMM_Info> infos = from_client<NET_GRIMM_Info>(MSG_GRIMM_INFO);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_TRUE(UTIL_is_missing(infos[0].D[8]));
    for (int i = 0; i < 31; ++i)
        EXPECT_FALSE(UTIL_is_missing(infos[3].D[i])) << "channel " << i + 1;

    // The second poll gives the flow (1 L/min in the sizer); 120 particles are 1.44 cm^-3.
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT);
        return !v.empty() && !UTIL_is_missing(v.back().dN[30]);
    }, 60));
    NET_GRIMM_Instant in = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT).back();
    EXPECT_NEAR(in.Q, 1.0, 0.02);
    double total = 0;
    for (int i = 0; i < 31; ++i) {
        EXPECT_NEAR(in.dN[i], 1.44 / in.Q, 1e-9) << "channel " << i + 1;
        total += in.dN[i];
    }
    EXPECT_NEAR(in.N, total, 1e-9);
    EXPECT_EQ(in.loc, 21); // from the housekeeping line
    EXPECT_EQ(in.sens[2], 13);
    EXPECT_EQ(in.flags, 0);

    // Instants and 38 every 5 s of the clock, on the event's schedule.
    size_t n = count(MSG_COMMON_CNC_INSTANT);
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_INSTANT, n + 2));
    auto cnc = from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT);
    auto inst = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT);
    EXPECT_DOUBLE_EQ(cnc[n + 1].start_time - cnc[n].start_time, 5.0);
    EXPECT_DOUBLE_EQ(inst[n + 1].start_time - inst[n].start_time, 5.0);

    // Record "a": the flags, the total and 31 channel pairs.
    DataRecord r;
    DataFile f;
    average(1.8e9, r, f);
    ASSERT_EQ(f.columns["a"].size(), 3u + 62u);
    EXPECT_EQ(f.columns["a"][3], "Nb1");
    EXPECT_EQ(f.columns["a"].back(), "Nb31s");
    ASSERT_TRUE(wait_count(MSG_COMMON_CNC_AVERAGE, 1));
    auto avg = from_client<NET_GRIMM_Avg>(MSG_GRIMM_AVERAGE).back();
    EXPECT_NEAR(avg.N, from_client<NET_COMMON_CNC_Avg>(MSG_COMMON_CNC_AVERAGE).back().avg, 1e-9);
    EXPECT_NEAR(avg.dN[0], 1.44, 0.05);
}

// A cycle that lost one of its count lines is dropped whole: the channels never take counts
// of other channels (which would make some of them negative), and the next whole cycle gives
// every channel its own value again.
TEST_F(Grimm, ACycleThatLostALineIsDropped)
{
    start({"set period 3"});
    ASSERT_TRUE(wait_comms());
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT);
        return !v.empty() && !UTIL_is_missing(v.back().dN[30]);
    }, 60));
    for (int lost : {2, 3, 1, 4}) {
        SCOPED_TRACE("lost line " + std::to_string(lost));
        size_t n = count(MSG_GRIMM_INSTANT);
        dev->must("set skip " + std::to_string(lost));
        // Four instants of 5 s span the cycle with the lost line and two whole ones after it.
        ASSERT_TRUE(wait_count(MSG_GRIMM_INSTANT, n + 4));
        NET_GRIMM_Instant in = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT).back();
        for (int i = 0; i < 31; ++i)
            EXPECT_NEAR(in.dN[i], 1.44 / in.Q, 1e-9) << "channel " << i + 1;
    }
    for (const NET_GRIMM_Instant &in : from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT))
        for (int i = 0; i < 31; ++i) {
            if (!UTIL_is_missing(in.dN[i])) {
                EXPECT_GE(in.dN[i], 0) << "channel " << i + 1;
            }
        }
    // Lines out of step are no bad reports: comms stay.
    for (const std::string &t : texts())
        EXPECT_EQ(t.find("Comms lost"), std::string::npos) << t;
}

TEST_F(Grimm, TwelveChannelsMakeATwoLineCycle)
{
    // Its housekeeping lines report error code 4, which "F2" of the period shows.
    start({"set channels 12", "set pline \"P 26 12 26 10 12 21 1 4 98 450 0 3 11 12 13\""},
          "Channels = 12\n");
    ASSERT_TRUE(wait_comms());
    EXPECT_EQ(count(MSG_GRIMM_INFO), 2u);
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT);
        return !v.empty() && !UTIL_is_missing(v.back().dN[11]);
    }, 60));
    NET_GRIMM_Instant in = from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT).back();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(in.dN[i], 1.44 / in.Q, 1e-9) << "channel " << i + 1;
    // Channels the sizer does not have stay missing and out of the total.
    for (int i = 12; i < 31; ++i)
        EXPECT_TRUE(UTIL_is_missing(in.dN[i])) << "channel " << i + 1;
    EXPECT_NEAR(in.N, 12 * 1.44 / in.Q, 1e-9);
    DataRecord r;
    DataFile f;
    average(1.8e9, r, f);
    EXPECT_EQ(f.columns["a"].size(), 3u + 24u);
    EXPECT_EQ(f.columns["a"].back(), "Nb12s");
    EXPECT_EQ(f.value(r, "F2"), "0004");
    EXPECT_EQ(from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT).back().flags, 4);
}

TEST_F(Grimm, ShortHousekeepingLinesAreBadReports)
{
    start({"set pline \"P 26 12 26 10 12 21 1 0 98 450 0 3 11 12\"", "set period 3"});
    ASSERT_TRUE(wait_comms());
    ASSERT_TRUE(wait_monitor(*probe, "OPC: Excessive bad reports", 1, 120));
    for (const NET_GRIMM_Instant &in : from_client<NET_GRIMM_Instant>(MSG_GRIMM_INSTANT))
        EXPECT_EQ(in.loc, -1); // never taken
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(send_monitor_record(*probe, 1e9));
    ASSERT_TRUE(wait_record("m", 1e9, r, f));
    EXPECT_EQ(f.value(r, "ZLoc"), "99");
    EXPECT_EQ(f.value(r, "ZGF"), "9");
    EXPECT_EQ(f.value(r, "A"), "9999");
}

} // namespace
