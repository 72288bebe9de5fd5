/* kiv2.inst_skel: the template instrument on the client frame. The device answers the poll
 * line "Poll instrument\r\n" with one line holding one number; the client averages it and logs
 * the mean ("a") and the running mean ("m"). It sends no instrument messages of its own. */
#include "frame/frame.h"

#include "avg.h"
#include "serialcom.h"
#include "util.h"

namespace {

// Feeds both records: "a" logs its mean and "m" its running mean, so one added sample counts in
// both.
AVG_shifting g_avg_thing;

LOG_map_defn g_lmd[] = {
    {"Var", "*@03.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_thing, nullptr, nullptr, nullptr,
     "Averaged Variable 1"},
    {"Varm", "*@03.1f", nullptr, LVT_AVG_SHIFTING_RUNNING, &g_avg_thing, nullptr, nullptr, nullptr,
     "Monitor Variable 1"},
    {"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char POLL[] = "Poll instrument\r\n";
const char EOL[] = "\n\r";
constexpr int REPORT_SIZE = 256;

void pre_init(CONF_node *, CONF_node *, const char *)
{
    AVG_shift_init(&g_avg_thing);
}

void drop_comms(void)
{
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

// Refuses no line, so comms fail here only through a write or a read that fails. While averaging
// is off the value is dropped.
BOOL process_report(const char *line)
{
    /* A line without a number gives the missing value, which the averager skips. */
    double value = UTIL_atofv(line);
    if (LOG_avg_averaging(&g_lac))
        AVG_shift_add(&g_avg_thing, value);
    return TRUE;
}

// The flush comes before the poll so that a line left in the input is not taken for the answer.
// The order is flush, poll, read; a failure at any step ends the start.
BOOL start_comms(void)
{
    char line[REPORT_SIZE];
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, -1, SERIALCOM_burst_timeout(&g_lnk.sc_lnk)))
        return FALSE;
    if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, POLL, -1))
        return FALSE;
    if (SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, sizeof line, EOL, 5.0, 2.0) <= 0)
        return FALSE;
    // The first answer goes through the frame as a report, as later ones do in instrument_work, so
    // it is not merely a test of the link.
    return FRAME_start_report(line);
}

// One poll and one answer for each call, without a flush between them: an extra line from the
// device would be read as the answer to the next poll.
BOOL instrument_work(void)
{
    char line[REPORT_SIZE];
    if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, POLL, -1))
        return FALSE;
    if (SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, sizeof line, EOL, 5.0, -1) <= 0)
        return FALSE;
    return FRAME_work_report(line);
}

void clear_avgs(void)
{
    AVG_shift_clear(&g_avg_thing);
}

// The record reads g_avg_thing through g_lmd, so it must be written before the averager is
// cleared; the other order would log an empty period.
void write_avg(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "a", t);
    clear_avgs();
}

// Leaves the averager as it is: clearing here would take samples away from the average period
// still running.
void write_monitor(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "m", t);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", "F;Var", g_lmd, local, TRUE);
    LOG_define_record(lf, "m", "F;Varm", g_lmd, local, TRUE);
}

// Counterpart of AVG_shift_init in pre_init; the averager must not be used after this.
void instrument_cleanup(void)
{
    AVG_shift_delete(&g_avg_thing);
}

const FRAME_client g_client = {
    .type = "inst_skel",
    .header_line = "!fil;kiv2;revision,$Revision: 2119 $ Sep 12 2012 17:49:56",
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
    .short_pause = {FRAME_PAUSE_FSLEEP, 1.0, FALSE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 20.0, FALSE},
    .options = FRAME_POLLED,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
