// kiv2.cpc_3783 against the simulated model 3783 counter: the clock set to UTC at the start,
// N from count and live time, the liquid state in the status, the monitor record, and the
// start failing on a clock answer other than "OK".
#include "test_counter_station.h"

#include <ctime>
#include <regex>

using namespace kiv2test;

namespace {

using Cpc3783 = CounterStation;

// The status with its liquid-full byte.
struct Status3783 {
    int have_comms, flags, full;
    bool operator==(const Status3783 &) const = default;
};
std::vector<Status3783> statuses(const BusProbe &probe)
{
    std::vector<Status3783> out;
    for (auto &s : messages_from<NET_CPC_3783_Status>(probe, MSG_CPC_3783_STATUS, "CPC"))
        out.push_back({s.have_comms, s.flags, s.full});
    return out;
}

// The clock command carries the UTC time; a lower-case "ok" passes. 200 counts over a live
// time of 1 s give N = 100 on the fixed flow.
TEST_F(Cpc3783, TheClockIsSetAndNComesFromTheCount)
{
    device("cpc_3783.sim", {"set clock_answer ok", "set count 200"});
    start_client("kiv2.cpc_3783");
    ASSERT_TRUE(more(MSG_CPC_3783_INSTANT, 1));
    // The clock command holds the station clock's UTC time, just before the first instant.
    std::smatch m;
    std::string got = dev->received();
    ASSERT_TRUE(std::regex_search(got, m, std::regex("SR,(\\d{4}),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\r"))) << got;
    struct tm tm = {};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    double first = from_client<NET_CPC_3783_Instant>(MSG_CPC_3783_INSTANT).front().start_time;
    double sent = (double)timegm(&tm);
    EXPECT_LE(sent, first);
    EXPECT_GT(sent, first - 10) << m[0].str();
    EXPECT_EQ(got.find("SM,0,10\rSM,0,10\r"), 0u) << got;
    ASSERT_TRUE(more(MSG_CPC_3783_INSTANT, 3));
    auto in = from_client<NET_CPC_3783_Instant>(MSG_CPC_3783_INSTANT).back();
    EXPECT_NEAR(in.concentration, 100, 1e-3);
    EXPECT_EQ(in.P_absolute, 1013);
    EXPECT_EQ(in.T_inlet, 24);
    EXPECT_EQ(in.T_cabinet, 30);
    EXPECT_EQ(in.V_pulse, 1200);
    EXPECT_EQ(in.liquid, 10);
    EXPECT_EQ(statuses(*probe), (std::vector<Status3783>{{0, 0, 1}, {1, 0, 1}}));

    const double T = 1.8e9 + 1230;
    settle(T);
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(wait_record("m", T, r, f));
    EXPECT_EQ(f.value(r, "ZLiquid"), "00010");
    EXPECT_EQ(f.value(r, "P3"), "095");
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// "RLL" answering LOW,5 publishes full 0 with the level; a flags change goes out with the
// old liquid state; a loss of comms sends full 1.
TEST_F(Cpc3783, TheLiquidStateAndFlagsInTheStatus)
{
    device("cpc_3783.sim");
    start_client("kiv2.cpc_3783");
    ASSERT_TRUE(more(MSG_CPC_3783_INSTANT, 2));
    dev->must("set flags 0010");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses(*probe).back() == Status3783{1, 0x10, 1}; }));
    dev->must("set rll LOW,5");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses(*probe).back() == Status3783{1, 0x10, 0}; }));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return from_client<NET_CPC_3783_Instant>(MSG_CPC_3783_INSTANT).back().liquid == 5;
    }));
    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses(*probe).back() == Status3783{0, 0, 1}; }));
}

// A clock answer other than "OK" fails the start; an "RLL" answer without its level loses
// comms.
TEST_F(Cpc3783, BadAnswers)
{
    device("cpc_3783.sim", {"set clock_answer ERR"});
    st.write_config(section());
    st.start("kiv2.cpc_3783", {"CPC"});
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Failed to initialize comms"));
    dev->must("set clock_answer OK");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", 1, 40.0));
    ASSERT_TRUE(more(MSG_CPC_3783_INSTANT, 1));
    dev->must("set rll FULL");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
}

} // namespace
