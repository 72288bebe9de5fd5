// kiv2.capsR against the simulated CAPS monitor with the real servers: the start of comms and
// its commands, the conversions of a report, zeros taken over at the end of baseline periods,
// extinction of a baseline period kept out of the average, zeros on request and on schedule.
#include "test_optical.h"

#include "util.h"

#include <ctime>

using namespace kiv2test;

namespace {

constexpr double RATE = 10.0;

// hh:mm UTC of today, and the clock offset that puts the clock there.
double today_at(int hour, int minute)
{
    time_t now = time(nullptr);
    struct tm tm;
    gmtime_r(&now, &tm);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    return double(timegm(&tm));
}
double offset_to(int hour, int minute)
{
    return today_at(hour, minute) - double(time(nullptr));
}

class Caps : public OpticalStation {
protected:
    void start(const std::vector<std::string> &commands = {}, const std::string &keys = "")
    {
        device("caps.sim", commands);
        client("capsR", keys);
    }
    bool wait_comms(double timeout = 60)
    {
        return probe->wait_for([&](auto &) {
            auto v = from_client<NET_CAPS_Status>(MSG_CAPS_STATUS);
            return !v.empty() && v.back().have_comms;
        }, timeout);
    }
    // A monitor whose zeros come every 2 h at a quarter past and a quarter to.
    Process &client_with_schedule(const std::string &more = "")
    {
        device("caps.sim");
        return client("capsR", "ZeroHours = 2\nZeroAt;15:00 =\nZeroAt;45:00 =\n" + more);
    }
    bool wait_zeros(size_t n) { return wait_count(MSG_CAPS_ZERO, n, 60); }
    std::vector<NET_CAPS_Zero> zeros() const { return from_client<NET_CAPS_Zero>(MSG_CAPS_ZERO); }
    // Every record `letter` of the data files, once they were put on disk.
    std::vector<DataRecord> records(const std::string &letter)
    {
        EXPECT_TRUE(send_log_flush(*probe));
        std::vector<DataRecord> out;
        wait_until([&] { return !(out = read_data_dir(st.datadir()).of(letter)).empty(); });
        return out;
    }
};

TEST_F(Caps, StartsCommsWithTheCommandsAndConvertsTheReports)
{
    start_station(RATE);
    start({}, "ZeroLength = 1:30\nFlushLength = 45\n");
    ASSERT_TRUE(wait_comms());
    std::string heard = dev->received();
    time_t now = time_t(UTIL_ftime());
    struct tm tm;
    gmtime_r(&now, &tm);
    char date[64];
    snprintf(date, sizeof date, "\x1b" "D %02d/%02d/%04d\r\x1bT ", tm.tm_mon + 1, tm.tm_mday,
             tm.tm_year + 1900);
    EXPECT_EQ(heard.substr(0, 6), "\x1bq\r\x1bQ\r");
    EXPECT_EQ(heard.substr(6, strlen(date)), date);
    size_t tail = heard.find("\x1bh\r");
    ASSERT_NE(tail, std::string::npos) << heard;
    EXPECT_EQ(heard.substr(tail), "\x1bh\r\x1bG\r\x1bM 8 90\r\x1bM 7 45\r");

    ASSERT_TRUE(wait_count(MSG_CAPS_INSTANT, 2));
    NET_CAPS_Instant in = from_client<NET_CAPS_Instant>(MSG_CAPS_INSTANT).back();
    EXPECT_NEAR(in.in.press, 999.915, 1e-9);
    EXPECT_NEAR(in.in.temp, 25.0, 1e-9);
    EXPECT_NEAR(in.in.ext, 12.345, 1e-9);
    EXPECT_EQ(in.in.flags, 0x0000); // pump 1, measuring, monitor 1

    // The first measuring report takes its baseline over, with no shift yet.
    ASSERT_TRUE(wait_zeros(1));
    EXPECT_NEAR(zeros()[0].baseline, 1.234, 1e-9);
    EXPECT_TRUE(UTIL_is_missing(zeros()[0].shift));
    EXPECT_EQ(from_client<NET_CAPS_ZeroSchedule>(MSG_CAPS_ZEROSCHEDULE).back().time_next, -1);
}

TEST_F(Caps, BaselinePeriodGivesAShiftedZeroAndStaysOutOfTheAverage)
{
    start_station(RATE);
    start();
    ASSERT_TRUE(wait_zeros(1));
    ASSERT_TRUE(send_new_average(*probe, 1e9)); // a period without the start
    ASSERT_TRUE(probe->send(MSG_CAPS_ISSUE_ZERO, 0, "OPC"));
    ASSERT_TRUE(wait_zeros(2));
    EXPECT_NEAR(zeros()[1].baseline, 1.734, 1e-9);
    EXPECT_NEAR(zeros()[1].shift, 0.5, 1e-9);
    EXPECT_NE(dev->received().find("\x1bZ\r"), std::string::npos);

    // The baseline's extinction was published, but the average holds only measuring reports.
    bool seen_baseline = false;
    for (const NET_CAPS_Instant &in : from_client<NET_CAPS_Instant>(MSG_CAPS_INSTANT))
        seen_baseline |= in.in.flags == 0x0001 && in.in.ext == 0.2;
    EXPECT_TRUE(seen_baseline);
    ASSERT_TRUE(send_new_average(*probe, 1e9 + 60));
    ASSERT_TRUE(wait_count(MSG_CAPS_AVERAGE, 2));
    NET_CAPS_Reading avg = from_client<NET_CAPS_Reading>(MSG_CAPS_AVERAGE).back();
    EXPECT_NEAR(avg.ext, 12.345, 1e-9);
    EXPECT_NEAR(avg.press, 999.915, 1e-9);

    std::vector<DataRecord> c = records("c");
    ASSERT_TRUE(wait_until([&] { return (c = records("c")).size() >= 2; }));
    DataFile f = read_data_dir(st.datadir());
    EXPECT_EQ(f.value(c[1], "BezR"), "0001.734");
    bool wavelength = false;
    for (const std::string &h : f.header)
        wavelength |= h == "!var;BeR;Wavelength;0,656;Aerodyne CAPS";
    EXPECT_TRUE(wavelength);
}

TEST_F(Caps, ZeroRequestWithoutCommsSendsNothing)
{
    start_station(RATE);
    start({"silence on"});
    ASSERT_TRUE(wait_monitor(*probe, "OPC: Failed to initialize comms"));
    ASSERT_TRUE(probe->send(MSG_CAPS_ISSUE_ZERO, 0, "OPC"));
    // A monitor record after the request: once it is written, the request was handled.
    ASSERT_TRUE(send_monitor_record(*probe, 1e9));
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(send_log_flush(*probe));
    ASSERT_TRUE(wait_record("m", 1e9, r, f));
    EXPECT_EQ(dev->received().find("\x1bZ"), std::string::npos);
}

TEST_F(Caps, ShortStatusFieldsAreBadReports)
{
    start_station(RATE);
    start();
    ASSERT_TRUE(wait_comms());
    dev->must("set status 1011");
    ASSERT_TRUE(wait_monitor(*probe, "OPC: Excessive bad reports", 1, 60));
}

TEST_F(Caps, ScheduleStartedAt0320AnnouncesTheNextZeroAt0415)
{
    start_station(RATE, offset_to(3, 20));
    Process &p = client_with_schedule("ZeroAt;soon =\n");
    ASSERT_TRUE(wait_count(MSG_CAPS_ZEROSCHEDULE, 1));
    // The base is 02:00, so 02:15 and 02:45 have passed: 04:15 comes first.
    EXPECT_DOUBLE_EQ(from_client<NET_CAPS_ZeroSchedule>(MSG_CAPS_ZEROSCHEDULE)[0].time_next,
                     today_at(4, 15));
    // A name that is no duration is reported and dropped, not taken as the interval base.
    EXPECT_NE(p.err_text().find("ZeroAt \"soon\" is not a duration"), std::string::npos)
        << p.err_text();
}

TEST_F(Caps, ScheduledZeroIsSentAtItsTimeAndTheNextAnnounced)
{
    start_station(RATE, offset_to(4, 14));
    client_with_schedule();
    ASSERT_TRUE(wait_comms());
    ASSERT_TRUE(wait_count(MSG_CAPS_ZEROSCHEDULE, 2, 60));
    auto schedule = from_client<NET_CAPS_ZeroSchedule>(MSG_CAPS_ZEROSCHEDULE);
    double at0415 = schedule[0].time_next;
    EXPECT_DOUBLE_EQ(schedule[1].time_next - at0415, 30 * 60.0); // then 04:45
    EXPECT_NE(dev->received().find("\x1bZ\r"), std::string::npos);
    EXPECT_GE(UTIL_ftime(), at0415);
}

} // namespace
