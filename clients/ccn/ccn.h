/* kiv2.ccn's state and the calls between its units: the counter's averages and records
 * (ccn.cpp), the setpoint and its link (ccn_scan.cpp), the calibration scans
 * (ccn_calibration.cpp), the model program (ccn_model.cpp) and the bus commands
 * (ccn_commands.cpp). Everything runs on the main thread. */
#ifndef KIV2_CLIENTS_CCN_H
#define KIV2_CLIENTS_CCN_H

#include "frame/frame.h"

#include "avg.h"
#include "netmsg.h"

/* ---- The counter (ccn.cpp) ---------------------------------------------------------------- */
extern BOOL g_have_comms;
extern NET_CCN_Avg g_last_avg;
extern double g_avg_ss_calc; /* "Uc" of the average record */
extern BOOL g_written_avg;   /* record "a" of g_last_avg has been written */
extern BYTE g_avg_tdma_control_add, g_avg_tdma_control;
extern AVG_shifting g_avg_cpc; /* the reference counter's concentration */

void ccn_drop_comms(void);
void ccn_queue_status(BOOL have_comms, BOOL in_calibration);
/* Comms are given up at the next pass, with "Comms lost" and a new start (a failed
 * scheduled setpoint write). */
void ccn_lose_comms(void);
void ccn_clear_avgs(void);
/* The average at boundary t: messages 14 and 37, record "a" now or after the model. */
void ccn_log_avg(LOG_file *lf, FTIME t);
/* Record "a" of g_last_avg, stamped with its start. */
void ccn_write_avg_record(void);

/* ---- Setpoint, schedule and setpoint link (ccn_scan.cpp) ----------------------------------- */
extern double g_last_sp;
extern FTIME g_time_last_sp;
extern BOOL g_running_sps;
extern SERIALCOM_link g_tdma_lnk;
extern BOOL g_tdma_enable;

BOOL write_setpoint(double sp);
void broadcast_sp(void);
/* The setpoint keys and the schedule (post_init). */
void scan_setup(CONF_node *local);
/* MSG_CCN_SET_SCANNING. */
void scan_command(const NET_CCN_ScanningControl *c);
/* One pass of the setpoint link. */
void tdma_work(void);
/* The exit setpoint, while comms stand. */
void scan_exit(void);

/* ---- Calibration scans (ccn_calibration.cpp) -------------------------------------------- */
extern char g_tag_cpc[32];
extern double g_last_cal_dT, g_last_cal_volts, g_last_cal_diameter, g_last_cal_cpc;

void calibration_setup(CONF_node *local);
void calibration_cleanup(void);
BOOL calibration_running(void);
/* Whether samples enter the averagers now. */
BOOL should_average(void);
void start_calibration(int cycles);
void stop_calibration(void);
/* write_avg: the logging clock's average, unless a calibration holds it back. */
void calibration_write_avg(LOG_file *lf, FTIME t);
/* In log_avg: the step values of the current step into the "k" variables. */
void calibration_note_step(void);
/* A setpoint given by the operator: during a calibration it is the one restored after it. */
void calibration_save_sp(double sp);
/* During a calibration: the scanning message's setpoint fields. FALSE outside one. */
BOOL calibration_scanning(NET_CCN_Scanning *s);
/* MSG_COMMON_CNC_INSTANT from `source`. */
void calibration_reference(const char *source, const NET_COMMON_CNC_Instant *in);

/* ---- The model program (ccn_model.cpp) ---------------------------------------------------- */
void model_start(CONF_node *local);
/* TRUE when the average that started at t was handed to the model. */
BOOL issue_dmtmodel_calc(FTIME t);
void check_dmtmodel(void);
/* Each pass: what the model writes on its standard error is dropped. */
void model_drain(void);
void model_stop(void);

/* ---- Bus commands (ccn_commands.cpp) --------------------------------------------------------- */
void ccn_message_proc(KIVMSG_proc_msg *pm, void *user);
void ccn_subscribe(INST_link *link);

#endif
