/* The views and status row that the three-wavelength nephelometer displays share. */
#include "neph3w.h"

#include "neph3w_logic.h"
#include "outsidedisp.h"

namespace {

// Reads the display's private data as a NEPH3W_head, which holds only when the head is the first
// member of the display's own struct. The result is null when there is no such display or it has
// no instrument name.
NEPH3W_head *neph3w_by_uid(DWORD uid)
{
    auto *h = static_cast<NEPH3W_head *>(DISPLAY_privatedata_by_uid(uid));
    return h && h->sc.inst.name[0] ? h : nullptr;
}

void NEPH3W_button_displaymode_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                     CURSDIALOG_widget *, void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // The menu carries only the uid, so the display is looked up at the moment of the press, and a
    // press for one that is gone merely closes the menu.
    if (NEPH3W_head *h = neph3w_by_uid(*static_cast<const DWORD *>(dlg_user_data)))
        h->display_mode = NEPH3W_next_view(h->display_mode);
}

void NEPH3W_button_displaycounts_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                       CURSDIALOG_widget *, void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    if (NEPH3W_head *h = neph3w_by_uid(*static_cast<const DWORD *>(dlg_user_data)))
        h->display_counts = !h->display_counts;
}

} // namespace

BOOL NEPH3W_init(NEPH3W_head *h, const DISPLAY_match_params *mps, int cols, int rows, DWORD uid)
{
    h->display_mode = 0;
    h->display_counts = FALSE;
    return NEPHVIEW_init(&h->sc, mps, cols, rows, uid);
}

CURSDIALOG_dialog *NEPH3W_open_menu(NEPH3W_head *h, DWORD uid)
{
    // The mode is passed through NEPH3W_view and stored back before the label is made, so the
    // label and the later step by NEPH3W_next_view start from the same value.
    h->display_mode = NEPH3W_view(h->display_mode);
    // May return null; the result is passed on, so callers have to test it before adding entries.
    CURSDIALOG_dialog *menu = INSTDISP_open_menu(&h->sc.inst, uid);
    if (menu)
        CURSDIALOG_add_button(menu, 1, 2, 0, 2, '2', NEPH3W_view_label(h->display_mode),
                              NEPH3W_button_displaymode_close, nullptr, 0, 0);
    return menu;
}

void NEPH3W_add_counts_entry(NEPH3W_head *h, CURSDIALOG_dialog *menu, int row)
{
    // The key 'S' is the same one that NEPH3W_toggle_counts takes outside the menu, and both ways
    // flip the same flag.
    CURSDIALOG_add_button(menu, 1, row, 0, 2, 'S', NEPH3W_counts_label(h->display_counts),
                          NEPH3W_button_displaycounts_close, nullptr, 0, 0);
}

BOOL NEPH3W_toggle_counts(NEPH3W_head *h, int key)
{
    if (key != 'S' && key != 's')
        return FALSE;
    h->display_counts = !h->display_counts;
    return TRUE;
}

BOOL NEPH3W_keypress(NEPH3W_head *h, void *private_data, int key, DWORD uid,
                     INSTDISP_open_menu_fn open_menu)
{
    // The shared handler goes first, so an 'S' it takes for itself never switches the counts. What
    // it leaves is used only while one of this display's windows has the focus.
    if (NEPHVIEW_keypress(&h->sc, private_data, key, uid, open_menu))
        return TRUE;
    return NEPHVIEW_focused(&h->sc) && NEPH3W_toggle_counts(h, key);
}

void NEPH3W_update(NEPH3W_head *h, const std::vector<std::string> &rows, int status_row,
                   BOOL have_comms, FTIME next_zero)
{
    INSTDISP_head *inst = &h->sc.inst;
    // Only the main window depends on this test; the span check below is updated even when the
    // main window is not drawn.
    if (INSTDISP_begin_update(inst)) {
        outsidedisp::put_rows(inst, 1, rows);
        // The rows start at row 1, so the rule falls on the row of the eighth string. It is drawn
        // after them so that the text does not cover it.
        outsidedisp::draw_rule(inst, 8, "");
        if (!have_comms) {
            INSTDISP_draw_nocomms(inst, status_row);
        } else {
            // Both the span-check phase with its next time and the time of the next zero are
            // handed over; NEPH3W_status_text decides which of them the line shows.
            std::string s =
                NEPH3W_status_text(h->sc.sc_phase.phase, h->sc.sc_phase.next_time, next_zero);
            // The width leaves out the two border columns: a window of 55 columns gives the text
            // 53.
            WINS_put_text(inst->win, status_row, 1, s.c_str(), size_t(inst->win->cols - 2));
        }
    }
    NEPHVIEW_update_spancheck(&h->sc);
}

void NEPH3W_cleanup(void *private_data)
{
    // The display declarations use this function directly, so it receives the private data as an
    // untyped pointer and relies on the head being at its start.
    NEPHVIEW_cleanup(&static_cast<NEPH3W_head *>(private_data)->sc);
}
