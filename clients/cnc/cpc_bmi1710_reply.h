/* The BMI 1710 counter's status report, judged as pure functions: its labelled words
 * ("CONCN=1234") and the thirteen quantities with their scaling. */
#ifndef KIV2_CLIENTS_CPC_BMI1710_REPLY_H
#define KIV2_CLIENTS_CPC_BMI1710_REPLY_H

#include "consts.h"

#include <cstddef>

/* The measured quantities, in the order their labels are searched. */
enum {
    BMI_N, BMI_T4, BMI_PCT4, BMI_T1, BMI_PCT1, BMI_T2, BMI_PCT2, BMI_T3, BMI_PCT3, BMI_Q2,
    BMI_PCT5, BMI_Q1, BMI_Tu, BMI_QUANTITIES
};

/* The rest of the first word of `line` (words split at runs of blanks, tabs, CR and LF)
 * that begins with `label` in any case, into `out` (64 bytes). FALSE when no word does. */
BOOL BMI_extract_label(const char *line, const char *label, char *out, size_t size);

/* One report line: each quantity found gets its scaled value (the missing value when it is no
 * number) and its bit in `*found`; "FILLC=" sets `*fill_count` and `*have_fill`. Gives the
 * number of measured quantities found (the fill count is none). */
int BMI_parse_line(const char *line, double values[BMI_QUANTITIES], unsigned *found,
                   int *fill_count, BOOL *have_fill);

#endif
