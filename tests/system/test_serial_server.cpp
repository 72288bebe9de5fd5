// The serial server as a program: start-up without arguments, stop signals (also when the
// starter blocked them), one server per runtime directory, requests it refuses, and links
// that notice a server going away and come back to a new one.
#include "harness.h"
#include "sim_device.h"

#include "serialcom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

// Runs the server as a process and reaches it both through the library and through a raw socket
// that can send malformed requests. The socket file in the runtime directory is the meeting point:
// it appears when a server is up and is gone after a clean stop. Exit codes are part of what is
// checked: 0 after a stop signal, 1 for a wrong command line, 2 when the directory is already
// served. Later tests stop, freeze or leave out the server and watch what a library link reports.
TEST(SerialServer, StartsWithoutArgumentsInItsRuntimeDirectoryAndStopsCleanly)
{
    Station st;
    // The lower directories do not exist yet, so the server has to create them itself.
    std::string rundir = st.path("var/run/not/yet/there");
    st.set_env("KIV2_RUNDIR", rundir);
    // The second round uses the same directory, so it also shows that the first stop left nothing
    // that hinders a new start.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Process &p = start_seriald(st);
        EXPECT_TRUE(file_exists(rundir + "/seriald.sock"));
        p.signal(sig);
        EXPECT_EQ(p.wait_exit(), 0);
        EXPECT_FALSE(file_exists(rundir + "/seriald.sock"));
    }
    Process &args = st.start("kiv2.seriald", {"extra"});
    EXPECT_EQ(args.wait_exit(), 1);
    EXPECT_NE(args.err_text().find("Usage"), std::string::npos);
}

TEST(SerialServer, OneServerPerRuntimeDirectory)
{
    Station st;
    Process &first = start_seriald(st);
    Process &second = st.start("kiv2.seriald");
    EXPECT_EQ(second.wait_exit(), 2);
    EXPECT_NE(second.err_text().find("another kiv2.seriald already serves"), std::string::npos);
    // The newcomer must give way without disturbing the server that holds the directory.
    EXPECT_TRUE(first.running());
}

TEST(SerialServer, StopSignalsBlockedByTheStarterAreUnblocked)
{
    // Started as the eavesdropper starts it: every signal but SIGINT blocked.
    Station st;
    st.export_env();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // This child is forked here and not started by the station, so the kernel is asked to kill
        // it should the test program die first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGINT);
        // A signal mask survives exec, and that is how the block reaches the server.
        sigprocmask(SIG_SETMASK, &all, nullptr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(bin_path("kiv2.seriald").c_str(), "kiv2.seriald", (char *)nullptr);
        // Reached only if exec failed: the child must not go on as a second copy of the test
        // program, and 127 fails the exit check below.
        _exit(127);
    }
    // The signal is sent only once the server is in service, so that its own handling of SIGTERM
    // is what gets tested.
    ASSERT_TRUE(wait_until([&] { return file_exists(st.rundir() + "/seriald.sock"); }));
    kill(pid, SIGTERM);
    int status = 0;
    // Polled without blocking: if SIGTERM stayed blocked the server would never exit, and the test
    // should fail, not hang.
    ASSERT_TRUE(wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    // Death by the signal itself would not count; the server has to catch it and exit with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A raw connection to the server, to send what the library never would.
class RawConnection {
public:
    explicit RawConnection(const std::string &socket_path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        // The extra byte is the NUL that ends the path.
        memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        // A receive gives up after 10 s, so a server that never answers cannot hang the test.
        timeval tv = {10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawConnection() { close(fd_); }
    void send_bytes(const std::string &bytes)
    {
        // The server may have closed the connection already; without MSG_NOSIGNAL the write could
        // then raise SIGPIPE and end the test program.
        EXPECT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
    }
    void send_connect(const std::string &port)
    {
        SERIALD_connect_params cp = {};
        memcpy(cp.port_name, port.c_str(), port.size());
        // The whole fixed-size structure is sent; its zeroed rest ends the port name.
        send_bytes(std::string(reinterpret_cast<char *>(&cp), sizeof cp));
    }
    // A request is the header, a four-byte size and the data. The size is passed apart from the
    // data so that a test can announce more than it sends. The burst time is fixed at 0, so
    // requests that need one are put together by hand.
    void send_request(DWORD type, double timeout, const std::string &data, DWORD size_field)
    {
        SERIALD_request_header h = {type, timeout, 0.0};
        send_bytes(std::string(reinterpret_cast<char *>(&h), sizeof h) +
                   std::string(reinterpret_cast<char *>(&size_field), 4) + data);
    }
    // The next reply's type, -1 when the server closed the connection.
    int reply_type()
    {
        // A reply starts with its type and the size of its data, four bytes each.
        char head[8];
        if (!read_exactly(head, 8))
            return -1;
        DWORD type, size;
        memcpy(&type, head, 4);
        memcpy(&size, head + 4, 4);
        // Replaced by each reply, so one without data leaves an empty string, not the previous
        // text.
        data.assign(size, '\0');
        if (size && !read_exactly(data.data(), size))
            return -1;
        return (int)type;
    }
    std::string data; // of the last reply

private:
    bool read_exactly(char *buf, size_t n)
    {
        // A stream socket may deliver a reply in pieces, so reading goes on until n bytes are
        // there; 0 means closed and a negative result an error or the timeout.
        for (size_t got = 0; got < n;) {
            ssize_t r = recv(fd_, buf + got, n - got, 0);
            if (r <= 0)
                return false;
            got += (size_t)r;
        }
        return true;
    }
    int fd_;
};

TEST(SerialServer, ABadRequestClosesOnlyItsOwnConnection)
{
    Station st;
    st.export_env();
    Process &server = start_seriald(st);
    SimDevice dev(st, "dev", SimDevice::write_profile(st, "echo", "on \"Q\\r\" line \"A\"\n"));
    SERIALCOM_link good = {};
    ASSERT_TRUE(open_serial(good, dev.port("9600")));
    std::string sock = st.rundir() + "/seriald.sock";

    // The oversized write announces one byte more than allowed and sends none, so it must be
    // refused on the size alone. NAN is listed because each ordered comparison with it is false,
    // so a simple range test can let it through.
    const struct {
        const char *what;
        DWORD type;
        double timeout;
        std::string data;
        DWORD size;
    } bad[] = {
        {"unknown kind", 99, 1.0, "", 0},
        {"port settings of the wrong size", SERIALD_REQUEST_SET_PORT_PARAMS, 1.0, "abc", 3},
        {"write larger than allowed", SERIALD_REQUEST_WRITE, 1.0, "", SERIALD_MAX_DATA + 1},
        {"timeout that is no number", SERIALD_REQUEST_FLUSH, NAN, "", 0},
        {"terminator set too large", SERIALD_REQUEST_READUNTIL, 1.0, std::string(40, '\r'), 40},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        RawConnection raw(sock);
        raw.send_connect(dev.path());
        EXPECT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);
        // An answered heartbeat shows that the connection worked, so the close that follows is due
        // to the bad request.
        raw.send_request(SERIALD_REQUEST_HEARTBEAT, 0, "", 0);
        EXPECT_EQ(raw.reply_type(), SERIALD_RESP_HEARTBEAT);
        raw.send_request(b.type, b.timeout, b.data, b.size);
        EXPECT_EQ(raw.reply_type(), -1) << "the connection is closed";
        // The good link uses the same port as the raw one, so the port must survive that client's
        // removal too.
        ASSERT_TRUE(SERIALCOM_write_string_blocking(&good, "Q\r", -1));
        EXPECT_EQ(read_segment(good, "\r\n"), "A");
    }
    {
        RawConnection raw(sock);
        raw.send_bytes(std::string(sizeof(SERIALD_connect_params), 'x')); // no NUL
        // A refused connect is answered before the close, while the bad requests above are closed
        // without a reply.
        EXPECT_EQ(raw.reply_type(), SERIALD_RESP_FAILURE);
        EXPECT_EQ(raw.reply_type(), -1);
    }
    EXPECT_TRUE(server.running());
    EXPECT_NE(server.err_text().find("unknown request kind; connection closed"), std::string::npos);
    SERIALCOM_disconnect(&good);
}

// The value's four bytes in the machine's own order, as both ends of a local socket share it.
std::string dword(DWORD v)
{
    return std::string(reinterpret_cast<char *>(&v), 4);
}

TEST(SerialServer, RequestKindsWithoutALibraryCall)
{
    Station st;
    st.export_env();
    start_seriald(st);
    SimDevice dev(st, "dev", SimDevice::write_profile(st, "quiet", ""));
    RawConnection raw(st.rundir() + "/seriald.sock");
    raw.send_connect(dev.path());
    ASSERT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);

    // READUNTIL_EMPTY returns the empty segment between two terminators.
    dev.must(R"(send "a\n\rb\n")");
    // The data is the maximum segment size, then the terminator set. In "a\n\rb\n" the first \n
    // ends "a", the \r right after it ends an empty segment, and the last \n ends "b".
    std::string empty_set = dword(64) + "\n\r";
    for (const char *want : {"a", "", "b"}) {
        raw.send_request(SERIALD_REQUEST_READUNTIL_EMPTY, 5.0, empty_set, (DWORD)empty_set.size());
        EXPECT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);
        EXPECT_EQ(raw.data, want);
    }

    // READBURST returns what came once the line went quiet for the burst time, or at its
    // maximum size; with nothing at all it fails at the timeout.
    dev.must(R"(send "burst of bytes")");
    SERIALD_request_header h = {SERIALD_REQUEST_READBURST, 5.0, 0.3};
    std::string head(reinterpret_cast<char *>(&h), sizeof h);
    // The first number is the size of the data, the second the data itself: the maximum to return.
    raw.send_bytes(head + dword(4) + dword(64));
    EXPECT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);
    EXPECT_EQ(raw.data, "burst of bytes");
    dev.must(R"(send "0123456789")");
    // With a maximum of 4 the reply comes at "0123", and "456789" stays pending.
    raw.send_bytes(head + dword(4) + dword(4));
    EXPECT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);
    EXPECT_EQ(raw.data, "0123");
    // Clears those six bytes; otherwise the last request, which expects silence, would succeed.
    raw.send_request(SERIALD_REQUEST_FLUSH, 1.0, "", 0);
    EXPECT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);
    h.timeout = 0.3;
    // The bytes are a copy of the header, so the new timeout counts only once they are copied
    // again.
    head.assign(reinterpret_cast<char *>(&h), sizeof h);
    raw.send_bytes(head + dword(4) + dword(64));
    EXPECT_EQ(raw.reply_type(), SERIALD_RESP_FAILURE);

    // CLOSE is answered, and nothing behind it (sent in the same breath) is served.
    SERIALD_request_header close_h = {SERIALD_REQUEST_CLOSE, 0, 0};
    SERIALD_request_header flush_h = {SERIALD_REQUEST_FLUSH, 0, 0};
    // One send puts the flush right behind the close, so a server that went on reading would
    // answer it with a second success.
    raw.send_bytes(std::string(reinterpret_cast<char *>(&close_h), sizeof close_h) + dword(0) +
                   std::string(reinterpret_cast<char *>(&flush_h), sizeof flush_h) + dword(0));
    EXPECT_EQ(raw.reply_type(), SERIALD_RESP_SUCCESS);
    EXPECT_EQ(raw.reply_type(), -1);
}

TEST(SerialServer, ALinkNoticesTheServerGoingAndResetConnectsToTheNextOne)
{
    Station st;
    st.export_env();
    Process *server = &start_seriald(st);
    SimDevice dev(st, "dev", SimDevice::write_profile(st, "echo", "on \"Q\\r\" line \"A\"\n"));
    SERIALCOM_link link = {};
    ASSERT_TRUE(open_serial(link, dev.port("4800")));
    // TRUE asks for exclusive use of the port. Like the line settings, it is set once here, and
    // the library has to restore it after the reset.
    SERIALD_int_params take = {8192, 8192, TRUE};
    ASSERT_TRUE(SERIALCOM_set_int_params(&link, &take));

    server->stop();
    // Nothing is written meanwhile: the link has to notice the loss by itself, and the state goes
    // to -1.
    EXPECT_TRUE(wait_until([&] { return SERIALCOM_test_connected_ext(&link) == -1; }));
    EXPECT_FALSE(SERIALCOM_write_string_blocking(&link, "Q\r", -1));
    EXPECT_FALSE(SERIALCOM_reset(&link)) << "no server to go back to";

    server = &start_seriald(st);
    ASSERT_TRUE(SERIALCOM_reset(&link));
    EXPECT_TRUE(SERIALCOM_test_connected(&link));
    EXPECT_EQ(dev.status("settings"), "4800,8,N,1 raw") << "settings sent again";
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, "Q\r", -1));
    EXPECT_EQ(read_segment(link, "\r\n"), "A");
    // The exclusive use was asked for again on the new link.
    SERIALCOM_link other = {};
    EXPECT_FALSE(open_serial(other, dev.path())) << "its line settings are refused";
    // The open failed at its line settings, so the connection beneath may be up and still has to
    // be closed.
    SERIALCOM_disconnect(&other);
    SERIALCOM_disconnect(&link);
}

TEST(SerialServer, HeartbeatsKeepAnIdleLinkAndFindAHungServer)
{
    Station st;
    st.export_env();
    Process &server = start_seriald(st);
    SimDevice dev(st, "dev", SimDevice::write_profile(st, "quiet", ""));
    SERIALCOM_link link = {};
    ASSERT_TRUE(open_serial(link, dev.port("9600")));
    // Idle for longer than the idle heartbeat: still open, and still serving.
    EXPECT_FALSE(wait_until([&] { return SERIALCOM_test_connected_ext(&link) != 1; },
                            SERIALD_IDLE_HEARTBEAT + 1.5));
    char buf[8];
    // 0 and not -1: the port still answers, with nothing to read.
    EXPECT_EQ(SERIALCOM_read_new(&link, buf, sizeof buf), 0);
    // A server that stops answering is found within the dead time.
    server.signal(SIGSTOP);
    // A stopped process keeps its sockets open, so no close reaches the link and only missing
    // answers give it away. The limit is the wait for the next heartbeat, the dead time and 10 s
    // of slack.
    EXPECT_TRUE(wait_until([&] { return SERIALCOM_test_connected_ext(&link) == -1; },
                           SERIALD_IDLE_HEARTBEAT + SERIALD_LINK_DEAD + 10));
    // A stopped process does not act on SIGTERM until it is continued, so it is woken before the
    // station ends.
    server.signal(SIGCONT);
    SERIALCOM_disconnect(&link);
}

TEST(SerialServer, ConnectFailsWhenNoServerListens)
{
    Station st;
    st.export_env();
    SERIALD_connect_params cp = {};
    // A path that exists, so the failure comes from the missing server and not from the port.
    strcpy(cp.port_name, "/dev/null");
    SERIALCOM_link link = {};
    EXPECT_FALSE(SERIALCOM_connect(&cp, &link));
    // A failed connect leaves the link in the same state as one never connected.
    EXPECT_EQ(SERIALCOM_test_connected_ext(&link), -1);
}

} // namespace
