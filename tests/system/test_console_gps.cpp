// The console's GPS and vertical profile windows: the real kiv2.gps on its simulated receiver
// (through kiv2.seriald) feeds both, and a test link registered as "verticalprofile" plays
// the outside scheduler that the vertical profile window commands.
#include "test_console.h"

#include "net_ds/gps.h"
#include "net_ds/verticalprofile.h"
#include "sim_device.h"

#include <set>
#include <sstream>
#include <unistd.h>

using namespace kiv2test;

namespace {

constexpr double M = MISSING_VALUE;

class ConsoleGps : public Console {
protected:
    // kiv2.gps as GPS1 on the simulated receiver, with the waypoint keys `waypoints`.
    void start_gps(const std::string &waypoints)
    {
        start_seriald(station_);
        dev_ = std::make_unique<SimDevice>(station_, "gps",
                                           KIV2_SOURCE_DIR "/sim/profiles/gps.sim");
        station_.write_config("[GPS1]\nPort = " + dev_->port("4800,8,N,1") +
                              "\nIdentifierChar = G\nDisplayName = \"GPS\"\n" + waypoints);
        Process &gps = station_.start("kiv2.gps", {"GPS1"});
        ASSERT_TRUE(gps.wait_stderr("GPS1: start-up complete", 60)) << gps.err_text();
    }
    // Once the status line, before its clock, holds `id`: the window's display exists.
    bool status_has(char id)
    {
        return tmux_.wait_for_screen([&](const std::string &s) {
            size_t end = s.find_last_not_of('\n');
            size_t last = s.find_last_of('\n', end);
            size_t start = last == std::string::npos ? 0 : last + 1;
            size_t clock = s.find("UTC: ", start);
            return clock != std::string::npos && s.substr(start, clock - start).find(id) !=
                                                     std::string::npos;
        });
    }
    // Opens the window of the instrument whose character is `id` once its display exists and
    // waits for `text` in it.
    void open_window(char id, const std::string &text)
    {
        ASSERT_TRUE(status_has(id)) << tmux_.screen();
        keys({std::string("M-") + char(tolower(id))});
        ASSERT_TRUE(shows(text)) << tmux_.screen();
    }
    // The focused window's menu entry `entry` by its hot key, then the password's prompt.
    void gated(const std::string &entry, const std::string &password)
    {
        keys({"m"});
        ASSERT_TRUE(shows(entry)) << tmux_.screen();
        keys({entry.substr(0, 1)});
        answer_password(password);
    }
    // The screen row that holds `text` once one does, "" when none comes.
    std::string row_with(const std::string &text)
    {
        std::string found;
        tmux_.wait_for_screen([&](const std::string &s) {
            std::istringstream in(s);
            for (std::string line; std::getline(in, line);)
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            return false;
        });
        return found;
    }
    // The rows of the screen from the one holding `first`, `n` of them.
    std::vector<std::string> rows_from(const std::string &first, size_t n)
    {
        std::vector<std::string> out;
        std::istringstream in(tmux_.screen());
        bool on = false;
        for (std::string line; std::getline(in, line) && out.size() < n;) {
            on = on || line.find(first) != std::string::npos;
            if (on)
                out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<SimDevice> dev_;
};

// Four waypoints: the station itself first, then sites a degree and two degrees north and
// two degrees south of the simulated fix (4916.4500 N, 12311.1200 W).
const char FOUR_WAYPOINTS[] = "Waypoint;Home = 49.2741667;123.1853333\n"
                              "Waypoint;North = 50.2741667;123.1853333\n"
                              "Waypoint;LongSiteName = 51.2741667;123.1853333\n"
                              "Waypoint;South = 47.2741667;123.1853333\n";

TEST_F(ConsoleGps, GpsWindowShowsTheFixInFeetAndTheChosenWaypointInNauticalMiles)
{
    ASSERT_NO_FATAL_FAILURE(start_gps("Waypoint;North = 50.2741667;123.1853333\n"
                                      "Waypoint;South = 47.2741667;123.1853333\n"));
    start();
    ASSERT_NO_FATAL_FAILURE(open_window('G', "Latitude:"));
    for (const char *row : {"Latitude:      49.2742", "Longitude:    123.1853",
                            "Alt ft msl:  1789.4", "Gnd spd kts:   22.4", "Course true:   84.4",
                            "Waypoint:   North", " Dist nm:      60"})
        EXPECT_TRUE(shows(row)) << row << "\n" << tmux_.screen();
    std::regex fix_time(R"(Time of fix:  \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_search(row_with("Time of fix:"), fix_time)) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("NO COMMS"), std::string::npos) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("INVALID FIX"), std::string::npos) << tmux_.screen();

    // The menu offers the waypoint list; the second entry shows the southern waypoint.
    keys({"m"});
    ASSERT_TRUE(shows("2 Waypoints")) << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(shows("1 North")) << tmux_.screen();
    EXPECT_NE(row_with("Waypoints").find("Waypoints"), std::string::npos);
    EXPECT_TRUE(shows("2 South")) << tmux_.screen();
    keys({"2"});
    EXPECT_TRUE(shows("Waypoint:   South")) << tmux_.screen();
    EXPECT_TRUE(shows(" Dist nm:     120")) << tmux_.screen();
    EXPECT_TRUE(shows(" Bearing:     180")) << tmux_.screen();

    // A receiver that loses its fix: comms stay, the last values stay, "INVALID FIX" steady.
    for (const char *c : {"set lat \"\"", "set lon \"\"", "set ns \"\"", "set ew \"\"",
                          "set status V", "set quality 0"})
        dev_->must(c);
    ASSERT_TRUE(shows("INVALID FIX", 60)) << tmux_.screen();
    EXPECT_NE(row_with("INVALID FIX").find("x      INVALID FIX     x"), std::string::npos)
        << tmux_.screen();
    EXPECT_EQ(bold_states("INVALID FIX", 2.0).size(), 1u) << "steady, not blinking";
    EXPECT_TRUE(shows("Alt ft msl:  1789.4")) << tmux_.screen();
    EXPECT_TRUE(shows("Waypoint:   South")) << tmux_.screen();
}

TEST_F(ConsoleGps, GpsWindowWithoutWaypointsOrFix)
{
    start();
    SkelClient gps("GPS2", "Receiver", 'R', "gps");
    ASSERT_TRUE(gps.registered());
    ASSERT_NO_FATAL_FAILURE(open_window('R', "Latitude:"));
    for (const char *row : {"Latitude:    ---------", "Alt ft msl:  ------",
                            "Time of fix:  NONE", "Waypoint:     NONE"})
        EXPECT_TRUE(shows(row)) << row << "\n" << tmux_.screen();
    EXPECT_EQ(bold_states("NO COMMS", 10.0).size(), 2u) << "blinking";
    // The menu holds only "1 Hide window" while no waypoint is known.
    keys({"m"});
    ASSERT_TRUE(shows("1 Hide window")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("2 Waypoints"), std::string::npos) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("1 Hide window")) << tmux_.screen();

    // With comms and no fix, a fix time of 0 and a waypoint list of more than 8: only 8 count.
    NET_GPS_Status st = {TRUE, FALSE};
    ASSERT_TRUE(gps.probe().send(MSG_GPS_STATUS, 3, nullptr, st));
    ASSERT_TRUE(shows("INVALID FIX")) << tmux_.screen();
    NET_GPS_Fixinfo fix = {49.5, 123.25, 100, 0, 0, 0};
    ASSERT_TRUE(gps.probe().send(MSG_GPS_INSTANT, 1, nullptr, fix));
    ASSERT_TRUE(shows("Alt ft msl:   328.1")) << tmux_.screen();
    EXPECT_TRUE(shows("Time of fix:  NONE")) << tmux_.screen();
    NET_GPS_AllWaypointInfo defs = {};
    for (int i = 0; i < GPS_MAX_WAYPOINTS; i++) {
        snprintf(defs.wp[i].name, sizeof defs.wp[i].name, "WP%d", i + 1);
        defs.wp[i].latitude = 50;
        defs.wp[i].longitude = 123;
    }
    defs.n_waypoints = 12;
    ASSERT_TRUE(gps.probe().send(MSG_GPS_WAYPOINT_DEF, 3, nullptr, defs));
    NET_GPS_AllWaypointStatus ws;
    for (int i = 0; i < GPS_MAX_WAYPOINTS; i++)
        ws.wp[i] = {10.0 * (i + 1), 5.0 * i};
    ASSERT_TRUE(gps.probe().send(MSG_GPS_WAYPOINT_STATUS, 1, nullptr, ws));
    ASSERT_TRUE(shows("Waypoint:     WP1")) << tmux_.screen();
    EXPECT_TRUE(shows(" Dist nm:       5")) << tmux_.screen();
    keys({"m"});
    ASSERT_TRUE(shows("2 Waypoints")) << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(shows("8 WP8")) << tmux_.screen();
    auto list = rows_from("Waypoints", 10);
    ASSERT_EQ(list.size(), 10u) << tmux_.screen();
    EXPECT_NE(list[1].find("1 WP1"), std::string::npos) << tmux_.screen();
    EXPECT_NE(list[8].find("8 WP8"), std::string::npos) << tmux_.screen();
    EXPECT_EQ(list[9].find("WP"), std::string::npos) << "no ninth entry\n" << tmux_.screen();
    keys({"8"});
    EXPECT_TRUE(shows("Waypoint:     WP8")) << tmux_.screen();
    EXPECT_TRUE(shows(" Bearing:      35")) << tmux_.screen();

    // A new definition of two waypoints no longer holds the eighth: back to the first.
    defs.n_waypoints = 2;
    ASSERT_TRUE(gps.probe().send(MSG_GPS_WAYPOINT_DEF, 3, nullptr, defs));
    EXPECT_TRUE(shows("Waypoint:     WP1")) << tmux_.screen();
    // Another source's messages do not touch this window.
    BusProbe other("GPS3");
    NET_GPS_Status good = {TRUE, TRUE};
    ASSERT_TRUE(other.send(MSG_GPS_STATUS, 1, nullptr, good));
    ASSERT_TRUE(other.sync());
    ws.wp[0].distance = 20;
    ASSERT_TRUE(gps.probe().send(MSG_GPS_WAYPOINT_STATUS, 1, nullptr, ws));
    ASSERT_TRUE(shows(" Dist nm:      11")) << tmux_.screen();
    EXPECT_NE(tmux_.screen().find("INVALID FIX"), std::string::npos) << tmux_.screen();
}

// The scheduler as the console sees it, reporting its state.
NET_VERTICALPROFILE_All schedule(double site_distance, BOOL enabled)
{
    NET_VERTICALPROFILE_All a = {};
    memcpy(a.wp_home.name, "Home", 4);
    a.wp_home.distance = 10;
    a.wp_home.bearing = 270;
    memcpy(a.wp_site.name, "ABCDEFGH", 8); // eight characters fill the field
    a.wp_site.distance = site_distance;
    a.wp_site.bearing = 5;
    a.enabled = enabled;
    UTIL_strncpynt(a.last_task, "climb", sizeof a.last_task);
    a.last_task_time = 1800016496.0; // 12:34:56 UTC
    return a;
}

TEST_F(ConsoleGps, VerticalProfileShowsTheScheduleAndSendsItsCommands)
{
    ASSERT_NO_FATAL_FAILURE(start_gps(FOUR_WAYPOINTS));
    write_file(conf_path(), "[Settings]\nPassword = secret\n");
    start();
    // The scheduler registers after the GPS client announced its waypoints.
    SkelClient vp("VPS1", "Profiler", 'V', "verticalprofile");
    ASSERT_TRUE(vp.registered());
    ASSERT_NO_FATAL_FAILURE(open_window('V', "Schedule"));
    EXPECT_TRUE(shows("Home:           ---/----")) << tmux_.screen();
    EXPECT_TRUE(shows("Events:    DISABLED")) << tmux_.screen();
    EXPECT_TRUE(shows("Last task: NONE ")) << tmux_.screen();
    EXPECT_TRUE(std::regex_search(row_with("Task time:"), std::regex("xTask time: {17}x")))
        << tmux_.screen();
    EXPECT_EQ(bold_states("GPS INVALID", 10.0).size(), 2u) << "blinking";
    EXPECT_EQ(tmux_.screen().find("Profiler"), std::string::npos)
        << "the window's title is the fixed word, not the display name";

    // A missing site distance keeps "GPS INVALID"; a full report clears it.
    ASSERT_TRUE(vp.probe().send(MSG_VERTICALPROFILE_ALL, 1, nullptr, schedule(M, FALSE)));
    ASSERT_TRUE(shows("Site:  ABCDEFGH   5/----")) << tmux_.screen();
    EXPECT_TRUE(shows("GPS INVALID")) << tmux_.screen();
    ASSERT_TRUE(vp.probe().send(MSG_VERTICALPROFILE_ALL, 1, nullptr, schedule(111.12, FALSE)));
    ASSERT_TRUE(shows("Site:  ABCDEFGH   5/60  ")) << tmux_.screen();
    EXPECT_TRUE(shows("Home:      Home 270/5   ")) << tmux_.screen();
    EXPECT_TRUE(shows("Last task: climb ")) << tmux_.screen();
    EXPECT_TRUE(shows("Task time: 12:34:56")) << tmux_.screen();
    EXPECT_TRUE(gone("GPS INVALID")) << tmux_.screen();

    // '2' offers to enable; a report of enabled tasks while the password is asked makes the
    // granted command disable them. The window moves down, out from under the prompt.
    keys({"Down", "Down", "Down", "Down", "Down", "Down"});
    keys({"m"});
    ASSERT_TRUE(shows("2 Enable scheduled tasks")) << tmux_.screen();
    EXPECT_TRUE(shows("3 Select site waypoint")) << tmux_.screen();
    EXPECT_TRUE(shows("4 Reset tasks to preflight state")) << tmux_.screen();
    keys({"2"});
    ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
    ASSERT_TRUE(vp.probe().send(MSG_VERTICALPROFILE_ALL, 1, nullptr, schedule(111.12, TRUE)));
    ASSERT_TRUE(vp.probe().sync());
    ASSERT_TRUE(shows("Events:    ENABLED")) << tmux_.screen();
    answer_password("secret");
    keys({"m"});
    ASSERT_TRUE(shows("2 Disable scheduled tasks")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("2 Disable scheduled tasks")) << tmux_.screen();
    ASSERT_TRUE(vp.probe().send(MSG_VERTICALPROFILE_ALL, 1, nullptr, schedule(111.12, FALSE)));
    ASSERT_TRUE(shows("Events:    DISABLED")) << tmux_.screen();
    ASSERT_NO_FATAL_FAILURE(gated("2 Enable scheduled tasks", "secret"));
    auto enabled = commands(vp.probe(), MSG_VERTICALPROFILE_SET_ENABLED);
    ASSERT_EQ(enabled.size(), 2u);
    for (const BusMessage &m : enabled) {
        EXPECT_EQ(m.dest, "VPS1");
        EXPECT_EQ(m.flags, 0u);
        ASSERT_EQ(m.data.size(), sizeof(NET_VERTICALPROFILE_SetEnabled));
    }
    EXPECT_EQ(enabled[0].data[0], FALSE);
    EXPECT_EQ(enabled[1].data[0], TRUE);

    // '3' lists the GPS client's waypoints from the second on, then "Cancel", which has the
    // focus and sends nothing.
    ASSERT_NO_FATAL_FAILURE(gated("3 Select site waypoint", "secret"));
    ASSERT_TRUE(shows("Select waypoint")) << tmux_.screen();
    auto list = rows_from("Select waypoint", 5);
    ASSERT_EQ(list.size(), 5u) << tmux_.screen();
    EXPECT_NE(list[1].find("North"), std::string::npos) << tmux_.screen();
    EXPECT_NE(list[2].find("LongSiteName"), std::string::npos) << tmux_.screen();
    EXPECT_NE(list[3].find("South"), std::string::npos) << tmux_.screen();
    EXPECT_NE(list[4].find("Cancel"), std::string::npos) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Select waypoint")) << tmux_.screen();
    EXPECT_TRUE(commands(vp.probe(), MSG_VERTICALPROFILE_SET_SITE).empty());

    // The 12-character name goes cut to 7 characters.
    ASSERT_NO_FATAL_FAILURE(gated("3 Select site waypoint", "secret"));
    ASSERT_TRUE(shows("Select waypoint")) << tmux_.screen();
    keys({"Up", "Up", "Enter"});
    ASSERT_TRUE(gone("Select waypoint")) << tmux_.screen();
    auto site = commands(vp.probe(), MSG_VERTICALPROFILE_SET_SITE);
    ASSERT_EQ(site.size(), 1u);
    EXPECT_EQ(site[0].dest, "VPS1");
    ASSERT_EQ(site[0].data.size(), sizeof(NET_VERTICALPROFILE_SetWaypoint));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(site[0].data.data())), "LongSit");

    // '4' resets the tasks: no data; a wrong password sends nothing.
    ASSERT_NO_FATAL_FAILURE(gated("4 Reset tasks to preflight state", "wrong"));
    ASSERT_NO_FATAL_FAILURE(gated("4 Reset tasks to preflight state", "secret"));
    auto reset = commands(vp.probe(), MSG_VERTICALPROFILE_RESETTASKS);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].dest, "VPS1");
    EXPECT_TRUE(reset[0].data.empty());
}

TEST_F(ConsoleGps, VerticalProfileSiteChoiceNeedsAnnouncedWaypoints)
{
    start();
    SkelClient vp("VPS1", "Profiler", 'V', "verticalprofile");
    ASSERT_TRUE(vp.registered());
    ASSERT_NO_FATAL_FAILURE(open_window('V', "Schedule"));
    // No waypoint definition yet: the site command opens nothing.
    keys({"m"});
    ASSERT_TRUE(shows("3 Select site waypoint")) << tmux_.screen();
    keys({"3"});
    ASSERT_TRUE(gone("3 Select site waypoint")) << tmux_.screen();
    EXPECT_TRUE(commands(vp.probe(), MSG_VERTICALPROFILE_SET_SITE).empty());
    EXPECT_EQ(tmux_.screen().find("Select waypoint"), std::string::npos) << tmux_.screen();

    // A definition of one waypoint (from any source) lists only "Cancel".
    BusProbe gps("GPS9");
    NET_GPS_AllWaypointInfo defs = {};
    UTIL_strncpynt(defs.wp[0].name, "Home", sizeof defs.wp[0].name);
    defs.n_waypoints = 1;
    ASSERT_TRUE(gps.send(MSG_GPS_WAYPOINT_DEF, 3, nullptr, defs));
    ASSERT_TRUE(gps.sync());
    keys({"m"});
    ASSERT_TRUE(shows("3 Select site waypoint")) << tmux_.screen();
    keys({"3"});
    ASSERT_TRUE(shows("Select waypoint")) << tmux_.screen();
    auto list = rows_from("Select waypoint", 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[1].find("Cancel"), std::string::npos) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Select waypoint")) << tmux_.screen();
    EXPECT_TRUE(commands(vp.probe(), MSG_VERTICALPROFILE_SET_SITE).empty());
}

} // namespace
