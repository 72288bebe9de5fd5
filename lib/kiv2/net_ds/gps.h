/* GPS family (119-123): the receiver's fixes (instant and average), its status, and the
 * waypoints with their distances and bearings. Latitudes are north positive, longitudes west
 * positive (east negative), distances km, bearings degrees clockwise from true north. */
#ifndef KIV2_NET_DS_GPS_H
#define KIV2_NET_DS_GPS_H

#include "net_ds/netds.h"

#define GPS_MAX_WAYPOINTS 8
#define GPS_WAYPOINT_NAME_SIZE 16

/* MSG_GPS_INSTANT (latest values) and MSG_GPS_AVERAGE (means of the period). */
#define NET_GPS_Fixinfo_FIELDS(F, S, SA) \
  F(DOUBLE, latitude, 1, 0, "degrees, north positive") \
  F(DOUBLE, longitude, 1, 8, "degrees, west positive") \
  F(DOUBLE, altitude, 1, 16, "metres") \
  F(DOUBLE, ground_speed, 1, 24, "speed over ground as received, knots") \
  F(DOUBLE, course_true, 1, 32, "course over ground, degrees true") \
  F(FTIME, fixtime, 1, 40, "time of the fix, whole seconds UTC")

/* MSG_GPS_STATUS. */
#define NET_GPS_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the receiver is answering") \
  F(BOOL, valid_fix, 1, 1, "the receiver reports a valid fix")

#define NET_GPS_WaypointDef_FIELDS(F, S, SA) \
  F(STRING, name, 16, 0, "waypoint name, at most 15 characters") \
  F(DOUBLE, latitude, 1, 16, "degrees, north positive; missing without waypoint") \
  F(DOUBLE, longitude, 1, 24, "degrees, west positive; missing without waypoint")

/* MSG_GPS_WAYPOINT_DEF; entries from n_waypoints on hold no waypoint. */
#define NET_GPS_AllWaypointInfo_FIELDS(F, S, SA) \
  SA(NET_GPS_WaypointDef, wp, 8, 0, "the waypoints in configuration order") \
  F(BYTE, n_waypoints, 1, 256, "number of waypoints, 0 to 8")

#define NET_GPS_WaypointStatus_FIELDS(F, S, SA) \
  F(DOUBLE, distance, 1, 0, "great-circle distance, km; missing when not computed") \
  F(DOUBLE, bearing, 1, 8, "initial bearing, degrees; missing when not computed")

/* MSG_GPS_WAYPOINT_STATUS; entry i for waypoint i. */
#define NET_GPS_AllWaypointStatus_FIELDS(F, S, SA) \
  SA(NET_GPS_WaypointStatus, wp, 8, 0, "distance and bearing of each waypoint")

#define NET_DS_GPS(D) \
  D(NET_GPS_Fixinfo, 48, "GPS fix") \
  D(NET_GPS_Status, 2, "GPS status") \
  D(NET_GPS_WaypointDef, 32, "one GPS waypoint") \
  D(NET_GPS_AllWaypointInfo, 260, "GPS waypoints") \
  D(NET_GPS_WaypointStatus, 16, "distance and bearing of one waypoint") \
  D(NET_GPS_AllWaypointStatus, 128, "distances and bearings of the waypoints")

NETDS_DECLARE_FAMILY(NET_DS_GPS)

#endif
