// The logging clock of the real control program on the real message server, watched from the
// bus: aligned periods, changes of an interval by message, refused intervals, the flush clock,
// and the day clock's first switch at UTC midnight. The control program runs on a faster
// clock (KIV2_TIME_RATE) so that minutes of clock time pass in seconds.
#include "test_logging_station.h"

#include "kivmsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace kiv2test;

namespace {

const double RATE = 10.0; // clock seconds per real second for the control program

template <class T> std::vector<T> payloads(const std::vector<BusMessage> &msgs, int type)
{
    std::vector<T> out;
    for (const BusMessage &m : msgs)
        if (m.type == type && m.source == "KIV-CONTROL" && m.data.size() == sizeof(T)) {
            out.emplace_back();
            memcpy(&out.back(), m.data.data(), sizeof(T));
        }
    return out;
}

std::vector<double> average_starts(const std::vector<BusMessage> &msgs)
{
    std::vector<double> out;
    for (const NET_LOG_NewAverage &na : payloads<NET_LOG_NewAverage>(msgs, MSG_LOG_NEW_AVERAGE))
        out.push_back(na.starttime);
    return out;
}

// A station with its server, a watcher on the bus, and the control program whose clock runs
// RATE times faster from `start` (clock seconds since 1970) on.
class LoggingClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        start_msgd(st);
        watch = std::make_unique<BusProbe>("WATCH");
        ASSERT_TRUE(watch->connected());
        watch->filter(-1, nullptr, "log");
    }

    // Starts kiv2.control with the given "Control" entries, its clock reading `start` now.
    void start_control(const std::string &entries, double start = 0)
    {
        st.write_config(entries);
        started = set_station_clock(st, RATE, start);
        control = start_up(st, "kiv2.control");
        ASSERT_NE(control, nullptr);
    }

    // Waits until the watcher has `n` messages of `type` from the control program.
    bool wait_count(int type, size_t n, double timeout = 30.0)
    {
        return watch->wait_for([&](const std::vector<BusMessage> &) {
            return watch->count(type, "KIV-CONTROL") >= n;
        }, timeout);
    }

    void send_interval(int type, double interval)
    {
        NET_LOG_SetInterval si = {};
        si.interval = interval;
        ASSERT_TRUE(watch->send(type, 1, nullptr, si));
    }

    Station st;
    std::unique_ptr<BusProbe> watch;
    Process *control = nullptr;
    double started = 0; // the control program's clock at its start, about
};

// The first average message carries the start time less one period; from then on each names
// the period that ended, on whole multiples of the interval from the UTC day start. The
// monitor snapshots fall on multiples of theirs.
TEST_F(LoggingClock, PeriodsFallOnMultiplesOfTheDay)
{
    start_control("[Control;Log]\nType = LOGGING\nAvgInterval = 5\nMonitorInterval = 0:20\n");
    ASSERT_TRUE(wait_count(MSG_LOG_NEW_AVERAGE, 5));
    ASSERT_TRUE(wait_count(MSG_LOG_MONITOR_RECORD, 2));
    std::vector<double> starts = average_starts(watch->received());
    // The program started within a few clock seconds of `started`.
    EXPECT_NEAR(starts[0], started - 5, 3 * RATE);
    // The first period ran from the start to the first multiple after the start's second.
    EXPECT_GT(starts[1] - starts[0], 5.0);
    EXPECT_LE(starts[1] - starts[0], 5.0 + 5.0 + 1.0);
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_TRUE(multiple_of(starts[i], 5)) << stamp(starts[i]);
        if (i > 1) {
            EXPECT_DOUBLE_EQ(starts[i] - starts[i - 1], 5.0);
        }
    }
    auto snaps = payloads<NET_LOG_MonitorSnapshot>(watch->received(), MSG_LOG_MONITOR_RECORD);
    for (size_t i = 0; i < snaps.size(); ++i) {
        EXPECT_TRUE(multiple_of(snaps[i].montime, 20)) << stamp(snaps[i].montime);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(snaps[i].montime - snaps[i - 1].montime, 20.0);
        }
    }
    // No flush clock unless one is configured; no file switch before the next midnight.
    EXPECT_EQ(watch->count(MSG_LOG_FLUSH, "KIV-CONTROL"), 0u);
}

// MSG_LOG_SET_INTERVAL_AVG moves the average clock to the next multiple of the new period;
// the message that follows still names the start of the period that was running. Intervals
// the clock cannot run on are refused with a report and change nothing.
TEST_F(LoggingClock, AverageIntervalChangesByMessage)
{
    start_control("[Control;Log]\nType = LOGGING\nAvgInterval = 5\n");
    ASSERT_TRUE(wait_count(MSG_LOG_NEW_AVERAGE, 2));
    const double inf = std::numeric_limits<double>::infinity();
    const double refused[] = {0.5, 1e-6, inf, -inf, std::nan(""), 0, -3};
    for (double interval : refused)
        send_interval(MSG_LOG_SET_INTERVAL_AVG, interval);
    send_interval(MSG_LOG_SET_INTERVAL_AVG, 5); // the current one: nothing to do, no report
    ASSERT_TRUE(wait_until([&] {
        std::string err = control->err_text();
        size_t n = 0;
        for (size_t at = err.find("refused"); at != std::string::npos; at = err.find("refused", at + 1))
            ++n;
        return n >= std::size(refused);
    }, 20.0)) << control->err_text();
    size_t before = watch->count(MSG_LOG_NEW_AVERAGE, "KIV-CONTROL");
    ASSERT_TRUE(wait_count(MSG_LOG_NEW_AVERAGE, before + 2));

    send_interval(MSG_LOG_SET_INTERVAL_AVG, 30);
    ASSERT_TRUE(watch->wait_for([&](const std::vector<BusMessage> &msgs) {
        std::vector<double> s = average_starts(msgs);
        return s.size() >= 4 && s[s.size() - 1] - s[s.size() - 2] == 30.0 &&
               s[s.size() - 2] - s[s.size() - 3] == 30.0;
    }, 60.0));
    // The periods: 5 s until the change, then the one that was running, which the move
    // lengthens or shortens (at most to 30 s and the 5 s it had run), then 30 s.
    std::vector<double> s = average_starts(watch->received());
    size_t i = 2;
    while (i < s.size() && s[i] - s[i - 1] == 5.0)
        ++i;
    ASSERT_LT(i, s.size());
    EXPECT_GT(s[i] - s[i - 1], 0.0);
    EXPECT_LE(s[i] - s[i - 1], 35.0);
    EXPECT_TRUE(multiple_of(s[i], 30)) << stamp(s[i]);
    for (++i; i < s.size(); ++i) {
        EXPECT_DOUBLE_EQ(s[i] - s[i - 1], 30.0) << "message " << i;
        EXPECT_TRUE(multiple_of(s[i], 30)) << stamp(s[i]);
    }
    EXPECT_EQ(control->err_text().find("MSG_LOG_SET_INTERVAL_AVG from \"WATCH\" with 5 s"),
              std::string::npos);
}

// A flush interval of 0 or less means no flush clock, and so does one that is refused; a
// MSG_LOG_SET_INTERVAL_FLS then starts one, on multiples of its interval.
TEST_F(LoggingClock, FlushClockOnlyWhenItHasAnInterval)
{
    start_control("[Control;Zero]\nType = LOGGING\nAvgInterval = 5\nFlushInterval = 0\n"
                  "[Control;Short]\nType = logging\nAvgInterval = 5\nFlushInterval = 0.2\n"
                  "[Control;Negative]\nType = Logging\nAvgInterval = 5\nFlushInterval = -1:00\n");
    EXPECT_NE(control->err_text().find("FlushInterval \"0.2\" refused"), std::string::npos)
        << control->err_text();
    // Three clocks: three average messages for each period. Several periods pass: no flush.
    ASSERT_TRUE(wait_count(MSG_LOG_NEW_AVERAGE, 3 * 4));
    EXPECT_EQ(watch->count(MSG_LOG_FLUSH, "KIV-CONTROL"), 0u);

    send_interval(MSG_LOG_SET_INTERVAL_FLS, 10);
    ASSERT_TRUE(wait_count(MSG_LOG_FLUSH, 3 * 2));
    // Each of the three clocks flushes once per 10 s, one average message every 5 s: a
    // storm would show as many flushes per average.
    size_t flushes = watch->count(MSG_LOG_FLUSH, "KIV-CONTROL");
    size_t averages = watch->count(MSG_LOG_NEW_AVERAGE, "KIV-CONTROL");
    EXPECT_LE(flushes, averages);
}

// A clock of a day or more first falls at the next UTC midnight: started a minute before it,
// the file switch comes at midnight, for 24 hours as for 25.
TEST_F(LoggingClock, DayClockStartsAtNextMidnight)
{
    double midnight = std::ceil(real_now() / 86400.0) * 86400.0 + 86400.0;
    start_control("[Control;Day]\nType = LOGGING\n"
                  "[Control;Long]\nType = LOGGING\nRotateInterval = 25:00:00\n",
                  midnight - 60);
    ASSERT_TRUE(wait_count(MSG_LOG_SWITCHFILES, 2, 30.0));
    for (const NET_LOG_SwitchFiles &sf :
         payloads<NET_LOG_SwitchFiles>(watch->received(), MSG_LOG_SWITCHFILES))
        EXPECT_EQ(double(sf.switchtime), midnight);
    // The average clock went on through midnight on its multiples.
    ASSERT_TRUE(wait_count(MSG_LOG_NEW_AVERAGE, 2 * 3));
    std::vector<double> s = average_starts(watch->received());
    for (size_t i = 2; i < s.size(); ++i)
        EXPECT_TRUE(multiple_of(s[i], 60)) << stamp(s[i]);
}

} // namespace
