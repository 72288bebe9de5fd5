/* The scrolling screen of cells that every data filter draws, and the send queue that every
 * filter hands to the serial link. Each filter owns one of each. */
#ifndef EAVES_CELLSCREEN_H
#define EAVES_CELLSCREEN_H

#include "consts.h"

#include <cstddef>

/* One cell is a character in the low byte plus curses attributes; 0 is an empty cell. */
typedef struct {
    int *cells;  /* rows x cols cells, row after row; NULL until the first fit */
    size_t size; /* cells in the array */
    size_t ins;  /* the next cell to fill */
    int cols;    /* the width the array was laid out for */
} CELLSCREEN;

/* Empties the screen and frees its array (init and destroy of a filter). */
void CELLSCREEN_clear(CELLSCREEN *cs);
/* Makes the array cols x rows cells. Cells beyond the old size are cleared, the others keep
 * their place in the flat array and the insertion index stays. FALSE when there is no array
 * afterwards (no room on the screen, or the allocation failed: reported on stderr). */
BOOL CELLSCREEN_fit(CELLSCREEN *cs, int cols, int rows);
/* Adds one character: CR and LF start a new row (also from a row's start, so CR LF leaves an
 * empty row); a character that is neither alphanumeric, punctuation nor the blank is stored
 * as '.' with reverse video added. The screen scrolls before anything is stored past its
 * end, so no input can write outside it. Without an array the character is dropped. */
void CELLSCREEN_add(CELLSCREEN *cs, int c, int attr);
/* The column of the insertion index (0 without an array). */
int CELLSCREEN_column(const CELLSCREEN *cs);
/* Draws the cells on the rows from 0; with `cursor`, a blinking blank at the insertion
 * index when it lies inside the screen. */
void CELLSCREEN_draw(const CELLSCREEN *cs, BOOL cursor);

/* TRUE for a byte shown as itself: alphanumeric, punctuation or the blank (C locale). */
BOOL CELLSCREEN_printable(int c);

/* Bytes waiting to go to the device. */
#define SENDQUEUE_SIZE 512
typedef struct {
    BYTE bytes[SENDQUEUE_SIZE];
    size_t n;
} SENDQUEUE;

/* Appends one byte; FALSE (dropped) when the queue is full. */
BOOL SENDQUEUE_push(SENDQUEUE *q, BYTE b);
/* Moves up to `max` bytes from the queue's front into `out`; gives their number. */
size_t SENDQUEUE_take(SENDQUEUE *q, BYTE *out, size_t max);

#endif
