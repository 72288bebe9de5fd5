/* The particle counter family's shared code, on the client frame: the number concentration
 * from counts, the sample flow key, the averager of N and the instrument flags, the common
 * messages 37 and 38 beside each model's own average, instant and status, and the hooks that
 * every counter shares. A model's client gives its messages in a CNC_model and names the
 * common hooks in its frame table. */
#ifndef KIV2_CLIENTS_CNC_COMMON_H
#define KIV2_CLIENTS_CNC_COMMON_H

#include "frame/frame.h"

#include "avg.h"
#include "conf.h"
#include "consts.h"
#include "netmsg.h"
#include "util.h"

/* The sample flow of the counters without a flow of their own: 1.415 L/min in cm^3/s. */
#define CNC_DEFAULT_Q_CC_S 23.58333333
/* The key of the sample flow, relative to the client's subtree. */
#define CNC_KEY_Q_CC_S "Q_cnc_cc_s"

/* ---- Computations ------------------------------------------------------------------------ */
/* N = counts / (seconds * flow), in cm^-3; the missing value when the counting time or the
 * flow is not above 0 (or a value is not finite), since such a reading is no sample. */
double CNC_concentration(double counts, double seconds, double q_cc_s);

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

/* A model: its messages and its status. */
typedef struct CNC_model {
    int msg_average, msg_instant, msg_status;
    const char *average_name, *instant_name, *status_name;
    size_t status_size;
    double default_q; /* flow when "Q_cnc_cc_s" is absent */
    /* Fills the model's status (`status_size` bytes, zeroed on entry) with the comms state
     * and the instrument flags, every other field as the model's "no news" says. */
    void (*make_status)(void *status, BOOL have_comms, WORD flags);
} CNC_model;

/* ---- Logged variables shared by the family (rows of each model's LOG_map_defn table) ------ */
inline constexpr LOG_map_defn CNC_LMD_N = {
    "N", "*@05.1f", nullptr, LVT_AVG_SHIFTING, &g_avg_concentration, nullptr, nullptr, nullptr,
    "CN Concentration (cm^-3)"};
inline constexpr LOG_map_defn CNC_LMD_F2 = {
    "F2", "%04X", "FFFF", LVT_WORD, &g_avg_flags, nullptr, nullptr, nullptr, "Instrument flags"};
inline constexpr LOG_map_defn CNC_LMD_F1 = {
    "F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "System flags"};
inline constexpr LOG_map_defn CNC_LMD_END = {
    nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr};

/* ---- The family's changes to the frame's comms loop ----------------------------------------- */
#define CNC_LONG_PAUSE (FRAME_pause{FRAME_PAUSE_INST_SLEEP, 10.0, FALSE})
#define CNC_NO_PAUSE (FRAME_pause{FRAME_PAUSE_NONE, 0.0, FALSE})
/* drop_comms runs before "Failed to initialize comms" as well. */
#define CNC_FRAME_OPTIONS FRAME_DROP_ON_FAILED_START

/* ---- Hooks ------------------------------------------------------------------------------ */
/* pre_init's common part: the averager, the flags and the flow key. A bad flow ends the
 * program with the configuration exit code (3) and the reason on stderr. */
void CNC_pre_init(const CNC_model *model, CONF_node *local);
/* drop_comms's common part: the status without comms, and the flags forgotten. */
void CNC_drop_comms(void);
void CNC_write_monitor(LOG_file *lf, FTIME t);
void CNC_clear_avgs(void);
void CNC_instrument_cleanup(void);

/* ---- Readings and status ----------------------------------------------------------------- */
/* N into the averager while the averaging control allows it. */
void CNC_add_sample(double n);
/* Queues a status of the model's (flags 3). */
void CNC_queue_status(const void *status);
/* A status word read from the instrument: a change is stored and announced in the model's
 * status; while averaging, the word is ORed into "F2". */
void CNC_note_flags(WORD flags);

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

#endif
