// kiv2.orba3w against the simulated photometer with the real servers: the start of comms with
// the flow calibration, serial number and firmware, the comms status, bad lines and the loss
// and restore of comms.
#include "test_orba3w.h"

using namespace kiv2test;

namespace {

using Orba = OrbaStation;

const std::string CAL_WRITE = "flow=0.00000000E+00,1.00000000E+00,0.00000000E+00,0.00000000E+00\r";

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

TEST_F(Orba, StartSequenceCorrectsTheFlowCalibration)
{
    struct Case {
        const char *what;
        std::vector<std::string> commands;
        std::string keys;
        std::string start; // what the instrument hears first
        bool not_taken;    // the "not taken" text
    } cases[] = {
        {"no calibration configured", {"set cal \"0.1,2,0,0\""}, "", ORBA_START, false},
        {"calibration already held", {}, "Cal;QHardware = 0,1,0,0\n", ORBA_START, false},
        {"calibration written once", {"set cal \"0.1,2,0,0\""}, "Cal;QHardware = 0,1,0,0\n",
         "main\rhide\rcal\rflow\r" + CAL_WRITE + "flow\rmain\rcfg\rsn\rfw\rmain\rshow\r", false},
        {"calibration never taken", {"set cal \"0.1,2,0,0\"", "set cal_locked 1"},
         "Cal;QHardware = 0,1,0,0\n",
         "main\rhide\rcal\r" + repeat("flow\r" + CAL_WRITE, 5) + "main\rcfg\rsn\rfw\rmain\rshow\r", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        probe->clear();
        instrument(c.commands, "orba" + std::to_string(&c - cases));
        Process &p = client(c.keys);
        ASSERT_TRUE(wait_text("ORBA: ORBA serial number SIM123 with firmware 1.0 started comms"));
        ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses() == std::vector<int>{0, 1}; }));
        ASSERT_TRUE(more_instants(1));
        EXPECT_EQ(dev->received().substr(0, c.start.size()), c.start);
        EXPECT_EQ(asked("flow\r"), c.not_taken ? 5u : c.start.find(CAL_WRITE) != std::string::npos ? 2u : 1u);
        EXPECT_EQ(count_monitor(*probe, "ORBA: Flow calibration not taken: the instrument holds "
                                        "0.1,2,0,0 instead of 0,1,0,0; its own calibration stays in use"),
                  c.not_taken ? 1u : 0u);
        NET_SERVER_InstrumentInfo ii;
        ASSERT_TRUE(registration(*probe, "ORBA", ii));
        EXPECT_STREQ(ii.type, "orba3w");
        p.stop();
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

// Lines that are no report count as bad (a line too long to read as well), ignored ones
// ("02,...", "0") do not; the 11th bad line since comms started loses comms, and the client
// starts them again.
TEST_F(Orba, BadLinesCountIgnoredOnesDoNot)
{
    instrument();
    client();
    ASSERT_TRUE(more_instants(2));
    for (int i = 0; i < 30; i++)
        dev->must(i % 2 ? "send \"0\\n\\r\"" : "send \"02,1,2,3\\n\\r\"");
    dev->must("send \"X,not a report\\n\\r\"");
    dev->must("send \"03," + std::string(1100, 'A') + "\\n\\r\"");
    ASSERT_TRUE(more_instants(5));
    EXPECT_TRUE(texts().size() == 1) << texts().back(); // the start text only

    dev->must("set fields 48");
    ASSERT_TRUE(wait_text("ORBA: Excessive bad reports"));
    ASSERT_TRUE(wait_text("ORBA: Comms lost"));
    dev->must("clear");
    dev->must("set fields 49");
    ASSERT_TRUE(wait_text("ORBA: Comms restored"));
    EXPECT_EQ(dev->received().substr(0, ORBA_START.size()), ORBA_START);
    EXPECT_EQ(count_monitor(*probe, "ORBA: Excessive bad reports"), 1u);
}

// Silence loses comms ("Comms lost", status {0}); the restore runs the whole start sequence
// again, each time.
TEST_F(Orba, LostCommsAreRestoredWithTheWholeSequence)
{
    instrument();
    client();
    ASSERT_TRUE(more_instants(2));
    struct Case {
        const char *what;
        std::vector<std::string> cause, cure;
    } cases[] = {
        {"silence", {"silence on"}, {"silence off"}},
        {"silence again", {"silence on"}, {"silence off"}},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        for (const std::string &cmd : c.cause)
            dev->must(cmd);
        ASSERT_TRUE(wait_text("ORBA: Comms lost", n));
        dev->must("clear");
        for (const std::string &cmd : c.cure)
            dev->must(cmd);
        ASSERT_TRUE(wait_text("ORBA: Comms restored", n));
        EXPECT_EQ(dev->received().substr(0, ORBA_START.size()), ORBA_START);
        ASSERT_TRUE(more_instants(2));
    }
    std::vector<int> want = {0, 1, 0, 1, 0, 1};
    EXPECT_EQ(statuses(), want);
}

// An answer without '=' fails the start of comms; it is tried again until it succeeds.
TEST_F(Orba, AnAnswerWithoutAValueFailsTheStart)
{
    instrument({"set sn SIM123"});
    client();
    ASSERT_TRUE(wait_text("ORBA: Failed to initialize comms"));
    EXPECT_EQ(count(MSG_ORBA3W_INSTANT), 0u);
    dev->must("set sn \"sn=  \"");
    ASSERT_TRUE(wait_text("ORBA: Comms restored"));
    ASSERT_TRUE(wait_text("ORBA: ORBA serial number  with firmware 1.0 started comms"));
    ASSERT_TRUE(more_instants(1));
}

} // namespace
