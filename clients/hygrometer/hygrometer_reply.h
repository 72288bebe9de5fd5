/* The dew-point hygrometer's report line, judged as a pure function. */
#ifndef KIV2_CLIENTS_HYGROMETER_REPLY_H
#define KIV2_CLIENTS_HYGROMETER_REPLY_H

#include "consts.h"

typedef struct HYG_report {
    BOOL alarm;     /* the line holds "ALARM" */
    BOOL abc_cycle; /* the text after the alarm holds "ABC CYCLE": no values then */
    double Td, T, rh; /* fields 2, 4 and 6 (runs of blanks and tabs separate); a field
                       * without a number gives the missing value */
} HYG_report;

/* FALSE for a bad report: a data line lacking field 2, 4 or 6 (or one too long for its
 * buffer). Of a line holding "ALARM", only the text after the first "ALARM" is read. */
BOOL HYG_parse_report(const char *line, HYG_report *out);

#endif
