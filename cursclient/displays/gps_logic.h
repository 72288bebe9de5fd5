/* The GPS window's rows and its waypoint choice, built from the GPS client's messages as
 * text, so the layout and the choice rules are tested without a terminal. */
#ifndef KIV2_CURSCLIENT_GPS_LOGIC_H
#define KIV2_CURSCLIENT_GPS_LOGIC_H

#include "net_ds/gps.h"

#include <string>
#include <vector>

/* Metres to feet and kilometres to nautical miles; a missing value stays missing. */
double GPS_feet(double metres);
double GPS_nautical_miles(double km);

/* The waypoints a definition holds, at most the 8 its arrays have room for. */
int GPS_waypoint_count(const NET_GPS_AllWaypointInfo &defs);
/* The waypoint shown after a new definition: none without waypoints, the first when the
 * choice `active` (-1 for none) is not among them, else the same one. */
int GPS_active_after_definition(int active, const NET_GPS_AllWaypointInfo &defs);
/* The operator's choice of entry `index` from the waypoint list: that waypoint when the
 * definition still holds it, else none. */
int GPS_choose_waypoint(int index, const NET_GPS_AllWaypointInfo &defs);
/* The waypoint list's entry of waypoint `index`: its hot key ('1' for the first), a blank and
 * its name. */
std::string GPS_waypoint_label(int index, const NET_GPS_AllWaypointInfo &defs);

/* Rows 1 to 9 of the window: the fix, its time and the chosen waypoint (`active`, -1 for
 * none) with its distance and bearing; without a valid choice rows 8 and 9 are empty. */
std::vector<std::string> GPS_rows(const NET_GPS_Fixinfo &fix, const NET_GPS_AllWaypointInfo &defs,
                                  const NET_GPS_AllWaypointStatus &wp_status, int active);

#endif
