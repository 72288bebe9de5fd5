// kiv2.cpc_3781 against the simulated model 3781 counter: the start of the stream, N from the
// data records and the flow of the status records, the flags in the status and "F2", the
// monitor record, bad records, and the stream started again after a loss of comms.
#include "test_counter_station.h"

using namespace kiv2test;

namespace {

using Statuses = std::vector<CounterStatus>;
using Cpc3781 = CounterStation;

const char START[] = "SM,0,0\rLM,0\rSM,4,10\r";

// The three commands start the stream; S with flow 1500 and D with t 1 and C 50 give the
// instant N = 50 / (1 x 1.5 x 16.66667) = 2.0 with Q 1.5, once a second.
TEST_F(Cpc3781, TheStreamGivesNAndTheFlow)
{
    device("cpc_3781.sim", {"set flow 1500", "set count 50"});
    start_client("kiv2.cpc_3781");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto all = from_client<NET_CPC_3781_Instant>(MSG_CPC_3781_INSTANT);
        return !all.empty() && std::abs(all.back().concentration - 2.0) < 1e-6;
    }));
    EXPECT_EQ(dev->received().substr(0, sizeof START - 1), START);
    auto in = from_client<NET_CPC_3781_Instant>(MSG_CPC_3781_INSTANT).back();
    EXPECT_DOUBLE_EQ(in.Q, 1.5);
    EXPECT_EQ(in.P, 1013);
    EXPECT_EQ(in.T_saturator, 39.0);
    EXPECT_EQ(in.T_growth, 60.0);
    EXPECT_EQ(in.T_optics, 40.0);
    EXPECT_EQ(in.display_concentration, 9.999e-99);
    EXPECT_EQ(statuses_of(MSG_CPC_3781_STATUS), (Statuses{{0, 0}, {1, 0}}));

    const double T = 1.8e9 + 1230;
    settle(T);
    DataRecord m;
    DataFile f;
    ASSERT_TRUE(wait_record("m", T, m, f));
    EXPECT_EQ(f.columns["m"], (std::vector<std::string>{"T1", "T2", "T3", "Q", "P"}));
    EXPECT_DOUBLE_EQ(std::stod(f.value(m, "Q")), 1.5);
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:54");
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// A flags word that changes goes out at once in 74, and "F2" holds it for the period.
TEST_F(Cpc3781, AFlagsChangeSendsTheStatusAndReachesF2)
{
    device("cpc_3781.sim");
    start_client("kiv2.cpc_3781");
    ASSERT_TRUE(more(MSG_CPC_3781_INSTANT, 2));
    dev->must("set flags 0004");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3781_STATUS, {1, 4}));
    const double T = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T, a, f));
    EXPECT_EQ(f.value(a, "F2"), "0004");
}

// A flow field of no number leaves the flow missing, so N is missing too, not ~1e101; lines
// of A, C and L records are no bad reports, but a status record of four fields is.
TEST_F(Cpc3781, BadRecords)
{
    device("cpc_3781.sim", {"set flow Fxx"});
    start_client("kiv2.cpc_3781");
    ASSERT_TRUE(more(MSG_CPC_3781_INSTANT, 3));
    auto in = from_client<NET_CPC_3781_Instant>(MSG_CPC_3781_INSTANT).back();
    EXPECT_EQ(in.Q, 9.999e-99);
    EXPECT_EQ(in.concentration, 9.999e-99);
    dev->must("set flow 1500");
    for (int i = 0; i < 12; ++i)
        dev->must("send \"A,1\\n\\rC,2\\n\\rL,3\\n\\r\"");
    ASSERT_TRUE(more(MSG_CPC_3781_INSTANT, 2));
    EXPECT_TRUE(texts().empty()) << texts().front();
    for (int i = 0; i < 11; ++i)
        dev->must("send \"S,1500,1013,39,60\\n\\r\"");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Excessive bad reports"));
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
}

// After a loss of comms the client stops and starts the stream again with the same commands.
TEST_F(Cpc3781, TheStreamStartsAgainAfterALoss)
{
    device("cpc_3781.sim");
    start_client("kiv2.cpc_3781");
    ASSERT_TRUE(more(MSG_CPC_3781_INSTANT, 2));
    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    dev->must("clear");
    dev->must("silence off");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", 1, 40.0));
    EXPECT_NE(dev->received().find(START), std::string::npos) << dev->received();
    ASSERT_TRUE(more(MSG_CPC_3781_INSTANT, 2));
}

} // namespace
