/* kiv2.capsR: the CAPS light-extinction monitor (656 nm). At each start of comms the client
 * brings the monitor into its command interpreter, sets its clock to UTC and sends its
 * operating commands and zero and flush lengths; then it takes one report line after the
 * other. Zeros (baseline periods) start on the configured schedule and on the console's
 * request; the end of each one takes the new baseline over and writes the zero record, and
 * extinction measured during a baseline period stays out of the average. */
#include "caps_report.h"
#include "frame/frame.h"

#include "avg.h"
#include "eventat.h"
#include "libkiv.h"
#include "netmsg.h"
#include "serialcom.h"
#include "sfmt.h"
#include "util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Takes report lines one at a time through process_report, which feeds the averagers, refreshes
// g_last_instant and watches the baseline status for the end of a zero. The schedule lives in
// timed events made by schedule_zeros; zero_schedule repeats them and announces the next time.
// g_have_comms ties the two sides together, since issue_zero writes to the monitor only while it
// is set. The log rows point at the globals, so these have to be up to date before a LOG_write.
BOOL g_have_comms = FALSE;
AVG_shifting g_avg_ext, g_avg_loss, g_avg_temp, g_avg_press, g_avg_signal;
WORD g_inst_flags = 0;
WORD g_last_flags = 0;
// TRUE while the latest report lay in a baseline period. drop_comms clears it, so a zero cut short
// by lost comms is not taken for a finished one.
BOOL g_was_baseline = FALSE;
// Set by the first measuring report and not cleared afterwards. Until then a measuring report
// hands over its baseline even though no zero was seen to end.
BOOL g_any_baseline = FALSE;
// The latest report with the running averages. The rows "ZBelR" and "V" log from here, so they
// show the last report and not an average.
NET_CAPS_Instant g_last_instant;
NET_CAPS_Zero g_last_zero = {-1, MISSING_VALUE, MISSING_VALUE};
int64_t g_zero_interval = 3600;
// -1 means not configured; send_length then sends nothing and the monitor keeps its own setting.
// The same holds for the flush length.
int64_t g_zero_seconds = -1;
int64_t g_flush_seconds = -1;
char g_wavelength[] = "656;Aerodyne CAPS";

/* One "!var" header line for an optical variable: its wavelength and instrument. */
BOOL get_wavelength(void *hdr_data, int n, LOG_record_var_defn_s *vardef, SFMT_buffer *out)
{
    // There is one header line, for n = 0; FALSE says there is no other.
    if (n != 0)
        return FALSE;
    return SFMT_altprintf(out, "!var;%s;Wavelength;0,%s", vardef->hdrname,
                          static_cast<const char *>(hdr_data));
}

const LOG_map_defn g_lmd[] = {
    {"BeR", "*04.3f", nullptr, LVT_AVG_SHIFTING, &g_avg_ext, nullptr, g_wavelength,
     get_wavelength, "Aerosol light extinction coefficient (Mm-1)"},
    {"ZBelR", "*04.3f", nullptr, LVT_DOUBLE, &g_last_instant.in.loss, nullptr, g_wavelength,
     get_wavelength, "Loss (Mm-1)"},
    {"BezR", "*04.3f", nullptr, LVT_DOUBLE, &g_last_zero.baseline, nullptr, g_wavelength,
     get_wavelength, "Baseline light extinction coefficient (Mm-1)"},
    {"T", "*02.2f", nullptr, LVT_AVG_SHIFTING, &g_avg_temp, nullptr, nullptr, nullptr,
     "Temperature (C)"},
    {"P", "*04.2f", nullptr, LVT_AVG_SHIFTING, &g_avg_press, nullptr, nullptr, nullptr,
     "Pressure (hPa)"},
    {"V", "*05.1f", nullptr, LVT_DOUBLE, &g_last_instant.in.signal, nullptr, nullptr, nullptr,
     "Light signal (mV)"},
    {"F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {"F2", "%04X", "FFFF", LVT_WORD, &g_last_flags, nullptr, nullptr, nullptr, "CAPS flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Lists the averagers for the loops that initialise, clear and delete them. An averager missing
// here would be skipped by all three.
AVG_shifting *const g_averagers[] = {&g_avg_ext, &g_avg_loss, &g_avg_temp, &g_avg_press,
                                     &g_avg_signal};

const char EOL[] = "\n\r";
constexpr int LINE_SIZE = 256;
constexpr double INTERPRETER_WAIT = 20.0;
const char INTERPRETER[] = "in the command interpreter";
// Times 3600 this is 3.6e15 seconds, far below the limit of int64_t at about 9.2e18.
constexpr long long MAX_ZERO_HOURS = 1000000000000LL;

void queue(int type, const void *data, size_t size, const char *name, DWORD flags)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, data, size, name);
}

/* ---- Zeros ------------------------------------------------------------------------------ */
BOOL issue_zero(void)
{
    // Without comms nothing is written and the result is FALSE; the request is not kept for later.
    return g_have_comms && SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, "\x1bZ\r", -1);
}

// Declared ahead because next_scheduled finds the zero events by comparing their callback with
// this function.
void zero_schedule(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *);

void queue_zero_schedule(FTIME time_next)
{
    NET_CAPS_ZeroSchedule s = {time_next};
    queue(MSG_CAPS_ZEROSCHEDULE, &s, sizeof s, "NET_CAPS_ZeroSchedule", 3);
}

FTIME next_scheduled(void)
{
    EVENTAT_event *e = EVENTAT_findnext(nullptr, EVENTAT_match_callback, zero_schedule);
    return e ? EVENTAT_timeofevent(e) : -1;
}

void zero_schedule(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *)
{
    // Counting from the scheduled time and not from now keeps lateness from adding up: an event
    // due at 3600 that runs at 3602 still repeats at 7200.
    action->repeat_time = ev->time + double(g_zero_interval);
    issue_zero();
    FTIME next = next_scheduled();
    // Several ZeroAt entries have events of their own, so the earlier of this event's repeat and
    // the one found is announced. With a repeat at 7200 and another entry due at 5400 the message
    // carries 5400; if none is found (-1), it carries 7200.
    queue_zero_schedule(next >= action->repeat_time || next < 0 ? action->repeat_time : next);
}

/* A duration key: unset when absent; a text that is no duration is reported and ignored. */
int64_t duration_key(CONF_node *local, const char *key)
{
    const char *text = CONF_lookup(local, key);
    int64_t seconds = -1;
    // CAPS_duration is asked only when the key exists, so an absent key gives -1 without a
    // message.
    if (text && !CAPS_duration(text, &seconds)) {
        fprintf(stderr, "%s%s \"%s\" is not a duration; ignored\n", g_dbg_msg_title, key, text);
        return -1;
    }
    return seconds;
}

void schedule_zeros(CONF_node *local)
{
    const char *hours = CONF_lookup(local, "ZeroHours");
    // An absent key gives one hour. A text without a leading number reads as 0, which the next
    // step also turns into one hour.
    long long h = hours ? strtoll(hours, nullptr, 10) : 1;
    /* Any count of hours a station could mean, in seconds that cannot overflow. */
    g_zero_interval = int64_t(h <= 0 ? 1 : std::min(h, MAX_ZERO_HOURS)) * 3600;
    CONF_node *at = CONF_lookup_tree(local, "ZeroAt");
    // Without entries no event is made, and zeros start only on request. The interval has been set
    // by then all the same.
    if (!at || CONF_num_children(at) == 0)
        return;
    int64_t now = int64_t(UTIL_ftime());
    time_t t = time_t(now);
    struct tm tm;
    gmtime_r(&t, &tm);
    // Cutting the broken-down UTC time to 00:00:00 and turning it back gives today's midnight,
    // from which the intervals are counted.
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    int64_t base = CAPS_interval_base(UTIL_timegm(&tm), now, g_zero_interval);
    for (int i = 0; i < CONF_num_children(at); ++i) {
        // The offset is the name of the child, not its value.
        const char *name = CONF_name(CONF_child(at, i));
        int64_t offset;
        if (!CAPS_duration(name, &offset)) {
            fprintf(stderr, "%sZeroAt \"%s\" is not a duration; entry dropped\n",
                    g_dbg_msg_title, name);
            continue;
        }
        // With an interval of 21600 s, an offset of 1800 s and a start at 13:00 UTC, the base is
        // 12:00. The entry's time 12:30 has passed, so its first zero comes at 18:30.
        EVENTAT_add(double(CAPS_first_time(base, offset, g_zero_interval, now)), zero_schedule,
                    nullptr, 0);
    }
}

/* ---- Hooks ------------------------------------------------------------------------------ */
void set_reading_missing(NET_CAPS_Reading *r)
{
    *r = {-1, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, 0};
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    for (AVG_shifting *a : g_averagers)
        AVG_shift_init(a);
    g_last_instant.start_time = -1;
    set_reading_missing(&g_last_instant.in);
    set_reading_missing(&g_last_instant.ra);
    g_zero_seconds = duration_key(local, "ZeroLength");
    g_flush_seconds = duration_key(local, "FlushLength");
    // The events have to exist before post_init, which announces the time of the next zero.
    schedule_zeros(local);
}

void queue_status(BOOL have_comms)
{
    NET_CAPS_Status s = {have_comms};
    queue(MSG_CAPS_STATUS, &s, sizeof s, "NET_CAPS_Status", 3);
}

void drop_comms(void)
{
    queue_status(FALSE);
    g_was_baseline = FALSE;
    g_have_comms = FALSE;
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
    queue_zero_schedule(next_scheduled());
}

/* The end of a baseline period (or the first measuring report): the new baseline and its
 * shift from the previous one, on the bus and in record "c". */
void take_zero(double baseline)
{
    // The shift is worked out before the old baseline is overwritten, and only from two known
    // values: 512.0 followed by 514.5 gives 2.5.
    if (!UTIL_is_missing(g_last_zero.baseline) && !UTIL_is_missing(baseline))
        g_last_zero.shift = baseline - g_last_zero.baseline;
    g_last_zero.baseline = baseline;
    g_last_zero.start_time = UTIL_ftime();
    queue(MSG_CAPS_ZERO, &g_last_zero, sizeof g_last_zero, "NET_CAPS_Zero", 3);
    // The row "BezR" reads g_last_zero, so the record has to follow the assignments above.
    LOG_write(&g_logfile, &g_lnk, "c", UTIL_ftime());
}

BOOL process_report(const char *line)
{
    CAPS_report r;
    // A bad line is refused before any shared state changes.
    if (!CAPS_parse_report(line, &r))
        return FALSE;
    g_last_flags = g_inst_flags = r.flags;
    // Status 1 and 2 both count as a baseline period, so a passage from 1 through 2 to 0 takes the
    // zero once, at the 0.
    BOOL measuring = r.baseline_status == 0;
    if (measuring && (g_was_baseline || !g_any_baseline))
        take_zero(r.baseline);
    // Updated after the test above, which needs the state of the report before.
    g_was_baseline = !measuring;
    if (measuring)
        g_any_baseline = TRUE;
    if (LOG_avg_averaging(&g_lac)) {
        // The other four quantities are averaged during baseline periods too.
        if (measuring)
            AVG_shift_add(&g_avg_ext, r.ext);
        AVG_shift_add(&g_avg_loss, r.loss);
        AVG_shift_add(&g_avg_temp, r.temp);
        AVG_shift_add(&g_avg_press, r.press);
        AVG_shift_add(&g_avg_signal, r.signal);
    }
    FTIME now = UTIL_ftime();
    g_last_instant.start_time = now;
    g_last_instant.in = {now, r.ext, r.loss, r.temp, r.press, r.signal, g_inst_flags};
    // Read after the additions, so the running averages include this report whenever it was
    // averaged.
    g_last_instant.ra = {now,
                         AVG_shift_running_avg(&g_avg_ext),
                         AVG_shift_running_avg(&g_avg_loss),
                         AVG_shift_running_avg(&g_avg_temp),
                         AVG_shift_running_avg(&g_avg_press),
                         AVG_shift_running_avg(&g_avg_signal),
                         g_inst_flags};
    queue(MSG_CAPS_INSTANT, &g_last_instant, sizeof g_last_instant, "NET_CAPS_Instant", 1);
    return TRUE;
}

BOOL command(const char *text, double flush)
{
    if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, text, -1))
        return FALSE;
    // A flush time of 0 leaves the answer in the input. start_comms needs this for the command
    // whose reply wait_interpreter has to read.
    return flush <= 0 || SERIALCOM_flush(&g_lnk.sc_lnk, flush, -1);
}

BOOL read_line(char *line, double timeout, double burst)
{
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, LINE_SIZE, EOL, timeout, burst) > 0;
}

BOOL wait_interpreter(void)
{
    char line[LINE_SIZE];
    // The start is cut to whole seconds, so the wait lasts between 19 and 20 seconds: begun at
    // 100.7 it ends at 120.0.
    FTIME deadline = double(int64_t(UTIL_ftime())) + INTERPRETER_WAIT;
    // The reads are kept to a timeout of 1 second so that the deadline and a request to exit are
    // looked at between them.
    while (UTIL_ftime() < deadline && !UTIL_exit_poll())
        if (read_line(line, 1.0, 0.5) && strstr(line, INTERPRETER))
            return SERIALCOM_flush(&g_lnk.sc_lnk, 0.25, -1);
    return FALSE;
}

BOOL set_clock(void)
{
    // Date and time of day come from this one reading, so a midnight between the two commands
    // cannot pair the old date with the new time.
    time_t now = time_t(UTIL_ftime());
    struct tm tm;
    gmtime_r(&now, &tm);
    char date[32], tod[32];
    // The literal is split because 'D' is a hexadecimal digit and would otherwise be read as part
    // of the \x escape. tm_mon counts from 0 and tm_year from 1900, hence the two additions; the
    // month is sent first.
    snprintf(date, sizeof date, "\x1b" "D %02d/%02d/%04d\r", tm.tm_mon + 1, tm.tm_mday,
             tm.tm_year + 1900);
    snprintf(tod, sizeof tod, "\x1b" "T %02d:%02d:%02d\r", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return command(date, 0.5) && command(tod, 0.5);
}

BOOL send_length(int which, int64_t seconds)
{
    // An unset length is no failure: TRUE lets start_comms go on.
    if (seconds <= 0)
        return TRUE;
    char text[48];
    snprintf(text, sizeof text, "\x1bM %d %lld\r", which, (long long)seconds);
    return command(text, 2.0);
}

BOOL start_comms(void)
{
    char line[LINE_SIZE];
    // The steps are joined so that the first failure ends the start. The clock and the other
    // commands are sent only once the monitor has reported its command interpreter.
    if (!command("\x1bq\r", 0.5) || !command("\x1bQ\r", 0) || !wait_interpreter())
        return FALSE;
    if (!set_clock() || !command("\x1bh\r", 0.5) || !command("\x1bG\r", 2.0))
        return FALSE;
    if (!send_length(8, g_zero_seconds) || !send_length(7, g_flush_seconds))
        return FALSE;
    // The start succeeds only when a report line arrives and the frame accepts it.
    if (!read_line(line, 5.0, -1) || !FRAME_start_report(line))
        return FALSE;
    queue_status(TRUE);
    // From here on issue_zero may write to the monitor; scheduled or requested zeros during the
    // start itself are not sent.
    g_have_comms = TRUE;
    return TRUE;
}

BOOL instrument_work(void)
{
    char line[LINE_SIZE];
    if (!read_line(line, 5.0, -1))
        return FALSE;
    return FRAME_work_report(line);
}

void message_proc(KIVMSG_proc_msg *pm, void *)
{
    // pm can come without a message, so the pointer is tested before the type is read.
    if (pm->msg && pm->msg->msg == MSG_CAPS_ISSUE_ZERO)
        issue_zero();
}

void clear_avgs(void)
{
    for (AVG_shifting *a : g_averagers)
        AVG_shift_clear(a);
}

void write_avg(LOG_file *lf, FTIME t)
{
    // The averagers have to be logged and read for the message before clear_avgs empties them at
    // the end. The flags are those of the latest report, not gathered over the period.
    LOG_write(lf, &g_lnk, "a", t);
    NET_CAPS_Reading a = {t,
                          AVG_shift_avg(&g_avg_ext),
                          AVG_shift_avg(&g_avg_loss),
                          AVG_shift_avg(&g_avg_temp),
                          AVG_shift_avg(&g_avg_press),
                          AVG_shift_avg(&g_avg_signal),
                          g_last_flags};
    queue(MSG_CAPS_AVERAGE, &a, sizeof a, "NET_CAPS_Reading", 1);
    clear_avgs();
}

void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

void instrument_cleanup(void)
{
    for (AVG_shifting *a : g_averagers)
        AVG_shift_delete(a);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    // "a" takes averages, "m" values of the latest report and "c" the baseline. take_zero writes
    // "c" at the end of a zero, independently of the averaging clock.
    LOG_define_record(lf, "a", "F1;F2;BeR;T;P", g_lmd, local, TRUE);
    LOG_define_record(lf, "m", "Q;ZBelR;V", g_lmd, local, TRUE);
    LOG_define_record(lf, "c", "BezR", g_lmd, local, TRUE);
}

const char *const g_groups[] = {"log", "caps,issuezero", nullptr};

const FRAME_client g_client = {
    .type = "caps",
    .header_line = "!fil;kiv2;revision,$Revision: 3854 $ Sep 12 2012 17:49:53",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = message_proc,
    .write_avg = write_avg,
    .write_monitor = write_monitor,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_FSLEEP, 0.1, TRUE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
    .groups = g_groups,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
