/* The pulse-counting interface's count lines, judged as pure functions: which lines carry
 * counts, the count of the configured channel, and the "Channel" key. */
#ifndef KIV2_CLIENTS_CPC_PULSE_REPLY_H
#define KIV2_CLIENTS_CPC_PULSE_REPLY_H

#include "consts.h"

typedef enum {
    CPCPULSE_SHORT, /* 14 characters or fewer: passed over, neither a count nor a bad report */
    CPCPULSE_COUNT, /* the channel's count, in counts per second */
    CPCPULSE_BAD    /* a character other than a digit or white space, or no such channel */
} CPCPULSE_line;

/* Judges one line (terminator removed); on CPCPULSE_COUNT `*count` is the count of `channel`
 * (from 1), looked for among the line's first 63 characters only. */
CPCPULSE_line CPCPULSE_parse_line(const char *line, int channel, double *count);

/* The "Channel" key as the counter's interface numbers it: an integer, 1 when absent, and 1
 * for 0 or less. It is read as atoi reads it: a text that is no integer reads as 0, so
 * channel 1, and "2x" as 2; `*junk` says that the text was not wholly an integer. */
int CPCPULSE_channel(const char *text, BOOL *junk);

#endif
