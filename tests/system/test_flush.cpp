// kiv2.flush: against the real servers and kiv2.inst_skel, the flush that puts a client's
// kept records on disk; against a server of the test's own that greets the tool and then
// does only what the test says, the ways the wait ends and the exit codes.
#include "test_logging_station.h"

#include "bus_log.h"
#include "datafile.h"
#include "kivmsg_addr.h"
#include "kivmsg_frame.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

const char NO_SERVER[] = "\n\n *** Failed to connect to server\n\n";

// A message server on the station's socket that completes the greeting of one program and
// then sends only what the test tells it to, and never echoes.
class MuteServer {
public:
    MuteServer()
    {
        std::string path, why;
        if (!KIVMSG_socket_path(path, why))
            return;
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            listen(listen_fd_, 4) != 0) {
            close(listen_fd_);
            listen_fd_ = -1;
        }
    }
    ~MuteServer()
    {
        drop();
        if (listen_fd_ >= 0)
            close(listen_fd_);
    }
    bool ok() const { return listen_fd_ >= 0; }

    // Accepts one program and reads its greeting, without answering it.
    bool accept_greeting(KIVMSG_frame &hello)
    {
        if (!wait_until([&] { return poll_in(listen_fd_); }))
            return false;
        fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return fd_ >= 0 && next_frame(MSG_SERVER_CLIENTHANDSHAKE, hello) &&
               hello.data.size() == sizeof(NET_SERVER_ClientHandshake);
    }
    // Accepts one program and answers its greeting.
    bool greet()
    {
        KIVMSG_frame hello;
        if (!accept_greeting(hello))
            return false;
        NET_SERVER_ServerHandshake answer = {};
        memcpy(answer.name, hello.data.data(), sizeof answer.name - 1);
        answer.version = KIVMSG_FRAME_VERSION;
        return send(MSG_SERVER_SERVERHANDSHAKE, "", "NET_SERVER_ServerHandshake", &answer,
                    sizeof answer);
    }
    // Reads frames until one of `type` came.
    bool next_frame(int type, KIVMSG_frame &frame)
    {
        return wait_until([&] {
            while (true) {
                std::string reason;
                const uint8_t *at = buffer_.data() + used_;
                size_t left = buffer_.size() - used_;
                auto r = decoder_.next(&at, &left, frame, reason);
                used_ = buffer_.size() - left;
                if (r == KIVMSG_frame_decoder::FRAME && frame.type == type)
                    return true;
                if (r == KIVMSG_frame_decoder::NEED_MORE && !read_more())
                    return false;
            }
        });
    }
    bool send(int type, const std::string &source, const std::string &dsname = "",
              const void *data = nullptr, size_t size = 0)
    {
        std::vector<uint8_t> out;
        KIVMSG_frame_encode(out, type, 1, source, "", dsname, data, size);
        return ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) == ssize_t(out.size());
    }
    void drop()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    static bool poll_in(int fd)
    {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 10) > 0;
    }
    bool read_more()
    {
        if (!poll_in(fd_))
            return false;
        uint8_t chunk[4096];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(used_));
        used_ = 0;
        buffer_.insert(buffer_.end(), chunk, chunk + n);
        return true;
    }

    int listen_fd_ = -1, fd_ = -1;
    KIVMSG_frame_decoder decoder_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

class FlushTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.write_config("");
        st.export_env();
    }
    // Starts the tool under the mute server and waits until its request has come.
    Process &start_muted(MuteServer &server)
    {
        Process &tool = st.start("kiv2.flush");
        EXPECT_TRUE(server.greet()) << tool.err_text();
        KIVMSG_frame request;
        EXPECT_TRUE(server.next_frame(MSG_LOG_FLUSH, request)) << tool.err_text();
        EXPECT_TRUE(request.data.empty());
        return tool;
    }

    Station st;
};

// With the real server the flush comes back: exit 0, nothing on stderr.
TEST_F(FlushTool, EchoEndsTheToolWithZero)
{
    start_msgd(st);
    BusProbe watch("WATCH");
    Process &tool = st.start("kiv2.flush");
    EXPECT_EQ(tool.wait_exit(), 0) << tool.err_text();
    EXPECT_EQ(tool.err_text(), "");
    ASSERT_TRUE(watch.wait_type(MSG_LOG_FLUSH, "FLUSH"));
    EXPECT_EQ(watch.count(MSG_LOG_FLUSH, "FLUSH"), 1u);
    EXPECT_TRUE(watch.received().back().data.empty());
}

// No server: the start-up failure text and exit 1.
TEST_F(FlushTool, NoServerIsFailure)
{
    Process &tool = st.start("kiv2.flush");
    EXPECT_EQ(tool.wait_exit(), 1);
    EXPECT_NE(tool.err_text().find(NO_SERVER), std::string::npos) << tool.err_text();
}

// Another program's MSG_LOG_FLUSH arriving before the tool's own ends the wait just the same.
TEST_F(FlushTool, AnyFlushEndsTheWait)
{
    MuteServer server;
    ASSERT_TRUE(server.ok());
    Process &tool = st.start("kiv2.flush");
    ASSERT_TRUE(server.greet());
    ASSERT_TRUE(server.send(MSG_LOG_FLUSH, "CLIENT"));
    EXPECT_EQ(tool.wait_exit(), 0) << tool.err_text();
}

// A stop, or the link dropping, before the flush came back is a failure: exit 1 with one
// line that says why, never the exit 0 of success.
TEST_F(FlushTool, StopOrLostLinkBeforeTheEchoIsFailure)
{
    {
        MuteServer server;
        ASSERT_TRUE(server.ok());
        Process &tool = start_muted(server);
        EXPECT_TRUE(tool.running()) << "the tool waits for its flush";
        tool.signal(SIGTERM);
        EXPECT_EQ(tool.wait_exit(), 1);
        EXPECT_EQ(tool.err_text(), "FLUSH: stopped before the flush came back\n");
    }
    std::string socket_path, why;
    ASSERT_TRUE(KIVMSG_socket_path(socket_path, why));
    unlink(socket_path.c_str());
    MuteServer server;
    ASSERT_TRUE(server.ok());
    Process &tool = start_muted(server);
    server.drop();
    EXPECT_EQ(tool.wait_exit(), 1);
    std::string err = tool.err_text();
    EXPECT_NE(err.find("FLUSH: the link to the message server was lost before the flush came "
                       "back\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed to connect"), std::string::npos) << err;
}

// A stop while the server has not yet answered the greeting ends the tool at once.
TEST_F(FlushTool, StopBeforeTheServerAnswersEndsTheWait)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::string socket_path, why;
        ASSERT_TRUE(KIVMSG_socket_path(socket_path, why));
        unlink(socket_path.c_str());
        MuteServer server;
        ASSERT_TRUE(server.ok());
        Process &tool = st.start("kiv2.flush");
        KIVMSG_frame hello;
        ASSERT_TRUE(server.accept_greeting(hello)) << tool.err_text();
        EXPECT_TRUE(tool.running()) << "the tool waits for the answer";
        tool.signal(sig);
        EXPECT_EQ(tool.wait_exit(5), 1);
        EXPECT_EQ(tool.err_text(), "FLUSH: stopped before the server answered\n");
    }
}

// A configuration the tool cannot read stops it before it reaches any server; none at all is
// fine and says nothing.
TEST_F(FlushTool, AnUnreadableConfigurationStopsTheToolFirst)
{
    start_msgd(st);
    BusProbe watch("WATCH");
    st.write_config("[Global]\nRemoteHost\n");
    Process &broken = st.start("kiv2.flush");
    EXPECT_EQ(broken.wait_exit(), 1);
    std::string err = broken.err_text();
    EXPECT_NE(err.find("kiv2.conf:2:"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing flushed"), std::string::npos) << err;
    ASSERT_TRUE(watch.sync());
    EXPECT_EQ(watch.count(MSG_LOG_FLUSH), 0u) << "no server was touched";

    unlink(st.config_path().c_str());
    Process &none = st.start("kiv2.flush");
    EXPECT_EQ(none.wait_exit(), 0);
    EXPECT_EQ(none.err_text(), "");
    EXPECT_TRUE(watch.wait_type(MSG_LOG_FLUSH, "FLUSH"));
}

// A host argument wins over the configured host; without a station configuration and without
// an argument the tool uses the local server.
TEST_F(FlushTool, HostArgumentAndDefaultServer)
{
    st.write_config("[Global]\nServer;TCPPort = 0\n");
    Process &msgd = start_msgd(st);
    ASSERT_TRUE(msgd.wait_stderr("listening on TCP"));
    std::smatch m;
    std::string err = msgd.err_text();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("listening on TCP 127\\.0\\.0\\.1 port ([0-9]+)")));
    std::string host = "127.0.0.1:" + m[1].str();

    // The configured host has no server; the argument's has.
    st.write_config("[Global]\nRemoteHost = 127.0.0.1:1\n");
    Process &configured = st.start("kiv2.flush");
    EXPECT_EQ(configured.wait_exit(), 1);
    EXPECT_NE(configured.err_text().find(NO_SERVER), std::string::npos);
    Process &argument = st.start("kiv2.flush", {host});
    EXPECT_EQ(argument.wait_exit(), 0) << argument.err_text();

    st.set_env("KIV2_CONF", st.path("no-such.conf"));
    Process &unconfigured = st.start("kiv2.flush");
    EXPECT_EQ(unconfigured.wait_exit(), 0) << unconfigured.err_text();
}

// A client whose data directory could not be made keeps its records; once the directory can
// be made, the flush puts them on disk (nothing else makes the client write).
TEST_F(FlushTool, FlushPutsKeptRecordsOnDisk)
{
    start_msgd(st);
    start_seriald(st);
    BusProbe probe("PROBE");
    SimDevice dev(st, "skel", KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
    write_file(st.path("blocked"), "a file where the data directory should be made\n");
    st.write_config("[Disk]\nDataDir = blocked/data\n[SKEL]\nPort = " + dev.port("9600,8,N,1") +
                    "\n");
    ASSERT_NE(start_up(st, "kiv2.inst_skel", {"SKEL"}), nullptr);

    // Two periods end while the directory cannot be made; a flush of the test's own shows
    // that the client has handled them (it answers every flush with its logging state).
    ASSERT_TRUE(probe.sync());
    size_t infos = probe.count(MSG_LOG_INFO, "SKEL");
    // Minutes after the client's start: its first record is never stamped before it.
    const double t0 = std::floor(real_now() / 60) * 60 + 120;
    ASSERT_TRUE(send_new_average(probe, t0 - 60));
    ASSERT_TRUE(send_new_average(probe, t0));
    ASSERT_TRUE(send_log_flush(probe));
    ASSERT_TRUE(probe.wait_for([&](const std::vector<BusMessage> &) {
        return probe.count(MSG_LOG_INFO, "SKEL") > infos;
    }));

    unlink(st.path("blocked").c_str());
    EXPECT_FALSE(file_exists(st.path("blocked/data"))) << "nothing was written before the flush";
    Process &tool = st.start("kiv2.flush");
    EXPECT_EQ(tool.wait_exit(), 0) << tool.err_text();
    DataFile f;
    ASSERT_TRUE(wait_until([&] {
        try {
            f = read_data_dir(st.path("blocked/data"));
        } catch (const std::exception &) {
            return false;
        }
        return f.of("a").size() == 2;
    })) << "records on disk: " << f.records.size();
    EXPECT_EQ(f.of("a")[0].epoch, t0 - 60);
    EXPECT_EQ(f.of("a")[1].epoch, t0);
}

} // namespace
