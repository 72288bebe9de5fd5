/* What the line-oriented filters (Line by line, uMAC, Love PID) share: the cell screen above
 * an edit line, the marked line output, the send queue, and the reading of replay lines. */
#ifndef EAVES_LINEVIEW_H
#define EAVES_LINEVIEW_H

#include "cellscreen.h"

#include <cstdio>
#include <string>

/* Where a line comes from; each has its mark on the screen and in the log. */
typedef enum {
    LINEVIEW_RX = 0,       /* "=> " from the device */
    LINEVIEW_TX = 1,       /* "<= " another client's write */
    LINEVIEW_LOCAL_TX = 2, /* "<- " typed or replayed here */
    LINEVIEW_ERROR = 3,    /* "** " the filter's own error lines */
} LINEVIEW_SOURCE;

/* The edit line holds at most this many characters. */
#define LINEVIEW_EDIT_MAX 509

typedef struct {
    CELLSCREEN screen; /* LINES-2 rows */
    BYTE edit[512];    /* the edit line */
    size_t n_edit;
    SENDQUEUE send;
} LINEVIEW;

/* Empties the screen (freeing it), the edit line and the send queue. */
void LINEVIEW_clear(LINEVIEW *lv);
/* The edit line's keys, refused while a file is replayed. ENTER (10, 13) calls `enter` with
 * the line, NUL-terminated, and empties it. */
BOOL LINEVIEW_keypress(LINEVIEW *lv, int key, void (*enter)(const char *line, size_t n));
/* The screen and the edit line on row LINES-2. */
void LINEVIEW_redraw(LINEVIEW *lv);
/* Shows the line with its mark and logs the mark, the line and "\n" by the source.
 * `escape`: bytes other than alphanumerics, punctuation, LF, CR and the blank show as \XX. */
void LINEVIEW_addline(LINEVIEW *lv, LINEVIEW_SOURCE source, const void *bytes, size_t n,
                      BOOL escape);
void LINEVIEW_addtext(LINEVIEW *lv, LINEVIEW_SOURCE source, const std::string &text,
                      BOOL escape);
/* Replaces the send queue's content (at most its size; FALSE when cut). */
BOOL LINEVIEW_setsend(LINEVIEW *lv, const void *bytes, size_t n);

/* The next replay line, at most 511 characters (a longer line comes in pieces), without its
 * line end: a trailing LF, then a trailing CR. FALSE at the end of the file. */
BOOL LINEVIEW_readline(FILE *f, std::string &line);
/* A replay line that holds a NUL byte is sent by no filter (as text it would end at the NUL,
 * and its start would go out alone): TRUE, with the error line shown, for such a line. */
BOOL LINEVIEW_refuse_nul(LINEVIEW *lv, const std::string &line);
/* TRUE when `line` begins with `prefix`. */
BOOL LINEVIEW_starts(const std::string &line, const char *prefix);
/* The next command line of a replay in the framed filters (uMAC, Love PID): empty lines,
 * '#' comments, the device's "=> " lines and "**" error lines are skipped, a leading "<= " or
 * "<- " is removed. FALSE at the end of the file. */
BOOL LINEVIEW_next_command(FILE *f, std::string &line);

#endif
