// Several programs on one port: the device's bytes reach everyone, writes reach the others as
// echo, exclusive use, the per-program buffer bounds, and a program that dies freeing its port.
#include "harness.h"
#include "sim_device.h"

#include "serialcom.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

class SerialSharing : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        start_seriald(st);
        dev = std::make_unique<SimDevice>(st, "dev", SimDevice::write_profile(st, "quiet", ""));
    }
    void TearDown() override
    {
        SERIALCOM_disconnect(&a);
        SERIALCOM_disconnect(&b);
    }
    // Everything `read` gives until `want` bytes came (or the wait ends).
    std::string collect(int (*read)(SERIALCOM_link *, void *, int), SERIALCOM_link &l, size_t want)
    {
        std::string got;
        wait_until([&] {
            char buf[512];
            int n = read(&l, buf, sizeof buf);
            if (n > 0)
                got.append(buf, (size_t)n);
            return got.size() >= want;
        });
        return got;
    }

    Station st;
    std::unique_ptr<SimDevice> dev;
    SERIALCOM_link a = {}, b = {};
};

TEST_F(SerialSharing, DeviceBytesReachEveryProgramAndWritesReachTheOthersAsEcho)
{
    ASSERT_TRUE(open_serial(a, dev->port("9600")));
    ASSERT_TRUE(open_serial(b, dev->port("9600")));
    dev->must(R"(send "hello\r")");
    EXPECT_EQ(read_segment(a, "\r"), "hello");
    EXPECT_EQ(read_segment(b, "\r"), "hello");

    ASSERT_TRUE(SERIALCOM_write_string_blocking(&a, "from a\r", -1));
    EXPECT_EQ(collect(SERIALCOM_read_new_echo, b, 7), "from a\r");
    char buf[64];
    EXPECT_EQ(SERIALCOM_read_new_echo(&a, buf, sizeof buf), 0) << "no echo of one's own writes";
    EXPECT_EQ(SERIALCOM_read_new(&b, buf, sizeof buf), 0) << "echo is not received data";
    EXPECT_TRUE(wait_until([&] { return dev->received() == "from a\r"; }));
}

TEST_F(SerialSharing, ExclusiveUseRefusesTheOthersDeviceActionsButNotTheirReads)
{
    ASSERT_TRUE(open_serial(a, dev->port("9600")));
    ASSERT_TRUE(open_serial(b, dev->port("9600")));
    SERIALD_int_params take = {8192, 8192, TRUE}, give = {8192, 8192, FALSE};
    SERIALD_port_params pp = {4800, 8, 0, 1, 0};
    ASSERT_TRUE(SERIALCOM_set_int_params(&a, &take));

    EXPECT_FALSE(SERIALCOM_write_string_blocking(&b, "b\r", -1));
    char one = 'x';
    EXPECT_TRUE(SERIALCOM_issue_write(&b, &one, 1)) << "queued; the server refuses it";
    EXPECT_FALSE(SERIALCOM_reset(&b));
    EXPECT_FALSE(SERIALCOM_set_port_params(&b, &pp));
    EXPECT_FALSE(SERIALCOM_set_int_params(&b, &take)) << "one holder at a time";
    dev->must(R"(send "still heard\r")");
    EXPECT_EQ(read_segment(b, "\r"), "still heard");
    EXPECT_TRUE(SERIALCOM_write_string_blocking(&a, "a\r", -1));
    EXPECT_TRUE(wait_until([&] { return dev->received() == "a\r"; })) << dev->received();

    ASSERT_TRUE(SERIALCOM_set_int_params(&a, &give));
    EXPECT_TRUE(SERIALCOM_write_string_blocking(&b, "b\r", -1));
    EXPECT_TRUE(SERIALCOM_set_int_params(&b, &take));
    EXPECT_TRUE(wait_until([&] { return dev->received() == "a\rb\r"; })) << dev->received();
}

TEST_F(SerialSharing, BuffersKeepTheNewestBytesWithinTheirBounds)
{
    ASSERT_TRUE(open_serial(a, dev->port("9600")));
    ASSERT_TRUE(open_serial(b, dev->port("9600")));
    SERIALD_int_params small = {16, 4, FALSE};
    ASSERT_TRUE(SERIALCOM_set_int_params(&b, &small));
    SERIALD_int_params bad[] = {{0, 4, FALSE}, {SERIALD_MAX_BUFFER + 1, 4, FALSE},
                                {16, SERIALD_MAX_BUFFER + 1, FALSE}};
    for (const SERIALD_int_params &p : bad)
        EXPECT_FALSE(SERIALCOM_set_int_params(&b, &p));

    // 26 bytes into a 16-byte buffer: the front is lost, and the first line read is not the
    // fragment that is left of the lost one.
    dev->must(R"(send "AAAAAAAAAAAAAAAAAAAA\rline\r")");
    EXPECT_TRUE(wait_until([&] { return dev->status("sent") == "26"; }));
    EXPECT_EQ(read_segment(a, "\r"), "AAAAAAAAAAAAAAAAAAAA") << "a has the default buffer";
    EXPECT_EQ(read_segment(b, "\r"), "line");

    ASSERT_TRUE(SERIALCOM_write_string_blocking(&a, "abcdefgh", -1));
    EXPECT_TRUE(wait_until([&] { return dev->received() == "abcdefgh"; }));
    char buf[64];
    EXPECT_EQ(SERIALCOM_read_new_echo(&b, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "efgh");
}

// A child program that takes the port for itself and then waits in a long read.
pid_t start_holder(const std::string &port, int ready_fd)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    SERIALCOM_link l = {};
    SERIALD_int_params take = {8192, 8192, TRUE};
    if (!open_serial(l, port) || !SERIALCOM_set_int_params(&l, &take))
        _exit(1);
    char ok = 1;
    if (write(ready_fd, &ok, 1) != 1)
        _exit(1);
    char buf[64];
    SERIALCOM_read_until_string(&l, buf, sizeof buf, "\r", 600, 0);
    _exit(0);
}

TEST_F(SerialSharing, AProgramThatDiesMidRequestFreesItsPort)
{
    // The holder is forked before this program starts any link thread of its own.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = start_holder(dev->port("9600"), ready[1]);
    ASSERT_GT(holder, 0);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);

    // Line settings would be refused while the other holds the port: connect only.
    SERIALD_connect_params cp = {};
    memcpy(cp.port_name, dev->path().c_str(), dev->path().size());
    ASSERT_TRUE(SERIALCOM_connect(&cp, &b) && SERIALCOM_wait_connected(&b));
    EXPECT_FALSE(SERIALCOM_write_string_blocking(&b, "x", -1)) << "held by the other program";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(wait_until([&] { return SERIALCOM_write_string_blocking(&b, "x", -1) != FALSE; }));
    SERIALD_int_params take = {8192, 8192, TRUE};
    EXPECT_TRUE(SERIALCOM_set_int_params(&b, &take));

    // The last program leaving releases the port: the device sees its line close.
    int before = dev->hangups();
    SERIALCOM_disconnect(&b);
    EXPECT_TRUE(wait_until([&] { return dev->hangups() == before + 1; }));
    EXPECT_EQ(dev->status("line"), "hung-up");
    close(ready[0]);
    close(ready[1]);
}

} // namespace
