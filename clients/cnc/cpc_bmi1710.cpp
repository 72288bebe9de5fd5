/* kiv2.cpc_bmi1710: the BMI 1710 mixing condensation particle counter. Every pass asks for
 * the status report, a burst of lines of labelled words, and takes thirteen quantities from
 * it (N as the counter reports it, temperatures, flows and powers) and the fill count. Each
 * quantity has its own averager, so record "a" and the average message carry period means of
 * all of them; an instant goes out after each report. */
#include "cnc_common.h"
#include "cpc_bmi1710_reply.h"

#include "kivmsg.h"

namespace {

/* One averager per quantity, in the order of the labels. */
AVG_shifting g_avg[BMI_QUANTITIES];
NET_CPC_BMI1710_Instant g_last_instant;

/* The field of a reading that holds each quantity. */
double *field(NET_CPC_BMI1710_Reading *r, int q)
{
    double *fields[BMI_QUANTITIES] = {&r->N,    &r->T4,   &r->PCT4, &r->T1,   &r->PCT1,
                                      &r->T2,   &r->PCT2, &r->T3,   &r->PCT3, &r->Q2,
                                      &r->PCT5, &r->Q1,   &r->Tu};
    return fields[q];
}

#define AVG(name, fmt, q, text) \
    LOG_map_defn{name, fmt, nullptr, LVT_AVG_SHIFTING, &g_avg[q], nullptr, nullptr, nullptr, text}
const LOG_map_defn g_lmd[] = {
    AVG("N", "*@05.1f", BMI_N, "CN Concentration (cm-3)"),
    AVG("T1", "*@02.1f", BMI_T1, "Condenser temperature (C)"),
    AVG("T2", "*@02.1f", BMI_T2, "Saturator top temperature (C)"),
    AVG("T3", "*@02.1f", BMI_T3, "Saturator bottom temperature (C)"),
    AVG("T4", "*@02.1f", BMI_T4, "Optics block temperature (C)"),
    /* The inlet temperature under its historic description. */
    AVG("Tu", "*@02.1f", BMI_Tu, "Saturator temperature (C)"),
    AVG("Q1", "*@02.3f", BMI_Q1, "Sample flow (lpm)"),
    AVG("Q2", "*@02.3f", BMI_Q2, "Saturator flow (lpm)"),
    AVG("PCT1", "*@03.1f", BMI_PCT1, "Condenser power (percent)"),
    AVG("PCT2", "*@03.1f", BMI_PCT2, "Saturator top power (percent)"),
    AVG("PCT3", "*@03.1f", BMI_PCT3, "Saturator bottom power (percent)"),
    AVG("PCT4", "*@03.1f", BMI_PCT4, "Optics power (percent)"),
    AVG("PCT5", "*@03.1f", BMI_PCT5, "Saturator pumpt power (percent)"),
    CNC_LMD_F,
    CNC_LMD_END,
};
#undef AVG

void queue(int type, const void *data, size_t size, const char *name, DWORD flags = 1)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, data, size, name);
}

void queue_status(BOOL have_comms)
{
    NET_CPC_BMI1710_Status s = {};
    s.have_comms = have_comms;
    queue(MSG_CPC_BMI1710_STATUS, &s, sizeof s, "NET_CPC_BMI1710_Status", 3);
}

void pre_init(CONF_node *, CONF_node *, const char *)
{
    for (AVG_shifting &a : g_avg)
        AVG_shift_init(&a);
    g_last_instant = {};
    g_last_instant.start_time = g_last_instant.in.start_time = g_last_instant.ra.start_time = -1;
    for (int q = 0; q < BMI_QUANTITIES; ++q)
        *field(&g_last_instant.in, q) = *field(&g_last_instant.ra, q) = MISSING_VALUE;
    g_last_instant.in.Ng = g_last_instant.ra.Ng = MISSING_VALUE;
}

void drop_comms(void)
{
    queue_status(FALSE);
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

/* One report line: TRUE when it held at least one measured quantity. An impossible N is
 * missing, and counted as a bad report (FALSE when that ends comms). */
BOOL process_report(const char *line)
{
    double values[BMI_QUANTITIES];
    unsigned found;
    BOOL have_fill;
    int hits = BMI_parse_line(line, values, &found, &g_last_instant.fill_count, &have_fill);
    if ((found & (1u << BMI_N)) && !CNC_judge_concentration(&values[BMI_N]) &&
        !FRAME_bad_report())
        return FALSE;
    for (int q = 0; q < BMI_QUANTITIES; ++q) {
        if (!(found & (1u << q)))
            continue;
        if (LOG_avg_averaging(&g_lac))
            AVG_shift_add(&g_avg[q], values[q]);
        *field(&g_last_instant.in, q) = values[q];
        *field(&g_last_instant.ra, q) = AVG_shift_running_avg(&g_avg[q]);
        if (q == BMI_N)
            g_last_instant.in.Ng = g_last_instant.ra.Ng = AVG_shift_running_stddev(&g_avg[q]);
    }
    return hits > 0;
}

/* The status report: its first line within 5 s, then lines until none comes within 0.25 s;
 * every line must hold a measured quantity. `first` gets the arrival of the first line. */
BOOL read_report(FTIME *first)
{
    char line[CNC_LINE_SIZE];
    if (!CNC_write("status\r") || !CNC_read_line(line, 5.0, -1))
        return FALSE;
    *first = UTIL_ftime();
    if (!process_report(line))
        return FALSE;
    while (CNC_read_line(line, 0.25, -1))
        if (!process_report(line))
            return FALSE;
    return TRUE;
}

BOOL start_comms(void)
{
    FTIME first;
    if (!CNC_write("autorpt=0\r") || !CNC_flush(0.5) || !CNC_write("rptlabel=1\r") ||
        !CNC_flush(0.5) || !CNC_write("status\r"))
        return FALSE;
    UTIL_fsleep(0.25);
    g_bad_reports = 0;
    if (!CNC_flush(0.5) || !read_report(&first))
        return FALSE;
    queue_status(TRUE);
    return TRUE;
}

BOOL instrument_work(void)
{
    FTIME first;
    if (!read_report(&first))
        return FALSE;
    g_last_instant.start_time = g_last_instant.in.start_time = g_last_instant.ra.start_time = first;
    queue(MSG_CPC_BMI1710_INSTANT, &g_last_instant, sizeof g_last_instant,
          "NET_CPC_BMI1710_Instant");
    NET_COMMON_CNC_Instant common = {first, g_last_instant.in.N, g_last_instant.ra.N};
    queue(MSG_COMMON_CNC_INSTANT, &common, sizeof common, "NET_COMMON_CNC_Instant");
    return TRUE;
}

void clear_avgs(void)
{
    for (AVG_shifting &a : g_avg)
        AVG_shift_clear(&a);
}

void write_avg(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "a", t);
    NET_CPC_BMI1710_Reading r = {};
    r.start_time = t;
    for (int q = 0; q < BMI_QUANTITIES; ++q)
        *field(&r, q) = AVG_shift_avg(&g_avg[q]);
    r.Ng = AVG_shift_stddev(&g_avg[BMI_N]);
    queue(MSG_CPC_BMI1710_AVERAGE, &r, sizeof r, "NET_CPC_BMI1710_Reading");
    NET_COMMON_CNC_Avg common = {t, r.N};
    queue(MSG_COMMON_CNC_AVERAGE, &common, sizeof common, "NET_COMMON_CNC_Avg");
    clear_avgs();
}

void write_monitor(LOG_file *, FTIME) {}

void instrument_cleanup(void)
{
    for (AVG_shifting &a : g_avg)
        AVG_shift_delete(&a);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "a", "F;N;Tu;T1;T2;T3;T4;Q1;Q2;PCT1;PCT2;PCT3;PCT4;PCT5", g_lmd, local,
                      TRUE);
}

const FRAME_client g_client = {
    .type = "cpc_bmi1710",
    .header_line = "!fil;kiv2;revision,$Revision: 3802 $ Sep 12 2012 17:49:54",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .drop_comms = drop_comms,
    .write_avg = write_avg,
    .write_monitor = write_monitor,
    .clear_avgs = clear_avgs,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = FRAME_pause{FRAME_PAUSE_INST_SLEEP, 0.25, FALSE},
    .long_pause = CNC_LONG_PAUSE,
    .options = CNC_FRAME_OPTIONS,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
