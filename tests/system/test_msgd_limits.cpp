// The message server is bounded by design: what waits for all readers together, the time a
// connection has to greet, the subscriptions one connection holds, a shortage of descriptors
// and a flood of connections in the log.
#include "bus_probe.h"
#include "kivmsg_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace kiv2test;

namespace {

class MsgdLimits : public ::testing::Test {
protected:
    void start(const std::string &config = "")
    {
        station.write_config(config);
        station.export_env();
        msgd = &start_msgd(station);
    }

    bool log_says(const std::string &text, double timeout = 20.0)
    {
        return wait_until([&] { return msgd->err_text().find(text) != std::string::npos; }, timeout);
    }

    size_t log_count(const std::string &text) const
    {
        std::string log = msgd->err_text();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            n++;
        return n;
    }

    Station station;
    Process *msgd = nullptr;
};

std::vector<uint8_t> subscription(int type, const char *tag)
{
    NET_SERVER_Filter f = {};
    f.msg = type;
    snprintf(f.tag, sizeof f.tag, "%s", tag);
    return encode_frame(NET_SERVER_ADDFILTER, 0, "", "NET_SERVER_Filter", &f, sizeof f);
}

TEST_F(MsgdLimits, PastTheOverallLimitTheReaderWithTheMostWaitingIsLetGo)
{
    // Each reader alone stays far below its own limit; together they pass the overall one.
    start("[Global]\nServer;ReaderQueueLimit = 16777216\nServer;TotalQueueLimit = 1048576\n");
    BusProbe sender("SENDER"), reader("READER");
    ASSERT_TRUE(sender.connected() && reader.connected());
    sender.filter(MSG_LOG_FLUSH, nullptr, nullptr);
    reader.filter(MSG_LOG_MONITOR, nullptr, nullptr);
    RawBusSocket stalled;
    ASSERT_TRUE(stalled.handshake("STALLED")); // and then never reads again
    const unsigned count = 600;                // about 5 MB
    for (unsigned i = 0; i < count; i++) {
        ASSERT_TRUE(KIVMSG_writemonitor(sender.link(), 0, i, "line %u", i));
        if (i % 20 == 19) {
            ASSERT_TRUE(reader.wait_for([&](const std::vector<BusMessage> &r) { return r.size() + 20 > i; }));
        }
    }
    EXPECT_TRUE(log_says("\"STALLED\"")) << msgd->err_text();
    EXPECT_TRUE(log_says("the most waiting of all readers")) << msgd->err_text();
    EXPECT_TRUE(stalled.wait_closed());
    ASSERT_TRUE(reader.wait_for([&](const std::vector<BusMessage> &r) { return r.size() >= count; }));
    EXPECT_EQ(reader.count(MSG_LOG_MONITOR, "SENDER"), count);
    EXPECT_TRUE(KIVMSG_test_connected(reader.link()));
    EXPECT_TRUE(KIVMSG_test_connected(sender.link()));
}

TEST_F(MsgdLimits, AConnectionThatNeverGreetsIsClosed)
{
    start("[Global]\nServer;HandshakeTimeout = 0.5\n");
    RawBusSocket silent;
    ASSERT_TRUE(silent.ok());
    EXPECT_TRUE(silent.wait_closed());
    EXPECT_TRUE(log_says("closed before its handshake: no handshake within 0.5 s")) << msgd->err_text();
    // One that greets in time stays.
    RawBusSocket prompt;
    ASSERT_TRUE(prompt.handshake("PROMPT"));
    EXPECT_FALSE(prompt.wait_closed(1.5));
}

TEST_F(MsgdLimits, SubscriptionsAreStoredOnceAndBounded)
{
    start();
    BusProbe sender("SENDER");
    ASSERT_TRUE(sender.connected());
    RawBusSocket raw;
    ASSERT_TRUE(raw.handshake("RAW"));
    // Far more identical subscriptions than one connection may hold take one place.
    std::vector<uint8_t> same;
    for (int i = 0; i < 3000; i++) {
        std::vector<uint8_t> f = subscription(MSG_LOG_FLUSH, "");
        same.insert(same.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(raw.write_bytes(same));
    ASSERT_TRUE(raw.write_bytes(subscription(MSG_TEST_TWO, "")));
    ASSERT_TRUE(sender.send(MSG_TEST_TWO, 1, nullptr));
    EXPECT_TRUE(raw.receive(MSG_TEST_TWO));
    EXPECT_EQ(log_count("subscription refused"), 0u) << msgd->err_text();

    // Distinct ones beyond the bound are refused, and the connection goes on.
    std::vector<uint8_t> distinct;
    for (int i = 0; i < 1100; i++) {
        std::vector<uint8_t> f = subscription(-1, ("tag" + std::to_string(i)).c_str());
        distinct.insert(distinct.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(raw.write_bytes(distinct));
    EXPECT_TRUE(log_says("subscription refused: 1024 subscriptions already")) << msgd->err_text();
    ASSERT_TRUE(sender.send(MSG_LOG_FLUSH, 1, nullptr));
    EXPECT_TRUE(raw.receive(MSG_LOG_FLUSH));
}

TEST_F(MsgdLimits, OutOfDescriptorsTheListenersRestInsteadOfSpinning)
{
    station.write_config("");
    station.export_env();
    Process &server = station.start("/bin/sh", {"-c", "ulimit -n 20 && exec " + bin_path("kiv2.msgd")});
    msgd = &server;
    ASSERT_TRUE(log_says("start-up complete")) << server.err_text();
    std::vector<std::unique_ptr<RawBusSocket>> conns;
    for (int i = 0; i < 40; i++) {
        conns.push_back(std::make_unique<RawBusSocket>());
        ASSERT_TRUE(conns.back()->ok()) << i;
    }
    ASSERT_TRUE(log_says("cannot accept connections (Too many open files)")) << server.err_text();
    double before = server.cpu_seconds();
    usleep(1500000); // a spinning listener would burn all of this
    double used = server.cpu_seconds() - before;
    EXPECT_LT(used, 0.5) << "CPU seconds used in 1.5 s";
    EXPECT_EQ(log_count("cannot accept connections"), 1u) << server.err_text();
    // The waiting connections are taken as descriptors come free (these have left by then),
    // and the server serves again.
    conns.clear();
    EXPECT_TRUE(wait_until([&] { return log_count("closed before its handshake") == 40; }))
        << server.err_text();
    EXPECT_TRUE(log_says("accepting connections again")) << server.err_text();
    EXPECT_EQ(log_count("cannot accept connections"), 1u) << "one report for the whole shortage";
    BusProbe late("LATE");
    EXPECT_TRUE(late.connected());
    EXPECT_TRUE(server.running());
}

TEST_F(MsgdLimits, AFloodOfConnectionsIsCountedNotLoggedLineByLine)
{
    start();
    for (int i = 0; i < 150; i++) {
        RawBusSocket raw;
        ASSERT_TRUE(raw.handshake("FLOOD"));
    }
    EXPECT_TRUE(log_says("connect and leave lines not logged in the last 10 s")) << msgd->err_text();
    EXPECT_LE(log_count("\"FLOOD\""), 60u);
    BusProbe after("AFTER");
    EXPECT_TRUE(after.connected());
}

} // namespace
