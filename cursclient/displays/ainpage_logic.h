/* The paged list of the analog-input windows (the analog-input parser, the datalogger): the
 * numbered channels of a record of inputs, or the named channel variables of the client, as
 * instants, running averages or last averages, with the mode line's texts and the menu's
 * labels. Pure: pieces of text at rows and columns, tested without a terminal. */
#ifndef KIV2_CURSCLIENT_AINPAGE_LOGIC_H
#define KIV2_CURSCLIENT_AINPAGE_LOGIC_H

#include "ainall_logic.h"
#include "rowtext.h"

#include <vector>

/* What the window shows: the page, the view and the average mode. */
typedef struct AINPAGE_state {
    int ai_page;        /* from 0 */
    BOOL display_ch;    /* TRUE: the named variables; FALSE: the numbered channels */
    AINALL_AverageMode am;
} AINPAGE_state;

/* One page of a view, with the page kept within the pages there are. */
typedef struct AINPAGE_page {
    std::vector<ROWTEXT_piece> pieces;
    int page;
    int pages;
} AINPAGE_page;

/* The numbered channels 0 to n_ch - 1 of `ch` (n_ch kept within 0 and `max_ch`, the array's
 * length): three columns at x 1, 18 and 35, each "I%02d: *~3.4f", `rows` rows from
 * `first_row`. */
AINPAGE_page AINPAGE_channels(const double *ch, int n_ch, int max_ch, int page, int first_row,
                              int rows);
/* The variables in list order: two columns at x 1 and 25, each "%14s: * ~3.3f" with the value
 * of mode `am`. */
AINPAGE_page AINPAGE_variables(const AINALL_vars &vars, AINALL_AverageMode am, int page,
                               int first_row, int rows);
/* The view of `s`; stores the corrected page back. */
AINPAGE_page AINPAGE_view(AINPAGE_state *s, const double *ch, int n_ch, int max_ch,
                          const AINALL_vars &vars, int first_row, int rows);

/* The mode line: the mode's name, or with two pages or more its scrolling hint. */
const char *AINPAGE_mode_text(AINALL_AverageMode am, int pages);
AINALL_AverageMode AINPAGE_next_mode(AINALL_AverageMode am);
/* The menu entry offering the mode after `am`. */
const char *AINPAGE_next_mode_label(AINALL_AverageMode am);
/* The menu entry offering the other view. */
const char *AINPAGE_view_label(BOOL display_ch);
/* The slot of a channel message (MSG_IO_INSTANT, MSG_IO_RUNNINGAVG, MSG_IO_AVG); -1 for
 * others. */
int AINPAGE_channel_slot(int msg_type);

/* The window's keys: 'A' cycles the mode and 'V' flips the view (taken); Page Down and Page
 * Up turn the page but leave the key to later takers. TRUE when the key was taken. */
BOOL AINPAGE_keypress(AINPAGE_state *s, int key);
/* A menu entry's choice, carried as the button's data: the other view, or the next mode. */
typedef struct AINPAGE_choice {
    BOOL view;
    int value;
} AINPAGE_choice;
AINPAGE_choice AINPAGE_view_choice(const AINPAGE_state *s);
AINPAGE_choice AINPAGE_mode_choice(const AINPAGE_state *s);
void AINPAGE_choose(AINPAGE_state *s, const AINPAGE_choice &c);

#endif
