/* kiv2.lasair: the eight-channel Lasair optical particle counter. After its command sequence
 * the counter sends one block per sample (a header line naming the model, a data line with
 * the counts, volume, flow and housekeeping, and a checksum), framed by STX and ETX. The
 * client publishes the bin concentrations of every block, averages them on the logging
 * clock and sends the total through the common particle-count messages. */
#include "lasair_report.h"
#include "opc_common.h"

#include "physunits.h"
#include "serialcom.h"
#include "libkiv.h"
#include "util.h"

#include <cstdio>

#include <cstdlib>

namespace {

BOOL g_have_comms = FALSE;
// These accumulators collect the samples of one averaging period: process_report adds to them
// while the logger is averaging, and write_avg turns them into means and then clears them. The
// rows of g_lmd hold their addresses, so they must stay in place for the life of the client.
AVG_shifting g_avg_dN[LASAIR_N_CHANNELS];
AVG_shifting g_avg_Q;
PHYSUNITS_poly g_cal_Q;
NET_LASAIR_Instant g_last_instant;
NET_LASAIR_Avg g_last_avg;
NET_LASAIR_Info g_info;
// Lower bounds set by the configuration, missing where it gives none. A bound present here wins
// over the one found through a block's header, see update_sizes.
double g_forced_sizes[LASAIR_N_CHANNELS];
OPC_bin_table g_lmd;

// The rows hold addresses and not values, so a record shows what g_last_instant and g_last_avg
// contain when it is written. Fill those fields before LOG_write.
const LOG_map_defn g_lmd_static[] = {
    OPC_system_flags_row("F"),
    OPC_minus1_row("ZManifold", "%02d", "99", &g_last_instant.manifold, "Manifold position"),
    OPC_double_row("V", "*@02.3f", &g_last_instant.V_laser, "Laser voltage"),
    OPC_double_row("Q", "*@03.3f", &g_last_avg.Q, "Flow (lpm)"),
    OPC_double_row("N", "*@07.1f", &g_last_avg.N, "Total number concentration (cm-3)"),
    OPC_END_ROW,
};

const char FRAMING[] = "\x02\x03";
constexpr double BLOCK_TIMEOUT = 12.0;
constexpr int BLOCK_SIZE = 1024;

/* "Model" and then "Sizes;<bin>" into the forced sizes. */
void read_forced_sizes(CONF_node *local)
{
    // A known model fills all eight bounds first, and the "Sizes" entries read after it replace
    // single ones. With Model 110 and "Sizes;1" at 0.12, bin 1 starts at 0.12 and bins 2 to 8 keep
    // 0.15 to 1.0.
    const char *model = CONF_lookup(local, "Model");
    if (const LASAIR_known_model *m = LASAIR_model_by_name(model))
        for (int i = 0; i < LASAIR_N_CHANNELS; ++i)
            g_forced_sizes[i] = m->sizes[i];
    else if (model)
        fprintf(stderr, "%sModel \"%s\" is not a known Lasair model; ignored\n",
                g_dbg_msg_title, model);
    CONF_node *sizes = CONF_lookup_tree(local, "Sizes");
    for (int k = 0; sizes && k < CONF_num_children(sizes); ++k) {
        CONF_node *c = CONF_child(sizes, k);
        // Bin names count from 1, so "3" sets index 2. A name that is not a number becomes 0 in
        // atoi and is passed over by the range check, as is 9 or more.
        int bin = atoi(CONF_name(c));
        const char *value = CONF_value(c);
        if (bin >= 1 && bin <= LASAIR_N_CHANNELS && value && *value)
            g_forced_sizes[bin - 1] = UTIL_atofv(value);
    }
}

// Puts the shared state into "nothing measured yet" before a block arrives: values missing, times
// and manifold at -1. The averages must be initialised here before anything adds to them or clears
// them.
void pre_init(CONF_node *, CONF_node *local, const char *)
{
    OPC_init_avgs(&g_avg_Q, g_avg_dN, LASAIR_N_CHANNELS);
    g_last_instant = {};
    g_last_instant.running.start_time = -1;
    g_last_instant.N = g_last_instant.Q = g_last_instant.V_laser = MISSING_VALUE;
    g_last_instant.running.N = g_last_instant.running.Q = MISSING_VALUE;
    OPC_set_missing(g_last_instant.dN, LASAIR_N_CHANNELS);
    OPC_set_missing(g_last_instant.running.dN, LASAIR_N_CHANNELS);
    OPC_set_missing(g_last_instant.analog, 4);
    g_last_instant.manifold = -1;
    g_last_instant.searching = FALSE;
    // The empty braces set the bin means to 0, which would read as measured zeros, so the next
    // line marks them missing.
    g_last_avg = {-1, MISSING_VALUE, {}, MISSING_VALUE};
    OPC_set_missing(g_last_avg.dN, LASAIR_N_CHANNELS);
    OPC_set_missing(g_info.D, LASAIR_N_CHANNELS);
    // Must come before read_forced_sizes, since clearing afterwards would wipe the configured
    // bounds.
    OPC_set_missing(g_forced_sizes, LASAIR_N_CHANNELS);
    read_forced_sizes(local);
    PHYSUNITS_buildpoly(&g_cal_Q, CONF_lookup(local, "Cal;Q") ? CONF_lookup(local, "Cal;Q") : "0.0,1.0");
    // Joins the rows for the bins to the fixed rows and starts the field list of the "a" record
    // with F, Q and N. define_records uses the result, so the table has to be built first.
    g_lmd.build(LASAIR_N_CHANNELS, g_avg_dN, g_info.D, "*@07.1f", "*@02.2f",
                "Number concentration for bin %d (cm-3)", "Lower bound of diameter for bin %d (um)",
                g_lmd_static, "F;Q;N");
}

void queue_status(BOOL have_comms)
{
    NET_LASAIR_Status s = {have_comms};
    OPC_queue(MSG_LASAIR_STATUS, 3, &s, sizeof s, "NET_LASAIR_Status");
}

void drop_comms(void)
{
    queue_status(FALSE);
    g_have_comms = FALSE;
}

// Announces the counter as not connected at start-up; start_comms later sends the opposite status
// once blocks have arrived.
void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

/* Bounds from the configuration first, else from the model of the block; 144 on a change. */
void update_sizes(const LASAIR_report &r)
{
    // Each bound is settled by itself, so configured and header bounds can be mixed. When neither
    // source has a value the published one stays, so a header without a known model does not erase
    // bounds learned earlier. The bounds start out missing, so the first known one counts as a
    // change.
    BOOL changed = FALSE;
    for (int i = 0; i < LASAIR_N_CHANNELS; ++i) {
        double want = !UTIL_is_missing(g_forced_sizes[i]) ? g_forced_sizes[i] : r.sizes[i];
        if (!UTIL_is_missing(want) && want != g_info.D[i]) {
            g_info.D[i] = want;
            changed = TRUE;
        }
    }
    if (changed)
        OPC_queue(MSG_LASAIR_INFO, 3, &g_info, sizeof g_info, "NET_LASAIR_Info");
}

// Turns one block into published values. It is parsed into a local report, so a block that fails
// the checksum or lacks a field returns FALSE and leaves the last values, the averages and the
// bounds untouched.
BOOL process_report(const char *block)
{
    LASAIR_report r;
    if (!block || !*block || !LASAIR_checksum_ok(block) || !LASAIR_parse_block(block, &r))
        return FALSE;
    update_sizes(r);
    // The flow calibration also corrects the sampled volume, and the concentrations below are
    // computed from this corrected volume, not from the one the counter reported.
    double volume = PHYSUNITS_applypoly_integrated(&g_cal_Q, r.volume, r.sample_time, r.flow);
    double flow = PHYSUNITS_applypoly(&g_cal_Q, r.flow);
    BOOL averaging = LOG_avg_averaging(&g_lac);

    NET_LASAIR_Instant &in = g_last_instant;
    in.Q = flow;
    // Samples enter the averages only while the logger is averaging, but the instant message goes
    // out either way. The running average is taken after the addition and so includes this sample.
    if (averaging)
        AVG_shift_add(&g_avg_Q, flow);
    in.running.Q = AVG_shift_running_avg(&g_avg_Q);
    // Both totals restart as missing because OPC_add_present adds to what is there; otherwise the
    // previous block's total would be carried on. Bins without a value are left out, and a total
    // stays missing if no bin has one.
    in.N = in.running.N = MISSING_VALUE;
    for (int i = 0; i < LASAIR_N_CHANNELS; ++i) {
        double dN = LASAIR_concentration(r.counts[i], volume);
        in.dN[i] = dN;
        OPC_add_present(&in.N, dN);
        if (averaging)
            AVG_shift_add(&g_avg_dN[i], dN);
        OPC_add_present(&in.running.N, AVG_shift_running_avg(&g_avg_dN[i]));
    }
    in.V_laser = r.V_laser;
    in.manifold = r.manifold;
    in.searching = r.searching;
    for (int i = 0; i < 4; ++i)
        in.analog[i] = r.analog[i];
    // The time is that of processing on this computer, not one sent by the counter, and the sample
    // and its running average share it.
    in.start_time = in.running.start_time = UTIL_ftime();
    OPC_queue(MSG_LASAIR_INSTANT, 1, &in, sizeof in, "NET_LASAIR_Instant");
    OPC_queue_cnc_instant(in.start_time, in.N, in.running.N);
    return TRUE;
}

/* A stop ends the start of comms between its reads, which wait for a whole sample each. */
BOOL read_block(char *block)
{
    if (UTIL_exit_poll())
        return FALSE;
    return SERIALCOM_read_until_string(&g_lnk.sc_lnk, block, BLOCK_SIZE, FRAMING, BLOCK_TIMEOUT,
                                       -1) > 0;
}

// Brings the counter into sampling: old input is flushed, the commands are sent with a second's
// pause after each, and what arrived meanwhile is flushed too. Any failed step returns FALSE
// before the connected status is queued.
BOOL start_comms(void)
{
    static const char *const commands[] = {"ES\r\n", "TI 006\r\n", "SN\r\n", "SS\r\n"};
    char block[BLOCK_SIZE];
    if (!OPC_flush_input())
        return FALSE;
    for (const char *c : commands) {
        if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, c, -1))
            return FALSE;
        UTIL_fsleep(1.0);
    }
    // Two blocks must arrive. The second read overwrites the first in the same buffer, so just the
    // second goes on to FRAME_start_report.
    if (!OPC_flush_input() || !read_block(block) || !read_block(block))
        return FALSE;
    FRAME_start_report(block);
    queue_status(TRUE);
    g_have_comms = TRUE;
    return TRUE;
}

BOOL instrument_work(void)
{
    char block[BLOCK_SIZE];
    if (!read_block(block))
        return FALSE;
    return FRAME_work_report(block);
}

void clear_avgs(void)
{
    OPC_clear_avgs(&g_avg_Q, g_avg_dN, LASAIR_N_CHANNELS);
}

// Closes an averaging period. The order matters: g_last_avg is filled before LOG_write because the
// Q and N rows point into it, and the accumulators are cleared after it because the bin rows point
// at them.
void write_avg(LOG_file *lf, FTIME t)
{
    g_last_avg.start_time = t;
    g_last_avg.Q = AVG_shift_avg(&g_avg_Q);
    g_last_avg.N = OPC_bin_means(g_avg_dN, LASAIR_N_CHANNELS, g_last_avg.dN);
    OPC_queue(MSG_LASAIR_AVERAGE, 1, &g_last_avg, sizeof g_last_avg, "NET_LASAIR_Avg");
    OPC_queue_cnc_avg(t, g_last_avg.N);
    LOG_write(lf, &g_lnk, "a", t);
    clear_avgs();
}

void instrument_cleanup(void)
{
    OPC_delete_avgs(&g_avg_Q, g_avg_dN, LASAIR_N_CHANNELS);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    g_lmd.define_records(lf, local, "V;ZManifold");
}

const FRAME_client g_client = {
    .type = "lasair",
    .header_line = "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:56",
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
