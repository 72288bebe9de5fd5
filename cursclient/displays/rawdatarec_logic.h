/* The raw serial recorder display's terminal without a screen: 12 rows of 70 characters
 * that the recorder's new lines scroll through, each stamped with the time it came. */
#ifndef KIV2_CURSCLIENT_RAWDATAREC_LOGIC_H
#define KIV2_CURSCLIENT_RAWDATAREC_LOGIC_H

#include "net_ds/rawdatarec.h"

#include <string>

#define RAWDATAREC_ROWS 12
#define RAWDATAREC_COLS 70
/* Continuation rows of a long line start here. */
#define RAWDATAREC_WRAP_COL 10

typedef struct RAWDATAREC_screen {
    char display_buffer[RAWDATAREC_ROWS * RAWDATAREC_COLS];
    int cur_line;    /* the row the next line starts on, 0 to 12 */
    FTIME last_time; /* the time of the last line shown, -1 before the first */
} RAWDATAREC_screen;

/* All blanks, on row 0, no line shown. */
void RAWDATAREC_screen_init(RAWDATAREC_screen *s);
/* Adds one line: "HH:MM:SS " (UTC, down to the second) unless the time is missing, then the
 * text up to its terminator or `len` characters, continued from column 10 on the rows after;
 * scrolls the oldest row off the top once all twelve are used. */
void RAWDATAREC_addline(RAWDATAREC_screen *s, FTIME reptime, const char *text, size_t len);
/* Adds the message's lines that came after the last one shown, earliest first, and keeps the
 * time of the last one added. Gives how many were added. */
int RAWDATAREC_updatelines(RAWDATAREC_screen *s, const NET_RAWDATAREC_Lines &lines);
/* Row `row` of the buffer as text, control characters as blanks. */
std::string RAWDATAREC_row(const RAWDATAREC_screen &s, int row);

#endif
