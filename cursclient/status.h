/* STATUS: the status line on the screen's last row: one character per instrument, bright
 * while its client logs, and the UTC clock with the decimal day at the right. */
#ifndef KIV2_CURSCLIENT_STATUS_H
#define KIV2_CURSCLIENT_STATUS_H

#include "consts.h"

#include <cstddef>

typedef struct STATUS_entry {
    char log_char;   /* the instrument's identifier character */
    BOOL is_logging; /* its client writes data files */
    DWORD uid;       /* the entry's own number */
} STATUS_entry;

/* Width of the clock text. */
#define STATUS_CLOCK_LEN 34

BOOL STATUS_init(void);
void STATUS_cleanup(void);
/* A new entry, placed before the first one whose character is not smaller (so equal
 * characters show the newer first); NULL when it cannot be made. */
STATUS_entry *STATUS_addentry(char log_char, BOOL is_logging);
void STATUS_deleteentry(STATUS_entry *se);
void STATUS_setlogging(STATUS_entry *se, BOOL logging);
/* Draws the line; once a pass, after the screen was erased. */
void STATUS_update(void);

/* The clock text for `now`: "UTC: YYYY-MM-DD hh:mm:ss" and the decimal day (1 January
 * 00:00 is 1.00000), STATUS_CLOCK_LEN characters. `out` holds at least 35 bytes. */
void STATUS_format_clock(FTIME now, char *out, size_t size);

#endif
