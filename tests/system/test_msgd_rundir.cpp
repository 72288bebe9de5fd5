// One message server per runtime directory: a second one refuses while the first holds the
// directory, a server removes the socket only while it is its own, and a start that fails
// leaves no socket behind.
#include "bus_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

// Runs real kiv2.msgd processes and judges them by exit code, stderr text and what is left at the
// socket path. gtest builds a new fixture, and with it a new Station, for each test, and SetUp
// exports its environment before a server or probe starts.
class MsgdRundir : public ::testing::Test {
protected:
    void SetUp() override { station.export_env(); }
    std::string socket_path() const { return station.rundir() + "/msgd.sock"; }

    Station station;
};

TEST_F(MsgdRundir, ASecondServerRefusesEvenWhenTheSocketIsGone)
{
    Process &first = start_msgd(station);
    // Unlinking takes away only the name; the first server keeps running, so the second cannot
    // learn of it by finding the socket file.
    ASSERT_EQ(unlink(socket_path().c_str()), 0);
    Process &second = station.start("kiv2.msgd");
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_NE(second.err_text().find("another message server already answers"), std::string::npos)
        << second.err_text();
    EXPECT_TRUE(first.running());
}

TEST_F(MsgdRundir, ServersStartedTogetherLeaveExactlyOneServing)
{
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        std::vector<Process *> servers;
        for (int i = 0; i < 4; i++)
            servers.push_back(&station.start("kiv2.msgd"));
        ASSERT_TRUE(wait_until([&] {
            int done = 0;
            // Each server adds 1 once it has reported start-up or exited, so one winner and three
            // refusals give 4. Counting survivors earlier could include a server that has yet to
            // refuse.
            for (Process *p : servers)
                done += p->err_text().find("start-up complete") != std::string::npos || !p->running();
            return done == 4;
        }));
        std::vector<Process *> up;
        for (Process *p : servers)
            if (p->running())
                up.push_back(p);
        ASSERT_EQ(up.size(), 1u);
        {
            BusProbe a("A"), b("B");
            ASSERT_TRUE(a.connected() && b.connected());
        }
        up[0]->stop();
        EXPECT_EQ(up[0]->wait_exit(), 0);
        EXPECT_FALSE(file_exists(socket_path()));
    }
}

TEST_F(MsgdRundir, AServerRemovesOnlyItsOwnSocket)
{
    Process &msgd = start_msgd(station);
    // Renaming instead of unlinking keeps the old inode in use, so the file written next at this
    // path cannot be given the same inode number.
    ASSERT_EQ(rename(socket_path().c_str(), (socket_path() + ".moved").c_str()), 0);
    write_file(socket_path(), "another server's socket\n");
    msgd.stop();
    EXPECT_EQ(msgd.wait_exit(), 0);
    EXPECT_EQ(read_file(socket_path()), "another server's socket\n");
}

TEST_F(MsgdRundir, AStartThatFailsAfterBindingLeavesNoSocket)
{
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    // The port stays 0 from the zeroed struct, so the kernel picks a free one and getsockname
    // reads it back. The listener stays open until the server has exited, which keeps the port
    // taken.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    ASSERT_EQ(getsockname(busy, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    station.write_config("[Global]\nServer;TCPPort = " + std::to_string(ntohs(addr.sin_port)) + "\n");
    Process &msgd = station.start("kiv2.msgd");
    EXPECT_EQ(msgd.wait_exit(), 1);
    EXPECT_NE(msgd.err_text().find("cannot listen on TCP"), std::string::npos) << msgd.err_text();
    close(busy);
    for (const std::string &name : list_dir(station.rundir()))
        EXPECT_EQ(name.find("msgd.sock"), std::string::npos) << name;
    // Nothing stands in the way of the next start.
    station.write_config("");
    Process &next = start_msgd(station);
    EXPECT_TRUE(next.running());
}

} // namespace
