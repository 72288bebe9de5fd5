// kiv2.cpc_3022 against the simulated model 3022 counter: the concentration from the data
// block, the polled values and the flow in L/min, the flags in the status and "F2", and a
// block a line short losing comms.
#include "test_counter_station.h"

using namespace kiv2test;

namespace {

using Statuses = std::vector<CounterStatus>;
using Cpc3022 = CounterStation;

// A block of "10" and "236,12" and 15 more lines: N = 236 / (10 x 23.58333333) at the default
// flow; the flow answered 25 cm^3/s shows as 1.5 L/min; "R0" goes out with a carriage return
// alone.
TEST_F(Cpc3022, TheBlockGivesTheReadingAndThePollTheValues)
{
    device("cpc_3022.sim", {"set seconds 10", "set counts 236", "set flow 25",
                            "set t_condenser 10.5", "set t_optics 38.5"});
    start_client("kiv2.cpc_3022");
    ASSERT_TRUE(more(MSG_CPC_3022_INSTANT, 2));
    auto in = from_client<NET_CPC_3022_Instant>(MSG_CPC_3022_INSTANT).back();
    EXPECT_NEAR(in.concentration, 236.0 / (10 * 23.58333333), 1e-9);
    EXPECT_NEAR(in.concentration, 1.0007, 1e-4);
    EXPECT_DOUBLE_EQ(in.Q, 25 * 0.06);
    EXPECT_EQ(in.display_concentration, 1000.0);
    EXPECT_EQ(in.T_condenser, 10.5);
    EXPECT_EQ(in.T_saturator, 35.0);
    EXPECT_EQ(in.T_optics, 38.5);
    EXPECT_EQ(in.running.start_time, in.start_time);
    EXPECT_EQ(from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT).back().in, in.concentration);
    EXPECT_EQ(statuses_of(MSG_CPC_3022_STATUS), (Statuses{{0, 0}, {1, 0}}));
    EXPECT_GT(asked("R0\r"), 0u);
    EXPECT_EQ(asked("R0\r\n"), 0u);

    const double T = 1.8e9 + 1230;
    settle(T);
    DataRecord m;
    DataFile f;
    ASSERT_TRUE(wait_record("m", T, m, f));
    EXPECT_EQ(f.columns["m"], (std::vector<std::string>{"T1", "T2", "T3", "Q"}));
    EXPECT_DOUBLE_EQ(std::stod(f.value(m, "T1")), 10.5);
    EXPECT_DOUBLE_EQ(std::stod(f.value(m, "Q")), 1.5);
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 2970 $ Sep 12 2012 17:49:54");
}

// "R5" not READY: the status with flag 1 at once, and "F2" shows it in its period.
TEST_F(Cpc3022, NotReadyRaisesFlagOne)
{
    device("cpc_3022.sim");
    start_client("kiv2.cpc_3022");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3022_STATUS, {1, 0}));
    dev->must("set ready NOTREADY");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3022_STATUS, {1, 1}));
    dev->must("set liquid LOW");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3022_STATUS, {1, 3}));
    const double T = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, T));
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", T, a, f));
    EXPECT_EQ(f.value(a, "F2"), "0003");
    EXPECT_EQ(statuses_of(MSG_CPC_3022_STATUS), (Statuses{{0, 0}, {1, 0}, {1, 1}, {1, 3}}));
}

// A block of only 16 lines (comms lost after the wait for the seventeenth), a negative
// counting time or count: comms lost at once, back once the counter is right. The start of
// comms flushes what is left of the bad block, so its lines are not read as a new block and
// the answers of the poll stay in step.
TEST_F(Cpc3022, ABadBlockLosesComms)
{
    const struct { const char *what, *fault, *cure; } cases[] = {
        {"16 lines", "set last \"\"", "set last 0"},
        {"negative counting time", "set seconds -1", "set seconds 1"},
        {"negative count", "set counts -5", "set counts 24000"},
    };
    device("cpc_3022.sim");
    start_client("kiv2.cpc_3022");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(more(MSG_CPC_3022_INSTANT, 2));
        size_t losses = count_monitor(*probe, "CPC: Comms lost");
        dev->must(c.fault);
        ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost", losses + 1));
        ASSERT_TRUE(probe->wait_for([&](auto &) {
            return statuses_of(MSG_CPC_3022_STATUS).back() == CounterStatus{0, 0};
        }));
        dev->must(c.cure);
        ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", losses + 1, 30.0));
        ASSERT_TRUE(more(MSG_CPC_3022_INSTANT, 2));
        EXPECT_EQ(statuses_of(MSG_CPC_3022_STATUS).back(), (CounterStatus{1, 0}))
            << "the rest of a bad block is not taken for the next one";
    }
    ASSERT_TRUE(more(MSG_CPC_3022_INSTANT, 1));
    for (const auto &in : from_client<NET_CPC_3022_Instant>(MSG_CPC_3022_INSTANT))
        EXPECT_GT(in.concentration, 0) << "no reading of a bad block";
}

// One block of 18 lines: that block ends comms and the start flushes its last line, so it is
// never read as an answer; every poll after it is in step (the counter is ready and full,
// its values as it sends them) and comms stay.
TEST_F(Cpc3022, ABlockWithALineMoreIsDroppedAndTheAnswersStayInStep)
{
    device("cpc_3022.sim");
    start_client("kiv2.cpc_3022");
    ASSERT_TRUE(more(MSG_CPC_3022_INSTANT, 2));
    dev->must("set last \"0\\n\\r0\"");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost", 1));
    dev->must("set last 0");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", 1, 30.0));
    size_t settled = count(MSG_CPC_3022_INSTANT);
    ASSERT_TRUE(more(MSG_CPC_3022_INSTANT, 5));
    EXPECT_EQ(count_monitor(*probe, "CPC: Comms lost"), 1u);
    for (const CounterStatus &s : statuses_of(MSG_CPC_3022_STATUS))
        EXPECT_EQ(s.flags, 0) << "a late answer taken for R5 or R0";
    auto in = from_client<NET_CPC_3022_Instant>(MSG_CPC_3022_INSTANT);
    for (size_t i = settled; i < in.size(); ++i) {
        EXPECT_EQ(in[i].display_concentration, 1000.0) << i;
        EXPECT_EQ(in[i].T_condenser, 10.0) << i;
        EXPECT_EQ(in[i].T_optics, 38.0) << i;
    }
}

} // namespace
