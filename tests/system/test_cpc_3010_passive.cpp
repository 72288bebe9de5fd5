// kiv2.cpc_3010_passive against a simulated model 3010 counter that something else drives:
// readings from the time and count lines with the client writing nothing, foreign lines
// tolerated for "Timeout" after the last count, and the "Timeout" key's bad values.
#include "test_counter_station.h"

using namespace kiv2test;

namespace {

using Statuses = std::vector<CounterStatus>;
using Texts = std::vector<std::string>;
using Passive = CounterStation;

// "6" then "142,0": N = 142 / (6 x 23.58333333) at the default flow; the model 3010's
// instant with the polled values missing, 38 beside it; the counter hears nothing.
TEST_F(Passive, TimeAndCountLinesMakeReadings)
{
    device("cpc_3010_passive.sim", {"set seconds 6", "set counts 142"});
    start_client("kiv2.cpc_3010_passive");
    ASSERT_TRUE(more(MSG_CPC_3010_INSTANT, 3));
    auto in = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT).back();
    EXPECT_NEAR(in.concentration, 142.0 / (6 * 23.58333333), 1e-9);
    EXPECT_NEAR(in.concentration, 1.0035, 1e-4);
    EXPECT_EQ(in.display_concentration, 9.999e-99);
    EXPECT_EQ(in.T_condenser, 9.999e-99);
    EXPECT_EQ(in.T_saturator, 9.999e-99);
    auto common = from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT).back();
    EXPECT_EQ(common.in, in.concentration);
    EXPECT_EQ(common.start_time, in.start_time);
    EXPECT_EQ(statuses_of(MSG_CPC_3010_STATUS), (Statuses{{0, 0}, {1, 0}}));
    for (const auto &s : from_client<NET_CPC_3010_Status>(MSG_CPC_3010_STATUS))
        EXPECT_FALSE(s.dip_error);
    NET_SERVER_InstrumentInfo ii;
    ASSERT_TRUE(registration(*probe, "CPC", ii));
    EXPECT_STREQ(ii.type, "cpc_3010");
    EXPECT_EQ(dev->received(), "") << "a listen-only client writes nothing";
    EXPECT_TRUE(texts().empty()) << texts().front();
}

// Only foreign lines: comms stand until "Timeout" (here 0:05, 5 s) has passed since the last
// count line, then they are lost; counts again, they come back.
TEST_F(Passive, ForeignLinesAreToleratedForTheTimeout)
{
    device("cpc_3010_passive.sim");
    start_client("kiv2.cpc_3010_passive", "Timeout = 0:05\n");
    ASSERT_TRUE(wait_status_of(MSG_CPC_3010_STATUS, {1, 0}));
    ASSERT_TRUE(more(MSG_CPC_3010_INSTANT, 2));
    dev->must("set seconds STANDBY");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    double last = from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT).back().start_time;
    double lost = 0;
    for (const MonitorText &m : monitor_texts(*probe, "CPC"))
        if (m.text == "CPC: Comms lost")
            lost = m.time;
    EXPECT_GE(lost, last + 5 - 1) << "not before the timeout (the text is stamped in whole seconds)";
    EXPECT_LE(lost, last + 5 + 2);
    EXPECT_EQ(statuses_of(MSG_CPC_3010_STATUS).back(), (CounterStatus{0, 0}));

    dev->must("set seconds 1");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", 1, 30.0));
    ASSERT_TRUE(more(MSG_CPC_3010_INSTANT, 2));
    EXPECT_EQ(dev->received(), "");
}

// A negative count loses comms at once.
TEST_F(Passive, ANegativeCountLosesComms)
{
    device("cpc_3010_passive.sim");
    start_client("kiv2.cpc_3010_passive");
    ASSERT_TRUE(more(MSG_CPC_3010_INSTANT, 2));
    dev->must("set counts -5");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restore failed"));
    EXPECT_EQ(texts(), (Texts{"CPC: Comms lost", "CPC: Comms restore failed"}));
    for (const auto &in : from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT))
        EXPECT_GT(in.concentration, 0);
}

// A "Timeout" that is no duration above 0 is reported with its value and the 6 s default
// holds, so comms still start.
TEST_F(Passive, ABadTimeoutKeepsTheDefault)
{
    device("cpc_3010_passive.sim");
    for (const char *bad : {"junk", "0", "-5", "1:x"}) {
        SCOPED_TRACE(bad);
        probe->clear();
        Process &p = start_client("kiv2.cpc_3010_passive", std::string("Timeout = ") + bad + "\n");
        EXPECT_NE(p.err_text().find(std::string("Invalid Timeout \"") + bad + "\""), std::string::npos)
            << p.err_text();
        EXPECT_NE(p.err_text().find("using 6 s"), std::string::npos) << p.err_text();
        ASSERT_TRUE(more(MSG_CPC_3010_INSTANT, 2));
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

} // namespace
