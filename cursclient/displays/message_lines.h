/* The conversation lines of the operator messaging window: twelve lines of 58 characters,
 * each message starting on a line of its own with its UTC time and continuing on indented
 * lines; when all lines are taken, the oldest scrolls out. Pure logic, no curses. */
#ifndef KIV2_CURSCLIENT_MESSAGE_LINES_H
#define KIV2_CURSCLIENT_MESSAGE_LINES_H

#include "consts.h"

#include <cstddef>

#define MESSAGE_LINES 12
#define MESSAGE_LINE_WIDTH 58
#define MESSAGE_TEXT_COLUMN 9

/* Lines are not terminated; a line whose first character is NUL is free. */
typedef char MESSAGE_lines[MESSAGE_LINES * MESSAGE_LINE_WIDTH];

/* Adds a message sent at `time_sent` whose text is at most `size` bytes of `text` (up to its
 * NUL, so an unterminated field is read only within its bound). */
void MESSAGE_add_lines(MESSAGE_lines lines, FTIME time_sent, const char *text, size_t size);

#endif
