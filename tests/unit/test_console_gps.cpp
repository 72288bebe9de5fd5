// The GPS window's rows and waypoint choice, and the vertical profile window's rows and site
// choice: unit conversions, missing values, the fix time, the waypoint rules and the name cut.
#include "test_console_globals.h"

#include "gps_logic.h"
#include "verticalprofile_logic.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double M = MISSING_VALUE;

// The count is passed apart from the names, so a test can claim more or fewer waypoints than it
// fills in. Slots without a name stay zeroed, with an empty name.
NET_GPS_AllWaypointInfo waypoints(std::vector<const char *> names, int n)
{
    NET_GPS_AllWaypointInfo defs = {};
    for (size_t i = 0; i < names.size() && i < GPS_MAX_WAYPOINTS; i++) {
        UTIL_strncpynt(defs.wp[i].name, names[i], sizeof defs.wp[i].name);
        defs.wp[i].latitude = 50.0;
        defs.wp[i].longitude = 123.0;
    }
    // The count is stored in one byte, so values up to 255 arrive unchanged; the tests go up to
    // 200.
    defs.n_waypoints = BYTE(n);
    return defs;
}

// Each pair is a distance in kilometres and a bearing. The list must not be longer than the status
// has slots.
NET_GPS_AllWaypointStatus distances(std::vector<std::pair<double, double>> d)
{
    NET_GPS_AllWaypointStatus s;
    // The struct starts out uninitialised, so each slot is set to missing first. Zero would not
    // do, as it is a real distance and bearing.
    for (auto &w : s.wp)
        w = {M, M};
    for (size_t i = 0; i < d.size(); i++)
        s.wp[i] = {d[i].first, d[i].second};
    return s;
}

TEST(GpsWindowRows, TheFixInFeetAndTheWaypointInNauticalMiles)
{
    // 4916.4500 N, 12311.1200 W, 545.4 m at 12:34:56 UTC; "North" 111.12 km due north.
    NET_GPS_Fixinfo fix = {49.274167, 123.185333, 545.4, 22.4, 84.4, 1800016496.0};
    auto rows = GPS_rows(fix, waypoints({"North"}, 1), distances({{111.12, 0.2}}), 0);
    std::vector<std::string> want = {
        "Latitude:      49.2742", "Longitude:    123.1853", "Alt ft msl:  1789.4",
        "Gnd spd kts:   22.4",    "Course true:   84.4",    "Time of fix:  12:34:56",
        "Waypoint:   North",      " Dist nm:      60",      " Bearing:       0",
    };
    EXPECT_EQ(rows, want);
}

TEST(GpsWindowRows, ConversionsKeepTheMissingValue)
{
    // Each input is read twice, as metres for the feet column and as kilometres for the nautical
    // miles: 100 gives 328.08 ft and 54.00 nm.
    struct Case {
        double in, feet, nm;
    } cases[] = {{545.4, 1789.37, 294.50}, {100, 328.08, 54.00}, {10, 32.81, 5.40}, {0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_NEAR(GPS_feet(c.in), c.feet, 0.01) << c.in;
        EXPECT_NEAR(GPS_nautical_miles(c.in), c.nm, 0.01) << c.in;
    }
    // The marker has to pass through unscaled; multiplied by a factor it would be an ordinary tiny
    // number and show as a reading of zero.
    EXPECT_TRUE(UTIL_is_missing(GPS_feet(M)));
    EXPECT_TRUE(UTIL_is_missing(GPS_nautical_miles(M)));
    EXPECT_NEAR(GPS_nautical_miles(111.12), 60.0, 1e-4);
}

TEST(GpsWindowRows, BeforeAnyMessageEverythingIsMissingAndNothingIsChosen)
{
    NET_GPS_Fixinfo fix = {M, M, M, M, M, M};
    auto rows = GPS_rows(fix, waypoints({}, 0), distances({}), -1);
    // With no waypoint chosen (-1) the last two rows are empty but still present, so there are
    // nine rows in both cases.
    std::vector<std::string> want = {
        "Latitude:    ---------", "Longitude:  ----------", "Alt ft msl:  ------",
        "Gnd spd kts: ------",    "Course true:  -----",    "Time of fix:  NONE",
        "Waypoint:     NONE",     "",                       "",
    };
    EXPECT_EQ(rows, want);
}

TEST(GpsWindowRows, FixTimesWithoutATimeReadNone)
{
    // Zero, negative, missing, far too large and NaN times all read NONE, so none of them may
    // reach the clock as a time of day.
    for (double t : {M, 0.0, -1.0, -1e9, 1e300, std::nan("")}) {
        NET_GPS_Fixinfo fix = {M, M, M, M, M, t};
        EXPECT_EQ(GPS_rows(fix, waypoints({}, 0), distances({}), -1)[5], "Time of fix:  NONE")
            << t;
    }
    // The last second of the first day: the fraction is cut, not rounded, or 86399.9 would come
    // out as midnight.
    NET_GPS_Fixinfo fix = {M, M, M, M, M, 86399.9};
    EXPECT_EQ(GPS_rows(fix, waypoints({}, 0), distances({}), -1)[5], "Time of fix:  23:59:59");
}

TEST(GpsWindowRows, AMissingDistanceStaysMissingAndLongNamesShowWhole)
{
    NET_GPS_Fixinfo fix = {M, M, M, M, M, M};
    auto defs = waypoints({"Home", "FifteenCharName"}, 2);
    // Index 1 is the chosen waypoint, and its distance is missing although the one at index 0 is
    // known; the rows must not borrow from the other slot.
    auto rows = GPS_rows(fix, defs, distances({{10, 45}, {M, M}}), 1);
    // Names are set to the right in eight columns, but one of fifteen characters is shown whole
    // and makes the row longer.
    EXPECT_EQ(rows[6], "Waypoint:FifteenCharName");
    EXPECT_EQ(rows[7], " Dist nm:    ----");
    EXPECT_EQ(rows[8], " Bearing:     ---");
    rows = GPS_rows(fix, defs, distances({{10, 45}, {M, M}}), 0);
    EXPECT_EQ(rows[6], "Waypoint:    Home");
    // 10 km is 5.40 nautical miles, shown as a whole number.
    EXPECT_EQ(rows[7], " Dist nm:       5");
    EXPECT_EQ(rows[8], " Bearing:      45");
}

TEST(GpsWindowWaypoints, ANewDefinitionKeepsAChoiceItStillHolds)
{
    // A choice stays if it lies below both the new count and eight. Otherwise it falls back to the
    // first waypoint, or to -1 when the definition is empty: 2 of 5 stays 2, 2 of 2 becomes 0, and
    // 8 of 200 becomes 0.
    struct Case {
        int active, n, after;
    } cases[] = {
        {-1, 0, -1}, {-1, 3, 0}, {2, 2, 0}, {2, 5, 2}, {1, 0, -1},
        {7, 8, 7},   {7, 200, 7}, {8, 200, 0}, {-5, 1, 0},
    };
    for (const Case &c : cases) {
        // The eight names are the same in each case, so only the count decides the result.
        auto defs = waypoints({"a", "b", "c", "d", "e", "f", "g", "h"}, c.n);
        EXPECT_EQ(GPS_active_after_definition(c.active, defs), c.after)
            << c.active << " with " << c.n;
    }
}

TEST(GpsWindowWaypoints, TheListOffersAtMostEightAndAChoiceMustStillExist)
{
    // The count claims twelve, but there are names for eight, and the window may offer no more
    // than that.
    auto defs = waypoints({"North", "b", "c", "d", "e", "f", "g", "Eighth"}, 12);
    EXPECT_EQ(GPS_waypoint_count(defs), 8);
    EXPECT_EQ(GPS_waypoint_label(0, defs), "1 North");
    EXPECT_EQ(GPS_waypoint_label(7, defs), "8 Eighth");
    EXPECT_EQ(GPS_choose_waypoint(7, defs), 7);
    EXPECT_EQ(GPS_choose_waypoint(8, defs), -1);
    // Shrinking the count after the list was offered makes index 2 invalid while index 1 still
    // holds.
    defs.n_waypoints = 2;
    EXPECT_EQ(GPS_choose_waypoint(1, defs), 1);
    EXPECT_EQ(GPS_choose_waypoint(2, defs), -1) << "a definition that shrank meanwhile";
    EXPECT_EQ(GPS_choose_waypoint(-1, defs), -1);
}

NET_VERTICALPROFILE_All report()
{
    NET_VERTICALPROFILE_All a = {};
    // Only the four letters are copied; the terminator comes from the zeroed struct.
    memcpy(a.wp_home.name, "Home", 4);
    a.wp_home.distance = 10;
    a.wp_home.bearing = 270;
    memcpy(a.wp_site.name, "ABCDEFGH", 8); // eight characters fill the field
    a.wp_site.distance = 111.12;
    a.wp_site.bearing = 5;
    a.enabled = TRUE;
    UTIL_strncpynt(a.last_task, "climb", sizeof a.last_task);
    a.last_task_time = 1800016496.0;
    return a;
}

TEST(VerticalProfileRows, WaypointsTaskAndTimes)
{
    auto rows = VERTICALPROFILE_rows(report(), 1800016500.7);
    // A waypoint shows its bearing before its distance, the other way round from the GPS window:
    // 270 degrees and 10 km read 270/5. The system time of 1800016500.7 loses its fraction and
    // reads 12:35:00. Trailing blanks belong to the expected rows.
    std::vector<std::string> want = {
        "Home:      Home 270/5   ", "Site:  ABCDEFGH   5/60  ",
        "Events:    ENABLED",       "Last task: climb           ",
        "Task time: 12:34:56",      "Sys time:  12:35:00",
    };
    EXPECT_EQ(rows, want);
    EXPECT_FALSE(VERTICALPROFILE_gps_invalid(report()));
}

TEST(VerticalProfileRows, BeforeAnyReport)
{
    NET_VERTICALPROFILE_All a = {};
    a.wp_home = {{0}, M, M};
    a.wp_site = {{0}, M, M};
    UTIL_strncpynt(a.last_task, "NONE", sizeof a.last_task);
    a.last_task_time = -1;
    // Neither the task time of -1 nor the missing system time is a time of day, so both rows show
    // blanks after the label, not NONE as in the GPS window.
    auto rows = VERTICALPROFILE_rows(a, M);
    std::vector<std::string> want = {
        "Home:           ---/----", "Site:           ---/----",
        "Events:    DISABLED",      "Last task: NONE            ",
        "Task time:         ",      "Sys time:          ",
    };
    EXPECT_EQ(rows, want);
    EXPECT_TRUE(VERTICALPROFILE_gps_invalid(a));
}

TEST(VerticalProfileRows, AnyMissingDistanceOrBearingIsGpsInvalid)
{
    // Fields 0 and 1 belong to the home waypoint, 2 and 3 to the site; even ones are the distance
    // and odd ones the bearing. Each pass spoils one value of a fresh report, which shows that a
    // single bad value is enough.
    for (int field = 0; field < 4; field++) {
        for (double bad : {M, std::nan("")}) {
            NET_VERTICALPROFILE_All a = report();
            NET_VERTICALPROFILE_Waypoint &w = field < 2 ? a.wp_home : a.wp_site;
            if (field % 2)
                w.bearing = bad;
            else
                w.distance = bad;
            EXPECT_TRUE(VERTICALPROFILE_gps_invalid(a)) << field;
        }
    }
}

TEST(VerticalProfileRows, EnableEntryOffersTheOppositeState)
{
    // The label names what the entry will do, not the present state, so enabled tasks offer
    // Disable.
    EXPECT_STREQ(VERTICALPROFILE_enable_label(TRUE), "2 Disable scheduled tasks");
    EXPECT_STREQ(VERTICALPROFILE_enable_label(FALSE), "2 Enable scheduled tasks");
}

TEST(VerticalProfileSite, ChoicesStartAtTheSecondWaypoint)
{
    auto four = waypoints({"Home", "Alpha", "Bravo", "Charlie"}, 4);
    // The first waypoint is left out, so four waypoints give three choices. A false flag gives an
    // empty list even when waypoints are defined.
    EXPECT_EQ(VERTICALPROFILE_site_choices(four, true),
              (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    EXPECT_TRUE(VERTICALPROFILE_site_choices(four, false).empty());
    EXPECT_TRUE(VERTICALPROFILE_site_choices(waypoints({"Home"}, 1), true).empty());
    // A count of nine is held to the eight slots, and leaving out the first gives seven.
    auto many = waypoints({"a", "b", "c", "d", "e", "f", "g", "h"}, 9);
    EXPECT_EQ(VERTICALPROFILE_site_choices(many, true).size(), 7u);
}

TEST(VerticalProfileSite, TheNameIsCutToSevenCharactersAndTerminated)
{
    struct Case {
        const char *name, *sent;
    } cases[] = {{"Site", "Site"}, {"Seven77", "Seven77"}, {"EightChr", "EightCh"},
                 {"ElevenChars", "ElevenC"}, {"FifteenCharName", "Fifteen"}, {"", ""}};
    for (const Case &c : cases) {
        NET_VERTICALPROFILE_SetWaypoint sw = VERTICALPROFILE_site_command(c.name);
        EXPECT_STREQ(sw.name, c.sent);
        // The string comparison above stops at the first zero, so the last byte is checked by
        // itself. The name sent must end within eight bytes, unlike the one in a report, which may
        // fill all eight.
        EXPECT_EQ(sw.name[7], '\0') << c.name;
    }
}

} // namespace
