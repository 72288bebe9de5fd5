/* The particle counter family's shared code (see cnc_common.h). */
#include "cnc_common.h"

#include "kivmsg.h"
#include "libkiv.h"
#include "serialcom.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Gives the particle counters one path from serial line to published message. CNC_pre_init stores
// the model's description and must run first, since the queueing and record functions read it
// without a check. Readings and flag words then enter the shared averager and g_avg_flags only
// while averaging is allowed, and CNC_clear_avgs empties both for the next period. Comms state and
// flag changes go out as a status built by the model's own function, and an optional timed event
// publishes instants until comms drop.
AVG_shifting g_avg_concentration;
double g_cfg_q_cnc = CNC_DEFAULT_Q_CC_S;
WORD g_last_flags = 0;
WORD g_avg_flags = 0;
EVENTAT_event *g_eva_broadcast_instant = nullptr;

namespace {

/* The model of the running program, set by CNC_pre_init. */
const CNC_model *g_model = nullptr;
/* "Q_cnc_cc_s" was given, as CNC_pre_init found it. */
BOOL g_flow_configured = FALSE;
/* What the one-second event publishes, and the instant it publishes. */
void (*g_publish_instant)(void *) = nullptr;
// Borrowed, not copied: the object must outlive the event that publishes it.
void *g_instant = nullptr;

const char EOL[] = "\n\r";

/* A text that is one decimal number and nothing else but blanks. */
BOOL whole_number(const char *text, double *value)
{
    char *end = nullptr;
    *value = strtod(text, &end);
    // strtod leaves end at the start when it finds no number, as for an empty text. Blanks after
    // the number are accepted below, so "23.5 " passes and "23.5 x" fails.
    if (end == text)
        return FALSE;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

void queue(int type, DWORD flags, const void *data, size_t size, const char *name)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, data, size, name);
}

} // namespace

// For example, 1000 counts in 10 s at 23.58333333 cm^3/s give 1000 / 235.83 = 4.24 cm^-3. A
// negative count is not stopped here but gives a negative N, which CNC_judge_concentration turns
// down.
double CNC_concentration(double counts, double seconds, double q_cc_s)
{
    if (!std::isfinite(counts) || !std::isfinite(seconds) || !std::isfinite(q_cc_s))
        return MISSING_VALUE;
    if (UTIL_is_missing(counts))
        return MISSING_VALUE;
    if (seconds <= 0.0 || q_cc_s <= 0.0)
        return MISSING_VALUE;
    return counts / (seconds * q_cc_s);
}

// TRUE does not promise a number: a missing N passes unchanged.
BOOL CNC_judge_concentration(double *n)
{
    if (UTIL_is_missing(*n) || (std::isfinite(*n) && *n >= 0))
        return TRUE;
    *n = MISSING_VALUE;
    return FALSE;
}

BOOL CNC_parse_int(const char *text, const char **end, int *value)
{
    if (!text)
        return FALSE;
    while (isspace((unsigned char)*text))
        ++text;
    // A digit must follow the sign directly, so "-" and "+ 5" are refused before strtol sees them.
    // On any refusal *value and *end stay untouched.
    const char *digits = text + (*text == '+' || *text == '-');
    if (!isdigit((unsigned char)*digits))
        return FALSE;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char *stop = nullptr;
    long v = strtol(text, &stop, 10);
    // Where long is wider than int, 3000000000 raises no ERANGE, and only the int limits catch it.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return FALSE;
    *value = int(v);
    *end = stop;
    return TRUE;
}

double CNC_lpm_to_ccs(double lpm)
{
    // 1000 cm^3 per 60 s: 1.415 L/min becomes about 23.58 cm^3/s.
    return lpm * 16.66667;
}

double CNC_ccs_to_lpm(double ccs)
{
    return ccs * 0.06;
}

BOOL CNC_read_flow(const CONF_node *local, double default_q, double *q_cc_s)
{
    const char *text = CONF_lookup(local, CNC_KEY_Q_CC_S);
    double q = default_q;
    if (text && !whole_number(text, &q))
        return FALSE;
    // strtod also accepts "inf" and "nan", hence the finite test. The default flow passes through
    // the same test, and on failure *q_cc_s keeps its old value.
    if (!std::isfinite(q) || q <= 0.0 || UTIL_is_missing(q))
        return FALSE;
    *q_cc_s = q;
    return TRUE;
}

void CNC_pre_init(const CNC_model *model, CONF_node *local)
{
    g_model = model;
    AVG_shift_init(&g_avg_concentration);
    g_last_flags = 0;
    g_avg_flags = 0;
    // Records only that the key is there; whether its value is usable is decided by CNC_read_flow
    // next.
    g_flow_configured = CONF_lookup(local, CNC_KEY_Q_CC_S) != nullptr;
    if (CNC_read_flow(local, model->default_q, &g_cfg_q_cnc))
        return;
    const char *text = CONF_lookup(local, CNC_KEY_Q_CC_S);
    fprintf(stderr,
            "%sInvalid sample flow \"%s\" in %s: it must be a number of cm^3/s above 0, "
            "aborting (%s:%i)\n",
            g_dbg_msg_title, text ? text : "", CNC_KEY_Q_CC_S, "cnc_common.cpp", __LINE__);
    exit(3);
}

BOOL CNC_flow_configured(void)
{
    return g_flow_configured;
}

BOOL CNC_write(const char *command)
{
    return SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, command, -1);
}

BOOL CNC_read_line(char *line, double timeout, double burst)
{
    // No size is passed in, so `line` must hold CNC_LINE_SIZE bytes whatever the caller expects to
    // receive.
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, CNC_LINE_SIZE, EOL, timeout, burst) > 0;
}

BOOL CNC_exchange(const char *command, char *answer, double timeout)
{
    return CNC_write(command) && CNC_read_line(answer, timeout, -1);
}

BOOL CNC_ask_number(const char *command, double *value, double timeout)
{
    char line[CNC_LINE_SIZE];
    if (!CNC_exchange(command, line, timeout))
        return FALSE;
    *value = UTIL_atofv(line);
    return TRUE;
}

BOOL CNC_flush(double timeout)
{
    return SERIALCOM_flush(&g_lnk.sc_lnk, timeout, SERIALCOM_burst_timeout(&g_lnk.sc_lnk));
}

void CNC_queue_status(const void *status)
{
    queue(g_model->messages.msg_status, 3, status, g_model->messages.status_size, g_model->messages.status_name);
}

/* The model's status from the comms state and the flags, its other fields as it fills them. */
void CNC_queue_model_status(BOOL have_comms, WORD flags)
{
    // The model's status type is unknown here, so a zeroed buffer of its stated size is handed to
    // make_status, which casts it to the real structure.
    std::vector<BYTE> status(g_model->messages.status_size, 0);
    g_model->make_status(status.data(), have_comms, flags);
    queue(g_model->messages.msg_status, 3, status.data(), status.size(), g_model->messages.status_name);
}

// With g_last_flags back at 0, the first nonzero word after a reconnect counts as a change and is
// announced again. g_avg_flags is kept, so flags already seen still reach the current period's
// record.
void CNC_drop_comms(void)
{
    CNC_queue_model_status(FALSE, 0);
    g_last_flags = 0;
    EVENTAT_delete(g_eva_broadcast_instant);
    g_eva_broadcast_instant = nullptr;
}

void CNC_post_init(CONF_node *, CONF_node *, const char *)
{
    CNC_drop_comms();
}

void CNC_define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", g_model->record_a, g_model->lmd, local, TRUE);
    LOG_define_record(lf, "m", g_model->record_m, g_model->lmd, local, TRUE);
}

void CNC_write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

void CNC_clear_avgs(void)
{
    AVG_shift_clear(&g_avg_concentration);
    // g_last_flags is left alone: a condition that still stands is ORed into the new period by the
    // next CNC_average_flags.
    g_avg_flags = 0;
}

void CNC_instrument_cleanup(void)
{
    AVG_shift_delete(&g_avg_concentration);
}

void CNC_add_sample(double n)
{
    if (LOG_avg_averaging(&g_lac))
        AVG_shift_add(&g_avg_concentration, n);
}

void CNC_note_flags(WORD flags)
{
    // The new word must be stored before CNC_average_flags runs, as that ORs g_last_flags. With
    // words 1, 2, 0 while averaging, three changes are announced from a start of 4, and the
    // average gains 3.
    if (flags != g_last_flags) {
        g_last_flags = flags;
        CNC_queue_model_status(TRUE, flags);
    }
    CNC_average_flags();
}

void CNC_average_flags(void)
{
    if (LOG_avg_averaging(&g_lac))
        g_avg_flags |= g_last_flags;
}

BOOL CNC_stream_start(void)
{
    char line[CNC_LINE_SIZE];
    // The flush comes first so that the line judged is not the tail of one already under way. Any
    // failed step ends the start before a status with comms is sent.
    if (!CNC_flush(2.0) || !CNC_read_line(line, 2.0, 1.0) || !FRAME_start_report(line))
        return FALSE;
    CNC_queue_model_status(TRUE, 0);
    return TRUE;
}

BOOL CNC_stream_work(void)
{
    char line[CNC_LINE_SIZE];
    return CNC_read_line(line, 5.0, -1) && FRAME_work_report(line);
}

void CNC_queue_averages(const void *average, size_t size, FTIME t, double mean)
{
    queue(g_model->messages.msg_average, 1, average, size, g_model->messages.average_name);
    NET_COMMON_CNC_Avg common = {t, mean};
    queue(MSG_COMMON_CNC_AVERAGE, 1, &common, sizeof common, "NET_COMMON_CNC_Avg");
}

void CNC_queue_instants(const void *instant, size_t size, FTIME t, double in, double ra)
{
    queue(g_model->messages.msg_instant, 1, instant, size, g_model->messages.instant_name);
    NET_COMMON_CNC_Instant common = {t, in, ra};
    queue(MSG_COMMON_CNC_INSTANT, 1, &common, sizeof common, "NET_COMMON_CNC_Instant");
}

namespace {

/* Re-armed one second after the current time, so the period is one second plus the pass. */
void broadcast_instant(const EVENTAT_event_params *, EVENTAT_event_action *action, void *)
{
    action->repeat_time = UTIL_ftime() + 1.0;
    g_publish_instant(g_instant);
}

} // namespace

void CNC_start_instant_event(void (*publish)(void *instant), void *instant)
{
    g_publish_instant = publish;
    g_instant = instant;
    // Deleting the earlier event keeps a restart from leaving two running. Both pointers are set
    // before the new event is added, because it is due at once and calls through them.
    EVENTAT_delete(g_eva_broadcast_instant);
    g_eva_broadcast_instant = EVENTAT_add(UTIL_ftime(), broadcast_instant, nullptr, 0);
}
