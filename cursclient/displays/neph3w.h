/* NEPH3W: what the three-wavelength nephelometer displays ("neph", "neph_passive",
 * "neph_aurora3000") share beyond the span check: the choice of data (latest reading, running
 * average, last average) and of scattering or counts, with their menu entries and the 'S'
 * key, and the status row. Their records begin with NEPH3W_head. */
#ifndef KIV2_CURSCLIENT_NEPH3W_H
#define KIV2_CURSCLIENT_NEPH3W_H

#include "nephview.h"
#include "outsidedisp.h"

#include <cstddef>

#include <string>
#include <vector>

typedef struct NEPH3W_head {
    NEPHVIEW_head sc;   /* first: the span-check workflow finds it there */
    int display_mode;   /* 0 latest reading, 1 running average, 2 last average */
    BOOL display_counts; /* counts instead of scattering */
} NEPH3W_head;

/* The initial copies of a client's messages: every double missing, the start times of the
 * averages -1, the instant's own -- missing -- and its `ambient` FALSE. Both kinds lay out
 * their average as start time then values, and their instant as start time, values, the
 * running average, `ambient` (a BOOL and 3 padding bytes) and more values. */
template <class Avg> void NEPH3W_missing_avg(Avg &a)
{
    outsidedisp::doubles_missing(&a, offsetof(Avg, s), sizeof a);
    a.start_time = -1;
}
template <class Instant> void NEPH3W_missing_instant(Instant &in)
{
    outsidedisp::doubles_missing(&in, offsetof(Instant, s), offsetof(Instant, running));
    outsidedisp::doubles_missing(&in, offsetof(Instant, ambient) + 4, sizeof in);
    in.start_time = MISSING_VALUE;
    NEPH3W_missing_avg(in.running);
    in.ambient = FALSE;
}

/* The view starts at the latest reading with scattering, and the span-check state as
 * NEPHVIEW_init makes it. */
BOOL NEPH3W_init(NEPH3W_head *h, const DISPLAY_match_params *mps, int cols, int rows,
                 DWORD uid);
/* The display's menu with "1 Hide window" and the view entry "2 Displaying ..."; the display
 * adds its own entries from row 3. NULL when there is no window. */
CURSDIALOG_dialog *NEPH3W_open_menu(NEPH3W_head *h, DWORD uid);
/* "S Display counts" or "S Display scattering" on `row`. */
void NEPH3W_add_counts_entry(NEPH3W_head *h, CURSDIALOG_dialog *menu, int row);
/* The span-check keys of both windows (NEPHVIEW_keypress), then 'S' toggles the counts while
 * one of them has the focus. */
BOOL NEPH3W_keypress(NEPH3W_head *h, void *private_data, int key, DWORD uid,
                     INSTDISP_open_menu_fn open_menu);
/* 'S' or 's': toggles the counts; FALSE for any other key. */
BOOL NEPH3W_toggle_counts(NEPH3W_head *h, int key);
/* The redraw: `rows` from row 1, the rule on row 8, on `status_row` blinking "NO COMMS"
 * without comms, else the span-check phase or the next zero; then the span-check window. */
void NEPH3W_update(NEPH3W_head *h, const std::vector<std::string> &rows, int status_row,
                   BOOL have_comms, FTIME next_zero);
/* The clean-up of a display whose record begins with the head. */
void NEPH3W_cleanup(void *private_data);

#endif
