// A program that leaves: everything it queued before disconnecting reaches the others, in
// order, even while the server is still writing its own broadcasts back to it.
#include "bus_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sys/socket.h>

using namespace kiv2test;

namespace {

class Departure : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        station.write_config("[Global]\nServer;TCPPort = 0\n");
        station.export_env();
        msgd = &start_msgd(station);
        ASSERT_TRUE(wait_until([&] { return msgd->err_text().find("listening on TCP") != std::string::npos; }));
        std::smatch m;
        std::string err = msgd->err_text();
        ASSERT_TRUE(std::regex_search(err, m, std::regex("listening on TCP 127\\.0\\.0\\.1 port ([0-9]+)")));
        tcp_host = "127.0.0.1:" + m[1].str();
    }

    Station station;
    Process *msgd = nullptr;
    std::string tcp_host;
};

TEST_P(Departure, ABurstQueuedBeforeDisconnectingArrivesWholeAndInOrder)
{
    const bool over_tcp = GetParam();
    BusProbe reader("READER");
    ASSERT_TRUE(reader.connected());
    reader.filter(MSG_LOG_MONITOR, nullptr, nullptr);

    // No subscriptions: the server sends the burst back to the sender as well, which never
    // takes it and leaves while the server is still writing.
    const unsigned count = 2000;
    {
        BusProbe sender("BURST", over_tcp ? tcp_host.c_str() : nullptr);
        ASSERT_TRUE(sender.connected());
        NET_LOG_MonitorMessage m = {};
        memset(m.msg, 'x', sizeof m.msg - 1);
        for (unsigned i = 0; i < count; i++) {
            snprintf(m.msg, 16, "%010u", i);
            m.msg[10] = 'x';
            ASSERT_TRUE(sender.send(MSG_LOG_MONITOR, 1, nullptr, m)) << i;
        }
    }
    ASSERT_TRUE(reader.wait_for([&](const std::vector<BusMessage> &r) { return r.size() >= count; }, 30))
        << reader.received().size() << " of " << count << "\n" << msgd->err_text();
    ASSERT_EQ(reader.received().size(), count);
    for (unsigned i = 0; i < count; i++) {
        const BusMessage &got = reader.received()[i];
        ASSERT_EQ(got.data.size(), sizeof(NET_LOG_MonitorMessage));
        NET_LOG_MonitorMessage m;
        memcpy(&m, got.data.data(), sizeof m);
        char expected[16];
        snprintf(expected, sizeof expected, "%010u", i);
        ASSERT_EQ(std::string(m.msg, 10), expected) << "message " << i;
    }
}

// A peer that closes its socket at once, its own broadcasts unread: the server still reads
// and delivers everything it sent.
TEST_P(Departure, WhatAPeerSentBeforeClosingAbruptlyIsDelivered)
{
    if (GetParam())
        GTEST_SKIP() << "the raw socket speaks to the local socket only";
    BusProbe reader("READER");
    ASSERT_TRUE(reader.connected());
    reader.filter(MSG_LOG_MONITOR, nullptr, nullptr);
    RawBusSocket raw;
    ASSERT_TRUE(raw.handshake("ABRUPT"));
    // A large send buffer leaves megabytes unread in the server's socket when the peer closes.
    int big = 8 << 20;
    ASSERT_EQ(setsockopt(raw.fd(), SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big) == 0 ||
                  setsockopt(raw.fd(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big) == 0,
              true);
    const unsigned count = 2000;
    NET_LOG_MonitorMessage m = {};
    for (unsigned i = 0; i < count; i++) {
        snprintf(m.msg, sizeof m.msg, "%010u", i);
        ASSERT_TRUE(raw.write_bytes(encode_frame(MSG_LOG_MONITOR, 1, "", "NET_LOG_MonitorMessage", &m, sizeof m)));
    }
    raw.close_now();
    ASSERT_TRUE(reader.wait_for([&](const std::vector<BusMessage> &r) { return r.size() >= count; }, 30))
        << reader.received().size() << " of " << count << "\n" << msgd->err_text();
    EXPECT_EQ(reader.count(MSG_LOG_MONITOR, "ABRUPT"), count);
}

INSTANTIATE_TEST_SUITE_P(LocalAndTcp, Departure, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Tcp" : "Local"; });

} // namespace
