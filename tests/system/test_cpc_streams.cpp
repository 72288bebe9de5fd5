// The counters that stream their readings unasked, against their simulated devices: the
// pulse-counting interface (kiv2.cpc_pulse: one channel's count of each line over the flow,
// the "Channel" key, bad reports) and the model 3703 (kiv2.cpc_3703: the unit of each reading,
// rescaling by the flow, bad reports).
#include "test_counter_station.h"

using namespace kiv2test;

namespace {

using Streams = CounterStation;

// The count of the configured channel over the flow; a channel that is no number, 0 or
// negative is channel 1, and a junk one is reported on stderr.
TEST_F(Streams, PulseTakesTheConfiguredChannel)
{
    device("cpc_pulse.sim", {"set c1 123", "set c2 456", "set c3 789"});
    const struct { const char *channel; double count; bool warned; } cases[] = {
        {"2", 456, false}, {"3", 789, false}, {"junk", 123, true}, {"0", 123, false},
        {"-3", 123, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        probe->clear();
        Process &p = start_client("kiv2.cpc_pulse", std::string("Channel = ") + c.channel + "\n");
        ASSERT_TRUE(more(MSG_CPC_PULSE_INSTANT, 2));
        auto in = from_client<NET_CPC_Pulse_Instant>(MSG_CPC_PULSE_INSTANT).back();
        EXPECT_NEAR(in.concentration, c.count / 23.58333333, 1e-9);
        EXPECT_EQ(in.running.start_time, in.start_time);
        EXPECT_EQ(from_client<NET_COMMON_CNC_Instant>(MSG_COMMON_CNC_INSTANT).back().in,
                  in.concentration);
        EXPECT_EQ(p.err_text().find("is no whole channel number") != std::string::npos, c.warned)
            << p.err_text();
        EXPECT_EQ(statuses_of(MSG_CPC_PULSE_STATUS), (std::vector<CounterStatus>{{0, 0}, {1, 0}}));
        EXPECT_TRUE(texts().empty()) << texts().front();
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
    EXPECT_EQ(dev->received(), "") << "the client writes nothing";
}

// A channel the lines lack is a bad report: the start fails on it. Lines that turn bad while
// comms stand are passed over ten times; the eleventh ends comms.
TEST_F(Streams, BadReportsEndCommsAtTheEleventh)
{
    device("cpc_pulse.sim");
    Process &p = start_client("kiv2.cpc_pulse", "Channel = 4\n");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Failed to initialize comms"));
    p.stop();
    probe->clear();

    start_client("kiv2.cpc_pulse", "Channel = 2\n");
    ASSERT_TRUE(more(MSG_CPC_PULSE_INSTANT, 2));
    dev->must("set tail \" x\"");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Excessive bad reports"));
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    std::vector<std::string> t = texts();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0], "CPC: Excessive bad reports");
    EXPECT_EQ(t[1], "CPC: Comms lost");
}

// "25 pt/cc" is 25 cm^-3, "25 pt/lt" 0.25; half the flow doubles N; a line without a unit is a
// bad report.
TEST_F(Streams, The3703ReadsTheUnitAndRescalesByTheFlow)
{
    device("cpc_3703.sim", {"set reading 25"});
    const struct { const char *unit, *keys; double n; } cases[] = {
        {"pt/cc", "", 25},
        {"pt/lt", "", 0.25},
        {"pt/cc", "Q_cnc_cc_s = 11.791666665\n", 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + c.keys);
        probe->clear();
        dev->must(std::string("set unit ") + c.unit);
        Process &p = start_client("kiv2.cpc_3703", c.keys);
        ASSERT_TRUE(more(MSG_CPC_3703_INSTANT, 2));
        auto in = from_client<NET_CPC_3703_Instant>(MSG_CPC_3703_INSTANT).back();
        EXPECT_NEAR(in.concentration, c.n, 1e-9);
        EXPECT_EQ(statuses_of(MSG_CPC_3703_STATUS), (std::vector<CounterStatus>{{0, 0}, {1, 0}}));
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
    probe->clear();
    dev->must("set unit pt/cc");
    start_client("kiv2.cpc_3703");
    ASSERT_TRUE(more(MSG_CPC_3703_INSTANT, 2));
    dev->must("set unit pt/ml");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Excessive bad reports"));
    EXPECT_EQ(dev->received(), "");
}

} // namespace
