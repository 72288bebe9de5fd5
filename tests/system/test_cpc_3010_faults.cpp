// kiv2.cpc_3010 when the counter fails: the switch error and other answers at the start,
// silence, count lines that do not parse or are negative, garbage, flags across a loss of
// comms, and a sample flow that is no flow.
#include "test_cpc_3010.h"

using namespace kiv2test;

namespace {

using Texts = std::vector<std::string>;
using Statuses = std::vector<Status3010>;
using Cpc3010Faults = Cpc3010Station;

// The first start meets "SWITCHERROR": the status with the switch error, then the one without
// comms, then "Failed to initialize comms"; every further attempt sends the switch error
// again, until the counter answers "OK".
TEST_F(Cpc3010Faults, ASwitchErrorFailsEachStartUntilTheCounterIsRight)
{
    counter({"set a00 SWITCHERROR"});
    client();
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restore failed"));
    ASSERT_TRUE(wait_status({0, 1, 0}, 3)) << "a switch error at each attempt";
    Statuses s = statuses();
    EXPECT_EQ(Statuses(s.begin(), s.begin() + 4), (Statuses{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(texts(), (Texts{"CPC: Failed to initialize comms", "CPC: Comms restore failed"}));
    EXPECT_EQ(count(MSG_CPC_3010_INSTANT), 0u);

    dev->must("set a00 OK");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", 1, 30.0));
    ASSERT_TRUE(wait_status({1, 0, 0}));
    ASSERT_TRUE(more_instants(2));
    EXPECT_EQ(texts(), (Texts{"CPC: Failed to initialize comms", "CPC: Comms restore failed",
                              "CPC: Comms restored"}));
}

// A start that fails in other ways sends no switch error; a silent counter is asked "DC"
// three times after "A00" and gets the status without comms twice.
TEST_F(Cpc3010Faults, OtherFailedStartsSendOnlyTheStatusWithoutComms)
{
    struct Case {
        const char *what;
        std::vector<std::string> commands;
        std::string heard;
    } cases[] = {
        {"silent", {"silence on"}, "ZE\rA00\rDC\rDC\rDC\rZE\r"},
        {"another answer to A00", {"set a00 ERROR"}, "ZE\rA00\rZE\r"},
        {"no count line", {"set dc_override silent"}, "ZE\rA00\rDC\rZE\r"},
        {"one number for a count line", {"set dc_override 10"}, "ZE\rA00\rDC\rZE\r"},
        {"negative counts", {"set dc_override 10,-5"}, "ZE\rA00\rDC\rZE\r"},
        {"garbage", {"garbage on"}, "ZE\rA00\rZE\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        probe->clear();
        counter(c.commands, std::string("cpc") + std::to_string(&c - cases));
        Process &p = client();
        ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restore failed"));
        EXPECT_EQ(dev->received().substr(0, c.heard.size()), c.heard);
        EXPECT_EQ(statuses(), (Statuses{{0, 0, 0}, {0, 0, 0}}));
        EXPECT_EQ(texts(), (Texts{"CPC: Failed to initialize comms", "CPC: Comms restore failed"}));
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

// Each failure while comms stand loses them at once, with the status without comms; the
// counter put right, comms come back after the long pause.
TEST_F(Cpc3010Faults, FailuresWhileCommsStandLoseThem)
{
    struct Case {
        const char *what;
        const char *fault, *cure;
    } cases[] = {
        {"silence", "silence on", "silence off"},
        {"no count line", "set dc_override silent", "set dc_override \"\""},
        {"negative counting time", "set dc_override -1,5", "set dc_override \"\""},
        {"negative count", "set dc_override 3,-7", "set dc_override \"\""},
        {"one number", "set dc_override 10", "set dc_override \"\""},
        {"text after the counts", "set dc_override 10,236x", "set dc_override \"\""},
        {"garbage", "garbage on", "garbage off"},
    };
    counter();
    client();
    ASSERT_TRUE(wait_status({1, 0, 0}));
    Texts expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(more_instants(2));
        size_t losses = count_monitor(*probe, "CPC: Comms lost");
        dev->must(c.fault);
        ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restore failed", losses + 1));
        EXPECT_EQ(statuses().back(), (Status3010{0, 0, 0}));
        size_t instants = count(MSG_CPC_3010_INSTANT);
        dev->must(c.cure);
        ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", losses + 1, 30.0));
        ASSERT_TRUE(more_instants(2));
        EXPECT_EQ(statuses().back(), (Status3010{1, 0, 0}));
        expected.insert(expected.end(), {"CPC: Comms lost", "CPC: Comms restore failed",
                                         "CPC: Comms restored"});
        EXPECT_EQ(texts(), expected);
        for (const auto &in : from_client<NET_CPC_3010_Instant>(MSG_CPC_3010_INSTANT))
            EXPECT_EQ(in.concentration, 1000);
        EXPECT_GT(count(MSG_CPC_3010_INSTANT), instants);
    }
}

// Comms lost while a flag stands: the status without comms clears the flags; back with
// comms, the first poll that still sees the flag announces it again.
TEST_F(Cpc3010Faults, AFlagStandingAcrossALossIsAnnouncedAgain)
{
    counter({"set liquid LOW"});
    client();
    ASSERT_TRUE(wait_status({1, 0, 2}));
    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms lost"));
    dev->must("silence off");
    ASSERT_TRUE(wait_monitor(*probe, "CPC: Comms restored", 1, 30.0));
    ASSERT_TRUE(wait_status({1, 0, 2}, 2));
    Statuses s = statuses();
    EXPECT_EQ(s.front(), (Status3010{0, 0, 0}));
    EXPECT_EQ(Statuses(s.begin() + 1, s.begin() + 4), (Statuses{{1, 0, 0}, {1, 0, 2}, {0, 0, 0}}));
    EXPECT_EQ(Statuses(s.end() - 2, s.end()), (Statuses{{1, 0, 0}, {1, 0, 2}}));
}

// A sample flow that is not a finite number above 0 ends the start-up with the configuration
// exit code before anything reaches the bus.
TEST_F(Cpc3010Faults, ASampleFlowThatIsNoFlowEndsTheStartUp)
{
    counter();
    for (const char *flow : {"abc", "0", "-23.5", "1.415 L/min", "nan", "1e999"}) {
        SCOPED_TRACE(flow);
        st.write_config("[CPC]\nPort = " + dev->port("9600,8,N,1") + "\nQ_cnc_cc_s = " + flow + "\n");
        Process &p = st.start("kiv2.cpc_3010", {"CPC"});
        EXPECT_EQ(p.wait_exit(), 3);
        EXPECT_NE(p.err_text().find(std::string("Invalid sample flow \"") + flow + "\" in Q_cnc_cc_s"),
                  std::string::npos)
            << p.err_text();
        EXPECT_EQ(p.err_text().find("start-up complete"), std::string::npos);
    }
    ASSERT_TRUE(probe->sync());
    EXPECT_FALSE(probe->count(MSG_SERVER_INSTRUMENTINFO, "CPC"));
    EXPECT_TRUE(dev->received().empty());
}

} // namespace
