/* The vertical profile window's rows and the site choice, built from the scheduler's report
 * and the waypoints a GPS client announced, as text, so they are tested without a terminal. */
#ifndef KIV2_CURSCLIENT_VERTICALPROFILE_LOGIC_H
#define KIV2_CURSCLIENT_VERTICALPROFILE_LOGIC_H

#include "net_ds/gps.h"
#include "net_ds/verticalprofile.h"

#include <string>
#include <vector>

/* Rows 1 to 6 of the window: home and site with bearing and distance in nautical miles, the
 * events state, the last task and its time, and the time `now`. */
std::vector<std::string> VERTICALPROFILE_rows(const NET_VERTICALPROFILE_All &vpa, FTIME now);
/* TRUE when the scheduler lacks a distance or bearing of home or site. */
bool VERTICALPROFILE_gps_invalid(const NET_VERTICALPROFILE_All &vpa);
/* The menu's events entry: it offers the opposite of the reported state. */
const char *VERTICALPROFILE_enable_label(BOOL enabled);

/* The names the site choice lists: the announced waypoints from the second on (the first is
 * the GPS client's own home); none while no definition was kept. */
std::vector<std::string> VERTICALPROFILE_site_choices(const NET_GPS_AllWaypointInfo &wps,
                                                      bool valid);
/* The site command for waypoint `name`: its first 7 characters, terminated. */
NET_VERTICALPROFILE_SetWaypoint VERTICALPROFILE_site_command(const std::string &name);

#endif
