/* kiv2.orba3w's program-wide state and the calls its units share. The units: the serial
 * protocol and start of comms (orba3w_protocol.cpp), the configuration (orba3w_conf.cpp), the
 * records (orba3w_records.cpp), the report pipeline with its averages and messages
 * (orba3w_report.cpp) and the frame table with the remaining hooks (orba3w_main.cpp). */
#ifndef KIV2_CLIENTS_ORBA3W_H
#define KIV2_CLIENTS_ORBA3W_H

#include "orba3w_compute.h"

#include "frame/frame.h"

#include "avg.h"
#include "netmsg.h"

#include <cstring>

/* Filter and spot states. */
enum {
    ST_RUN = 0,
    ST_WAIT_SPOT_STABLITY = 1,
    ST_IN_FILTER_CHANGE = 2,
    ST_IN_WHITE_CHANGE = 3,
    ST_FILTER_END_WAIT_STABLITY = 4,
    ST_WHITE_END_WAIT_STABLITY = 5,
    ST_PAUSE_RUN = 6,
    ST_PAUSE_SPOT_WAIT_STABLITY = 7,
    ST_REQUIRE_CHANGE = 8,
    ST_REQUIRE_WHITE = 9,
};

/* ---- Configuration (orba3w_conf.cpp) ------------------------------------------------------ */
typedef struct ORBA_config {
    double cal_Q = 1;                   /* "Cal;Q" factor */
    double cal_Q_HW[4];                 /* "Cal;QHardware"; all missing when absent */
    char wavelength[3][128];            /* "Config;Wavelength;B|G|R" */
    int flow_voltage_n = 10;            /* "Smoothing;FlowVoltage" */
    int stablity_max = 90, stablity_n_min = 90;
    double stablity_rsd = 0.001;
    int normalize_max = 60, normalize_n_min = 30;
    double normalize_rsd = 0.001;
    double spot_advance_add_delay = 8;  /* "Smoothing;Normalize;Delay" */
    double state_propagate_delay = 2;   /* "FilterDetectDelay" */
    double verify_white_band = 0.9;     /* "FilterWhiteBand" */
    int filter_change_detect = 0;       /* "Autodetect": FC_NONE 0 .. FC_BOTH 3 */
    double change_start_sample_limit = 1000, change_start_dark_limit = 1000;
    double change_end_band = 0.9, change_end_timeout = 3600;
    double pause_bypass_length = 30;    /* "Flow;RestartFlushTime" */
    BOOL flow_bypass = TRUE;            /* "Flow;DisableWithBypass" */
    double resume_maximum_time = 1800;  /* "ResumeTimeout" */
    double advance_spot_tr[3];          /* "SpotAdvanceTR" and its per-colour keys */
    BOOL enable_realtime_intensities = FALSE; /* "LogRTIntensities" */
    double area_m2[ORBA_SPOTS];         /* "Area_m2;1" .. ";8" */
} ORBA_config;

/* Reads the keys below `local`; absent keys keep their defaults, bad values are clamped. */
void ORBA_read_config(const CONF_node *local, ORBA_config *cfg);
extern ORBA_config g_cfg;

/* ---- Program-wide state ----------------------------------------------------------------- */
extern BOOL g_have_comms;
extern int g_orba_state;
extern int g_last_spot, g_last_filter_id;
extern DWORD g_last_etime;
extern char g_serial_number[16];
extern double g_cal_Q_readback[4];
extern double g_volume;
extern double g_current_Isam[4], g_current_Iref[4];
extern double g_filter_In[3];
extern double g_current_tr[3], g_last_tr[3], g_last_instant_tr[3];
/* The transmittance this report measured (missing where it measured none), and the volume at
 * which each `g_last_instant_tr` was measured. */
extern double g_report_tr[3], g_last_instant_volume[3];
extern double g_last_volume;
extern double g_bap_avg[3];
extern double g_length;
extern double g_pause_Qt;
extern WORD g_pause_spot;
extern BOOL g_average_paused, g_pause_bypassd;
extern AVG_shifting g_avg_Q, g_avg_T, g_avg_T_case, g_avg_ra_Bap[3];
extern AVG_fixed g_avg_VQ;
extern AVG_rinterval g_record_interval_avg;
extern FTIME g_record_interval_last_report;
extern AVG_fixed g_stablity_IB[ORBA_CHANNELS], g_stablity_IG[ORBA_CHANNELS],
    g_stablity_IR[ORBA_CHANNELS], g_stablity_ID[ORBA_CHANNELS];
extern AVG_fixed g_stablity_InB[ORBA_SPOTS], g_stablity_InG[ORBA_SPOTS], g_stablity_InR[ORBA_SPOTS];
extern AVG_fixed g_normalize_In[3];
extern NET_ORBA3W_Instant g_last_instant;
extern NET_COMMON_PSAP_Instant g_psap_instant;
extern NET_ORBA3W_Intensities g_last_stablity, g_last_white_filter;
extern NET_ORBA3W_FilterStatus g_filter_status;
extern BOOL g_have_pending_filter_status, g_have_filter_status, g_save_filter_status,
    g_need_filter_status;
extern FTIME g_filter_status_timeout;
extern FTIME g_filter_check_time, g_spot_start_accumulate_time, g_filter_change_start_time;
extern FTIME g_pause_bypass_time;
/* The spot of the last spot command while no report has shown a spot since (0: none), and
 * the time until which a report still showing spot 0 means the instrument has not moved yet. */
extern int g_awaited_spot;
extern FTIME g_awaited_spot_until;
extern WORD g_avg_flags, g_persist_flags, g_flags;
/* The span of the current average up to a pause of averaging. */
extern double g_average_pause_start_volume, g_average_pause_end_volume;
extern int g_average_pause_spot;
extern double g_average_pause_start_tr[3], g_average_pause_end_tr[3];

/* The members of the packed bus records lie on no natural boundary: through a pointer they
 * are read and written by bytes. */
inline double ORBA_get(const double *p)
{
    double v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void ORBA_put(double *p, double v)
{
    memcpy(p, &v, sizeof v);
}

/* Calls `f` on each of the 64 stability windows: four per channel, three per spot. */
template <class F> void ORBA_each_stablity_window(F f)
{
    for (int s = 0; s < ORBA_CHANNELS; s++)
        for (AVG_fixed *w : {&g_stablity_IB[s], &g_stablity_IG[s], &g_stablity_IR[s], &g_stablity_ID[s]})
            f(w);
    for (int k = 0; k < ORBA_SPOTS; k++)
        for (AVG_fixed *w : {&g_stablity_InB[k], &g_stablity_InG[k], &g_stablity_InR[k]})
            f(w);
}

/* Instrument flags the client sets. */
#define ORBA_FLAG_CHANGING 0x0001
#define ORBA_FLAG_NOT_WHITE 0x0100

/* ---- Serial protocol (orba3w_protocol.cpp) -------------------------------------------------- */
BOOL ORBA_start_comms(void);
void ORBA_drop_comms(void);
BOOL send_set_spot(int spot);
BOOL send_filter_change(BOOL changing);
/* drop_comms after a failed command: the frame starts comms again without "Comms lost". */
void ORBA_drop_comms_now(void);
/* A report line was read from the instrument. */
void ORBA_report_read(void);
/* Whether a command went to the instrument after the report in hand was read. The bus
 * messages that wait while a report is read are handed out before it is parsed, and one of
 * them may command the instrument (a flow stop sends "spot=0"): the report then tells of the
 * instrument before the command, and judged in the state the command made it would look like
 * the instrument going its own way. */
BOOL ORBA_report_predates_command(void);

/* ---- Filter and spot life cycle (orba3w_state.cpp) ----------------------------------------- */
/* What a step of the pipeline that may end the report gives. */
enum { ORBA_GO_ON = -1, ORBA_END_FALSE = 0, ORBA_END_TRUE = 1 };
/* The check time after a command: now + "FilterDetectDelay", or -1 without a delay. */
FTIME ORBA_check_time(void);
BOOL ORBA_check_time_passed(void);
void spot_advanced(void);
void set_active_spot(int spot);
void filter_change_start(BOOL white, const char *source);
void filter_change_end(BOOL wait, const char *source);
void filter_have_stablity(void);
BOOL check_filter_stablity(void);
BOOL check_autochange_start(void);
BOOL check_autochange_end(void);
/* Pipeline steps: the instrument's change flag (5), the resume of a saved status (11), the
 * spot keeping (13) and the state's own step (14). `flags` is the report's. */
void ORBA_flag_edges(WORD flags);
/* First of every report: the wait for a commanded spot ends when the instrument shows a spot,
 * or once the command's check time ("FilterDetectDelay") has passed. */
void ORBA_await_spot_update(const ORBA_report &r);
/* The commanded spot that a report showing spot 0 stands for while the instrument has not
 * moved yet; 0 when the report stands for itself. */
int ORBA_held_spot(const ORBA_report &r);
int ORBA_resume(const ORBA_report &r, WORD *flags);
int ORBA_keep_spot(const ORBA_report &r);
void ORBA_state_step(const ORBA_report &r, WORD *flags);

/* ---- Bus commands and flow locks (orba3w_commands.cpp) ------------------------------------- */
void ORBA_message_proc(KIVMSG_proc_msg *pm, void *user);
void set_flow_disable(BOOL disable);
BOOL ORBA_flow_locked(void);
void ORBA_clear_locks(void);

/* ---- Records (orba3w_records.cpp) ---------------------------------------------------------- */
void ORBA_define_records(LOG_file *lf, CONF_node *local);
void ORBA_write_monitor(LOG_file *lf, FTIME t);

/* ---- Reports, averages and messages (orba3w_report.cpp) ------------------------------------ */
BOOL ORBA_process_report(const char *line);
void ORBA_write_avg(LOG_file *lf, FTIME start_time);
void ORBA_clear_avgs(void);
void broadcast_filter_status(void);
/* A monitor text with the prefix as its first argument. */
void ORBA_monitor(int error, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
