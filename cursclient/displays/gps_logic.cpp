/* The GPS window's rows and its waypoint choice. */
#include "gps_logic.h"

#include "daytime.h"
#include "rowtext.h"
#include "util.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double FEET_PER_METRE = 3.280839895;
constexpr double NM_PER_KM = 0.5399568;

double scaled(double v, double factor)
{
    // Scaling the missing value would make an ordinary number of it, and the row would show that
    // number as a reading.
    return UTIL_is_missing(v) ? MISSING_VALUE : v * factor;
}

// The one test for a usable index. -1 fails it, and so does every index while the list is empty.
bool valid_choice(int active, const NET_GPS_AllWaypointInfo &defs)
{
    return active >= 0 && active < GPS_waypoint_count(defs);
}

/* "HH:MM:SS" of the fix, "NONE" for a missing time, 0 or below, or none that converts. */
std::string fix_time(FTIME t)
{
    double v = double(t);
    // The conversion is tried only for a finite time above 0; a failed one gives an empty text, so
    // each bad case ends as NONE.
    std::string hms = std::isfinite(v) && v > 0 ? DAYTIME_hms(t) : "";
    return hms.empty() ? "NONE" : hms;
}

} // namespace

double GPS_feet(double metres)
{
    return scaled(metres, FEET_PER_METRE);
}

double GPS_nautical_miles(double km)
{
    return scaled(km, NM_PER_KM);
}

int GPS_waypoint_count(const NET_GPS_AllWaypointInfo &defs)
{
    // The count comes from a message, so it is capped at the array size, and loops or indexes
    // bounded by it stay inside `wp`.
    return defs.n_waypoints < GPS_MAX_WAYPOINTS ? int(defs.n_waypoints) : GPS_MAX_WAYPOINTS;
}

// A choice that is still in range is kept by its number, not by its name. If the list is
// reordered, the same position may then mean another waypoint.
int GPS_active_after_definition(int active, const NET_GPS_AllWaypointInfo &defs)
{
    if (GPS_waypoint_count(defs) == 0)
        return -1;
    return valid_choice(active, defs) ? active : 0;
}

// Unlike a new definition, a bad choice does not fall back to waypoint 0 but leaves none active.
int GPS_choose_waypoint(int index, const NET_GPS_AllWaypointInfo &defs)
{
    return valid_choice(index, defs) ? index : -1;
}

std::string GPS_waypoint_label(int index, const NET_GPS_AllWaypointInfo &defs)
{
    const char *name = valid_choice(index, defs) ? defs.wp[index].name : "";
    // The precision bounds the read to the name field, so a name that fills it needs no
    // terminator. Index 0 with the name HOME gives "1 HOME".
    return ROWTEXT_alt("%c %.*s", '1' + index, GPS_WAYPOINT_NAME_SIZE, name);
}

std::vector<std::string> GPS_rows(const NET_GPS_Fixinfo &fix, const NET_GPS_AllWaypointInfo &defs,
                                  const NET_GPS_AllWaypointStatus &wp_status, int active)
{
    std::vector<std::string> rows = {
        ROWTEXT_alt("Latitude:    *~4.4f", double(fix.latitude)),
        ROWTEXT_alt("Longitude:  *~5.4f", double(fix.longitude)),
        ROWTEXT_alt("Alt ft msl:  *~4.1f", GPS_feet(fix.altitude)),
        ROWTEXT_alt("Gnd spd kts: *~4.1f", double(fix.ground_speed)),
        ROWTEXT_alt("Course true:  *~3.1f", double(fix.course_true)),
        "Time of fix:  " + fix_time(fix.fixtime),
    };
    if (!valid_choice(active, defs)) {
        // The two blank rows keep the count at nine, the same as with a waypoint.
        rows.insert(rows.end(), {"Waypoint:     NONE", "", ""});
        return rows;
    }
    // Definition and status are matched by index alone, so both arrays must list the waypoints in
    // the same order.
    const NET_GPS_WaypointStatus &ws = wp_status.wp[active];
    rows.push_back(ROWTEXT_alt("Waypoint:%8.*s", GPS_WAYPOINT_NAME_SIZE, defs.wp[active].name));
    rows.push_back(ROWTEXT_alt(" Dist nm:    *~4.0f", GPS_nautical_miles(ws.distance)));
    rows.push_back(ROWTEXT_alt(" Bearing:     *~3.0f", double(ws.bearing)));
    return rows;
}
