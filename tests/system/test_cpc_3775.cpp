// kiv2.cpc_3775 against the simulated model 3775 counter: the one-second instants from the
// status line, flow and count, the flags in the status and "F2", the monitor record, a flow of
// 0 giving no number, and the instants stopping with the comms.
#include "test_counter_station.h"

#include <cmath>

using namespace kiv2test;

namespace {

using Statuses = std::vector<CounterStatus>;
using Cpc3775 = CounterStation;

// "RSF" 1500 and "RCOUNT1" 3000 without "Q_cnc_cc_s": N = 3000 / 25 = 120, once a second,
// with the status line's values.
TEST_F(Cpc3775, InstantsEverySecond)
{
    device("cpc_3775.sim", {"set rsf 1500", "set rcount 3000"});
    start_client("kiv2.cpc_3775");
    ASSERT_TRUE(more(MSG_CPC_3775_INSTANT, 4));
    auto all = from_client<NET_CPC_3775_Instant>(MSG_CPC_3775_INSTANT);
    auto in = all.back();
    EXPECT_DOUBLE_EQ(in.concentration, 120);
    EXPECT_DOUBLE_EQ(in.P_ambient, 1013);
    EXPECT_DOUBLE_EQ(in.P_orifice, 501);
    EXPECT_EQ(in.liquid, 2);
    EXPECT_EQ(in.T_saturator, 35.0);
    EXPECT_EQ(in.T_condenser, 10.0);
    EXPECT_NEAR(in.Q, 25 / 16.667, 1e-9);
    EXPECT_DOUBLE_EQ(in.Q_inlet, 1.2);
    EXPECT_EQ(in.display_concentration, 1000);
    // The running record sits at offset 108, so its doubles are read by value, not by reference.
    EXPECT_EQ(double(in.running.start_time), in.start_time);
    // Each run re-arms the event one second after it ran: the period is a second plus the
    // time of the pass, never less.
    for (size_t k = 2; k < all.size(); ++k)
        EXPECT_GE(all[k].start_time - all[k - 1].start_time, 1.0) << k;
    auto common = from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT);
    ASSERT_EQ(common.size(), all.size());
    EXPECT_EQ(common.back().in, 120);
    EXPECT_EQ(common.back().start_time, in.start_time);
    EXPECT_EQ(statuses_of(MSG_CPC_3775_STATUS), (Statuses{{0, 0}, {1, 0}}));

    const double T = 1.8e9 + 1230;
    settle(T);
    DataRecord m;
    DataFile f;
    ASSERT_TRUE(wait_record("m", T, m, f));
    EXPECT_EQ(f.columns["m"], (std::vector<std::string>{"T1", "T2", "T3", "T4", "Q", "Qu", "P1",
                                                        "P2", "P3", "A", "ZLiquid"}));
    EXPECT_EQ(f.value(m, "ZLiquid"), "00002");
    EXPECT_DOUBLE_EQ(std::stod(f.value(m, "P1")), 1013);
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:54");
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// A flags word that changes goes out at once in 71; "F2" holds it for the period.
TEST_F(Cpc3775, AFlagsChangeSendsTheStatusAndReachesF2)
{
    device("cpc_3775.sim");
    start_client("kiv2.cpc_3775");
    ASSERT_TRUE(more(MSG_CPC_3775_INSTANT, 2));
    dev->must("set flags 0004");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3775_STATUS, {1, 4}));
    const double T = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T, a, f));
    EXPECT_EQ(f.value(a, "F2"), "0004");
    dev->must("set flags 0000");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3775_STATUS, {1, 0}, 2));
    EXPECT_EQ(statuses_of(MSG_CPC_3775_STATUS), (Statuses{{0, 0}, {1, 0}, {1, 4}, {1, 0}}));
}

// A flags word already raised at the start: first the status of the status line with it,
// then the status of the start of comms with the same word.
TEST_F(Cpc3775, FlagsRaisedAtTheStartAreAnnouncedTwice)
{
    device("cpc_3775.sim", {"set flags 0010"});
    start_client("kiv2.cpc_3775");
    ASSERT_TRUE(more(MSG_CPC_3775_INSTANT, 2));
    EXPECT_EQ(statuses_of(MSG_CPC_3775_STATUS), (Statuses{{0, 0}, {1, 0x10}, {1, 0x10}}));
}

// A sample flow of 0 gives no number rather than an infinite one, and so does a count that
// is no number; with "Q_cnc_cc_s" the key's flow holds whatever the counter measures.
TEST_F(Cpc3775, AFlowOfZeroOrACountOfNoNumberGivesNoNumber)
{
    device("cpc_3775.sim", {"set rsf 0", "set rcount 3000"});
    Process &p = start_client("kiv2.cpc_3775");
    ASSERT_TRUE(more(MSG_CPC_3775_INSTANT, 3));
    auto in = from_client<NET_CPC_3775_Instant>(MSG_CPC_3775_INSTANT).back();
    EXPECT_EQ(in.concentration, 9.999e-99);
    EXPECT_EQ(in.Q, 0);
    dev->must("set rsf 1500");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return from_client<NET_CPC_3775_Instant>(MSG_CPC_3775_INSTANT).back().concentration == 120;
    }));
    dev->must("set rcount ERR");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return from_client<NET_CPC_3775_Instant>(MSG_CPC_3775_INSTANT).back().concentration == 9.999e-99;
    }));
    EXPECT_TRUE(texts().empty()) << "answers of no number keep comms";
    p.stop();
    probe->clear();
    dev->must("set rcount 3000");
    start_client("kiv2.cpc_3775", "Q_cnc_cc_s = 25\n");
    ASSERT_TRUE(more(MSG_CPC_3775_INSTANT, 3));
    EXPECT_DOUBLE_EQ(from_client<NET_CPC_3775_Instant>(MSG_CPC_3775_INSTANT).back().concentration, 120);
}

// A counter that stops answering loses comms, and the instants stop with them.
TEST_F(Cpc3775, TheInstantsStopWithTheComms)
{
    device("cpc_3775.sim");
    start_client("kiv2.cpc_3775");
    ASSERT_TRUE(more(MSG_CPC_3775_INSTANT, 2));
    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    ASSERT_TRUE(probe->sync());
    size_t instants = count(MSG_CPC_3775_INSTANT);
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restore failed"));
    ASSERT_TRUE(wait_until([&] { return dev->hangups() >= 1; }));
    ASSERT_TRUE(probe->sync());
    EXPECT_EQ(count(MSG_CPC_3775_INSTANT), instants);
    EXPECT_EQ(statuses_of(MSG_CPC_3775_STATUS).back(), (CounterStatus{0, 0}));
}

} // namespace
