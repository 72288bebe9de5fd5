/* The ORBA client's per-report pipeline: parse the line, the intensities and their stability
 * windows, the flow and volume, the instant absorption and messages, the averages and the
 * hourly check of the report rate; and the broadcast of the saved filter status. */
#include "orba3w.h"

#include "util.h"

#include <cmath>
#include <cstdarg>

namespace {

constexpr int EXPECTED_REPORTS = 3600;
constexpr double CLOCK_WARNING_GAP = 600;

bool missing(double v)
{
    return UTIL_is_missing(v);
}

bool is_spot(int spot)
{
    return spot >= 1 && spot <= ORBA_SPOTS;
}

double area(int spot)
{
    return g_cfg.area_m2[spot - 1];
}

bool paused_flow(void)
{
    return g_orba_state == ST_PAUSE_RUN || g_orba_state == ST_PAUSE_SPOT_WAIT_STABLITY;
}

/* No air through the spot: no flow, and the volume drawn through it before the stop. */
void stopped_flow(ORBA_report &r)
{
    r.Q = 0;
    r.Qt = missing(g_pause_Qt) ? 0 : g_pause_Qt;
}

/* Step 3: the flow stops in a pause; else the calibration factor, and the volume drawn
 * through this spot before a pause added. */
void flow_and_volume(ORBA_report &r)
{
    if (paused_flow()) {
        stopped_flow(r);
        return;
    }
    r.Q = ORBA_scale(r.Q, g_cfg.cal_Q);
    r.Qt = ORBA_scale(r.Qt, g_cfg.cal_Q);
    if (!missing(r.Qt) && !missing(g_pause_Qt))
        r.Qt += g_pause_Qt;
}

void check_report_rate(void)
{
    FTIME now = UTIL_ftime();
    if (!AVG_rinterval_add(&g_record_interval_avg, now))
        return;
    int n = AVG_rinterval_count(&g_record_interval_avg);
    if (n >= EXPECTED_REPORTS * 9 / 10 && n <= EXPECTED_REPORTS * 11 / 10)
        return;
    if (g_record_interval_last_report >= 0 && now - g_record_interval_last_report < CLOCK_WARNING_GAP)
        return;
    g_record_interval_last_report = now;
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 1, std::floor(now),
                        "%s: Probable instrument clock error, expected %d records but got %d",
                        g_logname, EXPECTED_REPORTS, n);
}

/* Steps 6 to 8: raw readings per channel and normalised ones per spot into their windows
 * and the instant. */
void intensities(const ORBA_report &r)
{
    NET_ORBA3W_Instant &li = g_last_instant;
    for (int s = 0; s < ORBA_CHANNELS; s++) {
        AVG_fixed_add(&g_stablity_IB[s], r.IB[s]);
        AVG_fixed_add(&g_stablity_IG[s], r.IG[s]);
        AVG_fixed_add(&g_stablity_IR[s], r.IR[s]);
        AVG_fixed_add(&g_stablity_ID[s], r.ID[s]);
        li.in.IB[s] = r.IB[s];
        li.in.IG[s] = r.IG[s];
        li.in.IR[s] = r.IR[s];
        li.in.ID[s] = r.ID[s];
        li.IgB[s] = AVG_fixed_rsd(&g_stablity_IB[s]);
        li.IgG[s] = AVG_fixed_rsd(&g_stablity_IG[s]);
        li.IgR[s] = AVG_fixed_rsd(&g_stablity_IR[s]);
        li.IgD[s] = AVG_fixed_rsd(&g_stablity_ID[s]);
    }
    const double *raw[3] = {r.IB, r.IG, r.IR};
    double *norm[3] = {li.in.InB, li.in.InG, li.in.InR}, *ing[3] = {li.IngB, li.IngG, li.IngR};
    double *irz[3] = {li.IrzB, li.IrzG, li.IrzR}, *irw[3] = {li.IrwB, li.IrwG, li.IrwR};
    const double *stable[3] = {g_last_stablity.InB, g_last_stablity.InG, g_last_stablity.InR};
    const double *white[3] = {g_last_white_filter.InB, g_last_white_filter.InG, g_last_white_filter.InR};
    AVG_fixed *windows[3] = {g_stablity_InB, g_stablity_InG, g_stablity_InR};
    for (int k = 0; k < ORBA_SPOTS; k++) {
        int ref = ORBA_reference_channel(k + 1);
        for (int c = 0; c < 3; c++) {
            double in = ORBA_normalised(raw[c][k + 1], r.ID[k + 1], raw[c][ref], r.ID[ref]);
            AVG_fixed_add(&windows[c][k], in);
            ORBA_put(&norm[c][k], in);
            ORBA_put(&ing[c][k], AVG_fixed_rsd(&windows[c][k]));
            ORBA_put(&irz[c][k], ORBA_ratio(in, ORBA_get(&stable[c][k])));
            ORBA_put(&irw[c][k], ORBA_ratio(in, ORBA_get(&white[c][k])));
        }
    }
}

/* Step 9: the active spot's samples and intensities. A reading with a missing operand gives
 * a missing intensity, never one made of the dark reading alone. */
void active_spot(const ORBA_report &r)
{
    NET_ORBA3W_Instant &li = g_last_instant;
    if (!is_spot(r.spot)) {
        for (int c = 0; c < 4; c++)
            g_current_Isam[c] = g_current_Iref[c] = MISSING_VALUE;
        for (int c = 0; c < 3; c++)
            li.Inormrsd[c] = MISSING_VALUE;
        return;
    }
    const double *norm[3] = {li.in.InB, li.in.InG, li.in.InR};
    FTIME now = UTIL_ftime();
    if (g_spot_start_accumulate_time < 0 || g_spot_start_accumulate_time <= now) {
        for (int c = 0; c < 3; c++)
            AVG_fixed_add(&g_normalize_In[c], ORBA_get(&norm[c][r.spot - 1]));
        g_spot_start_accumulate_time = -1;
    }
    const double *raw[3] = {r.IB, r.IG, r.IR};
    int s = r.spot, ref = ORBA_reference_channel(r.spot);
    for (int c = 0; c < 3; c++) {
        g_current_Isam[c] = ORBA_sub(raw[c][s], r.ID[s]);
        g_current_Iref[c] = ORBA_sub(raw[c][ref], r.ID[ref]);
        li.Inormrsd[c] = AVG_fixed_rsd(&g_normalize_In[c]);
    }
    g_current_Isam[3] = r.ID[s];
    g_current_Iref[3] = r.ID[ref];
}

/* Absorption over a span: ln(tr0 / tr1) A / dV, missing where it cannot be formed. */
double span_bap(double tr0, double tr1, int spot, double dV)
{
    if (missing(dV) || dV <= 0 || missing(tr0) || missing(tr1) || tr1 == 0 || !is_spot(spot))
        return MISSING_VALUE;
    return std::log(tr0 / tr1) * area(spot) / dV;
}

/* Step 17: instantaneous absorption from the transmittance change since the last report that
 * measured it, over the volume drawn since then. A report that measured no transmittance has
 * no absorption, and the step of the next one that does starts from the last measured. */
void instant_step(const ORBA_report &r, double VQ)
{
    NET_ORBA3W_Instant &li = g_last_instant;
    for (int c = 0; c < 3; c++) {
        double bap = MISSING_VALUE, tr = g_report_tr[c];
        if (!missing(tr)) {
            bap = span_bap(g_last_instant_tr[c], tr, r.spot, ORBA_sub(r.Qt, g_last_instant_volume[c]));
            g_last_instant_tr[c] = tr;
            g_last_instant_volume[c] = r.Qt;
        }
        li.bap[c] = bap;
        li.tr[c] = g_current_tr[c];
        li.Iref[c] = g_current_Iref[c];
        li.Isam[c] = g_current_Isam[c];
        g_psap_instant.in.bap[c] = bap;
    }
    li.Q = r.Q;
    li.T = r.T;
    li.T_case = r.T_case;
    li.spot_index = r.spot;
    AVG_fixed_add(&g_avg_VQ, VQ);
    li.VQ = AVG_fixed_avg(&g_avg_VQ);
    li.start_time = g_psap_instant.start_time = UTIL_ftime();
}

/* Step 19: the report into the average, or the span so far saved while averaging pauses. */
void averaging_step(const ORBA_report &r)
{
    if (LOG_avg_averaging(&g_lac)) {
        AVG_shift_add(&g_avg_Q, r.Q);
        AVG_shift_add(&g_avg_T, r.T);
        AVG_shift_add(&g_avg_T_case, r.T_case);
        for (int c = 0; c < 3; c++)
            AVG_shift_add(&g_avg_ra_Bap[c], g_last_instant.bap[c]);
        g_average_paused = FALSE;
        return;
    }
    if (!g_average_paused) {
        g_average_pause_start_volume = g_last_volume;
        g_average_pause_end_volume = g_volume;
        g_average_pause_spot = g_last_spot;
        for (int c = 0; c < 3; c++) {
            g_average_pause_start_tr[c] = g_last_tr[c];
            g_average_pause_end_tr[c] = g_current_tr[c];
        }
    }
    g_average_paused = TRUE;
    g_last_volume = MISSING_VALUE;
}

void message_step(void)
{
    for (int c = 0; c < 3; c++)
        g_psap_instant.ra.bap[c] = AVG_shift_running_avg(&g_avg_ra_Bap[c]);
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_ORBA3W_INSTANT, 1, nullptr, &g_last_instant,
                         sizeof g_last_instant, "NET_ORBA3W_Instant");
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_COMMON_PSAP_INSTANT, 1, nullptr, &g_psap_instant,
                         sizeof g_psap_instant, "NET_COMMON_PSAP_Instant");
}

double span_length(double volume, int spot)
{
    if (missing(volume) || !is_spot(spot) || area(spot) <= 0)
        return MISSING_VALUE;
    return volume / area(spot);
}

} // namespace

void ORBA_monitor(int error, const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    KIVMSG_writemonitor(&g_lnk.msg_lnk, error, UTIL_ftime(), "%s", text);
}

BOOL ORBA_process_report(const char *line)
{
    /* Outdated by a command (or by comms dropped when it failed): the next report counts. */
    if (ORBA_report_predates_command())
        return TRUE;
    ORBA_report r;
    ORBA_line_kind kind = ORBA_parse_report(line, &r);
    if (kind != ORBA_LINE_REPORT)
        return kind == ORBA_LINE_IGNORED;
    ORBA_await_spot_update(r);
    for (double &tr : g_report_tr)
        tr = MISSING_VALUE;
    double VQ = backout_cal(r.Q, g_cal_Q_readback, 0.9, 4.1);
    flow_and_volume(r);
    check_report_rate();
    ORBA_flag_edges(r.flags);
    intensities(r);
    active_spot(r);
    WORD flags = r.flags;
    int ended = ORBA_resume(r, &flags);
    if (ended != ORBA_GO_ON)
        return ended;
    /* A report from before the instrument reached a commanded spot (also one of the resume)
     * belongs to that spot with its flow still stopped, so its volume goes on. */
    int held = ORBA_held_spot(r);
    if (held)
        stopped_flow(r);
    g_volume = r.Qt;
    g_last_spot = held ? held : r.spot;
    g_last_filter_id = r.filter_id;
    g_last_etime = r.etime;
    ended = ORBA_keep_spot(r);
    if (ended != ORBA_GO_ON)
        return ended;
    ORBA_state_step(r, &flags);
    if (g_save_filter_status || (g_orba_state != ST_REQUIRE_CHANGE && g_orba_state != ST_REQUIRE_WHITE))
        broadcast_filter_status();
    g_avg_flags |= flags;
    g_flags = g_avg_flags | g_persist_flags;
    /* The persistent flags travel with each instant, so that readers see a filter change and
     * the white check as the records do. */
    g_last_instant.flags = WORD(flags | g_persist_flags);
    instant_step(r, VQ);
    if (g_cfg.enable_realtime_intensities)
        LOG_write(&g_logfile, &g_lnk, "i", UTIL_ftime());
    averaging_step(r);
    message_step();
    return TRUE;
}

void ORBA_write_avg(LOG_file *lf, FTIME start_time)
{
    NET_ORBA3W_Avg avg = {};
    avg.start_time = start_time;
    avg.Q = AVG_shift_avg(&g_avg_Q);
    avg.T = AVG_shift_avg(&g_avg_T);
    avg.T_case = AVG_shift_avg(&g_avg_T_case);
    avg.Qt = g_volume;
    if ((missing(g_last_volume) || missing(g_volume)) && g_average_paused &&
        !missing(g_average_pause_start_volume)) {
        double v0 = g_average_pause_start_volume, v1 = g_average_pause_end_volume;
        double dV = missing(v0) || missing(v1) ? 0 : v1 - v0;
        for (int c = 0; c < 3; c++) {
            g_bap_avg[c] = span_bap(g_average_pause_start_tr[c], g_average_pause_end_tr[c],
                                    g_average_pause_spot, dV);
            avg.tr[c] = g_average_pause_start_tr[c];
        }
        g_length = span_length(v1, g_average_pause_spot);
        g_average_pause_start_volume = g_average_pause_end_volume = MISSING_VALUE;
    } else {
        double dV = missing(g_volume) || missing(g_last_volume) ? 0 : g_volume - g_last_volume;
        for (int c = 0; c < 3; c++) {
            g_bap_avg[c] = span_bap(g_last_tr[c], g_current_tr[c], g_last_spot, dV);
            avg.tr[c] = g_last_tr[c];
        }
        g_length = span_length(g_volume, g_last_spot);
    }
    bool flush_flag = g_pause_bypassd && !(g_lac.systemflags & 0x0001);
    if (flush_flag)
        g_lac.systemflags |= 0x0001;
    LOG_write(lf, &g_lnk, "a", start_time);
    if (flush_flag)
        g_lac.systemflags &= ~0x0001;
    g_pause_bypassd = FALSE;
    for (int c = 0; c < 3; c++) {
        g_last_tr[c] = g_current_tr[c];
        g_current_tr[c] = MISSING_VALUE;
    }
    g_last_volume = g_volume;
    for (int c = 0; c < 3; c++)
        avg.bap[c] = g_bap_avg[c];
    NET_COMMON_PSAP_Avg common = {};
    common.start_time = start_time;
    for (int c = 0; c < 3; c++)
        common.avg.bap[c] = g_bap_avg[c];
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_ORBA3W_AVERAGE, 1, nullptr, &avg, sizeof avg,
                         "NET_ORBA3W_Avg");
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_COMMON_PSAP_AVERAGE, 1, nullptr, &common,
                         sizeof common, "NET_COMMON_PSAP_Avg");
    ORBA_clear_avgs();
}

void ORBA_clear_avgs(void)
{
    AVG_shift_clear(&g_avg_Q);
    AVG_shift_clear(&g_avg_T);
    AVG_shift_clear(&g_avg_T_case);
    for (AVG_shifting &a : g_avg_ra_Bap)
        AVG_shift_clear(&a);
    g_avg_flags = 0;
    g_flags = g_persist_flags;
}

void broadcast_filter_status(void)
{
    NET_ORBA3W_FilterStatus fs = {};
    bool paused = paused_flow();
    fs.status = g_orba_state;
    fs.active_spot = WORD(paused ? g_pause_spot : g_last_spot);
    fs.paused = g_orba_state == ST_PAUSE_RUN ? 1 : g_orba_state == ST_PAUSE_SPOT_WAIT_STABLITY ? 2 : 0;
    fs.pause_Qt = g_pause_Qt;
    fs.Qt = g_volume;
    fs.real_time = UTIL_ftime();
    fs.orba_time = g_last_etime;
    fs.orba_filter_number = WORD(g_last_filter_id);
    UTIL_strncpynt(fs.serial_number, g_serial_number, sizeof fs.serial_number);
    for (int c = 0; c < 3; c++)
        fs.In[c] = g_filter_In[c];
    DWORD flags = g_save_filter_status ? 15 : 7;
    g_save_filter_status = FALSE;
    g_need_filter_status = FALSE;
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_ORBA3W_FILTERSTATUS, flags, g_logname, &fs, sizeof fs,
                         "NET_ORBA3W_FilterStatus");
}
