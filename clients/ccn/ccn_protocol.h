/* The CCN counter's serial lines: status lines ("H") and count lines ("C"), either of which
 * may carry the other embedded after its own fields. Pure parsing, unit-tested directly. */
#ifndef KIV2_CLIENTS_CCN_PROTOCOL_H
#define KIV2_CLIENTS_CCN_PROTOCOL_H

#include "consts.h"

/* The fifteen values of a status line, in the order of its fields (and of the averagers). */
enum {
    CCN_SS_SETTING, CCN_T1, CCN_T2, CCN_T3, CCN_T_SAMPLE, CCN_T_INLET, CCN_T_OPC, CCN_T_NAFION,
    CCN_Q_SAMPLE, CCN_Q_SHEATH, CCN_P_SAMPLE, CCN_I_LASER, CCN_V_FSM, CCN_T_GRADIENT,
    CCN_V_PROP_VALVE, CCN_N_STATUS_VALUES
};
#define CCN_N_BINS 21
/* Lines are read into buffers of this size, their fields into buffers of CCN_FIELD_SIZE. */
#define CCN_LINE_SIZE 256
#define CCN_FIELD_SIZE 64

typedef struct CCN_status_line {
    double v[CCN_N_STATUS_VALUES]; /* missing value for a field without a number */
    BOOL stable;                   /* the temperatures are reported stable */
    WORD alarm;                    /* the alarm word (low byte, 0x100 for a negative alarm) */
} CCN_status_line;

typedef struct CCN_count_line {
    int bin_number;
    double cnc;             /* cm^-3 */
    double dN[CCN_N_BINS];  /* bins 1 to 21 */
} CCN_count_line;

/* Where the parsed lines go, each as it is complete: an embedded line before the line that
 * carries it. */
typedef struct CCN_report_sink {
    void (*status)(const CCN_status_line *s, void *user);
    void (*counts)(const CCN_count_line *c, void *user);
    void *user;
} CCN_report_sink;

/* Parses one line. FALSE when it begins with neither 'H' nor 'C' or lacks a field its parser
 * reads; an embedded line that is bad is dropped and does not make the outer line bad. */
BOOL CCN_parse_report(const char *line, const CCN_report_sink *sink);

/* The alarm word of an alarm field's integer: its low byte, with 0x100 when negative. */
WORD CCN_alarm_word(int a);

#endif
