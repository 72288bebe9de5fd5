/* kiv2.orba3w: the three-wavelength filter absorption photometer (ORBA). The instrument
 * reports once a second by itself once comms are started; each report becomes intensities,
 * transmittance and absorption, instant messages and, at the logging clock's times, the
 * average and monitor records. The client's position in the filter and spot life cycle is
 * saved on the bus and read back from the message server after a restart. */
#include "orba3w.h"

#include "serialcom.h"
#include "util.h"

#include <cstring>

BOOL g_have_comms = FALSE;
int g_orba_state = ST_REQUIRE_WHITE;
int g_last_spot = -1, g_last_filter_id = -1;
DWORD g_last_etime = 0;
char g_serial_number[16];
double g_cal_Q_readback[4] = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
double g_volume = 0;
double g_current_Isam[4], g_current_Iref[4];
double g_filter_In[3];
double g_current_tr[3], g_last_tr[3], g_last_instant_tr[3];
double g_report_tr[3], g_last_instant_volume[3];
double g_last_volume = MISSING_VALUE;
double g_bap_avg[3];
double g_length = 0;
double g_pause_Qt = MISSING_VALUE;
WORD g_pause_spot = 0;
BOOL g_average_paused = FALSE, g_pause_bypassd = FALSE;
AVG_shifting g_avg_Q, g_avg_T, g_avg_T_case, g_avg_ra_Bap[3];
AVG_fixed g_avg_VQ;
AVG_rinterval g_record_interval_avg;
FTIME g_record_interval_last_report = -1;
AVG_fixed g_stablity_IB[ORBA_CHANNELS], g_stablity_IG[ORBA_CHANNELS], g_stablity_IR[ORBA_CHANNELS],
    g_stablity_ID[ORBA_CHANNELS];
AVG_fixed g_stablity_InB[ORBA_SPOTS], g_stablity_InG[ORBA_SPOTS], g_stablity_InR[ORBA_SPOTS];
AVG_fixed g_normalize_In[3];
NET_ORBA3W_Instant g_last_instant;
NET_COMMON_PSAP_Instant g_psap_instant;
NET_ORBA3W_Intensities g_last_stablity, g_last_white_filter;
NET_ORBA3W_FilterStatus g_filter_status;
BOOL g_have_pending_filter_status = FALSE, g_have_filter_status = FALSE, g_save_filter_status = FALSE,
     g_need_filter_status = TRUE;
FTIME g_filter_status_timeout = -1;
FTIME g_filter_check_time = -1, g_spot_start_accumulate_time = -1, g_filter_change_start_time = -1;
FTIME g_pause_bypass_time = -1;
int g_awaited_spot = 0;
FTIME g_awaited_spot_until = -1;
double g_average_pause_start_volume = MISSING_VALUE, g_average_pause_end_volume = MISSING_VALUE;
int g_average_pause_spot = 0;
double g_average_pause_start_tr[3], g_average_pause_end_tr[3];
WORD g_avg_flags = 0, g_persist_flags = 0, g_flags = 0;

namespace {

/* How long the client waits for its saved filter status from the message server. */
constexpr double FILTER_STATUS_WAIT = 30.0;
constexpr int LINE_SIZE = 1024;
const double MISSING = MISSING_VALUE;

template <size_t N> void fill_missing(double (&a)[N])
{
    for (double &v : a)
        v = MISSING_VALUE;
}

/* Every double of a bus record (nested records too) set to the missing value, by bytes: the
 * members of the packed structures lie on no natural boundary. */
void fill_missing_record(void *record, const char *ds_name)
{
    const NETDSD_entry *ds = NETPACK_find_ds(ds_name);
    for (size_t i = 0; ds && i < ds->count_fields; i++) {
        const NETDSD_field &f = ds->fields[i];
        BYTE *at = static_cast<BYTE *>(record) + f.offset;
        if (f.ft == NETDSD_FT_DOUBLE || f.ft == NETDSD_FT_A_DOUBLE) {
            for (size_t k = 0; k < f.count; k++)
                memcpy(at + k * sizeof(double), &MISSING, sizeof(double));
        } else if (f.ft == NETDSD_FT_BIN && NETPACK_find_ds(f.type_name)) {
            size_t one = f.size / (f.count ? f.count : 1);
            for (size_t k = 0; k < f.count; k++)
                fill_missing_record(at + k * one, f.type_name);
        }
    }
}

void initial_instant(void)
{
    g_last_instant = {};
    fill_missing_record(&g_last_instant, "NET_ORBA3W_Instant");
    g_last_instant.start_time = -1;
    g_psap_instant = {};
    fill_missing_record(&g_psap_instant, "NET_COMMON_PSAP_Instant");
    g_psap_instant.start_time = -1;
}

void initial_filter_status(void)
{
    g_filter_status = {};
    g_filter_status.status = ST_REQUIRE_WHITE;
    g_filter_status.real_time = UTIL_ftime();
    fill_missing_record(&g_filter_status, "NET_ORBA3W_FilterStatus");
    g_filter_status.pause_Qt = g_filter_status.Qt = 0;
}

/* An averager that cannot get its memory ends the start-up: a client without its windows
 * would compute nothing sound. */
void window(AVG_fixed *f, int n)
{
    if (AVG_fixed_init(f, size_t(n)))
        return;
    fprintf(stderr, "%s: no memory for an averaging window of %d reports\n", g_logname, n);
    exit(2);
}

void set_up_averagers(void)
{
    for (AVG_shifting *a : {&g_avg_Q, &g_avg_T, &g_avg_T_case, &g_avg_ra_Bap[0], &g_avg_ra_Bap[1],
                            &g_avg_ra_Bap[2]})
        AVG_shift_init(a);
    if (!AVG_rinterval_init(&g_record_interval_avg, 3600.0)) {
        fprintf(stderr, "%s: no memory for the report counter\n", g_logname);
        exit(2);
    }
    window(&g_avg_VQ, g_cfg.flow_voltage_n);
    ORBA_each_stablity_window([](AVG_fixed *f) { window(f, g_cfg.stablity_max); });
    for (AVG_fixed &f : g_normalize_In)
        window(&f, g_cfg.normalize_max);
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    fill_missing(g_current_Isam), fill_missing(g_current_Iref), fill_missing(g_filter_In);
    fill_missing(g_current_tr), fill_missing(g_last_tr), fill_missing(g_last_instant_tr);
    fill_missing(g_report_tr), fill_missing(g_last_instant_volume);
    fill_missing(g_bap_avg);
    initial_instant();
    fill_missing_record(&g_last_stablity, "NET_ORBA3W_Intensities");
    fill_missing_record(&g_last_white_filter, "NET_ORBA3W_Intensities");
    initial_filter_status();
    g_filter_status_timeout = UTIL_ftime() + FILTER_STATUS_WAIT;
    ORBA_read_config(local, &g_cfg);
    set_up_averagers();
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    ORBA_drop_comms();
}

BOOL instrument_work(void)
{
    char line[LINE_SIZE];
    if (SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, sizeof line, "\n\r", 2.0, -1) <= 0)
        return FALSE;
    ORBA_report_read();
    return FRAME_work_report(line);
}

/* No saved status came from the message server in time: park the instrument on spot 0 while
 * a filter or white change is required, and save the position from now on. */
void loop_work(void)
{
    if (!g_need_filter_status || g_filter_status_timeout < 0 || UTIL_ftime() < g_filter_status_timeout)
        return;
    if (g_have_comms && (g_orba_state == ST_REQUIRE_CHANGE || g_orba_state == ST_REQUIRE_WHITE))
        send_set_spot(0);
    g_filter_status_timeout = -1;
    broadcast_filter_status();
}

void instrument_cleanup(void)
{
    ORBA_each_stablity_window(AVG_fixed_delete);
    for (AVG_fixed &f : g_normalize_In)
        AVG_fixed_delete(&f);
    AVG_fixed_delete(&g_avg_VQ);
    AVG_rinterval_delete(&g_record_interval_avg);
    for (AVG_shifting *a : {&g_avg_Q, &g_avg_T, &g_avg_T_case, &g_avg_ra_Bap[0], &g_avg_ra_Bap[1],
                            &g_avg_ra_Bap[2]})
        AVG_shift_delete(a);
    ORBA_clear_locks();
}

const char *const g_groups[] = {"log", "orba3w,state", "orba3w,flow", "bypass", nullptr};

const FRAME_client g_client = {
    .type = "orba3w",
    .header_line = "!fil;kiv2;revision,$Revision: 4006 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = ORBA_start_comms,
    .instrument_work = instrument_work,
    .process_report = ORBA_process_report,
    .drop_comms = ORBA_drop_comms,
    .message_proc = ORBA_message_proc,
    .write_avg = ORBA_write_avg,
    .write_monitor = ORBA_write_monitor,
    .clear_avgs = ORBA_clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = ORBA_define_records,
    .short_pause = {FRAME_PAUSE_FSLEEP, 0.1, TRUE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
    .options = 0,
    .codes = {},
    .groups = g_groups,
    .subscribe = nullptr,
    .register_links = nullptr,
    .loop_work = loop_work,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
