/* kiv2.flask: a programmable flask package of twelve sample flasks with a menu-driven serial
 * interface. At each start of comms the client checks the device (memory fix on a checksum
 * error, system test, serial number); then it follows the status lines the device prints
 * while it fills a flask, publishes the fill state, and writes record "s" at the end of each
 * fill with the final flow and pressure and the station position from the GPS client. The
 * console starts a fill or rewrites the sample plan; those dialogues block the client while
 * they run (at most 2 s per prompt). */
#include "flask_menu.h"
#include "flask_report.h"

#include "frame/frame.h"
#include "serialcom.h"
#include "util.h"

#include <cstring>

namespace {

FLASK_state g_state;
NET_FLASK_Status g_status;
/* The last GPS fix; missing until the first one arrives, so that a record never shows a
 * made-up position. */
NET_GPS_Fixinfo g_gps_fix;
double g_fix_latitude, g_fix_longitude, g_fix_altitude;

const LOG_map_defn g_lmd[] = {
    {"Ff", "%s", "9999", LVT_PTR, g_status.sernum, nullptr, nullptr, nullptr,
     "Flask controller serial number"},
    {"Fn", "%02d", "99", LVT_DWORD, &g_state.last_flask, nullptr, nullptr, nullptr,
     "Flask number"},
    {"Q", "*@02.1f", nullptr, LVT_DOUBLE, &g_state.final_flow, nullptr, nullptr, nullptr,
     "Final flow on flask"},
    {"P", "*@02.1f", nullptr, LVT_DOUBLE, &g_state.final_pressure, nullptr, nullptr, nullptr,
     "Final pressure on flask"},
    {"LAT", "*@03.4f", nullptr, LVT_DOUBLE, &g_fix_latitude, nullptr, nullptr, nullptr,
     "Latitude"},
    {"LON", "*@04.4f", nullptr, LVT_DOUBLE, &g_fix_longitude, nullptr, nullptr, nullptr,
     "Longitude"},
    {"ALT", "*@04.1f", nullptr, LVT_DOUBLE, &g_fix_altitude, nullptr, nullptr, nullptr,
     "Altitude"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr double LINE_TIMEOUT = 5.0;
constexpr double LINE_BURST = 1.0;
constexpr int LINE_SIZE = 256;
/* Reads in a row that failed at once since the last line or quiet timeout. */
int g_early_failures = 0;

void broadcast_info(void)
{
    KIVMSG_queue_message(&g_lnk, MSG_FLASK_INFO, 3, nullptr, &g_state.info, sizeof g_state.info,
                         "NET_FLASK_Info");
}

void broadcast_status(void)
{
    KIVMSG_queue_message(&g_lnk, MSG_FLASK_STATUS, 3, nullptr, &g_status, sizeof g_status,
                         "NET_FLASK_Status");
}

void take_fix(const NET_GPS_Fixinfo &fix)
{
    g_gps_fix = fix;
    g_fix_latitude = fix.latitude;
    g_fix_longitude = fix.longitude;
    g_fix_altitude = fix.altitude;
}

void pre_init(CONF_node *, CONF_node *, const char *)
{
    FLASK_init_state(&g_state);
    g_status = {};
    constexpr double M = MISSING_VALUE;
    take_fix({M, M, M, M, M, -1});
}

void drop_comms(void)
{
    g_status.have_comms = FALSE;
    broadcast_status();
    FLASK_drop_state(&g_state);
    broadcast_info();
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

BOOL start_comms(void)
{
    g_early_failures = 0;
    if (!FLASK_menu_start_comms(g_status.sernum, sizeof g_status.sernum))
        return FALSE;
    g_status.have_comms = TRUE;
    broadcast_status();
    return TRUE;
}

BOOL process_report(const char *line)
{
    FTIME now = UTIL_ftime();
    switch (FLASK_parse_line(&g_state, line, now)) {
    case FLASK_FAULT:
        return FALSE;
    case FLASK_UNCHANGED:
        return TRUE;
    case FLASK_FILL_ENDED:
        LOG_write(&g_logfile, &g_lnk, "s", now);
        break;
    case FLASK_CHANGED:
        break;
    }
    broadcast_info();
    return TRUE;
}

/* One line that does not fit drops comms at once: the next start brings the device back to
 * its main menu. No line within the timeout is a quiet device, not a fault. A read that fails
 * at once (within the burst time) found no port: the device is gone, unless the read only
 * dropped the rest of a prompt left after a dialogue, which happens once; so the second such
 * failure in a row ends comms. */
BOOL instrument_work(void)
{
    char line[LINE_SIZE];
    FTIME start = UTIL_ftime();
    int n = SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, LINE_SIZE, "\n\r", LINE_TIMEOUT,
                                        LINE_BURST);
    if (n > 0) {
        g_early_failures = 0;
        return FRAME_parse_report(line);
    }
    if (!SERIALCOM_test_connected(&g_lnk.sc_lnk))
        return FALSE;
    g_early_failures = UTIL_ftime() - start < LINE_BURST ? g_early_failures + 1 : 0;
    return g_early_failures < 2;
}

/* Commands from any source; their dialogues report nothing, whatever their outcome. */
void message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (!pm->msg)
        return;
    switch (pm->msg->msg) {
    case MSG_FLASK_START_SAMPLE:
        if (pm->pds) {
            NET_FLASK_StartSample s;
            memcpy(&s, pm->pds, sizeof s);
            FLASK_menu_start_sample(s.sample);
        }
        break;
    case MSG_FLASK_RESET_PLAN:
        FLASK_menu_default_plan();
        break;
    case MSG_GPS_INSTANT:
        if (pm->pds) {
            NET_GPS_Fixinfo fix;
            memcpy(&fix, pm->pds, sizeof fix);
            take_fix(fix);
        }
        break;
    default:
        break;
    }
}

/* The GPS client's fixes carry the groups "gps,instant", which the default "log" filter does
 * not take: without this no position would ever reach the records. */
void subscribe(INST_link *link)
{
    KIVMSG_add_filter(link, 1, 0, 0, MSG_GPS_INSTANT, 0, nullptr, nullptr);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "s", "Ff;Fn;Q;P;LAT;LON;ALT", g_lmd, local, TRUE);
}

const FRAME_client g_client = {
    .type = "flask",
    .header_line = "!fil;kiv2;revision,$Revision: 3374 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = message_proc,
    .write_avg = nullptr,
    .write_monitor = nullptr,
    .clear_avgs = nullptr,
    .instrument_cleanup = nullptr,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_FSLEEP, 0.5, TRUE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
    .options = FRAME_NO_AVG_CONTROL,
    .subscribe = subscribe,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
