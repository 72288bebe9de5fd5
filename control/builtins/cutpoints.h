/* The decisions of the cut-point builtin that depend on nothing but their inputs: reading a
 * cut-point text and the output word of a cut. The builtin (cutpoints.cpp) applies them to
 * the bus; the unit tests call them directly. The console's cut-point display has names of
 * the same prefix, hence the namespace of the builtin's units. */
#ifndef KIV2_CONTROL_CUTPOINTS_H
#define KIV2_CONTROL_CUTPOINTS_H

#include "netmsg.h"

namespace control_cutpoints {

/* A cut size. */
typedef struct CUTPOINTS_cutpoint {
    int val;
} CUTPOINTS_cutpoint;

enum {
    CUTPOINTS_NONE = -1,
    CUTPOINTS_COARSE = 0,      /* 10 um */
    CUTPOINTS_FINE = 1,        /* 1 um */
    CUTPOINTS_FINE_SWITCH = 2, /* fine, during the first 2.2 s after a scheduled switch */
};

/* Seconds before its nominal time that a scheduled cut is applied, and how long after a
 * scheduled switch to fine the cut reads CUTPOINTS_FINE_SWITCH. */
#define CUTPOINTS_LEAD 1.1
#define CUTPOINTS_SWITCH_TIME 2.2

/* A cut-point text: its first field (split at ';' or ',', up to 64 characters) is "FINE"
 * (without case) for fine, any other text coarse, and nothing (empty or NULL) none.
 * `*plain` (when given) is FALSE for a text that names a cut but is neither "FINE" nor
 * "COARSE", or whose field is too long: taken as coarse, worth a report. */
CUTPOINTS_cutpoint CUTPOINTS_parse(const char *text, BOOL *plain);
/* TRUE for the values a cut can have (-1 to 2). */
BOOL CUTPOINTS_valid(int val);
/* The word of the impactor output: 0 for coarse, all ones for fine (1 or 2). */
DWORD CUTPOINTS_output_bits(CUTPOINTS_cutpoint c);

} // namespace control_cutpoints

#endif
