/* The ORBA photometer's pure computations: the report line and the instrument's answers as
 * text, the intensity words, the normalised intensities and the flow sensor voltage backed
 * out of the reported flow. Nothing here touches the bus, the port or the client's state. */
#ifndef KIV2_CLIENTS_ORBA3W_COMPUTE_H
#define KIV2_CLIENTS_ORBA3W_COMPUTE_H

#include "consts.h"

#include <cstddef>

#define ORBA_CHANNELS 10
#define ORBA_SPOTS 8
/* Fields of a data report: the type, eight values, then four words for each channel. */
#define ORBA_REPORT_FIELDS 49

/* One parsed data report. */
typedef struct ORBA_report {
    WORD flags;
    DWORD etime; /* instrument time */
    WORD filter_id;
    WORD spot;
    double Q, Qt, T_case, T; /* flow (slpm), volume (m^3), case and air temperature (C) */
    double ID[ORBA_CHANNELS], IR[ORBA_CHANNELS], IG[ORBA_CHANNELS], IB[ORBA_CHANNELS];
} ORBA_report;

typedef enum ORBA_line_kind {
    ORBA_LINE_BAD = 0,  /* not '0' first, or fewer than 49 fields: a bad report */
    ORBA_LINE_IGNORED,  /* begins with '0' but is no data report ("03") */
    ORBA_LINE_REPORT    /* a data report, parsed into the record */
} ORBA_line_kind;

/* Classifies a line and parses a data report. A bad line leaves `r` unchanged. */
ORBA_line_kind ORBA_parse_report(const char *line, ORBA_report *r);

/* An intensity word: 8 hexadecimal characters, most significant first, holding the bits of
 * an IEEE single; leading blanks skipped, characters after the eighth ignored, a character
 * that is no hexadecimal digit counts as 0. Empty, shorter than 8 characters, infinite or
 * not a number: the missing value. */
double ORBA_unpack_int(const char *word);

/* The value of an answer "name=value": the text after the first '=' with leading white
 * space skipped, at most 63 characters kept, trailing white space removed (it may be
 * empty). FALSE when there is no '=' or nothing follows it. */
BOOL ORBA_answer_value(const char *line, char *out, size_t size);

/* Up to four numbers of a list split at ',', ';' or ':' into `out`, in order; reading stops
 * at the first field that is absent or no number. Gives the count read; the rest of `out`
 * is left as it was. */
int ORBA_read_list(const char *text, double out[4]);

/* The factor of "Cal;Q": the second field of a list, else the whole value; the missing
 * value (no number) or a negative factor gives 1. */
double ORBA_cal_q_factor(const char *text);

/* Arithmetic that keeps the missing value: a missing operand gives a missing result. */
double ORBA_sub(double a, double b);
double ORBA_scale(double v, double factor);
/* a / b, missing when either is missing or b is 0. */
double ORBA_ratio(double a, double b);

/* The reference channel of a spot: 9 for the odd spots, 0 for the even ones. */
int ORBA_reference_channel(int spot);
/* (Is - Ds) / (Ir - Dr): a spot's reading over its reference, both dark-corrected. */
double ORBA_normalised(double Is, double Ds, double Ir, double Dr);

/* TRUE when `value` lies within around / (1 + band) .. around * (1 + band); values of opposite
 * signs never do, two negative ones are compared by their magnitudes. */
BOOL in_relative_band(double value, double around, double band);

/* The flow sensor voltage for flow `in` under the calibration polynomial
 * Q = c0 + c1 V + c2 V^2 + c3 V^3 (`cal` = c0..c3): among several roots the one in
 * [min, max] and nearest its middle. The missing value when there is none. */
double backout_cal(double in, const double cal[4], double min, double max);
/* The chosen one of `n` candidates (missing ones skipped): inside the bounds first, then
 * nearest the middle, the earlier on a tie. Either bound may be the missing value. */
double pick_root(double min, double max, int n, const double *candidates);

#endif
