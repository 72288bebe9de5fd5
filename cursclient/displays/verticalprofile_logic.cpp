/* The vertical profile window's rows and the site choice. */
#include "verticalprofile_logic.h"

#include "daytime.h"
#include "gps_logic.h"
#include "rowtext.h"
#include "util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool missing(double v)
{
    // NaN and infinities count as missing too, besides the marker value. Zero does not: it is a
    // valid bearing or distance.
    return UTIL_is_missing(v) || !std::isfinite(v);
}

/* "Home:  " or "Site:  ", the name in at most 8 characters (the field need not be
 * terminated), the bearing and the distance in nautical miles after a slash. */
std::string waypoint_row(const char *label, const NET_VERTICALPROFILE_Waypoint &w)
{
    // strnlen stops at the field's end, so a name filling the whole field is not read beyond it.
    // Shorter names are padded on the left to 8 characters, which keeps the bearings of both rows
    // aligned.
    std::string name(w.name, strnlen(w.name, sizeof w.name));
    return ROWTEXT_alt("%s%8s *~3.0f/*~-4.0f", label, name.c_str(), double(w.bearing),
                       GPS_nautical_miles(w.distance));
}

} // namespace

std::vector<std::string> VERTICALPROFILE_rows(const NET_VERTICALPROFILE_All &vpa, FTIME now)
{
    // Row order is screen order, since the display draws these from row 1 and keeps row 7 for its
    // GPS state. The precision in "%-16.*s" limits reading to the task field, terminated or not.
    return {
        waypoint_row("Home:  ", vpa.wp_home),
        waypoint_row("Site:  ", vpa.wp_site),
        vpa.enabled ? "Events:    ENABLED" : "Events:    DISABLED",
        ROWTEXT_alt("Last task: %-16.*s", int(sizeof vpa.last_task), vpa.last_task),
        "Task time: " + DAYTIME_hms_or_blanks(vpa.last_task_time),
        "Sys time:  " + DAYTIME_hms_or_blanks(now),
    };
}

bool VERTICALPROFILE_gps_invalid(const NET_VERTICALPROFILE_All &vpa)
{
    // One missing value of the four is enough. A new display starts with all four missing, so it
    // reports invalid until the scheduler's first report.
    return missing(vpa.wp_home.distance) || missing(vpa.wp_home.bearing) ||
           missing(vpa.wp_site.distance) || missing(vpa.wp_site.bearing);
}

const char *VERTICALPROFILE_enable_label(BOOL enabled)
{
    // The leading "2" must match the key under which the menu registers this entry.
    return enabled ? "2 Disable scheduled tasks" : "2 Enable scheduled tasks";
}

std::vector<std::string> VERTICALPROFILE_site_choices(const NET_GPS_AllWaypointInfo &wps,
                                                      bool valid)
{
    std::vector<std::string> names;
    if (!valid)
        return names;
    // Three waypoints give wp[1] and wp[2]; a count of one or zero gives an empty list.
    for (int i = 1; i < GPS_waypoint_count(wps); i++)
        names.emplace_back(wps.wp[i].name, strnlen(wps.wp[i].name, sizeof wps.wp[i].name));
    return names;
}

NET_VERTICALPROFILE_SetWaypoint VERTICALPROFILE_site_command(const std::string &name)
{
    // Zeroing first supplies the terminator and clears the unused bytes, as the whole structure is
    // sent. "LAUNCHPAD" is cut to "LAUNCHP".
    NET_VERTICALPROFILE_SetWaypoint cmd = {};
    memcpy(cmd.name, name.data(), std::min(name.size(), sizeof cmd.name - 1));
    return cmd;
}
