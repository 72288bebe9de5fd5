/* The paged lower part shared by the displays of analog-input modules (the analog-input
 * parser, the uMAC): either the module's numbered input channels, three to a row, or the
 * named channel values its client publishes, two to a row, as instants, running averages or
 * last averages; with the keys, menu entries and mode bar that switch them. */
#ifndef KIV2_CURSCLIENT_AINVIEW_H
#define KIV2_CURSCLIENT_AINVIEW_H

#include "ainall_logic.h"
#include "instdisp.h"

#include <cstddef>

typedef struct AINVIEW_state {
    AINALL_vars *io_vars;  /* the client's named channel values, sorted ignoring case */
    int ai_page;           /* the page shown; the redraw clamps it */
    BOOL display_ch;       /* TRUE: the named values; FALSE: the numbered channels */
    AINALL_AverageMode am; /* which of the three values is shown */
} AINVIEW_state;

/* The starting view: named values, instants, page 0. FALSE when the list cannot be made. */
BOOL AINVIEW_init(AINVIEW_state *v);
void AINVIEW_cleanup(AINVIEW_state *v);

/* The numbered channels of the current mode: `n_ch` values from `ch` (a packed array, read
 * byte by byte), `n_ch` clamped to 0..`max_ch`. */
typedef struct AINVIEW_channels {
    const void *ch;
    int n_ch;
    int max_ch;
} AINVIEW_channels;

/* The analog set of the current mode: the instant's latest readings or running averages, or
 * the last average. */
template <class Instant, class Avg>
const auto &AINVIEW_source(const AINVIEW_state &v, const Instant &in, const Avg &avg)
{
    switch (v.am) {
    case AINALL_AM_RUNNING_AVG: return in.ra_analog_in;
    case AINALL_AM_AVG: return avg.ain;
    default: return in.analog_in;
    }
}

/* Draws the current page over `rows` rows from `first_row`; gives the number of pages. */
int AINVIEW_draw(INSTDISP_head *h, AINVIEW_state *v, int first_row, int rows,
                 const AINVIEW_channels &chans);
/* The mode bar's text: the mode's name, with the scroll hint from two pages on. */
const char *AINVIEW_bar_text(AINALL_AverageMode am, int pages);

/* A channel message of the display's own client (136, 139, 135) stored in its slot. TRUE
 * when the message was one. */
BOOL AINVIEW_take_channels(AINVIEW_state *v, const KIVMSG_proc_msg *pm);
/* 'a' and 'v' switch mode and view (taken); Page Down and Page Up move the page, and leave
 * the key to later takers. */
BOOL AINVIEW_keypress(AINVIEW_state *v, int key);
/* The menu's "V" and "A" entries on `row` and the next; the display's record holds its
 * state `state_offset` bytes from its start and is found again by the menu's uid. */
void AINVIEW_add_menu_entries(CURSDIALOG_dialog *dlg, int row, const AINVIEW_state *v,
                              size_t state_offset);

#endif
