// Reads through the real serial server from a simulated device: terminator sets, timeouts
// and burst times, flushes, raw reads, asynchronous reads and the library defaults.
#include "harness.h"
#include "sim_device.h"

#include "serialcom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace kiv2test;

namespace {

// Checks what reads through the server return, and when, for bytes that a simulated device is told
// to send. Reads in one test follow each other on the same link, so a later one also shows what an
// earlier one left behind: a partial line kept, or a truncated or overlong one dropped. Times are
// measured on the steady clock, so the limits are real seconds even where the station's clock runs
// faster. The last tests do without the fixture, as one needs a clock rate set before its station
// and the other no connection.
double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class SerialReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        start_seriald(st);
        dev = std::make_unique<SimDevice>(st, "dev", SimDevice::write_profile(st, "quiet", ""));
        // A failed ASSERT in SetUp keeps the test body from running on a link that is not open.
        ASSERT_TRUE(open_serial(link, dev->port("9600,8,N,1")));
    }
    void TearDown() override { SERIALCOM_disconnect(&link); }

    Station st;
    std::unique_ptr<SimDevice> dev;
    SERIALCOM_link link = {};
};

// The characters of `term` form a set: one of them ends a segment, whatever their order. `first`
// and `second` are all the segments that `send` may yield.
struct TerminatorCase {
    const char *what;
    const char *term;
    const char *send; // the simulator's send command
    const char *first, *second;
};

const TerminatorCase g_terminators[] = {
    {"CR", "\r", R"(send "a1\rb2\r")", "a1", "b2"},
    {"LF", "\n", R"(send "a1\nb2\n")", "a1", "b2"},
    {"CR LF read with the set LF CR", "\n\r", R"(send "a1\r\nb2\r\n")", "a1", "b2"},
    {"LF CR", "\n\r", R"(send "a1\n\rb2\n\r")", "a1", "b2"},
    {"mixed and doubled line ends", "\n\r", R"(send "\r\n\r\na1\n\n\rb2\r")", "a1", "b2"},
    {"STX/ETX frames", "\x02\x03", R"(send "\x02one frame\x03\x02two\x03")", "one frame", "two"},
};

TEST_F(SerialReads, TerminatorSetsSplitLinesAndSkipEmptySegments)
{
    for (const TerminatorCase &c : g_terminators) {
        SCOPED_TRACE(c.what);
        // Leftovers of one case must not reach the next, whose set may differ: to the STX/ETX set
        // a stray line end would be data.
        ASSERT_TRUE(SERIALCOM_flush(&link, 2.0, 0.0));
        dev->must(c.send);
        EXPECT_EQ(read_segment(link, c.term), c.first);
        EXPECT_EQ(read_segment(link, c.term), c.second);
        // Nothing but terminators is left, and they never make a segment of their own.
        EXPECT_EQ(read_segment(link, c.term, 0.3), "(failed)");
    }
}

TEST_F(SerialReads, TimeoutKeepsAPartialLineForTheNextRead)
{
    auto t0 = std::chrono::steady_clock::now();
    // With a burst time of 0 only the timeout ends the read, and that is why "par" below stays
    // pending instead of being dropped.
    EXPECT_EQ(read_segment(link, "\r", 0.5, 0.0), "(failed)");
    EXPECT_GE(seconds_since(t0), 0.45);
    dev->must(R"(send "par")");
    EXPECT_EQ(read_segment(link, "\r", 0.5, 0.0), "(failed)");
    dev->must(R"(send "tial\r")");
    EXPECT_EQ(read_segment(link, "\r"), "partial");
}

TEST_F(SerialReads, BurstGapDropsATruncatedLine)
{
    dev->must(R"(send "trunc")");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read_segment(link, "\r", 20.0, 0.3), "(failed)");
    EXPECT_LT(seconds_since(t0), 15.0) << "the burst time, not the timeout, ended the read";
    // Had "trunc" been kept, as after a plain timeout, this line would be read as "truncok".
    dev->must(R"(send "ok\r")");
    EXPECT_EQ(read_segment(link, "\r"), "ok");
}

TEST_F(SerialReads, BurstTimeIsTheGapBetweenBytesNotTheWholeLine)
{
    // The 21 bytes at 0.05 s each take about 1.05 s, just over the burst time of 1.0 s, so a limit
    // on the whole line would cut it.
    dev->must("drip 0.05");
    dev->must(R"(send "slowly dripping line\r")");
    // The line takes about a second to arrive; no gap comes near the burst time.
    EXPECT_EQ(read_segment(link, "\r", 20.0, 1.0), "slowly dripping line");
}

TEST_F(SerialReads, OverlongSegmentFailsAndIsDroppedToItsTerminator)
{
    dev->must(R"(send "0123456789\rok\r")");
    // The last argument is the buffer size: ten digits do not fit in 8 bytes, while "ok" does.
    EXPECT_EQ(read_segment(link, "\r", 5.0, 2.0, 8), "(failed)");
    EXPECT_EQ(read_segment(link, "\r", 5.0, 2.0, 8), "ok");
    // The same when the long segment is still arriving: its rest is dropped when it comes.
    dev->must(R"(send "0123456789")");
    EXPECT_EQ(read_segment(link, "\r", 5.0, 0.0, 8), "(failed)");
    // "abc" ends the segment already refused, so it is dropped with it; returned as a line of its
    // own it would pass for a good short report.
    dev->must(R"(send "abc\rnext\r")");
    EXPECT_EQ(read_segment(link, "\r", 5.0, 2.0, 8), "next");
}

TEST_F(SerialReads, FlushDiscardsPendingAndArrivingInput)
{
    dev->must(R"(send "stale line\r")");
    // The stale line may still be on its way when the flush starts; the flush goes on until the
    // line has been quiet for 0.5 s, and so catches it.
    ASSERT_TRUE(SERIALCOM_flush(&link, 5.0, 0.5));
    dev->must(R"(send "fresh\r")");
    EXPECT_EQ(read_segment(link, "\r"), "fresh");

    // A line that never goes quiet: the flush ends at its timeout and still succeeds.
    dev->must("drip 0.05");
    // With its terminator the text is 66 bytes, about 3.3 s at this pace, well past the flush
    // timeout of 1 s.
    dev->must(R"(send "a long chattering text that keeps the line busy for a few seconds\r")");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(SERIALCOM_flush(&link, 1.0, 0.5));
    EXPECT_GE(seconds_since(t0), 0.95);
}

TEST_F(SerialReads, ReadNewGivesTheBytesSinceTheLastCall)
{
    dev->must(R"(send "abcdef")");
    std::string got;
    // Smaller than the six bytes sent, so they need at least two calls, and what does not fit must
    // wait for the next one.
    char buf[4];
    ASSERT_TRUE(wait_until([&] {
        int n = SERIALCOM_read_new(&link, buf, sizeof buf);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 4);
        got.append(buf, n > 0 ? (size_t)n : 0);
        return got.size() >= 6;
    }));
    EXPECT_EQ(got, "abcdef");
    EXPECT_EQ(SERIALCOM_read_new(&link, buf, sizeof buf), 0);
    // A buffer without room is an error, kept apart from the 0 that means nothing new.
    EXPECT_EQ(SERIALCOM_read_new(&link, buf, 0), -1);
}

TEST_F(SerialReads, AsynchronousRead)
{
    EXPECT_TRUE(SERIALCOM_poll_request_done(&link)) << "nothing issued yet counts as done";
    EXPECT_FALSE(SERIALCOM_poll_request_success(&link));
    char buf[64];
    EXPECT_EQ(SERIALCOM_retrive_request_data(&link, buf, sizeof buf), -1);

    // The device has sent nothing yet, so this read is surely still open when the next two checks
    // look at it.
    ASSERT_TRUE(SERIALCOM_issue_read_until_string(&link, "\r", 10.0, -1));
    EXPECT_FALSE(SERIALCOM_poll_request_done(&link));
    EXPECT_FALSE(SERIALCOM_issue_read_until_string(&link, "\r", 10.0, -1)) << "one at a time";
    dev->must(R"(send "12.50\r")");
    ASSERT_TRUE(wait_until([&] { return SERIALCOM_poll_request_done(&link) != FALSE; }));
    EXPECT_TRUE(SERIALCOM_poll_request_success(&link));
    // The length leaves out the terminator, so "12.50" gives 5, and the call ends the text with a
    // NUL.
    EXPECT_EQ(SERIALCOM_retrive_request_data(&link, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "12.50");
    EXPECT_TRUE(SERIALCOM_poll_request_done(&link));
    EXPECT_FALSE(SERIALCOM_poll_request_success(&link)) << "a segment is retrieved once";
    EXPECT_EQ(SERIALCOM_retrive_request_data(&link, buf, sizeof buf), -1);

    // A segment longer than the caller's buffer is refused and consumed.
    ASSERT_TRUE(SERIALCOM_issue_read_until_string(&link, "\r", 10.0, -1));
    dev->must(std::string("send \"") + std::string(100, 'x') + "\\r\"");
    ASSERT_TRUE(wait_until([&] { return SERIALCOM_poll_request_done(&link) != FALSE; }));
    // The read itself finished; the 100 characters fail only here, against a buffer of 64. A
    // second try with a larger buffer would find nothing.
    EXPECT_EQ(SERIALCOM_retrive_request_data(&link, buf, sizeof buf), -1);
    EXPECT_FALSE(SERIALCOM_poll_request_success(&link));

    // A read that times out is done without success.
    ASSERT_TRUE(SERIALCOM_issue_read_until_string(&link, "\r", 0.3, -1));
    ASSERT_TRUE(wait_until([&] { return SERIALCOM_poll_request_done(&link) != FALSE; }));
    EXPECT_FALSE(SERIALCOM_poll_request_success(&link));
}

TEST_F(SerialReads, WritesReachTheDevice)
{
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, "Poll instrument\r\n", -1));
    ASSERT_TRUE(SERIALCOM_issue_write(&link, "\x01\x00\x02", 3));
    EXPECT_TRUE(wait_until([&] {
        // The length is given because of the zero byte: 17 characters of text and 3 raw bytes, in
        // the order written.
        return dev->received() == std::string("Poll instrument\r\n\x01\x00\x02", 20);
    })) << dev->received();
}

TEST(SerialDefaults, MinusOneTakesTheLibraryDefaultsOnTheStationClock)
{
    // Ten clock seconds per real second: the default 5 s timeout lasts half a real second.
    setenv("KIV2_TIME_RATE", "10", 1);
    Station st;
    st.export_env();
    start_seriald(st);
    SimDevice dev(st, "dev", SimDevice::write_profile(st, "quiet", ""));
    SERIALCOM_link link = {};
    ASSERT_TRUE(open_serial(link, dev.port("9600")));
    // At 9600 baud 40 characters take only about 0.04 s, so the default stands.
    EXPECT_DOUBLE_EQ(SERIALCOM_burst_timeout(&link), SERIALCOM_DEFAULT_BURST);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read_segment(link, "\r", -1, -1), "(failed)");
    double took = seconds_since(t0);
    EXPECT_GE(took, 0.45);
    // Below 5 s, which the default timeout would last if it were counted in real seconds.
    EXPECT_LT(took, 4.0);

    // A slow line stretches the link's burst time: 40 characters of 10 bits at 300 baud.
    SERIALD_port_params slow = {300, 8, SERIALD_PARITY_NONE, 1, 0};
    ASSERT_TRUE(SERIALCOM_set_port_params(&link, &slow));
    // 400 bits at 300 baud take about 1.33 s.
    EXPECT_NEAR(SERIALCOM_burst_timeout(&link), 40.0 * 10 / 300, 1e-9);
    SERIALCOM_disconnect(&link);
}

TEST(SerialDefaults, CallsOnALinkThatWasNeverConnectedFail)
{
    SERIALCOM_link link = {};
    char buf[16];
    SERIALD_port_params pp = {9600, 8, 0, 1, 0};
    EXPECT_EQ(SERIALCOM_test_connected_ext(&link), -1);
    EXPECT_FALSE(SERIALCOM_test_connected(&link));
    EXPECT_LE(SERIALCOM_read_until_string(&link, buf, sizeof buf, "\r", 1, 1), 0);
    // The buffer starts uninitialised, so the empty string must come from the failed read.
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(SERIALCOM_read_new(&link, buf, sizeof buf), -1);
    EXPECT_FALSE(SERIALCOM_flush(&link, 1, 1));
    EXPECT_FALSE(SERIALCOM_write_string_blocking(&link, "x", 1));
    EXPECT_FALSE(SERIALCOM_set_port_params(nullptr, &pp));
    EXPECT_FALSE(SERIALCOM_set_port_params(&link, &pp));
    EXPECT_TRUE(SERIALCOM_poll_request_done(&link));
    // Disconnecting an unconnected link, or none, must do no harm; clean-up code can then call it
    // without asking.
    SERIALCOM_disconnect(&link);
    SERIALCOM_disconnect(nullptr);
}

} // namespace
