/* kiv2.gps: a GPS receiver speaking NMEA 0183. At each start of comms it silences the
 * receiver, finds its baud rate, and configures it to send GPGGA and GPRMC sentences (plus
 * the configured "ExtraConfig" sentences). Every new fix is published as an instant with the
 * distances and bearings to the configured waypoints; the fixes are averaged on the logging
 * clock and written as record "a". */
#include "gps_nmea.h"

#include "frame/frame.h"
#include "avg.h"
#include "libkiv.h"
#include "serialcom.h"
#include "util.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

SERIALD_port_params g_cfg_port_params;
// Both disable_all_sentences and sync_baud walk these rates in this order.
const DWORD g_nmea_bauds[] = {1200, 2400, 4800, 9600};
// Bodies only: write_sentence adds the dollar sign, checksum and line end. Since no write is
// checked, a repeated line still gets through when one copy is lost.
const char *const g_generic_config[] = {
    "PGRMC,3,,66,,,,,,A,3,10,", "PGRMO,GPGGA,1", "PGRMO,GPGGA,1", "PGRMO,GPGGA,1",
    "PGRMO,GPRMC,1",            "PGRMO,GPRMC,1", "PGRMO,GPRMC,1",
};
std::vector<std::string> g_extra_config;
// The validity last reported. It is also handed to GPS_process_line, so that a sentence which says
// nothing about the fix leaves it as it was.
BOOL g_was_fix_valid = FALSE;
double g_last_fixtime = MISSING_VALUE; /* "St" */
// Broken-down time of the last accepted fix. GPGGA gives only a time of day, so its date is
// carried here from the last GPRMC, or from the PC clock before the first one.
struct tm g_last_fixtime_pc;
// Merged from both sentence types: altitude comes from GPGGA, speed and course from GPRMC, the
// position from either.
NET_GPS_Fixinfo g_last;
AVG_shifting g_avg_latitude, g_avg_longitude, g_avg_altitude, g_avg_ground_speed,
    g_avg_course_true;
// The order must match the `latest` array in process_report, which is added by index.
AVG_shifting *const g_avgs[] = {&g_avg_latitude, &g_avg_longitude, &g_avg_altitude,
                                &g_avg_ground_speed, &g_avg_course_true};
NET_GPS_AllWaypointInfo g_cfg_waypoints;

// The entries hold addresses, so a record shows whatever the variables contain when it is written.
// The entry with LVT_END closes the table and must stay last.
const LOG_map_defn g_lmd[] = {
    {"St", "*@010.0f", nullptr, LVT_DOUBLE, &g_last_fixtime, nullptr, nullptr, nullptr,
     "Time of fix in EPOCH time (seconds from Jan 1 1970)"},
    {"LAT", "*@03.4f", nullptr, LVT_AVG_SHIFTING, &g_avg_latitude, nullptr, nullptr, nullptr,
     "Latitude (degrees)"},
    {"LON", "*@04.4f", nullptr, LVT_AVG_SHIFTING, &g_avg_longitude, nullptr, nullptr, nullptr,
     "Longitude (degrees)"},
    {"ALT", "*@04.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_altitude, nullptr, nullptr, nullptr,
     "Altitude (m)"},
    {"WG", "*@03.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_ground_speed, nullptr, nullptr, nullptr,
     "Ground speed (knots)"},
    {"WC", "*@03.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_course_true, nullptr, nullptr, nullptr,
     "Course (degrees true)"},
    {"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr double WRITE_TIMEOUT = 2.0;
constexpr double LINE_TIMEOUT = 3.0;
constexpr int LINE_SIZE = 256;
const char LINE_END[] = "\n\r";

void queue(int type, DWORD flags, const void *data, size_t size, const char *name)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, data, size, name);
}

void queue_status(BOOL have_comms, BOOL valid_fix)
{
    NET_GPS_Status s = {have_comms, valid_fix};
    queue(MSG_GPS_STATUS, 3, &s, sizeof s, "NET_GPS_Status");
}

/* Written without looking at the result: a receiver that missed one is found by the next
 * read. */
void write_sentence(const char *body)
{
    // The framing adds seven bytes to the body: dollar sign, asterisk, two hex digits, CR, LF and
    // the terminating NUL. A configured body that still does not fit is not sent at all.
    char s[LINE_SIZE + 8];
    if (GPS_make_sentence(body, s, sizeof s))
        SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, s, WRITE_TIMEOUT);
}

// Only the rate changes; the other settings stay as pre_init read them from "Port".
void set_baud(DWORD baud)
{
    g_cfg_port_params.baud = baud;
    SERIALCOM_set_port_params(&g_lnk.sc_lnk, &g_cfg_port_params);
}

BOOL read_line(char *line, double burst)
{
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, LINE_SIZE, LINE_END, LINE_TIMEOUT,
                                       burst) > 0;
}

// The receiver's rate is not known yet, so the command goes out at each one in turn. The port is
// left at the last rate, which does not matter because sync_baud sets its own.
void disable_all_sentences(void)
{
    for (DWORD baud : g_nmea_bauds) {
        set_baud(baud);
        write_sentence("PGRMO,,2");
    }
}

/* Any sentence with a good checksum at a rate is the receiver answering at it. */
BOOL sync_baud(void)
{
    // Tries up to 4 × 3 = 12 requests, each waiting at most LINE_TIMEOUT for its answer. On
    // success the port simply stays at the rate that answered, and send_config relies on that.
    for (DWORD baud : g_nmea_bauds) {
        set_baud(baud);
        // Input that arrived at the previous rate must not be taken for an answer at this one.
        SERIALCOM_flush(&g_lnk.sc_lnk, 2.0, SERIALCOM_burst_timeout(&g_lnk.sc_lnk));
        for (int attempt = 0; attempt < 3; ++attempt) {
            char line[LINE_SIZE], body[LINE_SIZE];
            /* The search can take half a minute: the boundaries that come meanwhile end
             * their periods when they come. */
            FRAME_hand_out_messages();
            // The receiver has just been told to be silent, so it needs a request before there is
            // anything to read.
            write_sentence("PGRMCE,");
            // A requested exit looks like a failed search to start_comms, which then sends no
            // configuration.
            if (UTIL_exit_poll())
                return FALSE;
            if (read_line(line, 0.5) && GPS_generic_parse(line, body, sizeof body))
                return TRUE;
        }
    }
    return FALSE;
}

void send_config(void)
{
    for (const char *body : g_generic_config)
        write_sentence(body);
    // The configured sentences go last, after the generic setup has been sent.
    for (const std::string &body : g_extra_config)
        write_sentence(body.c_str());
}

// The order matters: silence the receiver, find its rate, then configure it at that rate. Comms
// are announced only after the final flush succeeds, and without a fix, since process_report has
// yet to see a valid one.
BOOL start_comms(void)
{
    disable_all_sentences();
    if (!sync_baud())
        return FALSE;
    send_config();
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, 2.0, SERIALCOM_burst_timeout(&g_lnk.sc_lnk)))
        return FALSE;
    g_bad_reports = 0;
    queue_status(TRUE, FALSE);
    return TRUE;
}

BOOL instrument_work(void)
{
    char line[LINE_SIZE];
    if (!read_line(line, -1))
        return FALSE;
    return FRAME_work_report(line);
}

// Nothing is sent when no waypoint is configured or the position is still missing.
void update_waypoints(void)
{
    NET_GPS_AllWaypointStatus s;
    if (GPS_waypoint_status(&g_cfg_waypoints, g_last.latitude, g_last.longitude, &s))
        queue(MSG_GPS_WAYPOINT_STATUS, 1, &s, sizeof s, "NET_GPS_AllWaypointStatus");
}

// A GPGGA report has no speed or course and a GPRMC report no altitude. Skipping missing values
// keeps one sentence from erasing what the other supplied.
void keep_present(double *latest, double value)
{
    if (!UTIL_is_missing(value))
        *latest = value;
}

// FALSE means the line was damaged or could not be parsed, and then no state changes. A good
// sentence of another type returns TRUE and passes the old validity through.
BOOL process_report(const char *line)
{
    GPS_report r;
    if (!GPS_process_line(line, g_was_fix_valid, &g_last_fixtime_pc, &r))
        return FALSE;
    if (r.valid) {
        keep_present(&g_last.latitude, r.latitude);
        keep_present(&g_last.longitude, r.longitude);
        keep_present(&g_last.altitude, r.altitude);
        keep_present(&g_last.ground_speed, r.ground_speed);
        keep_present(&g_last.course_true, r.course_true);
        // GPS_process_line has already moved g_last_fixtime_pc on to this report's time.
        double fixtime = (double)UTIL_timegm(&g_last_fixtime_pc);
        // GPGGA and GPRMC for the same second carry one fix time, so only the first of them is
        // averaged and published. With GPGGA first at 12:00:00, the GPRMC for 12:00:00 just
        // updates g_last, and its speed goes out with the next fix.
        if (r.has_time && fixtime != g_last_fixtime) {
            if (LOG_avg_averaging(&g_lac)) {
                const double latest[] = {g_last.latitude, g_last.longitude, g_last.altitude,
                                         g_last.ground_speed, g_last.course_true};
                for (int i = 0; i < 5; ++i)
                    AVG_shift_add(g_avgs[i], latest[i]);
            }
            g_last_fixtime = fixtime;
            g_last.fixtime = fixtime;
            queue(MSG_GPS_INSTANT, 1, &g_last, sizeof g_last, "NET_GPS_Fixinfo");
            update_waypoints();
        }
    }
    // Status is queued only when validity changes, not for each report.
    if (r.valid != g_was_fix_valid) {
        g_was_fix_valid = r.valid;
        queue_status(TRUE, r.valid);
    }
    return TRUE;
}

void clear_avgs(void)
{
    for (AVG_shifting *a : g_avgs)
        AVG_shift_clear(a);
}

// The record and the message both read the averages, so clearing has to come last. The fix time is
// not averaged: it is that of the latest fix.
void write_avg(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "a", t);
    NET_GPS_Fixinfo avg = {AVG_shift_avg(&g_avg_latitude), AVG_shift_avg(&g_avg_longitude),
                           AVG_shift_avg(&g_avg_altitude), AVG_shift_avg(&g_avg_ground_speed),
                           AVG_shift_avg(&g_avg_course_true), g_last_fixtime};
    queue(MSG_GPS_AVERAGE, 1, &avg, sizeof avg, "NET_GPS_Fixinfo");
    clear_avgs();
}

void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

// No old position may outlive a loss of comms. A missing g_last_fixtime also makes the next valid
// fix count as new, even if it repeats the previous time. The date in g_last_fixtime_pc is kept.
void reset_fix(void)
{
    g_was_fix_valid = FALSE;
    g_last_fixtime = MISSING_VALUE;
    g_last = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, -1};
}

void drop_comms(void)
{
    reset_fix();
    queue_status(FALSE, FALSE);
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    for (AVG_shifting *a : g_avgs)
        AVG_shift_init(a);
    reset_fix();
    // Seeds the date, so that a GPGGA arriving before any GPRMC still yields a full fix time.
    time_t now = (time_t)UTIL_ftime();
    gmtime_r(&now, &g_last_fixtime_pc);
    SERIALD_connect_params connect = {};
    g_cfg_port_params = {};
    SERIALCOM_breakdown_port_string(CONF_lookup(local, "Port"), &connect, &g_cfg_port_params);
    CONF_node *extra = CONF_lookup_tree(local, "ExtraConfig");
    // A missing "ExtraConfig" gives no sentences, and empty entries are skipped.
    for (int i = 0; extra && i < CONF_num_children(extra); ++i) {
        const char *value = CONF_value(CONF_child(extra, i));
        if (value && *value)
            g_extra_config.emplace_back(value);
    }
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    drop_comms();
    // A repeater that cannot be added is only reported on stderr; the client carries on without
    // it.
    if (const char *repeater = CONF_lookup(local, "Repeater")) {
        char path[256];
        if (!UTIL_make_relative(repeater, path, sizeof path) ||
            !SERIALCOM_add_repeater(&g_lnk.sc_lnk, path, 0, 1))
            fprintf(stderr, "%sRepeater \"%s\" could not be added\n", g_dbg_msg_title, repeater);
    }
    GPS_read_waypoints(CONF_lookup_tree(local, "Waypoint"), &g_cfg_waypoints);
    /* Sent once and kept by the server, so a console that starts later still learns the
     * waypoints its GPS window and the vertical profile window choose from. */
    queue(MSG_GPS_WAYPOINT_DEF, 7, &g_cfg_waypoints, sizeof g_cfg_waypoints,
          "NET_GPS_AllWaypointInfo");
}

void instrument_cleanup(void)
{
    for (AVG_shifting *a : g_avgs)
        AVG_shift_delete(a);
    g_extra_config.clear();
}

void define_records(LOG_file *lf, CONF_node *local)
{
    // The names in the list must match those in g_lmd.
    LOG_define_record(lf, "a", "F;St;LAT;LON;ALT;WG;WC", g_lmd, local, TRUE);
    LOG_define_record(lf, "m", "", g_lmd, local, TRUE);
}

// The frame gets this client's functions through this table, which main passes to FRAME_main.
// There is no message_proc, so the client supplies no message handling of its own.
const FRAME_client g_client = {
    .type = "gps",
    .header_line = "!fil;kiv2;revision,$Revision: 3655 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = write_avg,
    .write_monitor = write_monitor,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_FSLEEP, 0.1, TRUE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
