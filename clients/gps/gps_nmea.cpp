/* The GPS receiver's sentences and the waypoint geometry; see gps_nmea.h. */
#include "gps_nmea.h"

#include "util.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t FIELD_SIZE = 256;
// The field counts start after the sentence name. GPS_process_line sizes its one field array by
// GGA_FIELDS for both types, so this must stay the larger count.
constexpr int GGA_FIELDS = 14;
constexpr int RMC_FIELDS = 11;

// A NUL in the first place fails the test before the second character is read, so a short string
// is not overrun. The casts are needed because isdigit is undefined for negative char values.
BOOL two_digits(const char *p, int *v)
{
    if (!isdigit((unsigned char)p[0]) || !isdigit((unsigned char)p[1]))
        return FALSE;
    *v = (p[0] - '0') * 10 + (p[1] - '0');
    return TRUE;
}

/* The fields of a sentence `name`: the text after its name and comma, or NULL. */
const char *sentence_fields(const char *body, const char *name)
{
    size_t n = strlen(name);
    // The comma test keeps a longer name that merely begins with `name` from matching.
    return strncmp(body, name, n) == 0 && body[n] == ',' ? body + n + 1 : nullptr;
}

/* The sentence's fields 0 .. n-1, each bounded; FALSE when one is missing or too long. */
BOOL split_fields(const char *fields, int n, char (*out)[FIELD_SIZE])
{
    for (int i = 0; i < n; ++i)
        if (!UTIL_stringfield(fields, i, ",", out[i], FIELD_SIZE))
            return FALSE;
    return TRUE;
}

/* Latitude at `lat`, its hemisphere at lat + 1, longitude at lat + 2 and its hemisphere
 * at lat + 3; FALSE when either position is missing. */
BOOL parse_position(char (*f)[FIELD_SIZE], int lat, GPS_report *out)
{
    out->latitude = GPS_parse_lat(f[lat]);
    out->longitude = GPS_parse_lon(f[lat + 2]);
    if (UTIL_is_missing(out->latitude) || UTIL_is_missing(out->longitude))
        return FALSE;
    // West is positive here: E is negated and W left alone, so 11.5 degrees east becomes -11.5.
    // GPS_greatcircle depends on this sign, and configured waypoints must follow it too.
    if (f[lat + 1][0] == 'S')
        out->latitude = -out->latitude;
    if (f[lat + 3][0] == 'E')
        out->longitude = -out->longitude;
    return TRUE;
}

/* A receiver without a fix leaves the position empty: a good report without values. */
BOOL no_fix_report(BOOL valid, char (*f)[FIELD_SIZE], int lat, GPS_report *out)
{
    // Only an invalid report with both positions empty ends here. An invalid one that still has a
    // position is parsed like any other.
    if (valid || f[lat][0] || f[lat + 2][0])
        return FALSE;
    *out = GPS_report{};
    return TRUE;
}

int seconds_of_day(const struct tm &tm)
{
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

BOOL parse_gga(char (*f)[FIELD_SIZE], struct tm *tm, GPS_report *out)
{
    out->valid = f[5][0] != '0';
    if (no_fix_report(out->valid, f, 1, out))
        return TRUE;
    // The old time of day must be taken before GPS_parse_utctime overwrites it.
    int held = seconds_of_day(*tm);
    if (!GPS_parse_utctime(f[0], tm))
        return FALSE;
    // GPGGA has no date, so midnight is seen as a jump back of more than twelve hours. From
    // 23:59:59 (86399) to 00:00:01 (1), 1 is below 86399 - 43200 = 43199 and the day advances. A
    // step back of a few seconds does not count.
    if (seconds_of_day(*tm) < held - 12 * 3600) {
        tm->tm_mday += 1;
        // Going through epoch seconds and back carries a day past the month's end into the next
        // month or year.
        time_t t = UTIL_timegm(tm);
        gmtime_r(&t, tm);
    }
    if (!parse_position(f, 1, out))
        return FALSE;
    out->altitude = UTIL_atofv(f[8]);
    out->has_time = TRUE;
    return TRUE;
}

// GPRMC brings its own date, which replaces the carried one, so no midnight check is needed.
BOOL parse_rmc(char (*f)[FIELD_SIZE], struct tm *tm, GPS_report *out)
{
    out->valid = f[1][0] == 'A';
    if (no_fix_report(out->valid, f, 2, out))
        return TRUE;
    if (!GPS_parse_utctime(f[0], tm) || !parse_position(f, 2, out) ||
        !GPS_parse_utcdate(f[8], tm))
        return FALSE;
    out->ground_speed = UTIL_atofv(f[6]);
    out->course_true = UTIL_atofv(f[7]);
    out->has_time = TRUE;
    return TRUE;
}

// Rounding can push a value just past 1, where asin and acos would return NaN.
double clamp1(double x)
{
    return std::max(-1.0, std::min(1.0, x));
}

} // namespace

// XOR of the characters between the dollar sign and the asterisk. For "AB" it is 0x41 ^ 0x42 =
// 0x03, sent as "*03".
BYTE GPS_calc_checksum(const char *body)
{
    BYTE sum = 0;
    for (const char *p = body; *p; ++p)
        sum ^= (BYTE)*p;
    return sum;
}

BOOL GPS_make_sentence(const char *body, char *out, size_t size)
{
    // snprintf returns the length it needed, so a result of `size` or more means the sentence was
    // cut short and must not be sent.
    int n = snprintf(out, size, "$%s*%02X\r\n", body, GPS_calc_checksum(body));
    return n >= 0 && (size_t)n < size;
}

// The checksum is located from the end, so the line must come without its line ending. "$AB*03"
// has length 6, the asterisk at index 3 and a body of 6 - 4 = 2 characters. A null line fails like
// an empty one.
BOOL GPS_generic_parse(const char *line, char *body, size_t size)
{
    size_t len = line ? strlen(line) : 0;
    if (len < 5 || line[0] != '$' || line[len - 3] != '*')
        return FALSE;
    int hi = UTIL_hex_digit(line[len - 2]), lo = UTIL_hex_digit(line[len - 1]);
    size_t body_len = len - 4;
    if (hi < 0 || lo < 0 || body_len + 1 > size)
        return FALSE;
    memcpy(body, line + 1, body_len);
    body[body_len] = '\0';
    return GPS_calc_checksum(body) == (BYTE)(hi * 16 + lo);
}

// Two digits of degrees, then minutes: "4807.0380" is 48 + 7.038 / 60 = 48.1173. The sign is
// applied later, by parse_position.
double GPS_parse_lat(const char *text)
{
    int deg;
    if (strlen(text) <= 8 || !two_digits(text, &deg))
        return MISSING_VALUE;
    double minutes = UTIL_atofv(text + 2);
    return UTIL_is_missing(minutes) ? MISSING_VALUE : deg + minutes / 60.0;
}

// Like the latitude but with three digits of degrees: "01131.0000" is 11 + 31 / 60 = 11.5167.
double GPS_parse_lon(const char *text)
{
    int hundreds;
    if (strlen(text) <= 9 || !isdigit((unsigned char)text[0]) || !two_digits(text + 1, &hundreds))
        return MISSING_VALUE;
    double minutes = UTIL_atofv(text + 3);
    int deg = (text[0] - '0') * 100 + hundreds;
    return UTIL_is_missing(minutes) ? MISSING_VALUE : deg + minutes / 60.0;
}

BOOL GPS_parse_utctime(const char *text, struct tm *tm)
{
    int h, m, s;
    // Second 60 is accepted for a leap second. Anything after the sixth digit is ignored, so fix
    // times are whole seconds.
    if (strlen(text) <= 5 || !two_digits(text, &h) || !two_digits(text + 2, &m) ||
        !two_digits(text + 4, &s) || h > 23 || m > 59 || s > 60)
        return FALSE;
    tm->tm_hour = h;
    tm->tm_min = m;
    tm->tm_sec = s;
    return TRUE;
}

BOOL GPS_parse_utcdate(const char *text, struct tm *tm)
{
    int d, m, y;
    if (strlen(text) <= 5 || !two_digits(text, &d) || !two_digits(text + 2, &m) ||
        !two_digits(text + 4, &y) || d < 1 || d > 31 || m < 1 || m > 12)
        return FALSE;
    tm->tm_mday = d;
    tm->tm_mon = m - 1;
    // tm_year counts from 1900 and the two digits are taken as 20yy: 12 becomes 112, the year
    // 2012.
    tm->tm_year = y + 100;
    return TRUE;
}

BOOL GPS_process_line(const char *line, BOOL carried_valid, struct tm *fix_tm, GPS_report *out)
{
    char body[FIELD_SIZE];
    char f[GGA_FIELDS][FIELD_SIZE];
    *out = GPS_report{};
    out->valid = carried_valid;
    if (!GPS_generic_parse(line, body, sizeof body))
        return FALSE;
    // The parsers work on a copy because they may set the time and then fail on the position. The
    // caller's time changes only when the whole sentence is good.
    struct tm tm = *fix_tm;
    // Other sentences with a good checksum are accepted, with just the carried validity.
    BOOL ok = TRUE;
    if (const char *gga = sentence_fields(body, "GPGGA"))
        ok = split_fields(gga, GGA_FIELDS, f) && parse_gga(f, &tm, out);
    else if (const char *rmc = sentence_fields(body, "GPRMC"))
        ok = split_fields(rmc, RMC_FIELDS, f) && parse_rmc(f, &tm, out);
    // A failed parser may have filled some fields, so the report is emptied again.
    if (!ok) {
        *out = GPS_report{};
        out->valid = carried_valid;
        return FALSE;
    }
    *fix_tm = tm;
    return TRUE;
}

// Haversine distance, in the unit of EARTH_RADIUS, and the initial bearing from point 1 to point 2
// in degrees. Longitudes are positive to the west. One minute of arc comes out as 1.852.
void GPS_greatcircle(double lat1, double lon1, double lat2, double lon2, double *distance,
                     double *bearing)
{
    constexpr double RAD = 0.017453292519943295, DEG = 57.29577951308232;
    constexpr double PI = 3.141592653589793, EARTH_RADIUS = 6366.707019493709;
    lat1 *= RAD, lon1 *= RAD, lat2 *= RAD, lon2 *= RAD;
    double sl = sin((lat1 - lat2) / 2), so = sin((lon1 - lon2) / 2);
    double h = sl * sl + cos(lat1) * cos(lat2) * so * so;
    double d = 2 * asin(clamp1(h > 0 ? sqrt(h) : 0));
    *distance = fabs(d * EARTH_RADIUS);
    double b;
    // These two cases would divide by zero below: at the same point sin(d) is 0, and at a pole
    // cos(lat1) is. From the north pole the bearing is south, 180.
    if (*distance < 1e-14)
        b = 0;
    else if (cos(lat1) < 1e-14)
        b = lat1 > 0 ? PI : 0;
    else {
        // acos covers only 0 to 180 degrees, the eastern half. A target to the west has the larger
        // longitude and is mirrored: from (0, 0) to longitude 10, acos(0) gives 90 and the bearing
        // becomes 270.
        b = acos(clamp1((sin(lat2) - sin(lat1) * cos(d)) / (sin(d) * cos(lat1))));
        if (sin(lon2 - lon1) >= 0)
            b = 2 * PI - b;
    }
    *bearing = b * DEG;
}

void GPS_read_waypoints(const CONF_node *waypoints, NET_GPS_AllWaypointInfo *out)
{
    *out = {};
    for (NET_GPS_WaypointDef &w : out->wp)
        w.latitude = w.longitude = MISSING_VALUE;
    int n = waypoints ? std::min(CONF_num_children(waypoints), GPS_MAX_WAYPOINTS) : 0;
    for (int i = 0; i < n; ++i) {
        const CONF_node *c = CONF_child(waypoints, i);
        // The count moves on only once both coordinates are present, so the next child overwrites
        // an incomplete one.
        NET_GPS_WaypointDef &w = out->wp[out->n_waypoints];
        UTIL_strncpynt(w.name, CONF_name(c), sizeof w.name);
        w.latitude = w.longitude = MISSING_VALUE;
        const char *value = CONF_value(c);
        char part[FIELD_SIZE];
        if (!value || !*value || !UTIL_stringfield(value, 0, ";", part, sizeof part))
            continue;
        w.latitude = UTIL_atofv(part);
        if (!UTIL_stringfield(value, 1, ";", part, sizeof part))
            continue;
        w.longitude = UTIL_atofv(part);
        ++out->n_waypoints;
    }
    /* An uncounted last child leaves nothing behind. */
    if (out->n_waypoints < GPS_MAX_WAYPOINTS) {
        NET_GPS_WaypointDef &w = out->wp[out->n_waypoints];
        w = {};
        w.latitude = w.longitude = MISSING_VALUE;
    }
}

BOOL GPS_waypoint_status(const NET_GPS_AllWaypointInfo *wp, double latitude, double longitude,
                         NET_GPS_AllWaypointStatus *out)
{
    if (wp->n_waypoints == 0 || UTIL_is_missing(latitude) || UTIL_is_missing(longitude))
        return FALSE;
    // Each result keeps the index of its waypoint definition. One without coordinates stays
    // missing rather than shifting those after it.
    for (NET_GPS_WaypointStatus &s : out->wp)
        s.distance = s.bearing = MISSING_VALUE;
    for (int i = 0; i < wp->n_waypoints && i < GPS_MAX_WAYPOINTS; ++i) {
        const NET_GPS_WaypointDef &w = wp->wp[i];
        if (!UTIL_is_missing(w.latitude) && !UTIL_is_missing(w.longitude))
            GPS_greatcircle(latitude, longitude, w.latitude, w.longitude, &out->wp[i].distance,
                            &out->wp[i].bearing);
    }
    return TRUE;
}
