/* The model 3781 counter's records, judged as pure functions: its data records ("D"), its
 * status records ("S") and the concentration from a data record's count. */
#ifndef KIV2_CLIENTS_CPC_3781_REPLY_H
#define KIV2_CLIENTS_CPC_3781_REPLY_H

#include "consts.h"

/* What the first character of a line's first field makes it. */
typedef enum {
    CPC3781_BAD,     /* no field, or a character that starts no record */
    CPC3781_DATA,    /* 'D' */
    CPC3781_STATUS,  /* 'S' */
    CPC3781_IGNORED, /* 'A', 'C', 'L': records the client does not use */
} CPC3781_kind;
CPC3781_kind CPC3781_record_kind(const char *line);

/* The values of a data record: flags (field 2, hexadecimal, 16 bits), counting time t
 * (field 5, s) and count C (field 6). FALSE, `out` untouched, when a field is missing. */
typedef struct CPC3781_data_s {
    WORD flags;
    double seconds;
    double counts;
} CPC3781_data;
BOOL CPC3781_parse_data(const char *line, CPC3781_data *out);

/* The values of a status record, in the order of its fields 1 to 5. */
typedef struct CPC3781_status_s {
    double Q;           /* field 1 x 0.001, L/min; missing stays missing */
    double P;           /* 2 */
    double T_saturator; /* 3 */
    double T_growth;    /* 4 */
    double T_optics;    /* 5 */
} CPC3781_status;
/* Reads fields 1 to 5 in turn into `out`, each stored as soon as it is read, so a record cut
 * short keeps the values before the missing field. FALSE when a field is missing. */
BOOL CPC3781_parse_status(const char *line, CPC3781_status *out);

/* N of a data record: C / (t q_cfg) when the sample flow key was given, else C / (t Q) with
 * the reported flow Q in L/min turned into cm^3/s. Missing when t or the flow is not above 0
 * or missing (no reading, or no flow reported yet). */
double CPC3781_concentration(double counts, double seconds, BOOL flow_set, double q_cfg,
                             double q_lpm);

#endif
