// The port itself: line settings seen by the device, resets seen as hang-ups, devices that
// vanish and come back, ports that do not exist yet, repeaters and '=' virtual ports.
#include "harness.h"
#include "sim_device.h"

#include "serialcom.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kiv2test;

namespace {

// Runs a real serial server with a simulated device behind a port path and drives both through the
// client library. The fixture gives each test its own station, server and device, but the test
// opens the link itself, since the port string is part of what it checks. Most tests then follow
// one path: a question written on the link passes through the server to the device, whose profile
// answers it, and the answer is read back as a segment. What the device saw is asked of the
// simulator.
const char *const ECHO_PROFILE = "on \"Q\\r\" line \"A\"\n";

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        server = &start_seriald(st);
        std::string profile = SimDevice::write_profile(st, "echo", ECHO_PROFILE);
        dev = std::make_unique<SimDevice>(st, "dev", profile);
    }
    // Runs before the members are destroyed, so the link closes while the station and device still
    // exist, also after a test that stopped at a failed ASSERT.
    void TearDown() override { SERIALCOM_disconnect(&link); }

    // One question and its answer.
    std::string ask()
    {
        // Failures come back as text, so a caller can poll this in wait_until: until the port
        // works the text is just not "A".
        if (!SERIALCOM_write_string_blocking(&link, "Q\r", -1))
            return "(write failed)";
        return read_segment(link, "\r\n", 5.0, 2.0);
    }

    // Declared before the device, so it is destroyed after it.
    Station st;
    Process *server = nullptr;
    std::unique_ptr<SimDevice> dev;
    SERIALCOM_link link = {};
};

TEST_F(SerialPort, LineSettingsReachTheDeviceAndTheLineStaysRaw)
{
    ASSERT_TRUE(open_serial(link, dev->port("9600,8,N,1")));
    EXPECT_EQ(dev->status("settings"), "9600,8,N,1 raw");
    // The steps run in order on one open port, so each setting must replace the last: the third
    // expects RTSCTS with no XONXOFF left over from the second.
    const struct {
        SERIALD_port_params pp;
        const char *seen; // a pseudo-terminal shows no data size or parity
    } steps[] = {
        {{4800, 8, 0, 2, 0}, "4800,8,N,2 raw"},
        {{1200, 7, 2, 1, SERIALD_FLOW_XONXOFF}, "1200,8,N,1,XONXOFF raw"},
        {{115200, 8, 0, 1, SERIALD_FLOW_RTSCTS}, "115200,8,N,1,RTSCTS raw"},
    };
    for (const auto &s : steps) {
        ASSERT_TRUE(SERIALCOM_set_port_params(&link, &s.pp));
        EXPECT_EQ(dev->status("settings"), s.seen);
        EXPECT_EQ(ask(), "A");
    }
    SERIALD_port_params bad = {12345, 8, 0, 1, 0};
    EXPECT_FALSE(SERIALCOM_set_port_params(&link, &bad));
    EXPECT_EQ(dev->status("settings"), "115200,8,N,1,RTSCTS raw")
        << "a refused setting changes nothing";
}

TEST_F(SerialPort, ResetIsSeenAsAHangupByTheDevice)
{
    ASSERT_TRUE(open_serial(link, dev->port("9600")));
    EXPECT_EQ(ask(), "A");
    ASSERT_EQ(dev->hangups(), 0);
    ASSERT_TRUE(SERIALCOM_reset(&link));
    // Waits for the line to be open again as well as for the count, because the next question is
    // asked once and not repeated.
    EXPECT_TRUE(wait_until([&] { return dev->hangups() == 1 && dev->status("line") == "open"; }));
    EXPECT_EQ(ask(), "A");
    ASSERT_TRUE(SERIALCOM_reset(&link));
    EXPECT_TRUE(wait_until([&] { return dev->hangups() == 2; }));
    EXPECT_EQ(ask(), "A");
}

TEST_F(SerialPort, UnpluggedDeviceFailsItsRequestsAndWorksAgainWhenReplugged)
{
    SimDevice other(st, "other", SimDevice::write_profile(st, "other", ECHO_PROFILE));
    SERIALCOM_link other_link = {};
    ASSERT_TRUE(open_serial(other_link, other.port("9600")));
    ASSERT_TRUE(open_serial(link, dev->port("4800,8,N,2")));
    EXPECT_EQ(ask(), "A");

    dev->must("unplug");
    // The server may take some time to notice the loss, so writes repeat until one is refused.
    EXPECT_TRUE(wait_until([&] { return !SERIALCOM_write_string_blocking(&link, "Q\r", -1); }));
    EXPECT_EQ(read_segment(link, "\r\n", 0.5), "(failed)");
    char buf[8];
    // -1 tells a failed port from a quiet one, which would give 0.
    EXPECT_EQ(SERIALCOM_read_new(&link, buf, sizeof buf), -1);
    EXPECT_TRUE(SERIALCOM_test_connected(&link)) << "the link to the server stays up";
    // The other port is served meanwhile.
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&other_link, "Q\r", -1));
    EXPECT_EQ(read_segment(other_link, "\r\n"), "A");

    // A new pseudo-terminal behind the same path: reopened with the port's settings.
    dev->must("replug");
    // The loop ends at the first write that succeeds, so one question is pending and one read
    // collects its answer.
    EXPECT_TRUE(
        wait_until([&] { return SERIALCOM_write_string_blocking(&link, "Q\r", -1) != FALSE; }));
    EXPECT_EQ(read_segment(link, "\r\n"), "A");
    EXPECT_EQ(dev->status("settings"), "4800,8,N,2 raw");

    // The device hanging up in use (and coming back at once) is survived the same way.
    dev->must("hangup");
    // The whole exchange is repeated, not only the write: a question may be accepted and its
    // answer still be lost in the hang-up.
    EXPECT_TRUE(wait_until([&] { return ask() == "A"; }));
    EXPECT_TRUE(server->running());
    SERIALCOM_disconnect(&other_link);
}

TEST_F(SerialPort, APortThatDoesNotExistFailsUntilItAppears)
{
    std::string later = st.path("dev/later");
    SERIALD_connect_params cp = {};
    // The copy brings no NUL; the zeroed structure supplies the one that ends the name.
    memcpy(cp.port_name, later.c_str(), later.size());
    // Connecting reaches the server only, so it succeeds without the port; the requests that
    // follow are what fail.
    ASSERT_TRUE(SERIALCOM_connect(&cp, &link));
    ASSERT_TRUE(SERIALCOM_wait_connected(&link));
    EXPECT_FALSE(SERIALCOM_write_string_blocking(&link, "Q\r", -1));
    EXPECT_EQ(read_segment(link, "\r\n", 0.3), "(failed)");
    EXPECT_FALSE(SERIALCOM_flush(&link, 0.1, 0));

    SimDevice appeared(st, "later", SimDevice::write_profile(st, "later", ECHO_PROFILE));
    EXPECT_TRUE(wait_until([&] { return ask() == "A"; }));
    EXPECT_NE(server->err_text().find("cannot open"), std::string::npos);
}

TEST_F(SerialPort, RepeaterCopiesTheDeviceToAnotherPort)
{
    SimDevice rep(st, "rep", SimDevice::write_profile(st, "rep", ""));
    ASSERT_TRUE(open_serial(link, dev->port("9600")));
    // Unlike a link's port, a repeater's target must exist when it is added.
    EXPECT_FALSE(SERIALCOM_add_repeater(&link, st.path("dev/none").c_str(), 0, 1));
    EXPECT_FALSE(SERIALCOM_add_repeater(&link, dev->path().c_str(), 0, 1)) << "not onto itself";
    ASSERT_TRUE(SERIALCOM_add_repeater(&link, rep.port("9600").c_str(), 0, 1));

    // One way: what the device says goes out on the repeater; what comes in there stays.
    dev->must(R"(send "$GPGGA,1\r\n")");
    EXPECT_EQ(read_segment(link, "\r\n"), "$GPGGA,1");
    EXPECT_TRUE(wait_until([&] { return rep.received() == "$GPGGA,1\r\n"; })) << rep.received();
    rep.must(R"(send "Q\r")");
    EXPECT_EQ(read_segment(link, "\r\n", 0.5), "(failed)") << "the repeater's input is dropped";

    // Both ways: the repeater's bytes reach the device as another writer's, echoed to us.
    ASSERT_TRUE(SERIALCOM_add_repeater(&link, rep.port("9600").c_str(), 1, 1));
    rep.must(R"(send "Q\r")");
    EXPECT_EQ(read_segment(link, "\r\n"), "A");
    char buf[16];
    EXPECT_TRUE(wait_until([&] { return SERIALCOM_read_new_echo(&link, buf, sizeof buf) == 2; }));
    EXPECT_EQ(std::string(buf, 2), "Q\r");

    // The port was added twice, yet one removal is enough and the next fails: the second add
    // changed the direction of the same repeater.
    ASSERT_TRUE(SERIALCOM_del_repeater(&link, rep.port("9600").c_str()));
    EXPECT_FALSE(SERIALCOM_del_repeater(&link, rep.port("9600").c_str()));
    rep.must("clear");
    dev->must(R"(send "after\r\n")");
    // Reading the text here first shows that the server has passed it on, so the empty repeater
    // below means something.
    EXPECT_EQ(read_segment(link, "\r\n"), "after");
    EXPECT_EQ(rep.received(), "");
}

TEST_F(SerialPort, VirtualPortCarriesEachProgramsWritesToTheOthers)
{
    SERIALCOM_link other = {};
    ASSERT_TRUE(open_serial(link, "=pipe:7"));
    ASSERT_TRUE(open_serial(other, "=pipe:7"));
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, "12.50\r", -1));
    EXPECT_EQ(read_segment(other, "\r"), "12.50");
    EXPECT_EQ(read_segment(link, "\r", 0.3), "(failed)") << "not back to the writer";
    // There is no device to hang up behind a virtual port, and a reset still succeeds.
    EXPECT_TRUE(SERIALCOM_reset(&other));
    SERIALCOM_disconnect(&other);
}

} // namespace
