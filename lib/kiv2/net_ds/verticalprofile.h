/* VERTICALPROFILE family (256-260): the vertical-profile task scheduler's report and the
 * commands the console sends it. The scheduler runs outside this system. Its waypoint names
 * fill all 8 bytes when they are 8 characters long, so that field is a plain character array
 * (the library terminates only text fields) and readers take at most 8 characters. */
#ifndef KIV2_NET_DS_VERTICALPROFILE_H
#define KIV2_NET_DS_VERTICALPROFILE_H

#include "net_ds/netds.h"

#define VERTICALPROFILE_NAME_SIZE 8

#define NET_VERTICALPROFILE_Waypoint_FIELDS(F, S, SA) \
  F(A_CHAR, name, 8, 0, "waypoint name, at most 8 characters, NUL-terminated when shorter") \
  F(DOUBLE, distance, 1, 8, "distance to the waypoint, km; missing when the scheduler has none") \
  F(DOUBLE, bearing, 1, 16, "bearing to the waypoint, degrees; missing when the scheduler has none")

/* MSG_VERTICALPROFILE_ALL. */
#define NET_VERTICALPROFILE_All_FIELDS(F, S, SA) \
  S(NET_VERTICALPROFILE_Waypoint, wp_home, 0, "home waypoint") \
  S(NET_VERTICALPROFILE_Waypoint, wp_site, 24, "site waypoint") \
  F(BOOL, enabled, 1, 48, "scheduled tasks enabled") \
  F(STRING, last_task, 32, 49, "name of the last task run") \
  F(FTIME, last_task_time, 1, 84, "when the last task ran; -1 or missing for none")

/* MSG_VERTICALPROFILE_SET_ENABLED. */
#define NET_VERTICALPROFILE_SetEnabled_FIELDS(F, S, SA) \
  F(BOOL, enabled, 1, 0, "the state asked for")

/* MSG_VERTICALPROFILE_SET_SITE. */
#define NET_VERTICALPROFILE_SetWaypoint_FIELDS(F, S, SA) \
  F(STRING, name, 8, 0, "waypoint name, at most 7 characters")

#define NET_DS_VERTICALPROFILE(D) \
  D(NET_VERTICALPROFILE_Waypoint, 24, "one waypoint of the vertical-profile scheduler") \
  D(NET_VERTICALPROFILE_All, 92, "state of the vertical-profile scheduler") \
  D(NET_VERTICALPROFILE_SetEnabled, 1, "enables or disables the scheduled tasks") \
  D(NET_VERTICALPROFILE_SetWaypoint, 8, "selects the site waypoint")

NETDS_DECLARE_FAMILY(NET_DS_VERTICALPROFILE)

#endif
