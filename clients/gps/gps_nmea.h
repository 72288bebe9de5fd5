/* The GPS receiver's NMEA 0183 sentences and the waypoint geometry, as pure functions: the
 * sentence framing and checksum, the GPGGA and GPRMC fields, the great-circle distance and
 * bearing, and the waypoints of the configuration. Positions are north positive and west
 * positive (east negative). */
#ifndef KIV2_CLIENTS_GPS_NMEA_H
#define KIV2_CLIENTS_GPS_NMEA_H

#include "conf.h"
#include "consts.h"
#include "net_ds/gps.h"

#include <cstddef>
#include <ctime>

/* Exclusive OR of every byte of `body`. */
BYTE GPS_calc_checksum(const char *body);
/* "$<body>*HH\r\n" into `out`; FALSE when it does not fit. */
BOOL GPS_make_sentence(const char *body, char *out, size_t size);
/* A received line ("$<body>*HH", line end removed): TRUE when its checksum holds, with the
 * body copied into `body` (`size` bytes). */
BOOL GPS_generic_parse(const char *line, char *body, size_t size);

/* Field parsers; MISSING_VALUE or FALSE for a field too short to hold its value. */
double GPS_parse_lat(const char *text); /* ddmm.mmmm, more than 8 characters */
double GPS_parse_lon(const char *text); /* dddmm.mmmm, more than 9 characters */
BOOL GPS_parse_utctime(const char *text, struct tm *tm); /* hhmmss[.ss] */
BOOL GPS_parse_utcdate(const char *text, struct tm *tm); /* ddmmyy, years 2000-2099 */

/* What one accepted sentence gives. */
typedef struct GPS_report_s {
    BOOL valid = FALSE;      /* the fix validity after the sentence */
    BOOL has_time = FALSE;   /* the sentence set the time of the fix */
    double latitude = MISSING_VALUE, longitude = MISSING_VALUE, altitude = MISSING_VALUE;
    double ground_speed = MISSING_VALUE, course_true = MISSING_VALUE;
} GPS_report;

/* One received line. FALSE for a bad report. Otherwise `out` holds what it gave, starting
 * from the carried validity; GPGGA and GPRMC update `fix_tm` (the fix's date and time of
 * day), any other sentence with a good checksum gives nothing. A receiver without a fix
 * (GPGGA quality 0, GPRMC status not "A") that leaves the position empty sends a good
 * report: not valid, no values. A GPGGA time of day more than 12 h before the held one is
 * the next day (a receiver that sends only GPGGA crosses midnight). `fix_tm` is changed only
 * for a good report. */
BOOL GPS_process_line(const char *line, BOOL carried_valid, struct tm *fix_tm, GPS_report *out);

/* Great-circle distance (km) and initial bearing (degrees clockwise from north) from
 * position 1 to position 2. */
void GPS_greatcircle(double lat1, double lon1, double lat2, double lon2, double *distance,
                     double *bearing);

/* The waypoints of the subtree "Waypoint" (may be NULL): at most the first eight children,
 * each "latitude;longitude"; a child without ";" is not counted. Entries from n_waypoints
 * on hold no waypoint. */
void GPS_read_waypoints(const CONF_node *waypoints, NET_GPS_AllWaypointInfo *out);
/* The distances and bearings from the position to every waypoint; FALSE (nothing to send)
 * without waypoints or without a position. */
BOOL GPS_waypoint_status(const NET_GPS_AllWaypointInfo *wp, double latitude, double longitude,
                         NET_GPS_AllWaypointStatus *out);

#endif
