// The combined link (INST_) under the frame, with the real servers: ports opened in one step,
// the link taken wherever a bus link is, and the sleep that hands out messages and runs timed
// events while it waits.
#include "bus_probe.h"
#include "eventat.h"
#include "harness.h"
#include "inst.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace kiv2test;

namespace {

// Each test starts with both servers, a simulated device and a probe on the bus already running,
// and with kp and sc filled in. The link itself stays closed, since which ports are passed to
// INST_connect is what the tests vary.
class InstLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        msgd = &start_msgd(st);
        start_seriald(st);
        dev = std::make_unique<SimDevice>(st, "skel",
                                          KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
        KIVMSG_init_params(&kp);
        // The probe addresses the link by this name and sees it as the sender of the link's
        // messages.
        kp.id_str = "LINKTEST";
        ASSERT_TRUE(SERIALCOM_breakdown_port_string(dev->port("9600,8,N,1").c_str(), &sc, &pp));
        probe = std::make_unique<BusProbe>("PROBE");
    }
    // Some tests have already disconnected il themselves, so a second INST_disconnect has to be
    // harmless. EVENTAT_add takes no link, so the timed events belong to the whole process;
    // clearing them keeps an event that has not yet run out of the next test.
    void TearDown() override
    {
        INST_disconnect(&il);
        probe.reset();
        EVENTAT_clear();
    }

    // Declared first and so destroyed last, after the device and the probe that depend on it.
    Station st;
    Process *msgd = nullptr;
    std::unique_ptr<SimDevice> dev;
    std::unique_ptr<BusProbe> probe;
    INST_link il;
    KIVMSG_connect_params kp;
    SERIALD_connect_params sc;
    SERIALD_port_params pp;
};

// One list for all callbacks, so that a single comparison checks both what ran and in which order:
// a message adds its type, a timed event -1, a hook 1000 plus the type. Being global, it must be
// cleared by each test that uses it.
std::vector<int> g_seen;
void note_message(KIVMSG_proc_msg *pm, void *)
{
    g_seen.push_back(pm->msg->msg);
}
void note_event(const EVENTAT_event_params *, EVENTAT_event_action *, void *)
{
    g_seen.push_back(-1);
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(InstLink, OpensBusAndPortInOneStepAndIsABusLink)
{
    ASSERT_TRUE(INST_connect(&il, &kp, &sc, NULL, NULL));
    ASSERT_TRUE(INST_wait_connected(&il));
    EXPECT_TRUE(INST_test_connected(&il));
    // The conversion to the base class and the member msg_lnk must give the same object, or bus
    // calls made through one would miss the connection opened through the other.
    EXPECT_EQ(&il.msg_lnk, static_cast<KIVMSG_link *>(&il));
    EXPECT_FALSE(il.log_sc_lnk_enabled);

    char line[64];
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&il.sc_lnk, "Poll instrument\r\n", -1));
    EXPECT_GT(SERIALCOM_read_until_string(&il.sc_lnk, line, sizeof line, "\n\r", 5.0, 2.0), 0);
    EXPECT_STREQ(line, "12.5");

    ASSERT_TRUE(KIVMSG_queue_message(&il, MSG_LOG_FLUSH, 1, nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(probe->wait_type(MSG_LOG_FLUSH, "LINKTEST"));
}

TEST_F(InstLink, OpensTheSecondPortAndFurtherPairsAndClosesThemAll)
{
    SERIALCOM_link extra = {};
    SERIALD_connect_params out = sc;
    // The third argument is the instrument port, the fourth the log port; then come pairs of a
    // link and its parameters up to the closing NULL. Both ports given here name the same device.
    ASSERT_TRUE(INST_connect(&il, &kp, NULL, &out, &extra, &sc, NULL));
    ASSERT_TRUE(INST_wait_connected(&il));
    EXPECT_TRUE(il.log_sc_lnk_enabled);
    EXPECT_TRUE(SERIALCOM_test_connected(&il.log_sc_lnk));
    EXPECT_TRUE(SERIALCOM_test_connected(&extra));
    EXPECT_FALSE(SERIALCOM_test_connected(&il.sc_lnk)) << "no instrument port was given";
    // This call also closes extra, a local of the test, so it must come before extra goes out of
    // scope; TearDown would be too late.
    INST_disconnect(&il);
    EXPECT_FALSE(SERIALCOM_test_connected(&extra));
    EXPECT_FALSE(INST_test_connected(&il));
}

TEST_F(InstLink, SleepHandsOutMessagesAndRunsEventsWhileItWaits)
{
    ASSERT_TRUE(INST_connect(&il, &kp, NULL, NULL, NULL));
    ASSERT_TRUE(INST_wait_connected(&il));
    INST_set_message_proc(&il, note_message, nullptr);
    g_seen.clear();
    ASSERT_TRUE(probe->send(MSG_LOG_FLUSH, 0, "LINKTEST"));
    // Due 0.3 s into a sleep of 1 s, while the message is sent before the sleep begins; hence the
    // expected order, message first and then -1.
    EVENTAT_add(UTIL_ftime() + 0.3, note_event, nullptr, 0);
    auto begun = std::chrono::steady_clock::now();
    EXPECT_TRUE(INST_sleep(&il, 1.0));
    // Neither the message nor the event may cut the sleep short; the 0.1 s is tolerance.
    EXPECT_GE(seconds_since(begun), 0.9);
    EXPECT_EQ(g_seen, (std::vector<int>{MSG_LOG_FLUSH, -1}));
}

void note_hook(KIVMSG_link *, KIVMSG_proc_msg *pm, void *)
{
    g_seen.push_back(1000 + pm->msg->msg);
}

TEST_F(InstLink, ANullProcedureHandsMessagesToTheLibraryLayersOnly)
{
    ASSERT_TRUE(INST_connect(&il, &kp, NULL, NULL, NULL));
    ASSERT_TRUE(INST_wait_connected(&il));
    ASSERT_TRUE(KIVMSG_add_hook(&il, note_hook, nullptr));
    // Setting a null procedure is not the same as setting none: the sleep now takes messages off
    // the link and shows them to the hooks, where without this call it leaves them queued.
    INST_set_message_proc(&il, nullptr, nullptr);
    g_seen.clear();
    ASSERT_TRUE(probe->send(MSG_LOG_FLUSH, 0, "LINKTEST"));
    EXPECT_TRUE(wait_until([&] {
        INST_sleep(&il, 0.05);
        return !g_seen.empty();
    }));
    EXPECT_EQ(g_seen, (std::vector<int>{1000 + MSG_LOG_FLUSH}));
    // Were the message still queued, this would add a second entry, without the 1000.
    KIVMSG_process_messages(&il, note_message, nullptr);
    EXPECT_EQ(g_seen.size(), 1u) << "handed out once, inside the sleep";
}

TEST_F(InstLink, WithoutAProcedureSleepLeavesMessagesForTheProgram)
{
    ASSERT_TRUE(INST_connect(&il, &kp, NULL, NULL, NULL));
    ASSERT_TRUE(INST_wait_connected(&il));
    g_seen.clear();
    ASSERT_TRUE(probe->send(MSG_LOG_FLUSH, 0, "LINKTEST"));
    EXPECT_TRUE(INST_sleep(&il, 0.5));
    EXPECT_TRUE(g_seen.empty());
    // The sleep must not have swallowed the message: it is still there for the program's own
    // processing.
    ASSERT_TRUE(wait_until([&] {
        KIVMSG_process_messages(&il, note_message, nullptr);
        return !g_seen.empty();
    }));
    EXPECT_EQ(g_seen, (std::vector<int>{MSG_LOG_FLUSH}));
}

TEST_F(InstLink, SleepEndsFalseOnceTheServerIsGone)
{
    ASSERT_TRUE(INST_connect(&il, &kp, &sc, NULL, NULL));
    ASSERT_TRUE(INST_wait_connected(&il));
    probe.reset();
    msgd->stop();
    auto begun = std::chrono::steady_clock::now();
    // Returning false in under half of the 60 s shows that the loss of the server ended the sleep,
    // not its running out.
    EXPECT_FALSE(INST_sleep(&il, 60.0));
    EXPECT_LT(seconds_since(begun), 30.0);
    EXPECT_FALSE(INST_test_connected(&il));
}

TEST(InstLinkServers, AMissingSerialServerFailsOnlyWhenAPortIsAsked)
{
    Station st;
    st.export_env();
    start_msgd(st);
    KIVMSG_connect_params kp;
    KIVMSG_init_params(&kp);
    kp.id_str = "LINKTEST";
    SERIALD_connect_params sc = {"/dev/null"};
    INST_link il;
    EXPECT_FALSE(INST_connect(&il, &kp, &sc, NULL, NULL));
    EXPECT_FALSE(INST_test_connected(&il));
    // The same il and kp are used again, so a failed connect must leave both fit for another try.
    ASSERT_TRUE(INST_connect(&il, &kp, NULL, NULL, NULL));
    EXPECT_TRUE(INST_wait_connected(&il));
    INST_disconnect(&il);
}

} // namespace
