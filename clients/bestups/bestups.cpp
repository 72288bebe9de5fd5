/* kiv2.bestups: the uninterruptible power supply. Every poll asks the UPS for its status page
 * ("S"), picks the tagged values out of the reply lines, publishes them, averages them over
 * each average period into record "a", and on an inverter change tells the operator and asks
 * every logging program to flush its data files. */
#include "bestups_reply.h"
#include "frame/frame.h"

#include "avg.h"
#include "serialcom.h"
#include "util.h"

namespace {

// Keeps the latest poll in g_last_report and links ten averagers to its fields through g_averaged,
// so one table drives initialising, adding, averaging, clearing and deleting. instrument_work
// fills the report, feeds the averagers and compares the inverter state with that of the poll
// before. The rows of g_lmd point straight at these globals, so write_avg has to log before it
// clears. g_client hands the functions to the frame, which main starts.
AVG_shifting g_avg_V_in, g_avg_V_out, g_avg_I_out, g_avg_V_batt, g_avg_I_batt, g_avg_freq,
    g_avg_watts, g_avg_VA_out, g_avg_load, g_avg_temp;
// Holds the values of the latest poll. Runtime has no averager, so record "a" and the average
// message both take it from here.
NET_BESTUPS_Parameters g_last_report;
// Collects the flags of the period's polls by OR; clear_avgs sets it back to 0.
WORD g_flags = 0;
// Inverter state of the poll before. It starts FALSE, so a first poll that finds the inverter on
// is reported as a change.
BOOL g_was_on_batt = FALSE;

/* Each averager with the field of a poll it averages. */
struct averaged {
    AVG_shifting *avg;
    // A pointer to member, so that the same entry reads from g_last_report in a poll and writes
    // into the local structure in write_avg.
    double NET_BESTUPS_Parameters::*field;
};
const averaged g_averaged[] = {
    {&g_avg_V_in, &NET_BESTUPS_Parameters::V_in},     {&g_avg_V_out, &NET_BESTUPS_Parameters::V_out},
    {&g_avg_I_out, &NET_BESTUPS_Parameters::I_out},   {&g_avg_V_batt, &NET_BESTUPS_Parameters::V_batt},
    {&g_avg_I_batt, &NET_BESTUPS_Parameters::I_batt}, {&g_avg_freq, &NET_BESTUPS_Parameters::freq},
    {&g_avg_watts, &NET_BESTUPS_Parameters::watts},   {&g_avg_VA_out, &NET_BESTUPS_Parameters::VA_out},
    {&g_avg_load, &NET_BESTUPS_Parameters::load},     {&g_avg_temp, &NET_BESTUPS_Parameters::temp},
};

#define UPS_AVG(name, fmt, avg, desc) \
    {name, fmt, nullptr, LVT_AVG_SHIFTING, &avg, nullptr, nullptr, nullptr, desc}
// The rows hold addresses, not values: LOG_write sees whatever the averagers and globals contain
// at the moment of the call.
LOG_map_defn g_lmd[] = {
    UPS_AVG("V1", "*@03.1f", g_avg_V_in, "Voltage in"),
    UPS_AVG("V2", "*@03.1f", g_avg_V_out, "Voltage out"),
    UPS_AVG("V3", "*@03.1f", g_avg_V_batt, "Battery voltage"),
    UPS_AVG("A1", "*@03.1f", g_avg_I_out, "Output current"),
    UPS_AVG("A2", "*@03.1f", g_avg_I_batt, "Battery current"),
    UPS_AVG("C", "*@02.2f", g_avg_freq, "Frequency (Hz)"),
    UPS_AVG("VA1", "*@04.0f", g_avg_watts, "Power (watts)"),
    UPS_AVG("VA2", "*@04.0f", g_avg_VA_out, "VA Out"),
    UPS_AVG("PCT", "*@03.0f", g_avg_load, "Load percentage"),
    {"S", "*@06.0f", nullptr, LVT_DOUBLE, &g_last_report.runtime, nullptr, nullptr, nullptr,
     "Runtime (seconds)"},
    UPS_AVG("T", "*@02.0f", g_avg_temp, "Ambient temperature (C)"),
    {"F2", "%04X", "9999", LVT_WORD, &g_flags, nullptr, nullptr, nullptr,
     "UPS Flags (0x0001 = notready 0x0002 = inverter on 0x0004 = charger on)"},
    {"F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr,
     "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};
#undef UPS_AVG

/* The UPS's access code, sent before the parameter write at each start of comms. */
const char ACCESS_CODE[] = "BU2107\r";
const char PARAMETER_WRITE[] = "PR 79 1\r";
const char STATUS_PAGE[] = "S\r";
const char EOL[] = "\n\r";
constexpr int LINE_SIZE = 256;
constexpr double FLUSH_TIMEOUT = 2.0;
constexpr double READ_TIMEOUT = 5.0;

void send_status(BOOL have_comms)
{
    NET_BESTUPS_Status s = {have_comms};
    KIVMSG_queue_message(&g_lnk, MSG_BESTUPS_STATUS, 3, nullptr, &s, sizeof s, "NET_BESTUPS_Status");
}

void send_parameters(int type, const NET_BESTUPS_Parameters *p)
{
    KIVMSG_queue_message(&g_lnk, type, 1, nullptr, p, sizeof *p, "NET_BESTUPS_Parameters");
}

BOOL flush_input(void)
{
    return SERIALCOM_flush(&g_lnk.sc_lnk, FLUSH_TIMEOUT, -1);
}

BOOL write_text(const char *text)
{
    return SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, text, -1);
}

void pre_init(CONF_node *, CONF_node *, const char *)
{
    for (const averaged &a : g_averaged)
        AVG_shift_init(a.avg);
    // The time -1 marks that no poll has been made yet; the runtime stays missing until one is.
    BUPS_reset(&g_last_report, -1);
}

void drop_comms(void)
{
    send_status(FALSE);
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

/* The operator's text on an inverter change, and the flush every logging program obeys. */
void inverter_changed(BOOL on)
{
    FRAME_monitor(on ? "%s: Inverter turned ON" : "%s: Inverter turned OFF");
    KIVMSG_queue_message(&g_lnk, MSG_LOG_FLUSH, 1, nullptr, nullptr, 0, nullptr);
}

BOOL instrument_work(void)
{
    // Stale input has to go before the request, or the scan could take tags from an older page.
    if (!flush_input())
        return FALSE;
    // Starting afresh makes a number the page leaves out missing instead of repeating the poll
    // before.
    BUPS_reset(&g_last_report, UTIL_ftime());
    if (!write_text(STATUS_PAGE))
        return FALSE;
    // One bit for each parameter, kept across the lines of the page, so the first usable
    // occurrence of a tag counts.
    unsigned found = 0;
    char line[LINE_SIZE];
    // No end mark of the page is looked for: the loop stops at the first read that gives no line.
    while (SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, sizeof line, EOL, READ_TIMEOUT, -1) > 0)
        BUPS_scan_line(line, &g_last_report, &found);
    // A single recognised value makes the poll good; with none the poll has failed and nothing is
    // averaged or sent.
    if (found == 0)
        return FALSE;
    if (LOG_avg_averaging(&g_lac)) {
        for (const averaged &a : g_averaged)
            AVG_shift_add(a.avg, g_last_report.*a.field);
        g_flags |= BUPS_flags(&g_last_report);
    }
    if (g_was_on_batt != g_last_report.inverter)
        inverter_changed(g_last_report.inverter);
    g_was_on_batt = g_last_report.inverter;
    send_parameters(MSG_BESTUPS_INSTANT, &g_last_report);
    return TRUE;
}

BOOL start_comms(void)
{
    if (!flush_input() || !write_text(ACCESS_CODE) || !flush_input() || !write_text(PARAMETER_WRITE))
        return FALSE;
    // A whole poll serves as the test that the UPS answers. Its values are already averaged and
    // published like those of later polls, and good comms are announced after it.
    if (!instrument_work())
        return FALSE;
    send_status(TRUE);
    return TRUE;
}

void clear_avgs(void)
{
    for (const averaged &a : g_averaged)
        AVG_shift_clear(a.avg);
    g_flags = 0;
}

void write_avg(LOG_file *lf, FTIME t)
{
    // Has to come before clear_avgs, since the rows of "a" read the averagers and g_flags
    // directly.
    LOG_write(lf, &g_lnk, "a", t);
    NET_BESTUPS_Parameters avg;
    BUPS_reset(&avg, t);
    for (const averaged &a : g_averaged)
        avg.*a.field = AVG_shift_avg(a.avg);
    avg.runtime = g_last_report.runtime;
    // One poll that was not ready makes the whole period not ready, and one poll with the inverter
    // or charger on sets that state. Flags 0x0003, for example, give ready FALSE, inverter TRUE
    // and charger FALSE.
    avg.ready = !(g_flags & BUPS_FLAG_NOT_READY);
    avg.inverter = (g_flags & BUPS_FLAG_INVERTER_ON) != 0;
    avg.charger = (g_flags & BUPS_FLAG_CHARGER_ON) != 0;
    send_parameters(MSG_BESTUPS_AVERAGE, &avg);
    clear_avgs();
}

/* "V" has no variable: the library keeps it as a column that is always empty. */
void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", "F1;F2;V1;V2;V3;A1;A2;C;VA1;VA2;V;PCT;S;T", g_lmd, local, TRUE);
}

void instrument_cleanup(void)
{
    for (const averaged &a : g_averaged)
        AVG_shift_delete(a.avg);
}

const FRAME_client g_client = {
    .type = "bestups",
    .header_line = "!fil;kiv2;revision,$Revision: 3210 $ Sep 12 2012 17:49:53",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = nullptr,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = write_avg,
    .write_monitor = nullptr,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_INST_SLEEP, 10.0, FALSE},
    .long_pause = {FRAME_PAUSE_INST_SLEEP, 30.0, FALSE},
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
