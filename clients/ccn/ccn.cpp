/* kiv2.ccn: the cloud condensation nucleus counter. The counter sends status ("H") and count
 * ("C") lines unasked; the client averages them on the logging clock, publishes an instant
 * every second and an average at each boundary, and logs "a", "m" and, per calibration step,
 * "k". The setpoint, the calibration scans and the model program have units of their own. */
#include "ccn.h"
#include "ccn_protocol.h"

#include "eventat.h"
#include "sfmt.h"
#include "util.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

// Receives the counter's lines through process_report, which lets CCN_parse_report call
// take_status or take_counts. These feed the averagers and keep g_last_instant current, which a
// timed event sends out. ccn_log_avg gathers a finished period into g_last_avg, publishes it and
// either writes record "a" at once or leaves it pending until the model has answered.
// g_written_avg tells which, and a pending record has to be written before the next average
// replaces it. The globals outside the namespace and the ccn_ functions are shared with the other
// units.
BOOL g_have_comms = FALSE;
// The log rows point into this structure, so record "a" can still be written after the averagers
// have been cleared for the next period.
NET_CCN_Avg g_last_avg;
// Logged as "Uc". It is missing unless a value is set between the end of the period and the
// writing of its record.
double g_avg_ss_calc = MISSING_VALUE;
/* Nothing is pending before the first average. */
BOOL g_written_avg = TRUE;
// The first is the value that ccn_clear_avgs copies into the second when a new period begins; the
// second is logged as "F4".
BYTE g_avg_tdma_control_add = 0, g_avg_tdma_control = 0;
AVG_shifting g_avg_cpc;

namespace {

AVG_shifting g_avg_dN[CCN_N_BINS];
// The stable average takes a count only while bit 1 of the instant's stable flag is clear.
AVG_shifting g_avg_cnc, g_avg_cnc_stable;
AVG_shifting g_avg_status[CCN_N_STATUS_VALUES];
// Left out of each_averager because it is cleared on a slower clock of its own, so it has to be
// initialised and deleted separately.
AVG_shifting g_avg_dT_T3_T1;
FTIME g_last_dT_T3_T1_clear = -1;
int g_avg_bin_number = 99;
// Gathers trouble over the period: bit 1 for a status line that was not stable, bit 2 for too high
// a deviation of T3 - T1. Zero means neither occurred.
BYTE g_avg_stable_flag = 0;
// A limit of 0 or below switches the test off.
double g_cfg_dT_stddev_unstable = -1;
NET_CCN_Instant g_last_instant;
EVENTAT_event *g_eva_broadcast_instant = nullptr;
// A request to give up comms, set by ccn_lose_comms and used up by the next instrument_work.
BOOL g_lose_comms = FALSE;

/* The deviation of T3 - T1 is cleared at most this often, so a short period still has one. */
constexpr double DT_CLEAR_INTERVAL = 30.0;
const char EOL[] = "\n\r";
constexpr double READ_TIMEOUT = 8.0;

/* Where the status values lie, in the order of CCN_status_line.v: the same names in the
 * average and in the instant. The structures are packed to 4 bytes, so these doubles are
 * reached through their offsets and copied, never through a double pointer. */
#define CCN_STATUS_FIELDS(S, X) \
    X(S, ss_setting), X(S, T1), X(S, T2), X(S, T3), X(S, T_sample), X(S, T_inlet), X(S, T_OPC), \
        X(S, T_nafion), X(S, Q_sample), X(S, Q_sheath), X(S, P_sample), X(S, I_laser), \
        X(S, V_fsm), X(S, T_gradient), X(S, V_prop_valve)
#define CCN_OFFSET(S, f) offsetof(S, f)
const size_t AVG_FIELD[CCN_N_STATUS_VALUES] = {CCN_STATUS_FIELDS(NET_CCN_Avg, CCN_OFFSET)};
const size_t INSTANT_FIELD[CCN_N_STATUS_VALUES] = {
    CCN_STATUS_FIELDS(NET_CCN_Instant, CCN_OFFSET)};
#undef CCN_OFFSET
#undef CCN_STATUS_FIELDS

void put(void *record, size_t offset, double v)
{
    memcpy(static_cast<char *>(record) + offset, &v, sizeof v);
}

BOOL present(double v)
{
    return !UTIL_is_missing(v);
}

/* ---- Logged variables --------------------------------------------------------------------- */
/* cm^3/min as L/min. */
BOOL scale_flow(void *data, LOG_record_var_defn_s *vd, SFMT_buffer *out)
{
    // Copied bytewise because the fields of the packed structure need not be aligned for a double.
    double v;
    memcpy(&v, data, sizeof v);
    // A missing value gives FALSE instead of being scaled into something like a flow; 500 cm^3/min
    // gives 0.5.
    return present(v) && SFMT_altprintf(out, vd->fmt, v * 0.001);
}

#define LMD_D(name, fmt, field, desc) \
    {name, fmt, nullptr, LVT_DOUBLE, &g_last_avg.field, nullptr, nullptr, nullptr, desc}
const LOG_map_defn g_lmd_base[] = {
    {"F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {"F2", "%01X", "F", LVT_BYTE, &g_last_avg.stable_flag, nullptr, nullptr, nullptr,
     "Temp stable flag"},
    /* The alarm word is 16 bits wide. */
    {"F3", "%03X", "FFF", LVT_WORD, &g_last_avg.alarm_bits, nullptr, nullptr, nullptr,
     "Alarm bits (and sign = 0x100)"},
    {"F4", "%01X", "F", LVT_BYTE, &g_avg_tdma_control, nullptr, nullptr, nullptr,
     "TDMA control flag"},
    LMD_D("U", "*@02.3f", ss_setting, "Super saturation setting reported (percent)"),
    {"Uc", "*@02.3f", nullptr, LVT_DOUBLE, &g_avg_ss_calc, nullptr, nullptr, nullptr,
     "Super saturation calculated (percent)"},
    LMD_D("T1", "*@03.2f", T1, "TEC 1 Temp (C)"),
    LMD_D("T2", "*@03.2f", T2, "TEC 2 Temp (C)"),
    LMD_D("T3", "*@03.2f", T3, "TEC 3 Temp (C)"),
    LMD_D("T4", "*@03.2f", T_sample, "Sample temp (C)"),
    LMD_D("Tu", "*@03.2f", T_inlet, "Inlet temp (C)"),
    LMD_D("T5", "*@03.2f", T_OPC, "OPC Temp (C)"),
    LMD_D("T6", "*@03.2f", T_nafion, "Nafion temp (C)"),
    {"Q1", "*@02.3f", "99.999", LVT_FUNCTION, &g_last_avg.Q_sample, scale_flow, nullptr, nullptr,
     "Sample flow (lpm)"},
    {"Q2", "*@02.3f", "99.999", LVT_FUNCTION, &g_last_avg.Q_sheath, scale_flow, nullptr, nullptr,
     "Sheath flow (lpm)"},
    LMD_D("P", "*@04.2f", P_sample, "Sample pressure (hPa)"),
    LMD_D("A", "*@04.2f", I_laser, "Laser current (mA)"),
    LMD_D("V1", "*@02.2f", V_fsm, "First stage monitor voltage"),
    LMD_D("DTg", "*@04.2f", dT_T3_T1_stddev, "Stddev of TEC3-TEC1 (C)"),
    LMD_D("DT", "*@04.2f", T_gradient, "Temperature gradient TEC3-TEC1 (C)"),
    LMD_D("V2", "*@02.2f", V_prop_valve, "Proportional valve voltage"),
    LMD_D("N", "*@05.2f", cnc, "CCN contrationcm^-3)"),
    LMD_D("Np", "*@05.2f", cnc_stable, "CN count with unstable data not averaged"),
    {"Nn", "%02d", "99", LVT_DWORD, &g_last_avg.bin_number, nullptr, nullptr, nullptr,
     "Starting bin number for total CN count"},
    {"DTCAL", "*@04.2f", nullptr, LVT_DOUBLE, &g_last_cal_dT, nullptr, nullptr, nullptr,
     "Calibration temperature gradient TEC3-TEC1 (C)"},
    {"NCAL", "*@05.2f", nullptr, LVT_DOUBLE, &g_last_cal_cpc, nullptr, nullptr, nullptr,
     "Calibration CPC count (cm^-3)"},
    {"DCAL", "*@03.1f", nullptr, LVT_DOUBLE, &g_last_cal_diameter, nullptr, nullptr, nullptr,
     "Calibration output control diameter (nm)"},
    {"VCAL", "*@05.2f", nullptr, LVT_DOUBLE, &g_last_cal_volts, nullptr, nullptr, nullptr,
     "Calibration output control voltage"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};
#undef LMD_D

/* The full table: the 21 bin variables, then the base rows; the texts they point at. */
std::vector<LOG_map_defn> g_lmd;
std::vector<std::string> g_bin_texts;
// Not complete as it stands: build_variables appends the names of the bins before define_records
// uses it.
std::string g_lrd_a = "F1;F2;V1;U;Uc;T1;T2;T3;T4;Tu;T5;T6;Q1;Q2;P;A;DTg;DT;V2;N;Np;Nn";

void build_variables(void)
{
    // Must run once only, since a second call would append the bin names and rows again.
    g_bin_texts.reserve(2 * CCN_N_BINS);
    for (int i = 1; i <= CCN_N_BINS; ++i) {
        g_bin_texts.push_back("Nb" + std::to_string(i));
        g_bin_texts.push_back("CN count for bin " + std::to_string(i));
        g_lrd_a += ";Nb" + std::to_string(i);
    }
    // The rows keep pointers into the strings, so they are made after g_bin_texts has reached its
    // full size; growing it later could move the strings and leave the pointers dangling. Name and
    // description lie in pairs: Nb5 is at index 8 and its description at 9.
    for (int i = 0; i < CCN_N_BINS; ++i)
        g_lmd.push_back({g_bin_texts[2 * i].c_str(), "*@05.1f", nullptr, LVT_DOUBLE,
                         &g_last_avg.dN[i], nullptr, nullptr, nullptr,
                         g_bin_texts[2 * i + 1].c_str()});
    // The base rows come last because their final row is the end mark of the whole table.
    for (const LOG_map_defn &row : g_lmd_base)
        g_lmd.push_back(row);
}

/* ---- Records and state at start ---------------------------------------------------------- */
void reset_avg(NET_CCN_Avg *a)
{
    // The values here mean "nothing measured yet": time -1, bin number 99 and stable flag 9. The
    // stable count and the deviation start at 0, not as missing.
    a->start_time = -1;
    for (int i = 0; i < CCN_N_BINS; ++i)
        a->dN[i] = MISSING_VALUE;
    a->cnc = MISSING_VALUE;
    a->cnc_stable = 0;
    a->bin_number = 99;
    for (size_t off : AVG_FIELD)
        put(a, off, MISSING_VALUE);
    a->stable_flag = 9;
    a->alarm_bits = 0;
    a->dT_T3_T1_stddev = 0;
}

void reset_instant(void)
{
    g_last_instant = {};
    g_last_instant.start_time = -1;
    reset_avg(&g_last_instant.running);
    for (int i = 0; i < CCN_N_BINS; ++i)
        g_last_instant.dN[i] = MISSING_VALUE;
    g_last_instant.cnc = MISSING_VALUE;
    g_last_instant.bin_number = 99;
    // 9 has bit 1 set, so counts stay out of the stable average until a first stable status line
    // clears that bit.
    g_last_instant.stable_flag = 9;
    for (size_t off : INSTANT_FIELD)
        put(&g_last_instant, off, MISSING_VALUE);
}

// Initialising, clearing and deleting share this list, so an averager added here gets all three.
template <class F> void each_averager(F f)
{
    for (AVG_shifting &a : g_avg_dN)
        f(&a);
    f(&g_avg_cnc);
    f(&g_avg_cnc_stable);
    for (AVG_shifting &a : g_avg_status)
        f(&a);
    f(&g_avg_cpc);
}

/* ---- The lines ---------------------------------------------------------------------------- */
void take_status(const CCN_status_line *s, void *)
{
    NET_CCN_Avg &run = g_last_instant.running;
    // Outside averaging the period's values stay as they are, while the instant's own fields
    // further down follow the line regardless.
    if (should_average()) {
        if (!s->stable) {
            // The two copies serve the average and the running part of the instant message. Bits
            // are only added here; ccn_clear_avgs takes them away at the start of a period.
            g_avg_stable_flag |= 1;
            run.stable_flag |= 1;
        }
        run.alarm_bits |= s->alarm;
        g_last_avg.alarm_bits |= s->alarm;
        for (int i = 0; i < CCN_N_STATUS_VALUES; ++i) {
            AVG_shift_add(&g_avg_status[i], s->v[i]);
            // The running average is stored after each addition, so the instant message needs no
            // calculation when it is sent.
            put(&run, AVG_FIELD[i], AVG_shift_running_avg(&g_avg_status[i]));
        }
        // With either temperature missing there is no difference to take, and the deviation keeps
        // its last value.
        if (present(s->v[CCN_T1]) && present(s->v[CCN_T3])) {
            AVG_shift_add(&g_avg_dT_T3_T1, s->v[CCN_T3] - s->v[CCN_T1]);
            run.dT_T3_T1_stddev = AVG_shift_running_stddev(&g_avg_dT_T3_T1);
        }
    }
    // Bit 1 of the instant follows the latest line both ways, unlike the period's flag. Bit 2 is
    // left alone here, as broadcast_instant looks after it.
    if (s->stable)
        g_last_instant.stable_flag &= (BYTE)~1;
    else
        g_last_instant.stable_flag |= 1;
    for (int i = 0; i < CCN_N_STATUS_VALUES; ++i)
        put(&g_last_instant, INSTANT_FIELD[i], s->v[i]);
    g_last_instant.alarm_bits = s->alarm;
}

void take_counts(const CCN_count_line *c, void *)
{
    NET_CCN_Avg &run = g_last_instant.running;
    if (should_average()) {
        // Not averaged: the number of the last count line stands for the period.
        g_avg_bin_number = c->bin_number;
        AVG_shift_add(&g_avg_cnc, c->cnc);
        // The count line is judged by the status line that came before it, so the lines have to be
        // handled in the order of their arrival.
        if (!(g_last_instant.stable_flag & 1))
            AVG_shift_add(&g_avg_cnc_stable, c->cnc);
        run.cnc = AVG_shift_running_avg(&g_avg_cnc);
        run.cnc_stable = AVG_shift_running_avg(&g_avg_cnc_stable);
        run.bin_number = c->bin_number;
        for (int i = 0; i < CCN_N_BINS; ++i) {
            AVG_shift_add(&g_avg_dN[i], c->dN[i]);
            run.dN[i] = AVG_shift_running_avg(&g_avg_dN[i]);
        }
    }
    g_last_instant.cnc = c->cnc;
    g_last_instant.bin_number = c->bin_number;
    for (int i = 0; i < CCN_N_BINS; ++i)
        g_last_instant.dN[i] = c->dN[i];
}

const CCN_report_sink g_sink = {take_status, take_counts, nullptr};

BOOL process_report(const char *line)
{
    return CCN_parse_report(line, &g_sink);
}

BOOL deviation_too_high(double stddev)
{
    // A missing deviation does not count as too high.
    return g_cfg_dT_stddev_unstable > 0 && present(stddev) && stddev > g_cfg_dT_stddev_unstable;
}

void broadcast_instant(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *)
{
    /* Timed events run between the serial reads, which block until the counter's next
     * lines; re-arming from the scheduled time keeps one instant a second at the phase of
     * those lines, where one second after the run would slip a whole second now and then.
     * After a stall the next one is a second away, so no burst follows. */
    FTIME now = UTIL_ftime();
    // An event due at 100.0 that runs at 100.3 repeats at 101.0; one that runs as late as 103.0
    // repeats at 104.0.
    action->repeat_time = ev->time + 1 > now ? ev->time + 1 : now + 1;
    g_last_instant.start_time = g_last_instant.running.start_time = ev->time;
    // In the running part the bit stays for the rest of the period once set; in the instant itself
    // it goes again as soon as the deviation is no longer too high.
    if (deviation_too_high(g_last_instant.running.dT_T3_T1_stddev)) {
        g_last_instant.running.stable_flag |= 2;
        g_last_instant.stable_flag |= 2;
    } else {
        g_last_instant.stable_flag &= (BYTE)~2;
    }
    KIVMSG_queue_message(&g_lnk, MSG_CCN_INSTANT, 1, nullptr, &g_last_instant,
                         sizeof g_last_instant, "NET_CCN_Instant");
    NET_COMMON_CNC_Instant c = {ev->time, g_last_instant.cnc, g_last_instant.running.cnc};
    KIVMSG_queue_message(&g_lnk, MSG_COMMON_CNC_INSTANT, 1, nullptr, &c, sizeof c,
                         "NET_COMMON_CNC_Instant");
}

/* ---- Hooks ------------------------------------------------------------------------------------ */
void pre_init(CONF_node *, CONF_node *local, const char *)
{
    reset_avg(&g_last_avg);
    reset_instant();
    // The averagers have to be initialised before the first line can add to them or a clearing can
    // reach them.
    each_averager(AVG_shift_init);
    AVG_shift_init(&g_avg_dT_T3_T1);
    const char *dev = CONF_lookup(local, "StdDevStable");
    if (dev)
        g_cfg_dT_stddev_unstable = UTIL_atofv(dev);
    /* A text that is no number would read as a tiny threshold and flag every period. */
    if (dev && !present(g_cfg_dT_stddev_unstable)) {
        fprintf(stderr, "%s: StdDevStable \"%s\" is no number; the test is off\n", g_logname, dev);
        g_cfg_dT_stddev_unstable = -1;
    }
    const char *tag = CONF_lookup(local, "Calibration;Tag;CPC");
    if (tag && !UTIL_strncpynt(g_tag_cpc, tag, sizeof g_tag_cpc))
        fprintf(stderr, "%s: Calibration;Tag;CPC \"%s\" is longer than %zu characters; cut\n",
                g_logname, tag, sizeof g_tag_cpc - 1);
    // Fills g_lmd and g_lrd_a, which define_records hands to the log.
    build_variables();
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    ccn_drop_comms();
    model_start(local);
    scan_setup(local);
    calibration_setup(local);
    broadcast_sp();
}

BOOL read_line(char *line)
{
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, CCN_LINE_SIZE, EOL, READ_TIMEOUT,
                                       -1) > 0;
}

BOOL start_comms(void)
{
    char line[CCN_LINE_SIZE];
    // The counter sends unasked, so the first line after the flush may have lost its beginning. It
    // is read and dropped, and the second one is judged.
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, 2.0, 0.5) || !read_line(line) || !read_line(line))
        return FALSE;
    if (!FRAME_start_report(line))
        return FALSE;
    // The setpoint is sent again at each start of comms; when none is known, nothing is written.
    if (present(g_last_sp) && !write_setpoint(g_last_sp))
        return FALSE;
    ccn_queue_status(TRUE, FALSE);
    // The old event goes first, or two of them would send instants side by side.
    EVENTAT_delete(g_eva_broadcast_instant);
    // Started right after a line has been read, so the instants keep the phase of the counter's
    // lines.
    g_eva_broadcast_instant = EVENTAT_add(UTIL_ftime(), broadcast_instant, nullptr, 0);
    g_have_comms = TRUE;
    // A request left over from before the start must not end the new connection at once.
    g_lose_comms = FALSE;
    return TRUE;
}

BOOL instrument_work(void)
{
    char line[CCN_LINE_SIZE];
    // The request is cleared as it is obeyed, so it fails one call and not those after the next
    // start.
    if (g_lose_comms) {
        g_lose_comms = FALSE;
        return FALSE;
    }
    if (!read_line(line) || !FRAME_work_report(line))
        return FALSE;
    // Asked after each good line, so an average that waits for the model is looked after while
    // lines keep coming.
    check_dmtmodel();
    return TRUE;
}

void loop_work(void)
{
    tdma_work();
    model_drain();
}

void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

void instrument_cleanup(void)
{
    /* A stop while the model computes still writes the average that went out, with the
     * model's value when its answer is in, else without it. */
    if (!g_written_avg) {
        check_dmtmodel();
        if (!g_written_avg)
            ccn_write_avg_record();
    }
    scan_exit();
    each_averager(AVG_shift_delete);
    AVG_shift_delete(&g_avg_dT_T3_T1);
    // Comes after the last check_dmtmodel above, which may still need the model's answer.
    model_stop();
    calibration_cleanup();
}

void define_records(LOG_file *lf, CONF_node *local)
{
    // g_lmd must be complete by now: adding rows later could move the array these calls were
    // given.
    LOG_define_record(lf, "a", g_lrd_a.c_str(), g_lmd.data(), local, TRUE);
    LOG_define_record(lf, "m", "", g_lmd.data(), local, TRUE);
    LOG_define_record(lf, "k", "DTCAL;VCAL;DCAL;NCAL", g_lmd.data(), local, TRUE);
}

const char *const g_groups[] = {"log", "ccn,scancontrol", "ccn,calibration", nullptr};
const FRAME_port g_ports[] = {{"TDMAPort", &g_tdma_lnk, &g_tdma_enable}};

// The average hook is calibration_write_avg and not ccn_log_avg, so the calibration unit comes
// first at a boundary. Lines reach the counter's part through process_report.
const FRAME_client g_client = {
    .type = "ccn",
    .header_line = "!fil;kiv2;revision,$Revision: 4028 $ Sep 12 2012 17:49:53",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = ccn_drop_comms,
    .message_proc = ccn_message_proc,
    .write_avg = calibration_write_avg,
    .write_monitor = write_monitor,
    .clear_avgs = ccn_clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = FRAME_pause{FRAME_PAUSE_FSLEEP, 0.1, TRUE},
    .long_pause = FRAME_pause{FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
    .options = 0,
    .groups = g_groups,
    .subscribe = ccn_subscribe,
    .loop_work = loop_work,
    .ports = g_ports,
    .n_ports = 1,
};

} // namespace

void ccn_drop_comms(void)
{
    ccn_queue_status(FALSE, FALSE);
    // Without this, instants with old values would go on being sent while there are no comms.
    EVENTAT_delete(g_eva_broadcast_instant);
    // start_comms passes the handle to EVENTAT_delete again, so it must not keep pointing at the
    // deleted event.
    g_eva_broadcast_instant = nullptr;
    g_have_comms = FALSE;
    stop_calibration();
}

void ccn_lose_comms(void)
{
    // Only notes the wish; comms end when the next instrument_work returns FALSE, so the caller
    // can finish its own work first.
    g_lose_comms = TRUE;
}

void ccn_queue_status(BOOL have_comms, BOOL in_calibration)
{
    NET_CCN_Status s = {have_comms, in_calibration};
    KIVMSG_queue_message(&g_lnk, MSG_CCN_STATUS, 3, nullptr, &s, sizeof s, "NET_CCN_Status");
}

void ccn_clear_avgs(void)
{
    each_averager(AVG_shift_clear);
    FTIME now = UTIL_ftime();
    // With clearings every 10 seconds from time 0, the deviation is cleared at 0 and next at 40,
    // because at 30 the difference is not yet above the limit. In between it spans several
    // periods.
    if (g_last_dT_T3_T1_clear < 0 || now - g_last_dT_T3_T1_clear > DT_CLEAR_INTERVAL) {
        AVG_shift_clear(&g_avg_dT_T3_T1);
        g_last_dT_T3_T1_clear = now;
    }
    g_avg_bin_number = 99;
    g_avg_stable_flag = 0;
    g_last_instant.running.stable_flag = 0;
    g_avg_tdma_control = g_avg_tdma_control_add;
}

void ccn_write_avg_record(void)
{
    // The record carries the start time stored with the average, so it keeps its place even when
    // written late.
    LOG_write(&g_logfile, &g_lnk, "a", g_last_avg.start_time);
    g_written_avg = TRUE;
    // Released after the write, so that a waiting file switch cannot come before the record.
    LOG_avg_record_pending(&g_logfile, FALSE);
}

void ccn_log_avg(LOG_file *, FTIME t)
{
    // The average before this one still waits for the model. It has to be written now, because the
    // assignments below overwrite the values its record reads.
    if (!g_written_avg) {
        FRAME_monitor("%s: DMTModel did not finish calculating");
        ccn_write_avg_record();
    }
    g_last_avg.start_time = t;
    for (int i = 0; i < CCN_N_BINS; ++i)
        g_last_avg.dN[i] = AVG_shift_avg(&g_avg_dN[i]);
    g_last_avg.cnc = AVG_shift_avg(&g_avg_cnc);
    g_last_avg.cnc_stable = AVG_shift_avg(&g_avg_cnc_stable);
    for (int i = 0; i < CCN_N_STATUS_VALUES; ++i)
        put(&g_last_avg, AVG_FIELD[i], AVG_shift_avg(&g_avg_status[i]));
    // Drawn from an averager that may reach back beyond this period, see ccn_clear_avgs.
    g_last_avg.dT_T3_T1_stddev = AVG_shift_stddev(&g_avg_dT_T3_T1);
    g_last_avg.bin_number = g_avg_bin_number;
    // Has to be read before ccn_clear_avgs at the end, which empties this averager too.
    g_last_cal_cpc = AVG_shift_avg(&g_avg_cpc);
    calibration_note_step();
    if (deviation_too_high(g_last_avg.dT_T3_T1_stddev))
        g_avg_stable_flag |= 2;
    // Stored after the deviation test, so that the message and the record both carry bit 2.
    g_last_avg.stable_flag = g_avg_stable_flag;

    KIVMSG_queue_message(&g_lnk, MSG_CCN_AVERAGE, 1, nullptr, &g_last_avg, sizeof g_last_avg,
                         "NET_CCN_Avg");
    NET_COMMON_CNC_Avg c = {t, g_last_avg.cnc};
    KIVMSG_queue_message(&g_lnk, MSG_COMMON_CNC_AVERAGE, 1, nullptr, &c, sizeof c,
                         "NET_COMMON_CNC_Avg");
    // Reset only after a late record has been written above, which may still have needed the old
    // value. From here on it belongs to the new average.
    g_avg_ss_calc = MISSING_VALUE;
    if (issue_dmtmodel_calc(t)) {
        /* A file switch at this boundary waits for the record, which belongs to the old file. */
        g_written_avg = FALSE;
        LOG_avg_record_pending(&g_logfile, TRUE);
    } else {
        // No calculation was started, so there is nothing to wait for, and "Uc" is logged as
        // missing unless issue_dmtmodel_calc set it.
        ccn_write_avg_record();
    }
    // The next period can begin while the record is pending, since the record reads g_last_avg and
    // not the averagers.
    ccn_clear_avgs();
}

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
