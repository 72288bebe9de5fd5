/* The model 3775 counter's answers, judged as pure functions: its status line ("RALL") and
 * the concentration from its count and flows. */
#ifndef KIV2_CLIENTS_CPC_3775_REPLY_H
#define KIV2_CLIENTS_CPC_3775_REPLY_H

#include "consts.h"

/* The values of one status line. */
typedef struct CPC3775_rall_s {
    double display_concentration; /* field 0 */
    WORD flags;                   /* field 1, hexadecimal */
    double T_saturator;           /* 2 */
    double T_condenser;           /* 3 */
    double T_optics;              /* 4 */
    double T_cabinet;             /* 5 */
    double P_ambient;             /* 6, kPa on the line, hPa here */
    double P_orifice;             /* 7, likewise */
    double P_nozzle;              /* 8, likewise */
    double I_laser;               /* 9 */
    int liquid;                   /* 10: a word, then the level in parentheses */
} CPC3775_rall;

/* Parses the 11 comma-separated fields (more are ignored). Numbers through UTIL_atofv; a
 * pressure is multiplied by 10 unless missing. FALSE, with `out` untouched, when a field is
 * missing or longer than 63 characters, or field 10 is not a word followed by an integer in
 * parentheses. */
BOOL CPC3775_parse_rall(const char *line, CPC3775_rall *out);

/* N = counts / flow, the flow being `q_cfg` when the sample flow key was given or the measured
 * flow `qs_ccs` is missing, and the measured flow otherwise. Missing when the count is missing
 * or the flow is not above 0 (a counter that reports no flow gives no number). */
double CPC3775_concentration(double counts, double qs_ccs, BOOL flow_set, double q_cfg);

/* The answer to "RSF" (cm^3/min) in cm^3/s, and that flow in L/min; both keep the missing
 * value. */
double CPC3775_sample_flow(double rsf);
double CPC3775_flow_lpm(double qs_ccs);

#endif
