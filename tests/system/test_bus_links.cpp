// The message server under strain and over TCP: bad input dropped or cut off without harm to
// the others, a reader that stops reading cut off, links that notice the server going away.
#include "bus_probe.h"
#include "kivmsg_frame.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

// Holds one station and at most one message server per test. Nothing is started in a SetUp(), so
// each test can first choose the configuration, set the environment, or leave the server out
// altogether.
class BusLinks : public ::testing::Test {
protected:
    // The configuration file and the environment have to be in place before start_msgd(), because
    // the server is launched there. An empty config writes no file from here.
    void start(const std::string &config = "")
    {
        if (!config.empty())
            station.write_config(config);
        station.export_env();
        msgd = &start_msgd(station);
    }

    // Two fresh links still exchange a message: the server serves the others.
    void expect_server_serves()
    {
        // An ASSERT in a helper leaves just the helper: the calling test goes on, though it is
        // already marked as failed.
        ASSERT_TRUE(msgd->running());
        BusProbe a("CHECK-A"), b("CHECK-B");
        ASSERT_TRUE(a.connected() && b.connected());
        ASSERT_TRUE(a.send(MSG_LOG_FLUSH, 0, "CHECK-B"));
        EXPECT_TRUE(b.wait_type(MSG_LOG_FLUSH, "CHECK-A"));
    }

    // Polls because the server writes its log in its own time. The search covers the whole log
    // since the start, so a text that an earlier step already produced matches at once; cases that
    // share a server need texts that differ.
    bool log_says(const std::string &text)
    {
        return wait_until([&] { return msgd->err_text().find(text) != std::string::npos; });
    }

    Station station;
    // Null until start() has run; log_says() and expect_server_serves() both dereference it.
    Process *msgd = nullptr;
};

TEST_F(BusLinks, BadFramesAreDroppedWithAReasonAndTheConnectionGoesOn)
{
    start();
    BusProbe watcher("WATCHER");
    RawBusSocket raw;
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.handshake("RAW"));
    // The wrong-size case sends 8 bytes less than this structure: 2572 - 8 = 2564, while the
    // expected log text names the full 2572.
    NET_IO_MultiReal values = {};
    std::vector<uint8_t> longdata(KIVMSG_FRAME_MAX_DATA + 10, 0);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *logged;
    } cases[] = {
        {"too long", encode_frame(MSG_IO_INSTANT, 1, "", "NET_IO_MultiReal", longdata.data(), longdata.size()),
         "longer than any message"},
        {"unknown type", encode_frame(999, 1, "", "", nullptr, 0), "unknown message type 999"},
        {"wrong size", encode_frame(MSG_IO_INSTANT, 1, "", "NET_IO_MultiReal", &values, sizeof values - 8),
         "not the 2572 of NET_IO_MultiReal"},
        {"data on a type without structure", encode_frame(MSG_LOG_FLUSH, 1, "", "", &values, 16),
         "carries none"},
        {"another structure's name", encode_frame(MSG_IO_INSTANT, 1, "", "NET_IO_Real", &values, sizeof values),
         "carries NET_IO_MultiReal"},
        {"a server's message", encode_frame(MSG_NOTIFY_CLIENT_TERMINATE, 1, "", "", nullptr, 0),
         "server's own message"},
    };
    // All cases share one connection, so the server must also consume the data of a frame it
    // drops. If it left some of the overlong frame unread, the next header would be looked for in
    // the middle of that data.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(raw.write_bytes(c.bytes));
        EXPECT_TRUE(log_says(c.logged)) << msgd->err_text();
    }
    // The same connection still delivers a sound message after all of them.
    ASSERT_TRUE(raw.write_bytes(encode_frame(MSG_LOG_FLUSH, 0, "WATCHER", "", nullptr, 0)));
    ASSERT_TRUE(watcher.wait_type(MSG_LOG_FLUSH, "RAW"));
    watcher.sync();
    // The watcher has set no filter and the bad frames name no destination, so one that was passed
    // on as a broadcast would raise this count above 2.
    EXPECT_EQ(watcher.received().size(), 2u); // the flush and the probe's own marker
    expect_server_serves();
}

// Unlike a bad message in a sound frame, broken framing leaves no known place where the next frame
// begins, so the connection has to end. Each case therefore opens its own socket, while STEADY
// stays connected through all of them.
TEST_F(BusLinks, BrokenFramingClosesThatConnectionOnly)
{
    start();
    BusProbe steady("STEADY");
    auto good = encode_frame(MSG_LOG_FLUSH, 1, "", "", nullptr, 0);
    // The broken frames are copies of a valid one with a single byte changed: byte 0 belongs to
    // the magic, byte 4 is the version. That way the logged reason can come from that byte alone.
    auto bad_magic = good;
    bad_magic[0] = 'X';
    auto bad_version = good;
    bad_version[4] = 9;
    auto truncated = encode_frame(MSG_IO_INSTANT, 1, "", "NET_IO_MultiReal", nullptr, 0);
    truncated[8] = 100; // announces 100 data bytes that never come
    struct Case {
        const char *what;
        // False where the case is about the very first frame: a handshake sent beforehand would
        // make the tested frame the second one.
        bool greet;
        std::vector<uint8_t> bytes;
        bool shut_after; // the peer leaves right after writing
        const char *logged;
    } cases[] = {
        {"bad magic", true, bad_magic, false, "bad magic"},
        {"other protocol version", true, bad_version, false, "protocol version 9"},
        {"first frame not a handshake", false, good, false, "not the handshake"},
        {"handshake without a name", false,
         encode_frame(MSG_SERVER_CLIENTHANDSHAKE, 0, "", "", nullptr, 0), false, "without a bus name"},
        {"frame cut by the end of the stream", true, truncated, true, "truncated frame"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawBusSocket raw;
        ASSERT_TRUE(raw.ok());
        if (c.greet) {
            ASSERT_TRUE(raw.handshake("RAW"));
        }
        ASSERT_TRUE(raw.write_bytes(c.bytes));
        // Closes the sending direction only. The server sees the stream end while 100 data bytes
        // are still due, and this side can still read and so notice the server closing. Without it
        // the server would have no end of stream to report.
        if (c.shut_after)
            shutdown(raw.fd(), SHUT_WR);
        EXPECT_TRUE(raw.wait_closed());
        EXPECT_TRUE(log_says(c.logged)) << msgd->err_text();
    }
    ASSERT_TRUE(steady.connected());
    EXPECT_TRUE(KIVMSG_test_connected(steady.link()));
    expect_server_serves();
}

// One flood goes to a reader that keeps up and to one that never reads; the queue limit must hit
// the second alone.
TEST_F(BusLinks, AReaderThatStopsReadingIsCutOffAndTheOthersKeepReceiving)
{
    // 1048576 bytes is 1 MiB, about a fifth of the flood sent below, so the stalled reader's
    // backlog passes it well before the end.
    start("[Global]\nServer;ReaderQueueLimit = 1048576\n");
    BusProbe sender("SENDER"), reader("READER");
    ASSERT_TRUE(sender.connected() && reader.connected());
    sender.filter(MSG_LOG_FLUSH, nullptr, nullptr); // not its own flood
    reader.filter(MSG_LOG_MONITOR, nullptr, nullptr);
    RawBusSocket stalled;
    ASSERT_TRUE(stalled.handshake("STALLED")); // and then never reads again
    BusProbe watcher("WATCHER");
    watcher.filter(-1, nullptr, "notify");

    // About 5 MB, past the limit and every socket buffer; the reader that does read is never
    // more than a few messages behind.
    const unsigned count = 600;
    for (unsigned i = 0; i < count; i++) {
        ASSERT_TRUE(KIVMSG_writemonitor(sender.link(), 0, i, "line %u", i));
        // Paces the sender so that the good reader cannot reach the limit itself. At i = 39, 40
        // messages are out and at least 20 must have arrived; by the next check at i = 59 at most
        // 40 can be outstanding, roughly 330 kB at about 8 kB each.
        if (i % 20 == 19) {
            ASSERT_TRUE(reader.wait_for([&](const std::vector<BusMessage> &r) { return r.size() + 20 > i; }));
        }
    }
    EXPECT_TRUE(log_says("\"STALLED\""));
    EXPECT_TRUE(log_says("reader does not keep up")) << msgd->err_text();
    EXPECT_TRUE(stalled.wait_closed());
    EXPECT_TRUE(watcher.wait_type(MSG_NOTIFY_CLIENT_TERMINATE, "STALLED"));
    ASSERT_TRUE(reader.wait_for([&](const std::vector<BusMessage> &r) { return r.size() >= count; }))
        << reader.received().size() << "\n" << msgd->err_text();
    // The wait above is content with 600 or more; the exact count also rules out duplicates.
    EXPECT_EQ(reader.count(MSG_LOG_MONITOR, "SENDER"), count);
    EXPECT_TRUE(KIVMSG_test_connected(reader.link()));
}

TEST_F(BusLinks, ProgramsOverTcpMeetTheLocalOnes)
{
    // Port 0 lets the kernel pick a free port, so the test depends on no fixed one. The number is
    // known only from the log, which is why the log line is awaited before it is parsed.
    start("[Global]\nServer;TCPPort = 0\n");
    ASSERT_TRUE(log_says("listening on TCP"));
    std::smatch m;
    // The match results point into the searched string, so the text is kept in a variable that
    // outlives them.
    std::string err = msgd->err_text();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("listening on TCP 127\\.0\\.0\\.1 port ([0-9]+)")))
        << err;
    std::string host = "127.0.0.1:" + m[1].str();
    BusProbe remote("CLIENT", host.c_str()), local("CPC1");
    ASSERT_TRUE(remote.connected());
    ASSERT_TRUE(local.connected());
    // Tried in both directions: a message addressed to the TCP program, then a broadcast from it
    // to the local one.
    ASSERT_TRUE(local.send(MSG_LOG_FLUSH, 0, "CLIENT"));
    EXPECT_TRUE(remote.wait_type(MSG_LOG_FLUSH, "CPC1"));
    ASSERT_TRUE(remote.send(MSG_LOG_FLUSH, 1, nullptr));
    EXPECT_TRUE(local.wait_type(MSG_LOG_FLUSH, "CLIENT"));

    // A multi-mode link over TCP whose messages wait for the connection to complete.
    BusProbe control("KIV-CONTROL", host.c_str(), true);
    ASSERT_TRUE(control.connected());
    ASSERT_TRUE(control.send(MSG_LOG_FLUSH, 0, "CPC1"));
    EXPECT_TRUE(local.wait_type(MSG_LOG_FLUSH, "KIV-CONTROL"));
}

TEST_F(BusLinks, NoServerMeansNoLink)
{
    station.export_env(); // no server started
    KIVMSG_connect_params params;
    KIVMSG_init_params(&params);
    params.id_str = "LONELY";
    KIVMSG_link link = {};
    EXPECT_FALSE(KIVMSG_connect(&params, &link));
    EXPECT_FALSE(KIVMSG_multi_connect(&params, &link));
    params.host_override = "127.0.0.1:1";
    // A TCP connect may be under way when KIVMSG_connect() returns, so a refusal can show in
    // either call; the link counts as made only if both succeed.
    EXPECT_FALSE(KIVMSG_connect(&params, &link) && KIVMSG_wait_connected(&link));
    KIVMSG_disconnect(&link);
    // The top-level name "invalid" is reserved and never resolves, so this fails at the name
    // lookup.
    params.host_override = "no-such-host.invalid";
    EXPECT_FALSE(KIVMSG_connect(&params, &link));
    // Beyond 65535, the highest TCP port.
    params.host_override = "127.0.0.1:99999";
    EXPECT_FALSE(KIVMSG_connect(&params, &link));
}

TEST_F(BusLinks, LinksSeeTheServerStop)
{
    start();
    BusProbe single("CLIENT"), multi("KIV-CONTROL", nullptr, true);
    ASSERT_TRUE(single.connected() && multi.connected());
    msgd->stop();
    EXPECT_TRUE(wait_until([&] { return !KIVMSG_test_connected(single.link()); }));
    // A multi-mode link is asked through the extended call, where the test expects -1 once the
    // server is gone.
    EXPECT_TRUE(wait_until([&] { return KIVMSG_test_connected_ext(multi.link()) == -1; }));
    // Comes after the wait: until the link has noticed the loss, a send could still be accepted.
    EXPECT_FALSE(single.send(MSG_LOG_FLUSH, 1, nullptr));
    // An orderly stop also removes the local socket's file.
    EXPECT_FALSE(file_exists(station.rundir() + "/msgd.sock"));
}

TEST_F(BusLinks, LinksSeeTheServerDie)
{
    start();
    BusProbe single("CLIENT");
    ASSERT_TRUE(single.connected());
    // SIGKILL cannot be caught, so the server says no goodbye; the link can learn of it only from
    // the kernel closing the server's sockets.
    msgd->signal(SIGKILL);
    EXPECT_TRUE(wait_until([&] { return !KIVMSG_test_connected(single.link()); }));
}

TEST_F(BusLinks, LinksGiveUpOnAServerThatFallsSilent)
{
    // Set before the server is started and the link is made, so that both come up with it in
    // place.
    setenv("KIV2_BUS_HEARTBEAT", "0.1", 1);
    start();
    BusProbe single("CLIENT");
    ASSERT_TRUE(single.connected());
    // Heartbeats keep an idle link open while the server answers them.
    EXPECT_FALSE(wait_until([&] { return !KIVMSG_test_connected(single.link()); }, 1.5));
    // A stopped process keeps its sockets open, so no end of stream arrives and the missing
    // answers are the only sign.
    msgd->signal(SIGSTOP);
    EXPECT_TRUE(wait_until([&] { return !KIVMSG_test_connected(single.link()); }));
    // While stopped, a process does not act on an ordinary termination signal, so it is resumed
    // before the station is torn down. The check above is an EXPECT, so this line is reached even
    // if it fails.
    msgd->signal(SIGCONT);
    // The environment belongs to the whole test process and would carry over into later tests.
    unsetenv("KIV2_BUS_HEARTBEAT");
}

// A server that refuses the connection is named with its port, and the texts say that the
// connection was never made: no "link lost", no bytes "dropped on disconnecting".
TEST_F(BusLinks, AServerThatRefusesIsNamedAndNeverReached)
{
    station.write_config("[Global]\nRemoteHost = 127.0.0.1:1\n"
                         "[SKEL]\nPort = /dev/null:9600,8,N,1\n");
    station.set_env("HOME", station.root()); // the console's own file
    start_seriald(station);
    const struct {
        const char *program;
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {"kiv2.flush", {"127.0.0.1:1"}, 1},
        {"kiv2.flush", {}, 1}, // Global;RemoteHost
        {"kiv2.inst_skel", {"SKEL"}, 6}, // the connection fails once begun
        {"kiv2.cursclient", {"127.0.0.1:1"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        Process &p = station.start(c.program, c.args);
        // Waiting for the exit first means that the error text is complete when the absence of
        // words is checked.
        EXPECT_EQ(p.wait_exit(), c.code);
        std::string err = p.err_text();
        // The line feed belongs to the searched text: the message must end right after the reason.
        EXPECT_NE(err.find("cannot reach the message server at 127.0.0.1:1: Connection refused\n"),
                  std::string::npos) << err;
        EXPECT_EQ(err.find("lost"), std::string::npos) << err;
        EXPECT_FALSE(std::regex_search(err, std::regex("dropped on|read: |write: "))) << err;
    }
}

// A peer that accepts the connection and never answers: the console waits for it without a
// limit, and says on its terminal (its standard error) what it waits for.
TEST_F(BusLinks, AConsoleWaitingForASilentPeerSaysWhatItWaitsFor)
{
    int peer = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(peer, 0);
    // The zeroed address leaves the port at 0, so bind() takes a free one and getsockname() below
    // reads back which.
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(peer, 4), 0); // the kernel accepts; nobody ever answers
    ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    std::string host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    station.set_env("HOME", station.root());
    Process &console = station.start("kiv2.cursclient", {host});
    EXPECT_TRUE(console.wait_stderr("CURSCLIENT: waiting for the message server at " + host +
                                    " to answer"))
        << console.err_text();
    // Having printed the notice, the console must still be waiting; it ends only on the interrupt
    // that follows, with code 1.
    EXPECT_TRUE(console.running());
    console.signal(SIGINT);
    EXPECT_EQ(console.wait_exit(), 1) << console.err_text();
    close(peer);
}

TEST_F(BusLinks, ASecondServerRefusesToStart)
{
    start();
    // Runs in the same station and so with the same run directory as the first server.
    Process &second = station.start("kiv2.msgd");
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_NE(second.err_text().find("another message server already answers"), std::string::npos);
    // Fresh links must still get through, which would fail if the refused server had taken away
    // the first one's socket file.
    expect_server_serves();
}

} // namespace
