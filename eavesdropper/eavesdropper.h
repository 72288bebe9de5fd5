/* What the eavesdropper's units share with its main loop: the blink counter and the dialog
 * attributes. */
#ifndef EAVES_EAVESDROPPER_H
#define EAVES_EAVESDROPPER_H

#include <curses.h>

/* Raised by one every 0.2 s by the main loop; the filters blink their cursors on it. */
extern unsigned long g_tick;

/* Every dialog of the eavesdropper: plain text, the focus in bold. */
#define EAVES_DLG_ATTR 0
#define EAVES_DLG_FOCUS A_BOLD

/* Dialog styles: option buttons, closing buttons, list entries and the list's last entry. */
#define EAVES_STYLE_OPTION 2
#define EAVES_STYLE_CLOSE 3
#define EAVES_STYLE_LIST 8
#define EAVES_STYLE_LIST_LAST 9

#endif
