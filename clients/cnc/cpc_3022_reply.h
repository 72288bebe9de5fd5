/* The model 3022 counter's answers, judged as pure functions: the first two lines of its data
 * block (counting time and count) and the status poll with the instrument flags it builds, run
 * over an exchange callback so that it is independent of the serial link. */
#ifndef KIV2_CLIENTS_CPC_3022_REPLY_H
#define KIV2_CLIENTS_CPC_3022_REPLY_H

#include "cpc_3010_reply.h"

/* Instrument flags (the status word, "F2"). */
#define CPC3022_FLAG_NOT_READY 0x0001
#define CPC3022_FLAG_LIQUID_LOW 0x0002

/* Lines of the data block: the counting time, the count, then fillers. */
#define CPC3022_BLOCK_LINES 17

/* A line that begins, after any white space, with a decimal integer (a sign allowed); what
 * follows it is not examined. FALSE (and `*value` 0) when it begins with none or the number
 * is beyond an int. Serves the counting time (first line) and the count (second line). */
BOOL CPC3022_leading_int(const char *line, int *value);

/* The values of one status poll. */
typedef struct CPC3022_polled_s {
    double display_concentration; /* "RD" */
    double T_condenser;           /* "R1" */
    double T_saturator;           /* "R2" */
    double T_optics;              /* "R3" */
    double Q;                     /* "R4" x 0.06, L/min */
    WORD flags;                   /* from "R5" and "R0" */
} CPC3022_polled;

/* Asks "RD", "R1", "R2", "R3", "R4", "R5" and "R0", in that order, and fills `out` as the
 * answers come (numbers through UTIL_atofv; the flow times 0.06 unless missing). FALSE at the
 * first failed exchange, with the values read so far in `out`; its flags are then not to be
 * used. */
BOOL CPC3022_poll_status(CPC3010_exchange_fn exchange, void *user, CPC3022_polled *out);

#endif
