// kiv2.gps against the simulated receiver (4800 baud only) with the real servers: the
// receiver's set-up, the fixes it publishes with the waypoint distances, a receiver without a
// fix, and bad checksums.
#include "test_optical.h"

#include "util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kiv2test;

namespace {

constexpr double RATE = 2.0;

// "$<body>*HH\r\n", HH the exclusive OR of the body's bytes.
std::string sentence(const std::string &body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex + "\r\n";
}

class Gps : public OpticalStation {
protected:
    void start(const std::string &keys = "", const std::vector<std::string> &commands = {})
    {
        prefix = "GPS";
        start_station(RATE);
        device("gps.sim", commands);
        client("gps", keys);
    }
    std::vector<NET_GPS_Status> statuses() const
    {
        return from_client<NET_GPS_Status>(MSG_GPS_STATUS);
    }
    bool wait_status(BOOL comms, BOOL fix, double timeout = 90)
    {
        return probe->wait_for([&](auto &) {
            auto v = statuses();
            return !v.empty() && v.back().have_comms == comms && v.back().valid_fix == fix;
        }, timeout);
    }
};

TEST_F(Gps, SetsTheReceiverUpAndPublishesFixesWithWaypoints)
{
    start("ExtraConfig;1 = PGRMI,,,,,,,R\nExtraConfig;2 =\n"
          "Waypoint;North = 50.2741667;123.1853333\nWaypoint;Bad = 40.0\n");
    ASSERT_TRUE(wait_status(TRUE, FALSE));
    std::string heard = dev->received();
    std::string silence = sentence("PGRMO,,2");
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        at = heard.find(silence, at);
        ASSERT_NE(at, std::string::npos) << i << ": " << heard;
        at += silence.size();
    }
    std::string setup;
    for (const char *body : {"PGRMCE,", "PGRMC,3,,66,,,,,,A,3,10,", "PGRMO,GPGGA,1",
                             "PGRMO,GPGGA,1", "PGRMO,GPGGA,1", "PGRMO,GPRMC,1",
                             "PGRMO,GPRMC,1", "PGRMO,GPRMC,1", "PGRMI,,,,,,,R"})
        setup += sentence(body);
    EXPECT_NE(heard.find(setup), std::string::npos) << heard;

    // The waypoints once; "Bad" has no ";" and is not counted, and leaves its entry empty.
    auto defs = from_client<NET_GPS_AllWaypointInfo>(MSG_GPS_WAYPOINT_DEF);
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].n_waypoints, 1);
    EXPECT_STREQ(defs[0].wp[0].name, "North");
    EXPECT_EQ(defs[0].wp[1].name[0], '\0');
    EXPECT_TRUE(UTIL_is_missing(defs[0].wp[1].latitude));

    ASSERT_TRUE(wait_status(TRUE, TRUE));
    ASSERT_TRUE(wait_count(MSG_GPS_INSTANT, 3));
    auto fixes = from_client<NET_GPS_Fixinfo>(MSG_GPS_INSTANT);
    const NET_GPS_Fixinfo &f = fixes.back();
    EXPECT_NEAR(f.latitude, 49.274167, 1e-6);
    EXPECT_NEAR(f.longitude, 123.185333, 1e-6);
    EXPECT_DOUBLE_EQ(f.altitude, 545.4);
    EXPECT_DOUBLE_EQ(f.ground_speed, 22.4);
    EXPECT_DOUBLE_EQ(f.course_true, 84.4);
    // One instant per second of fix time: RMC and GGA of one second give one.
    for (size_t i = 1; i < fixes.size(); ++i)
        EXPECT_GT(fixes[i].fixtime, fixes[i - 1].fixtime);
    EXPECT_NEAR(f.fixtime, UTIL_ftime(), 10);

    ASSERT_TRUE(wait_count(MSG_GPS_WAYPOINT_STATUS, 1));
    auto wp = from_client<NET_GPS_AllWaypointStatus>(MSG_GPS_WAYPOINT_STATUS).back();
    EXPECT_NEAR(wp.wp[0].distance, 111.12, 0.01);
    // Due north, give or take the rounding of the waypoint's longitude: near 0 or near 360.
    EXPECT_NEAR(std::fmod(wp.wp[0].bearing + 180.0, 360.0), 180.0, 1e-3);
    EXPECT_TRUE(UTIL_is_missing(wp.wp[1].distance));
}

TEST_F(Gps, AverageRecordHoldsTheMeansAndTheLatestFixTime)
{
    start();
    ASSERT_TRUE(wait_count(MSG_GPS_INSTANT, 2)); // a GPGGA has given the altitude
    ASSERT_TRUE(send_new_average(*probe, 1.8e9)); // a period without the start
    size_t before = count(MSG_GPS_INSTANT);
    ASSERT_TRUE(wait_count(MSG_GPS_INSTANT, before + 2));
    ASSERT_TRUE(send_new_average(*probe, 1.8e9 + 60));
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        for (const NET_GPS_Fixinfo &a : from_client<NET_GPS_Fixinfo>(MSG_GPS_AVERAGE))
            if (a.altitude == 545.4)
                return true;
        return false;
    }, 30));
    NET_GPS_Fixinfo avg = from_client<NET_GPS_Fixinfo>(MSG_GPS_AVERAGE).back();
    EXPECT_NEAR(avg.latitude, 49.274167, 1e-6);
    EXPECT_DOUBLE_EQ(avg.ground_speed, 22.4);

    ASSERT_TRUE(send_log_flush(*probe));
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(wait_record("a", 1.8e9, r, f));
    EXPECT_EQ(f.value(r, "F"), "0000");
    EXPECT_EQ(f.value(r, "LAT"), "049.2742");
    EXPECT_EQ(f.value(r, "LON"), "0123.1853");
    EXPECT_EQ(f.value(r, "ALT"), "0545.4");
    EXPECT_EQ(f.value(r, "WG"), "022.4");
    EXPECT_EQ(f.value(r, "WC"), "084.4");
    // The time of the latest fix when the record was written, in whole epoch seconds.
    double st = atof(f.value(r, "St").c_str());
    EXPECT_EQ(f.value(r, "St").size(), 10u);
    EXPECT_NEAR(st, avg.fixtime, 30);
}

// The baud search runs at 1200 and 2400 baud before it finds the receiver at 4800: the
// average boundaries that come meanwhile end their periods when they come, not all at once at
// the end of the search, and the first fix lands in the period that is running when the
// search ends.
TEST_F(Gps, BoundariesDuringTheBaudSearchEndTheirPeriodsAsTheyCome)
{
    start();
    const double T0 = 1.8e9;
    for (double t : {T0, T0 + 60}) {
        ASSERT_TRUE(send_new_average(*probe, t));
        ASSERT_TRUE(probe->sync());
    }
    ASSERT_TRUE(wait_count(MSG_GPS_INSTANT, 2));
    // In the order the client sent them: both averages, then the end of the search, then the
    // first fix.
    std::vector<std::string> order;
    auto first = [&](const char *what) {
        if (std::find(order.begin(), order.end(), what) == order.end())
            order.push_back(what);
    };
    for (const BusMessage &m : probe->received()) {
        if (m.source != prefix)
            continue;
        NET_GPS_Status s = {};
        if (m.type == MSG_GPS_AVERAGE)
            order.push_back("average");
        if (m.type == MSG_GPS_STATUS && m.data.size() == sizeof s) {
            memcpy(&s, m.data.data(), sizeof s);
            if (s.have_comms)
                first("comms");
        }
        if (m.type == MSG_GPS_INSTANT)
            first("fix");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"average", "average", "comms", "fix"}));
    ASSERT_TRUE(send_new_average(*probe, T0 + 120));
    DataRecord a;
    DataFile f;
    for (double t : {T0, T0 + 60}) {
        ASSERT_TRUE(wait_record("a", t, a, f));
        EXPECT_EQ(f.value(a, "LAT"), "999.9999") << "period starting " << t - T0 << " s in";
    }
    ASSERT_TRUE(wait_record("a", T0 + 120, a, f));
    EXPECT_EQ(f.value(a, "LAT"), "049.2742");
}

TEST_F(Gps, ReceiverWithoutAFixKeepsCommsAndBadChecksumsRestartTheSetUp)
{
    start();
    ASSERT_TRUE(wait_status(TRUE, TRUE));
    for (const char *c : {"set lat \"\"", "set lon \"\"", "set ns \"\"", "set ew \"\"",
                          "set status V", "set quality 0"})
        dev->must(c);
    ASSERT_TRUE(wait_status(TRUE, FALSE));
    size_t instants = count(MSG_GPS_INSTANT);
    // Eight more seconds of sentences without a fix: no instant, comms stay up.
    double until = UTIL_ftime() + 8;
    ASSERT_TRUE(wait_until([&] { return UTIL_ftime() > until; }, 60));
    EXPECT_EQ(count(MSG_GPS_INSTANT), instants);
    EXPECT_EQ(statuses().back().have_comms, TRUE);
    for (const std::string &t : texts())
        EXPECT_EQ(t.find("Excessive bad reports"), std::string::npos) << t;

    dev->must("badsum on");
    ASSERT_TRUE(wait_monitor(*probe, "GPS: Excessive bad reports", 1, 90));
    ASSERT_TRUE(wait_status(FALSE, FALSE));
    size_t setups_before = 0;
    std::string silence = sentence("PGRMO,,2");
    for (size_t at = 0; (at = dev->received().find(silence, at)) != std::string::npos; ++at)
        ++setups_before;
    EXPECT_GE(setups_before, 4u);
    // The set-up runs again: four more silencing sentences.
    ASSERT_TRUE(wait_until([&] {
        size_t n = 0;
        std::string heard = dev->received();
        for (size_t at = 0; (at = heard.find(silence, at)) != std::string::npos; ++at)
            ++n;
        return n >= 8;
    }, 90));
}

} // namespace

namespace {

TEST_F(Gps, MuteReceiverFailsTheStartAtEveryRate)
{
    start("", {"silence on"});
    ASSERT_TRUE(wait_monitor(*probe, "GPS: Failed to initialize comms", 1, 120));
    // Three tries of the speed query at each of the four rates.
    std::string heard = dev->received(), query = sentence("PGRMCE,");
    size_t n = 0;
    for (size_t at = 0; (at = heard.find(query, at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 12u) << heard;
    EXPECT_EQ(count(MSG_GPS_INSTANT), 0u);
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().back().have_comms, FALSE);
}

} // namespace
