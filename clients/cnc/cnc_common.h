/* The particle counter family's shared code, on the client frame: the number concentration
 * from counts, the sample flow key, the averager of N and the instrument flags, the common
 * messages 37 and 38 beside each model's own average, instant and status, and the hooks that
 * every counter shares, the serial exchanges and the one-second instant event. A model's
 * client describes itself in a CNC_model (messages, status, flow, records) and hands its own
 * hooks to CNC_frame, which adds the family's to its frame table. */
#ifndef KIV2_CLIENTS_CNC_COMMON_H
#define KIV2_CLIENTS_CNC_COMMON_H

#include "frame/frame.h"

#include "avg.h"
#include "conf.h"
#include "consts.h"
#include "eventat.h"
#include "netmsg.h"
#include "util.h"

/* The sample flow of the counters without a flow of their own: 1.415 L/min in cm^3/s. */
#define CNC_DEFAULT_Q_CC_S 23.58333333
/* The key of the sample flow, relative to the client's subtree. */
#define CNC_KEY_Q_CC_S "Q_cnc_cc_s"

/* ---- Computations ------------------------------------------------------------------------ */
/* N = counts / (seconds * flow), in cm^-3; the missing value when the counting time or the
 * flow is not above 0, the count is missing, or a value is not finite, since such a reading is
 * no sample. */
double CNC_concentration(double counts, double seconds, double q_cc_s);

/* A reading's N as a sample. An N that is negative or not finite never comes of particles
 * (but of a negative count or concentration, or of a tiny counting time or flow): it becomes
 * missing and the reading is a bad report (FALSE). A missing N is no sample, and no fault. */
BOOL CNC_judge_concentration(double *n);

/* One decimal integer at the start of `text` (white space before it skipped, a sign
 * allowed); `*end` after its digits. FALSE when there is none or it is beyond an int. */
BOOL CNC_parse_int(const char *text, const char **end, int *value);

/* Flows the instruments give in L/min, turned into cm^3/s, and back for display. */
double CNC_lpm_to_ccs(double lpm);
double CNC_ccs_to_lpm(double ccs);

/* The sample flow of "Q_cnc_cc_s" below `local`, or `default_q` when the key is absent.
 * FALSE when the value is not wholly a finite number above 0: a flow of no number would make
 * every concentration huge and trip the station's contamination. */
BOOL CNC_read_flow(const CONF_node *local, double default_q, double *q_cc_s);

/* ---- Program state shared by the family (owned by the program, alive until exit) --------- */
extern AVG_shifting g_avg_concentration; /* N; samples enter only while averaging is allowed */
extern double g_cfg_q_cnc;               /* sample flow in cm^3/s */
extern WORD g_last_flags;                /* instrument flags of the last status seen */
extern WORD g_avg_flags;                 /* flags seen while averaging this period: "F2" */
/* The running one-second instant event of the models with instants every second, or NULL. */
extern EVENTAT_event *g_eva_broadcast_instant;

/* A model's messages: average, instant and status, with their structures' names. */
typedef struct CNC_messages {
    int msg_average, msg_instant, msg_status;
    const char *average_name, *instant_name, *status_name;
    size_t status_size;
} CNC_messages;
/* A model's messages from their prefixes: CNC_MESSAGES(MSG_CPC_3010, NET_CPC_3010). */
#define CNC_MESSAGES(MSG, NET) \
    CNC_messages{MSG##_AVERAGE, MSG##_INSTANT, MSG##_STATUS, #NET "_Avg", #NET "_Instant", \
                 #NET "_Status", sizeof(NET##_Status)}

/* A model: its messages, its status, its flow and its records. */
typedef struct CNC_model {
    CNC_messages messages;
    /* Fills the model's status (`status_size` bytes, zeroed on entry) with the comms state
     * and the instrument flags, every other field as the model's "no news" says. */
    void (*make_status)(void *status, BOOL have_comms, WORD flags);
    double default_q;          /* flow when "Q_cnc_cc_s" is absent */
    const LOG_map_defn *lmd;   /* the logged variables */
    const char *record_a;      /* the variables of record "a" */
    const char *record_m;      /* and of record "m" ("" for none) */
} CNC_model;

/* make_status of the models whose status holds the comms state and the flags word, and of
 * those whose status is the comms state alone. */
template <class Status> void CNC_status_with_flags(void *status, BOOL have_comms, WORD flags)
{
    auto *s = static_cast<Status *>(status);
    s->have_comms = have_comms;
    s->flags = flags;
}
template <class Status> void CNC_status_comms_only(void *status, BOOL have_comms, WORD)
{
    static_cast<Status *>(status)->have_comms = have_comms;
}

/* ---- Serial exchanges on the instrument port: answers are lines ended by "\n\r" -------- */
#define CNC_LINE_SIZE 256
/* Writes a command, waiting as long as the serial server allows. */
BOOL CNC_write(const char *command);
/* Reads one line (without its terminator) into `line` (CNC_LINE_SIZE bytes); FALSE when none
 * came within `timeout` (burst -1: the link's default). */
BOOL CNC_read_line(char *line, double timeout, double burst);
/* A command and its answer line, read within `timeout` at the default burst time. */
BOOL CNC_exchange(const char *command, char *answer, double timeout);
/* A command answered by one number (UTIL_atofv: the missing value when the answer holds
 * none), within `timeout`; FALSE when no answer came. */
BOOL CNC_ask_number(const char *command, double *value, double timeout);
/* Discards pending input until the line has been quiet for the link's burst time. */
BOOL CNC_flush(double timeout);

/* ---- Logged variables shared by the family (rows of each model's LOG_map_defn table) ------ */
inline constexpr LOG_map_defn CNC_LMD_N = {
    "N", "*@05.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_concentration, nullptr, nullptr, nullptr,
    "CN Concentration (cm^-3)"};
/* The address of a monitor variable; only a double (LVT_DOUBLE) or an int (LVT_DWORD) goes
 * through, so a row can never read a field of another size. */
constexpr void *CNC_lmd_double(double *value) { return value; }
constexpr void *CNC_lmd_int(int32_t *value) { return value; }
/* A monitor variable: the double `field` of the model's latest instant, written as it is. */
#define CNC_LMD_MONITOR(instant, name, fmt, field, text) \
    LOG_map_defn{name, fmt, nullptr, LVT_DOUBLE, CNC_lmd_double(&(instant).field), nullptr, \
                 nullptr, nullptr, text}
/* The liquid level of the models whose instant reports one. */
#define CNC_LMD_LIQUID(instant) \
    LOG_map_defn{"ZLiquid", "%05d", nullptr, LVT_DWORD, CNC_lmd_int(&(instant).liquid), nullptr, \
                 nullptr, nullptr, "Instantaneous liquid level"}
inline constexpr LOG_map_defn CNC_LMD_F2 = {
    "F2", "%04X", "FFFF", LVT_WORD, &g_avg_flags, nullptr, nullptr, nullptr, "Instrument flags"};
inline constexpr LOG_map_defn CNC_LMD_F1 = {
    "F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"};
/* The system flags of the models without instrument flags. */
inline constexpr LOG_map_defn CNC_LMD_F = {
    "F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"};
inline constexpr LOG_map_defn CNC_LMD_END = {
    nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr};

/* ---- The family's changes to the frame's comms loop ----------------------------------------- */
#define CNC_LONG_PAUSE (FRAME_pause{FRAME_PAUSE_INST_SLEEP, 10.0, FALSE})
#define CNC_NO_PAUSE (FRAME_pause{FRAME_PAUSE_NONE, 0.0, FALSE})
/* The counters that stream their readings: 0.1 s, then one more message pass. */
#define CNC_STREAM_PAUSE (FRAME_pause{FRAME_PAUSE_FSLEEP, 0.1, TRUE})
/* drop_comms runs before "Failed to initialize comms" as well. */
#define CNC_FRAME_OPTIONS FRAME_DROP_ON_FAILED_START

/* ---- Hooks ------------------------------------------------------------------------------ */
void CNC_post_init(CONF_node *root, CONF_node *local, const char *prefix); /* CNC_drop_comms */
void CNC_define_records(LOG_file *lf, CONF_node *local);
/* pre_init's common part: the averager, the flags and the flow key. A bad flow ends the
 * program with the configuration exit code (3) and the reason on stderr. */
void CNC_pre_init(const CNC_model *model, CONF_node *local);
/* "Q_cnc_cc_s" was given: the models that measure their flow use the configured one instead. */
BOOL CNC_flow_configured(void);
/* drop_comms's common part: the status without comms, the flags forgotten and the
 * one-second instant event, where there is one, ended. */
void CNC_drop_comms(void);
void CNC_write_monitor(LOG_file *lf, FTIME t);
void CNC_clear_avgs(void);
void CNC_instrument_cleanup(void);

/* ---- Readings and status ----------------------------------------------------------------- */
/* N into the averager while the averaging control allows it. */
void CNC_add_sample(double n);
/* Queues a status of the model's (flags 3): as it is, or made by the model's make_status. */
void CNC_queue_status(const void *status);
void CNC_queue_model_status(BOOL have_comms, WORD flags);
/* A status word read from the instrument: a change is stored and announced in the model's
 * status; while averaging, the word is ORed into "F2". */
void CNC_note_flags(WORD flags);
/* While averaging, ORs the last status word into "F2". */
void CNC_average_flags(void);

/* start_comms and instrument_work of the counters that stream one reading a line unasked
 * (their process_report judges the line): the start flushes, takes the first line within
 * 2 s and, when it is good, sends the status with comms; each pass takes one line within 5 s
 * under the bad-report rule. */
BOOL CNC_stream_start(void);
BOOL CNC_stream_work(void);

/* Queues the model's average and 37 for the period that started at t. */
void CNC_queue_averages(const void *average, size_t size, FTIME t, double mean);
/* Queues the model's instant and 38 (flags 1). */
void CNC_queue_instants(const void *instant, size_t size, FTIME t, double in, double ra);

/* write_avg for the models whose average is the family's 24-byte record: record "a", the
 * model's average and 37, then a new period. */
template <class Avg> void CNC_write_avg(LOG_file *lf, FTIME t)
{
    LOG_write(lf, &g_lnk, "a", t);
    Avg a = {};
    a.start_time = t;
    a.concentration = AVG_shift_avg(&g_avg_concentration);
    a.stddev_concentration = AVG_shift_stddev(&g_avg_concentration);
    CNC_queue_averages(&a, sizeof a, t, a.concentration);
    CNC_clear_avgs();
}

/* The common tail of a reading in the models with an instant per reading: N into the averager
 * while averaging is allowed, into the instant, and the instant published. */
template <class Instant> void CNC_publish_instant(Instant *inst);
template <class Instant> void CNC_reading(Instant *inst, double n)
{
    CNC_add_sample(n);
    inst->concentration = n;
    CNC_publish_instant(inst);
}

/* The reading of the counters that stream one N a line: a good N is a reading with an instant
 * of its own; an impossible one is a bad report (FALSE). */
template <class Instant> BOOL CNC_stream_reading(double n)
{
    if (!CNC_judge_concentration(&n))
        return FALSE;
    Instant inst = {};
    CNC_reading(&inst, n);
    return TRUE;
}

/* A count over a counting time in whole seconds as a reading, N = C / (t Q); a counting time
 * of 0 gives none. */
template <class Instant> void CNC_count_reading(Instant *inst, int counts, int seconds)
{
    if (seconds != 0)
        CNC_reading(inst, CNC_concentration(counts, seconds, g_cfg_q_cnc));
}

/* Starts the one-second instant event (for the models with instants every second): it runs
 * at once and then one second after each run ends, calling `publish` with `instant` each
 * time. Ended by CNC_drop_comms, so no instant goes out while comms are down. */
void CNC_start_instant_event(void (*publish)(void *instant), void *instant);
/* The same for a model's latest instant, which each run publishes as it then is. */
template <class Instant> void CNC_start_instant_event(Instant *inst)
{
    CNC_start_instant_event(
        [](void *instant) { CNC_publish_instant(static_cast<Instant *>(instant)); }, inst);
}

/* Publishes an instant of the family's shape: the running values from the averager, the
 * publication time, the model's instant and 38 with its latest N. */
template <class Instant> void CNC_publish_instant(Instant *inst)
{
    inst->running.concentration = AVG_shift_running_avg(&g_avg_concentration);
    inst->running.stddev_concentration = AVG_shift_running_stddev(&g_avg_concentration);
    inst->start_time = inst->running.start_time = UTIL_ftime();
    CNC_queue_instants(inst, sizeof *inst, inst->start_time, inst->concentration,
                       inst->running.concentration);
}

/* A counter's frame table: the model's own entries as given, and the family's for the
 * average and monitor records, the averager, the long pause and the start-up options. A
 * table that names no drop_comms or post_init gets the family's. */
template <class Avg> constexpr FRAME_client CNC_frame(FRAME_client c)
{
    if (!c.drop_comms)
        c.drop_comms = CNC_drop_comms;
    if (!c.post_init)
        c.post_init = CNC_post_init;
    c.write_avg = CNC_write_avg<Avg>;
    c.write_monitor = CNC_write_monitor;
    c.clear_avgs = CNC_clear_avgs;
    c.instrument_cleanup = CNC_instrument_cleanup;
    c.define_records = CNC_define_records;
    c.long_pause = CNC_LONG_PAUSE;
    c.options |= CNC_FRAME_OPTIONS;
    return c;
}

#endif
