/* WINS: the console's window manager. It owns the terminal (curses and the colour pairs),
 * keeps every console window on a panel, decides which window has the focus, moves windows,
 * keeps them on the screen when the terminal changes size, saves the placement of named
 * windows, and offers the drawing helpers every display uses. */
#ifndef KIV2_CURSCLIENT_WINS_H
#define KIV2_CURSCLIENT_WINS_H

#include "consts.h"

#include <cstddef>
#include <curses.h>
#include <panel.h>

/* A window's name: at most 64 characters. */
typedef char WINS_UID[65];

typedef struct WINS_window {
    BOOL visible;  /* the window is shown */
    BOOL focused;  /* the window has the focus */
    WINDOW *win;   /* the drawing surface; always present while the window exists */
    PANEL *pan;    /* its panel, for stacking */
    DWORD flags;   /* WINS_FLAG_ bits, set by the display after WINS_create */
    WINS_UID ident;
    BOOL saveable; /* created with a name: its placement is saved */
    int cols;      /* the size the display asked for; the terminal may have shrunk it */
    int rows;
} WINS_window;

#define WINS_FLAG_ON_TOP 1    /* raised above every other window on every pass */
#define WINS_FLAG_AT_BOTTOM 2 /* pushed under the others while it has no focus */
#define WINS_FLAG_NO_FOCUS 4  /* never takes the focus from Tab or from a hidden window */

/* The console's attributes (colour pairs 1 to 6, see WINS_setcolors). */
#define WINS_ATTR_TEXT COLOR_PAIR(2)
#define WINS_ATTR_FOCUS (COLOR_PAIR(3) | A_BOLD)
#define WINS_ATTR_WARN COLOR_PAIR(5)
#define WINS_ATTR_WARN_BRIGHT (COLOR_PAIR(5) | A_BOLD)
#define WINS_ATTR_ERRORS COLOR_PAIR(6)
#define WINS_ATTR_PLAIN COLOR_PAIR(1)
#define WINS_ATTR_LOGGING (COLOR_PAIR(4) | A_BOLD)

/* Starts curses (key reading never blocks) and the colours of "Settings;EnableColor". */
BOOL WINS_init(void);
/* Deletes every window and ends curses. */
void WINS_cleanup(void);
/* Colour pairs with colour when asked for and the terminal has at least 8 pairs, else all
 * white on black (bold and reverse still mark what they mark). */
void WINS_setcolors(BOOL enable_color);

/* A hidden window of sx columns and sy rows. A non-empty ident (cut to 64 characters) names
 * it: its saved placement is restored (and its saved visibility: then it comes up focused).
 * Otherwise it is centred. NULL when curses cannot make it. Valid until WINS_delete. */
WINS_window *WINS_create(const char *ident, int sx, int sy);
void WINS_delete(WINS_window *win);

void WINS_show_window(WINS_window *win);
void WINS_focus_window(WINS_window *win);
void WINS_hide_window(WINS_window *win);
/* Moves to column px, row py, kept inside the screen above the status line. */
void WINS_absolute_move(WINS_window *win, int px, int py);
/* Moves by a step; a step past the right edge or onto the status line is refused. */
void WINS_relative_move(WINS_window *win, int dx, int dy);
void WINS_center(WINS_window *win);
/* New size at the same place; on failure the window keeps its old size. */
void WINS_set_size(WINS_window *win, int sx, int sy);

/* Drawing. The window's current attribute is used unless one is given. */
void WINS_blank_window(WINS_window *win);
void WINS_window_border(WINS_window *win, int attr);
/* `str` centred on row y, inside the border (a longer text is cut there), drawn as
 * WINS_put_text draws. */
void WINS_center_string(WINS_window *win, const char *str, int y);
/* At most `n` characters of `text` (up to its NUL) from column x of row y. Bus texts come
 * from anywhere: a control character (a tab, an escape) or a byte the terminal cannot show
 * would move the cursor across the border, so every character outside printable ASCII is
 * drawn as a blank. */
void WINS_put_text(WINS_window *win, int y, int x, const char *text, size_t n);
/* The frame of a console window: blanked, its border and `title` centred on row 0, all in
 * `attr`, which stays the window's attribute. */
void WINS_draw_frame(WINS_window *win, const char *title, int attr);
/* The attribute of a window's border and title: the focus attribute while it has the focus
 * and no dialog is open, else the text attribute. */
int WINS_frame_attr(const WINS_window *win);

WINS_UID *WINS_uid_of_window(WINS_window *win, WINS_UID *dst);
WINS_window *WINS_window_by_uid(const char *ident);

/* CTRL-W and ESC hide a focused window, the arrows move it. */
BOOL WINS_default_keyhandler(WINS_window *win, int key);
/* Tab and reverse Tab move the focus; a terminal resize brings every window back onto the
 * screen at the size its display asked for. */
BOOL WINS_keypress(int key);
/* Once a pass: hidden windows hidden, kept-on-top ones raised, kept-at-bottom ones lowered. */
void WINS_update(void);
/* Placement and visibility of every named window into "Windows;<ident>" of the tree. */
void WINS_save_window_setup(void);

#endif
