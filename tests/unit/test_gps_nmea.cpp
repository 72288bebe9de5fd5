/* The GPS receiver's sentences, fields and waypoint geometry. */
#include "gps_nmea.h"

#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Gives a body framed and checksummed by GPS_make_sentence, without its CR LF, in the form the
// parsers here are handed. A failure is only an EXPECT because gtest's ASSERT macros need a
// function that returns void.
std::string sentence(const char *body)
{
    char s[300];
    EXPECT_TRUE(GPS_make_sentence(body, s, sizeof s));
    std::string line(s);
    return line.substr(0, line.size() - 2); /* the line end is the read's terminator */
}

// 15 July 2012, 12:00:00: tm_year counts from 1900 and tm_mon from 0. The tests need a date to
// start from because a GGA sentence carries a time of day only.
struct tm day_2012(void)
{
    struct tm tm = {};
    tm.tm_year = 112, tm.tm_mon = 6, tm.tm_mday = 15, tm.tm_hour = 12;
    return tm;
}

TEST(GpsSentences, FramingAndChecksum)
{
    char s[64];
    ASSERT_TRUE(GPS_make_sentence("PGRMO,,2", s, sizeof s));
    char want[64];
    snprintf(want, sizeof want, "$PGRMO,,2*%02X\r\n", GPS_calc_checksum("PGRMO,,2"));
    EXPECT_STREQ(s, want);
    // The checksum is the XOR of the characters between '$' and '*', with neither of those two
    // included.
    EXPECT_EQ(GPS_calc_checksum("PGRMO,,2"), 'P' ^ 'G' ^ 'R' ^ 'M' ^ 'O' ^ ',' ^ ',' ^ '2');
    // The framed text is 14 characters ('$', 8 of body, '*', 2 digits, CR, LF) and a terminator,
    // so 12 bytes cannot hold it.
    EXPECT_FALSE(GPS_make_sentence("PGRMO,,2", s, 12));

    char body[64];
    std::string good = sentence("GPGSA,A,3");
    EXPECT_TRUE(GPS_generic_parse(good.c_str(), body, sizeof body));
    EXPECT_STREQ(body, "GPGSA,A,3");
    std::string lower = good;
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    std::string bad = good;
    // Swaps the last checksum digit for one that is sure to differ: '0' becomes '1', anything else
    // becomes '0'.
    bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
    // In order: a wrong checksum, no digits after the '*', no '$', no '*', a digit that is not
    // hexadecimal, and an empty line.
    for (const std::string &rejected : {bad, std::string("$AB*"), std::string("GPGSA*00"),
                                        std::string("$GPGSA,A,3"), std::string("$GPGSA*G0"),
                                        std::string("")})
        EXPECT_FALSE(GPS_generic_parse(rejected.c_str(), body, sizeof body)) << rejected;
    // The body needs 10 bytes with its terminator; a buffer too small is a failure, not a
    // shortened body.
    EXPECT_FALSE(GPS_generic_parse(good.c_str(), body, 4));
}

TEST(GpsSentences, FieldParsers)
{
    // Degrees and minutes become decimal degrees: 49 + 16.45 / 60 = 49.27417. The width is fixed,
    // so the same value written with two decimals is refused.
    EXPECT_NEAR(GPS_parse_lat("4916.4500"), 49.2741666667, 1e-9);
    EXPECT_TRUE(UTIL_is_missing(GPS_parse_lat("4916.45")));
    EXPECT_TRUE(UTIL_is_missing(GPS_parse_lat("x916.4500")));
    EXPECT_NEAR(GPS_parse_lon("12311.1200"), 123.1853333333, 1e-9);
    EXPECT_TRUE(UTIL_is_missing(GPS_parse_lon("12311.120")));

    struct tm tm = day_2012();
    // The fraction of a second is dropped: 44.25 is stored as 44.
    EXPECT_TRUE(GPS_parse_utctime("225444.25", &tm));
    EXPECT_EQ(tm.tm_hour, 22);
    EXPECT_EQ(tm.tm_min, 54);
    EXPECT_EQ(tm.tm_sec, 44);
    EXPECT_FALSE(GPS_parse_utctime("22544", &tm));
    EXPECT_FALSE(GPS_parse_utctime("2a5444", &tm));
    ASSERT_TRUE(GPS_parse_utcdate("150712", &tm));
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_mon, 6);
    EXPECT_EQ(tm.tm_year, 112);
    // Two-digit years are all taken as 20xx, so 99 is 2099, stored as 199.
    ASSERT_TRUE(GPS_parse_utcdate("150799", &tm));
    EXPECT_EQ(tm.tm_year, 199);
    EXPECT_FALSE(GPS_parse_utcdate("15079", &tm));
    EXPECT_FALSE(GPS_parse_utcdate("151399", &tm));
}

TEST(GpsSentences, ReportsOfOneFix)
{
    struct tm tm = day_2012();
    GPS_report r;
    std::string gga = sentence("GPGGA,225444,4916.4500,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,,");
    // Validity goes in as FALSE and comes out TRUE: the fix quality of 1 in the sentence decides,
    // not the value carried in.
    ASSERT_TRUE(GPS_process_line(gga.c_str(), FALSE, &tm, &r));
    EXPECT_TRUE(r.valid);
    EXPECT_TRUE(r.has_time);
    EXPECT_NEAR(r.latitude, 49.274167, 1e-6);
    EXPECT_NEAR(r.longitude, 123.185333, 1e-6);
    EXPECT_DOUBLE_EQ(r.altitude, 545.4);
    EXPECT_TRUE(UTIL_is_missing(r.ground_speed));
    EXPECT_EQ(tm.tm_hour, 22);

    std::string rmc = sentence("GPRMC,225445,A,4916.4500,S,12311.1200,E,22.4,84.4,191194,020.3,E");
    ASSERT_TRUE(GPS_process_line(rmc.c_str(), TRUE, &tm, &r));
    // North and west are positive, so this fix, south and east, has both signs negative.
    EXPECT_NEAR(r.latitude, -49.274167, 1e-6);
    EXPECT_NEAR(r.longitude, -123.185333, 1e-6);
    EXPECT_DOUBLE_EQ(r.ground_speed, 22.4);
    EXPECT_DOUBLE_EQ(r.course_true, 84.4);
    EXPECT_TRUE(UTIL_is_missing(r.altitude));
    EXPECT_EQ(tm.tm_year, 194); /* 2094: the two-digit year is read in this century */
    EXPECT_EQ(tm.tm_mday, 19);

    /* Another sentence with a good checksum carries the validity and gives nothing. */
    std::string gsa = sentence("GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1");
    ASSERT_TRUE(GPS_process_line(gsa.c_str(), TRUE, &tm, &r));
    EXPECT_TRUE(r.valid);
    EXPECT_FALSE(r.has_time);
    EXPECT_TRUE(UTIL_is_missing(r.latitude));
}

TEST(GpsSentences, NoFixAndBadReports)
{
    struct tm tm = day_2012();
    GPS_report r;
    /* A receiver without a fix: a good report, not valid, no values. */
    for (const char *body : {"GPGGA,,,,,,0,00,,,M,,M,,", "GPRMC,,V,,,,,,,,,",
                             "GPRMC,120000,V,,,,,,,150712,,"}) {
        std::string line = sentence(body);
        // TRUE is carried in, yet the report is not valid. The last body shows that even a full
        // time and date are not reported without a fix.
        ASSERT_TRUE(GPS_process_line(line.c_str(), TRUE, &tm, &r)) << body;
        EXPECT_FALSE(r.valid) << body;
        EXPECT_FALSE(r.has_time) << body;
    }
    // Still noon, so a time of 22:54 stored from a refused sentence would show. Several bodies
    // below have a good time and fail on a later field; none may leave tm partly updated.
    struct tm before = tm;
    const char *bad[] = {
        "GPGGA,225444,4916.4500,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,", /* 13 fields */
        "GPGGA,225444,4916.45,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,,",  /* 7-char latitude */
        "GPGGA,225444,,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,,",         /* valid, no latitude */
        "GPGGA,22544,4916.4500,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,,", /* short time */
        "GPRMC,225445,A,4916.4500,N,12311.1200,W,22.4,84.4,1911,020.3,E", /* short date */
        "GPRMC,225445,A,4916.4500,N,12311.1200,W,22.4,84.4,191194",       /* 9 fields */
    };
    for (const char *body : bad) {
        std::string line = sentence(body);
        EXPECT_FALSE(GPS_process_line(line.c_str(), TRUE, &tm, &r)) << body;
        // A refused sentence says nothing about the fix, so the validity carried in stands.
        EXPECT_TRUE(r.valid) << body;
        EXPECT_EQ(memcmp(&tm, &before, sizeof tm), 0) << body;
    }
}

TEST(GpsSentences, GgaOnlyReceiverCrossesMidnight)
{
    struct tm tm = day_2012();
    tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 59;
    GPS_report r;
    // From 23:59:59 to 00:00:00 is a step back of almost 24 h, which is read as the next day: the
    // 15th becomes the 16th.
    std::string gga = sentence("GPGGA,000000,4916.4500,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,,");
    ASSERT_TRUE(GPS_process_line(gga.c_str(), TRUE, &tm, &r));
    EXPECT_EQ(tm.tm_mday, 16);
    EXPECT_EQ(tm.tm_hour, 0);
    /* A step back of less than 12 h is the same day. */
    std::string earlier = sentence("GPGGA,230000,4916.4500,N,12311.1200,W,1,08,0.9,545.4,M,46.9,M,,");
    tm.tm_hour = 23, tm.tm_min = 30;
    ASSERT_TRUE(GPS_process_line(earlier.c_str(), TRUE, &tm, &r));
    EXPECT_EQ(tm.tm_mday, 16);
}

TEST(GpsWaypoints, GreatCircle)
{
    // Distances are in km at 60 nautical miles of 1.852 km to a degree, so 80 degrees from the
    // pole is 8889.6. Longitudes grow westward, which makes 0 to 1 a bearing of 270. Due north
    // comes out as 360, but from the south pole, and between equal points, the bearing is 0.
    const struct { double lat1, lon1, lat2, lon2, distance, bearing; } cases[] = {
        {49.0, 123.0, 50.0, 123.0, 111.12, 360.0}, /* due north */
        {49.0, 123.0, 48.0, 123.0, 111.12, 180.0}, /* due south */
        {0, 0, 0, 1, 111.12, 270.0},               /* one degree west */
        {0, 0, 0, -1, 111.12, 90.0},               /* one degree east */
        {10, 20, 10, 20, 0, 0},
        {90, 0, 10, 20, 8889.6, 180.0},
        {-90, 0, 10, 20, 11112.0, 0.0},
    };
    for (const auto &c : cases) {
        double d, b;
        GPS_greatcircle(c.lat1, c.lon1, c.lat2, c.lon2, &d, &b);
        EXPECT_NEAR(d, c.distance, 0.01) << c.lat1 << "," << c.lon1;
        EXPECT_NEAR(b, c.bearing, 1e-4) << c.lat1 << "," << c.lon1;
    }
}

// Parses configuration text from memory. The caller owns the tree and must release it with
// CONF_free.
CONF_node *load(const char *text)
{
    CONF_node *tree = CONF_alloc();
    FILE *fp = fmemopen((void *)text, strlen(text), "r");
    EXPECT_TRUE(CONF_load(tree, fp)) << CONF_error();
    fclose(fp);
    return tree;
}

TEST(GpsWaypoints, ReadFromTheConfiguration)
{
    // "B" has no ';' between two values, so it is not a waypoint, yet it uses up one of the eight
    // children read. "I" and "J" are therefore never reached.
    CONF_node *tree = load("North=50.2741667;123.1853333\n"
                           "B=40.0\n"
                           "AVeryLongWaypointName=abc;def\n"
                           "D=1;2\nE=1;2\nF=1;2\nG=1;2\nH=1;2\nI=1;2\nJ=3;4\n");
    NET_GPS_AllWaypointInfo wp;
    GPS_read_waypoints(tree, &wp);
    ASSERT_EQ(wp.n_waypoints, 7); /* eight children read, "B" not counted */
    EXPECT_STREQ(wp.wp[0].name, "North");
    // Names are cut to 15 characters. Coordinates that are not numbers still count as a waypoint,
    // with both values missing.
    EXPECT_STREQ(wp.wp[1].name, "AVeryLongWaypoi");
    EXPECT_TRUE(UTIL_is_missing(wp.wp[1].latitude));
    EXPECT_TRUE(UTIL_is_missing(wp.wp[1].longitude));
    EXPECT_STREQ(wp.wp[6].name, "H");
    EXPECT_EQ(wp.wp[7].name[0], '\0');
    EXPECT_TRUE(UTIL_is_missing(wp.wp[7].latitude));
    CONF_free(tree);

    /* An uncounted last child leaves its entry empty. */
    tree = load("A=1;2\nB=40.0\n");
    GPS_read_waypoints(tree, &wp);
    ASSERT_EQ(wp.n_waypoints, 1);
    EXPECT_EQ(wp.wp[1].name[0], '\0');
    EXPECT_TRUE(UTIL_is_missing(wp.wp[1].latitude));

    NET_GPS_AllWaypointStatus s;
    EXPECT_FALSE(GPS_waypoint_status(&wp, MISSING_VALUE, 123.0, &s));
    // The position is that of "A" itself, hence distance 0; the entry with no waypoint behind it
    // gets a missing distance.
    ASSERT_TRUE(GPS_waypoint_status(&wp, 1.0, 2.0, &s));
    EXPECT_NEAR(s.wp[0].distance, 0, 1e-9);
    EXPECT_TRUE(UTIL_is_missing(s.wp[1].distance));
    CONF_free(tree);

    // wp still holds "A" here, so a null tree has to clear the count; with no waypoints there is
    // no status to give.
    GPS_read_waypoints(nullptr, &wp);
    EXPECT_EQ(wp.n_waypoints, 0);
    EXPECT_FALSE(GPS_waypoint_status(&wp, 1.0, 2.0, &s));
}

} // namespace
