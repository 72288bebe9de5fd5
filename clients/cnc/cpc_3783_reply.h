/* The model 3783 counter's answers, judged as pure functions: its data record ("RRD"), its
 * status record ("RRS"), its liquid answer ("RLL"), the clock command and N. */
#ifndef KIV2_CLIENTS_CPC_3783_REPLY_H
#define KIV2_CLIENTS_CPC_3783_REPLY_H

#include "consts.h"

#include <ctime>

/* The values of a data record. */
typedef struct CPC3783_data_s {
    WORD flags;                   /* field 3, hexadecimal, low 16 bits */
    double display_concentration; /* 4 */
    double live_time;             /* 6, s */
    double counts;                /* 7 */
    double V_photo;               /* 8, mV */
    double V_pulse;               /* 10, mV */
} CPC3783_data;
/* FALSE, `out` untouched, when field 0 does not begin with 'D' or a field is missing. */
BOOL CPC3783_parse_data(const char *line, CPC3783_data *out);

/* The values of a status record, fields 1 to 7. */
typedef struct CPC3783_status_s {
    double P_absolute, P_vacuum, T_condenser, T_growth, T_optics, T_water, T_inlet;
} CPC3783_status;
/* FALSE, `out` untouched, when field 0 does not begin with 'S' or a field is missing. */
BOOL CPC3783_parse_status(const char *line, CPC3783_status *out);

/* The liquid answer: `full` when field 0 is "FULL" in any case; the level from field 1 when
 * `level` is not NULL (the start of comms reads only the state). FALSE when a field needed is
 * missing. */
BOOL CPC3783_parse_liquid(const char *line, BOOL *full, int *level);

/* The clock command for the UTC time `t`: "SR,2012,9,12,7,5,9\r". */
void CPC3783_clock_command(time_t t, char *out, size_t size);

/* N = counts / (live time x flow); the flow is `q_cfg` when the sample flow key was given,
 * else the counter's fixed 0.12 L/min. Missing when the live time is missing or not above 0,
 * or the count is missing. */
double CPC3783_concentration(double counts, double live_time, BOOL flow_set, double q_cfg);

#endif
