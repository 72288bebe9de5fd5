/* The model 3010 counter's answers, judged as pure functions: the count line of "DC", the
 * answer to "A00", and the status poll with the instrument flags it builds, run over an
 * exchange callback so that it is independent of the serial link. */
#ifndef KIV2_CLIENTS_CPC_3010_REPLY_H
#define KIV2_CLIENTS_CPC_3010_REPLY_H

#include "consts.h"

/* Instrument flags (the status word, "F2"). */
#define CPC3010_FLAG_NOT_READY 0x0001
#define CPC3010_FLAG_LIQUID_LOW 0x0002
#define CPC3010_FLAG_VACUUM 0x0004

/* The answer to "DC": two integers "%d,%d", the counting time in seconds first, then the
 * count. Blanks before each number and after the last are allowed; anything else (a missing
 * number, other text, a number beyond an int) gives FALSE. Negative values parse; the caller
 * judges them. */
BOOL CPC3010_parse_counts(const char *line, int *seconds, int *counts);

typedef enum {
    CPC3010_A00_OK,          /* "OK" */
    CPC3010_A00_SWITCHERROR, /* "SWITCHERROR": the counter's switches are wrong */
    CPC3010_A00_OTHER        /* any other line */
} CPC3010_a00_answer;
CPC3010_a00_answer CPC3010_check_resp(const char *line);

/* Each status answer is compared whole and case-sensitively. */
BOOL CPC3010_is_ready(const char *r5_answer);  /* "READY" */
BOOL CPC3010_is_full(const char *r0_answer);   /* "FULL" */
BOOL CPC3010_has_vacuum(const char *rv_answer); /* "VAC" */

/* One command written and its answer line read into `answer` (256 characters); FALSE when
 * the write or the read failed. */
typedef BOOL (*CPC3010_exchange_fn)(void *user, const char *command, char *answer);
#define CPC3010_ANSWER_SIZE 256

/* The values of one status poll. */
typedef struct CPC3010_polled_s {
    double display_concentration; /* "RD" */
    double T_condenser;           /* "R1" */
    double T_saturator;           /* "R2" */
    WORD flags;                   /* from "R5", "R0" and, only while not ready, "RV" */
} CPC3010_polled;

/* Asks "RD", "R1", "R2", "R5", "R0" and, when not ready, "RV", in that order, and fills `out`
 * as the answers come (numbers through UTIL_atofv). FALSE at the first failed exchange, with
 * the values read so far in `out`; its flags are then not to be used. */
BOOL CPC3010_poll_status(CPC3010_exchange_fn exchange, void *user, CPC3010_polled *out);

#endif
