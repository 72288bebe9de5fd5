/* The lines a model 3010 counter sends while something else drives it, as the listen-only
 * client reads them: a time line (the counting time), then a count line; everything else is a
 * foreign line. Also the client's "Timeout" key. Pure functions, for the unit tests. */
#ifndef KIV2_CLIENTS_CPC_3010_PASSIVE_REPLY_H
#define KIV2_CLIENTS_CPC_3010_PASSIVE_REPLY_H

#include "consts.h"

/* A time line holds nothing but decimal digits and white space; `*seconds` is the number it
 * begins with (0 when it holds none). A number beyond an int makes the line foreign: FALSE. */
BOOL CPC3010P_time_line(const char *line, int *seconds);

/* A count line holds two integers "%d,%d" (as the active client's "DC" answer); `*counts` is
 * the first. FALSE for anything else; a negative count parses, the caller judges it. */
BOOL CPC3010P_count_line(const char *line, int *counts);

/* The "Timeout" key: seconds, "M:S" or "H:M:S". FALSE, leaving `*seconds` alone, for a text
 * that is no such duration or is not above 0 (reads of no length would never see a line). */
BOOL CPC3010P_read_timeout(const char *text, double *seconds);

#endif
