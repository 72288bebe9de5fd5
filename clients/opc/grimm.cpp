/* kiv2.grimm: the GRIMM optical particle sizer. Once started the sizer streams lines of eight
 * cumulative counts; the client turns them into a concentration per size channel with a flow
 * it derives from the sampled-volume readings it polls ("M"), publishes the channels and
 * their total every 5 s, averages them, and sends the total through the common
 * particle-count messages. The channel sizes are fetched ("J") at each start of comms. */
#include "grimm_lines.h"
#include "opc_common.h"

#include "eventat.h"
#include "physunits.h"
#include "serialcom.h"
#include "util.h"

#include <cstdlib>
#include <cstring>

namespace {

// bins_save is set to missing in pre_init and whenever comms drop, so counts saved before a break
// are not carried over it. pre_init replaces the channel number with the configured one.
GRIMM_counts g_counts = {GRIMM_MAX_CHANNELS, {}};
GRIMM_cycle g_cycle;
/* Alternates over the size lines, which come as the count lines do. */
BOOL g_even_odd = FALSE;
// Gathers the latest values from lines of different kinds: channels from count lines, flow from
// the volume polls, the rest from housekeeping. broadcast_instant sends it as it stands, and log
// rows point into it.
NET_GRIMM_Instant g_last_instant;
NET_GRIMM_Info g_info;
AVG_shifting g_avg_dN[GRIMM_MAX_CHANNELS];
AVG_shifting g_avg_Q;
// Exists for the "N" row of the log; write_avg must set it before it writes the record.
double g_avg_N = MISSING_VALUE;
WORD g_avg_flags = 0;
PHYSUNITS_poly g_cal_Q;
// The last sampled volume and its time, from which the next poll derives the flow.
double g_prior_volume = MISSING_VALUE;
FTIME g_prior_volume_time = -1;
EVENTAT_event *g_eva_broadcast_instant = nullptr;
OPC_bin_table g_lmd;

// The rows from ZLoc to ZSens3 point at the last housekeeping values, so a record shows the latest
// reading and not a mean over the period.
const LOG_map_defn g_lmd_base[] = {
    OPC_system_flags_row("F1"),
    {"F2", "%04X", "FFFF", LVT_WORD, &g_avg_flags, nullptr, nullptr, nullptr, "Instrument flags"},
    OPC_minus1_row("ZLoc", "%02d", "99", &g_last_instant.loc, "Location"),
    OPC_minus1_row("ZGF", "%01d", "9", &g_last_instant.gf, "GF"),
    OPC_minus1_row("ZBatt", "%02d", "99", &g_last_instant.batt, "Battery"),
    OPC_minus1_row("A", "%04d", "9999", &g_last_instant.I_motor, "Motor current"),
    OPC_minus1_row("ZZF", "%02d", "99", &g_last_instant.zero_filter, "Zero filter"),
    OPC_minus1_row("ZCAL", "%02d", "99", &g_last_instant.cal, "Calibration"),
    OPC_minus1_row("ZSens1", "%02d", "99", &g_last_instant.sens[0], "Sensor 1"),
    OPC_minus1_row("ZSens2", "%02d", "99", &g_last_instant.sens[1], "Sensor 2"),
    OPC_minus1_row("ZSens3", "%02d", "99", &g_last_instant.sens[2], "Sensor 3"),
    {"Q", "*@02.3f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_Q, nullptr, nullptr, nullptr,
     "Flow (lpm)"},
    OPC_double_row("N", "*@07.2f", &g_avg_N, "Total count (cm-3)"),
    OPC_END_ROW,
};

const char EOL[] = "\n\r";
constexpr int LINE_SIZE = 1024;
constexpr int WORK_LINE_SIZE = 256;
constexpr double INSTANT_PERIOD = 5.0;

BOOL write_command(const char *c)
{
    return SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, c, -1);
}

/* A stop ends the start of comms between its reads. */
BOOL read_line(char *line, int size, double timeout, double burst)
{
    if (UTIL_exit_poll())
        return FALSE;
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, size, EOL, timeout, burst) > 0;
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    OPC_init_avgs(&g_avg_Q, g_avg_dN, GRIMM_MAX_CHANNELS);
    g_last_instant = {};
    OPC_set_missing(g_last_instant.dN, GRIMM_MAX_CHANNELS);
    OPC_set_missing(g_last_instant.running.dN, GRIMM_MAX_CHANNELS);
    g_last_instant.N = g_last_instant.running.N = g_last_instant.running.Q = MISSING_VALUE;
    g_last_instant.Q = MISSING_VALUE;
    g_last_instant.running.start_time = -1;
    g_last_instant.loc = g_last_instant.gf = g_last_instant.batt = g_last_instant.I_motor = -1;
    g_last_instant.zero_filter = g_last_instant.cal = -1;
    for (int32_t &s : g_last_instant.sens)
        s = -1;
    OPC_set_missing(g_info.D, GRIMM_MAX_CHANNELS);
    OPC_set_missing(g_counts.bins_save, GRIMM_MAX_CHANNELS);
    const char *channels = CONF_lookup(local, "Channels");
    // Must be settled before the table is built below, which makes its rows for this number of
    // channels. Without a "Channels" entry the maximum is used.
    g_counts.n_channels = GRIMM_channels(channels ? atoi(channels) : GRIMM_MAX_CHANNELS);
    g_lmd.build(g_counts.n_channels, g_avg_dN, g_info.D, "*@05.2f", "*@02.2f",
                "Count for bin %d (cm-3)", "Size of bin %d (um)", g_lmd_base, "F1;F2;N");
    const char *cal = CONF_lookup(local, "Cal;Q");
    PHYSUNITS_buildpoly(&g_cal_Q, cal ? cal : "0,1");
}

void queue_status(BOOL have_comms)
{
    NET_GRIMM_Status s = {have_comms};
    OPC_queue(MSG_GRIMM_STATUS, 3, &s, sizeof s, "NET_GRIMM_Status");
}

// Also run by post_init, before any event exists. Deleting the event stops the instants while
// comms are down, and clearing the pointer keeps a second drop from deleting the same event again.
void drop_comms(void)
{
    queue_status(FALSE);
    EVENTAT_delete(g_eva_broadcast_instant);
    g_eva_broadcast_instant = nullptr;
    OPC_set_missing(g_counts.bins_save, GRIMM_MAX_CHANNELS);
    GRIMM_cycle_restart(&g_cycle);
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

/* Asks the sampled volume and derives the flow from the previous reading. */
BOOL issue_polled(void)
{
    char line[WORK_LINE_SIZE];
    // The flush removes streamed lines that arrived before the command. The first line read after
    // it is not examined; the search for the volume starts with the next one.
    if (!OPC_flush_input() || !write_command("M\r") || !read_line(line, sizeof line, 3.0, -1))
        return FALSE;
    double volume = MISSING_VALUE;
    // Looks at up to six lines for the one with a "V" and passes over the others. They do not
    // reach process_report, so a count line among them is lost to the cycle.
    for (int i = 0; i < 6 && UTIL_is_missing(volume); ++i) {
        if (!read_line(line, sizeof line, 1.0, -1))
            return FALSE;
        if (strchr(line, 'V') && !GRIMM_parse_volume(line, &volume))
            return FALSE;
    }
    if (UTIL_is_missing(volume))
        return FALSE;
    FTIME now = UTIL_ftime();
    // The stored reading is replaced only after this call, so each flow spans two successive
    // readings.
    double Q = GRIMM_flow(g_prior_volume, g_prior_volume_time, volume, now);
    g_prior_volume = volume;
    g_prior_volume_time = now;
    Q = PHYSUNITS_applypoly(&g_cal_Q, Q);
    g_last_instant.Q = Q;
    if (LOG_avg_averaging(&g_lac)) {
        AVG_shift_add(&g_avg_Q, Q);
        g_last_instant.running.Q = AVG_shift_running_avg(&g_avg_Q);
    }
    return TRUE;
}

/* The channel values of a complete cycle into the instant and, while averaging, the
 * averagers. */
void take_cycle(void)
{
    // The instant is updated whether or not averaging is on; the running means move only while it
    // is on, and otherwise keep their last values.
    BOOL averaging = LOG_avg_averaging(&g_lac);
    for (int k = 0; k < g_cycle.n_taken; ++k) {
        const GRIMM_taken &t = g_cycle.taken[k];
        if (averaging) {
            AVG_shift_add(&g_avg_dN[t.channel], t.dN);
            g_last_instant.running.dN[t.channel] = AVG_shift_running_avg(&g_avg_dN[t.channel]);
        }
        g_last_instant.dN[t.channel] = t.dN;
    }
}

/* A line out of step with the cycle is no fault of its own (a line before it was lost): it
 * is passed over. Impossible counts make a bad line. */
BOOL count_line(const char *line, BOOL second_half)
{
    double values[GRIMM_LINE_VALUES];
    if (!GRIMM_read_values(line, values))
        return FALSE;
    int at = 0;
    // The concentrations use the flow of the latest poll, which is why start_comms polls the
    // volume before it lets any count line in.
    switch (GRIMM_cycle_add(&g_cycle, &g_counts, second_half, values, g_last_instant.Q, &at)) {
    case GRIMM_CYCLE_IMPOSSIBLE:
        return FALSE;
    case GRIMM_CYCLE_OUT_OF_STEP:
        return TRUE;
    case GRIMM_CYCLE_COMPLETE:
        take_cycle();
        break;
    case GRIMM_CYCLE_GOES_ON:
        break;
    }
    // The poll comes after the counts have been handled, so its new flow serves later lines only.
    // A failed poll makes the whole report fail, although the counts of this line are already
    // taken.
    if (line[1] == '0' && GRIMM_poll_due(g_counts.n_channels, second_half, at % 2)) {
        UTIL_fsleep(0.25);
        if (!issue_polled())
            return FALSE;
    }
    return TRUE;
}

BOOL size_line(const char *line, BOOL second_half)
{
    double values[GRIMM_LINE_VALUES];
    if (!GRIMM_read_values(line, values))
        return FALSE;
    // g_even_odd picks the place of this line among the channels and flips after each good size
    // line, so a lost line would put the following sizes in the wrong channels. start_comms resets
    // it before it reads them.
    int offset = GRIMM_offset(g_counts.n_channels, second_half, g_even_odd);
    // The second condition keeps a line that reaches past the last channel from writing beyond the
    // array.
    for (int j = 0; j < GRIMM_LINE_VALUES && offset + j < GRIMM_MAX_CHANNELS; ++j)
        g_info.D[offset + j] = values[j];
    OPC_queue(MSG_GRIMM_INFO, 3, &g_info, sizeof g_info, "NET_GRIMM_Info");
    g_even_odd = !g_even_odd;
    return TRUE;
}

BOOL housekeeping_line(const char *line)
{
    GRIMM_housekeeping hk;
    if (!GRIMM_parse_housekeeping(line, &hk))
        return FALSE;
    NET_GRIMM_Instant &in = g_last_instant;
    in.loc = hk.loc;
    in.gf = hk.gf;
    in.batt = hk.batt;
    in.I_motor = hk.I_motor;
    in.zero_filter = hk.zero_filter;
    in.cal = hk.cal;
    for (int i = 0; i < 3; ++i)
        in.sens[i] = hk.sens[i];
    in.flags = WORD(hk.error_code);
    // Flags are joined over the period, so one that showed up only briefly is still logged: 0001
    // followed by 0004 gives 0005. The instant carries the latest flags alone.
    if (LOG_avg_averaging(&g_lac))
        g_avg_flags |= in.flags;
    return TRUE;
}

BOOL process_report(const char *line)
{
    BOOL second_half;
    switch (GRIMM_classify(line, &second_half)) {
    case GRIMM_LINE_COUNTS:
        return count_line(line, second_half);
    case GRIMM_LINE_SIZES:
        return size_line(line, second_half);
    case GRIMM_LINE_HOUSEKEEPING:
        return housekeeping_line(line);
    case GRIMM_LINE_IGNORED:
        return TRUE;
    default:
        return FALSE;
    }
}

void broadcast_instant(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *)
{
    // Reschedules itself from the event's time: one at 100 s asks for the next at 105 s.
    action->repeat_time = ev->time + INSTANT_PERIOD;
    NET_GRIMM_Instant &in = g_last_instant;
    in.start_time = in.running.start_time = ev->time;
    // The totals are formed here, not in take_cycle, so they agree with the channels sent in the
    // same message.
    in.N = OPC_sum_present(in.dN, GRIMM_MAX_CHANNELS);
    in.running.N = OPC_sum_present(in.running.dN, GRIMM_MAX_CHANNELS);
    OPC_queue(MSG_GRIMM_INSTANT, 1, &in, sizeof in, "NET_GRIMM_Instant");
    OPC_queue_cnc_instant(ev->time, in.N, in.running.N);
}

BOOL start_comms(void)
{
    char line[LINE_SIZE];
    if (!OPC_flush_input())
        return FALSE;
    for (const char *c : {"S\r", "F\r", "C\r"}) {
        if (!write_command(c))
            return FALSE;
        UTIL_fsleep(1.0);
    }
    // Throws away whatever the sizer sent during the three commands, so that it is not read as an
    // answer to the volume poll.
    if (!OPC_flush_input())
        return FALSE;
    // Forgets the reading from before the break, so that no flow is derived across it.
    g_prior_volume = MISSING_VALUE;
    if (!issue_polled())
        return FALSE;
    UTIL_fsleep(1.0);
    // The line read here is not parsed; the loop below overwrites it with the first size line.
    if (!OPC_flush_input() || !write_command("J\r") || !read_line(line, sizeof line, 2.0, -1))
        return FALSE;
    g_even_odd = FALSE;
    // The size lines go straight to process_report and not through the frame; one that fails or
    // does not come ends the start.
    for (int i = 0; i < GRIMM_lines_per_cycle(g_counts.n_channels); ++i)
        if (!read_line(line, sizeof line, 2.0, -1) || !process_report(line))
            return FALSE;
    // All that arrives in the 30 s after "R" is flushed, so the first report comes from lines sent
    // after the wait. An interrupted sleep ends the start.
    if (!OPC_flush_input() || !write_command("R\r") || !INST_sleep(&g_lnk, 30.0) || !OPC_flush_input())
        return FALSE;
    if (!read_line(line, sizeof line, 10.0, 5.0))
        return FALSE;
    // Must precede FRAME_start_report, whose line may already be the first of a new cycle.
    GRIMM_cycle_restart(&g_cycle);
    if (!FRAME_start_report(line))
        return FALSE;
    queue_status(TRUE);
    // Added last, so a start that fails on the way leaves no event behind. The first instant is
    // due at once.
    g_eva_broadcast_instant = EVENTAT_add(UTIL_ftime(), broadcast_instant, nullptr, 0);
    return TRUE;
}

// Reads one line for each call. The volume polls are not made here but in count_line, in step with
// the count lines.
BOOL instrument_work(void)
{
    char line[WORK_LINE_SIZE];
    if (!read_line(line, sizeof line, 10.0, -1))
        return FALSE;
    return FRAME_work_report(line);
}

// The running means already copied into g_last_instant are left alone; they change with the next
// averaged sample.
void clear_avgs(void)
{
    OPC_clear_avgs(&g_avg_Q, g_avg_dN, GRIMM_MAX_CHANNELS);
    g_avg_flags = 0;
}

void write_avg(LOG_file *lf, FTIME t)
{
    NET_GRIMM_Avg a;
    a.start_time = t;
    a.Q = AVG_shift_avg(&g_avg_Q);
    // Fills a.dN with the channel means and returns their total, which goes to the message, to the
    // log row "N" and to the common particle-count message.
    g_avg_N = a.N = OPC_bin_means(g_avg_dN, GRIMM_MAX_CHANNELS, a.dN);
    OPC_queue(MSG_GRIMM_AVERAGE, 1, &a, sizeof a, "NET_GRIMM_Avg");
    OPC_queue_cnc_avg(t, g_avg_N);
    // Reads the averagers and g_avg_flags through the table, so it has to come before clear_avgs.
    LOG_write(lf, &g_lnk, "a", t);
    clear_avgs();
}

// Releases what pre_init set up: the flow polynomial and the averagers.
void instrument_cleanup(void)
{
    PHYSUNITS_freepoly(&g_cal_Q);
    OPC_delete_avgs(&g_avg_Q, g_avg_dN, GRIMM_MAX_CHANNELS);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    g_lmd.define_records(lf, local, "Q;ZLoc;ZGF;ZEC;ZBatt;A;ZZF;ZCAL;ZSens1;ZSens2;ZSens3");
}

const FRAME_client g_client = {
    .type = "grimm",
    .header_line = "!fil;kiv2;revision,$Revision: 3862 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = write_avg,
    .write_monitor = OPC_write_monitor,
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
