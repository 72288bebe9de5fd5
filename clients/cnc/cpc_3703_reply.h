/* The model 3703 counter's reading lines, judged as pure functions: a concentration followed
 * by its unit, "pt/cc" (per cm^3) or "pt/lt" (per litre), and its rescaling to the sample
 * flow. */
#ifndef KIV2_CLIENTS_CPC_3703_REPLY_H
#define KIV2_CLIENTS_CPC_3703_REPLY_H

#include "consts.h"

/* One line (terminator removed). "pt/cc" anywhere gives `*factor` 1 and the character just
 * before it becomes a decimal point; else "pt/lt" gives 0.001 and that character becomes a
 * '0'. The line is cut where the unit began and `*reading` is the number it then begins with
 * (the missing value when none). FALSE, a bad report, when neither unit is in the line or the
 * line begins with its unit (there is no character before it to stand for the number's end).
 * The caller's line is not changed. */
BOOL CPC3703_parse_line(const char *line, double *factor, double *reading);

/* N = factor x 23.58333333 / flow x reading, in that order: the reading rescaled from the
 * counter's nominal flow to the sample flow `q_cc_s`. A missing reading stays missing. */
double CPC3703_concentration(double factor, double reading, double q_cc_s);

#endif
