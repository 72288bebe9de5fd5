/* The photoacoustic monitor display ("pax"): the outside client's absorption and scattering
 * with their raw signals, the last zero, the housekeeping, and the operating mode with the
 * time of the next change. 'D' switches the readings between the instant, the running
 * average and the last average. It sends nothing. */
#include "dispgen.h"

#include "outsidedisp.h"
#include "pax_logic.h"

#include <cstddef>

namespace {

// head stays first for the shared cleanup, which the declaration names directly. display_mode
// chooses which of the three readings PAX_update draws.
struct PAX_prv_data {
    INSTDISP_head head;
    NET_PAX_Reading avg;
    NET_PAX_Instant instant;
    NET_PAX_Status status;
    NET_PAX_Zero zero;
    int display_mode;
    BOOL is_logging;
};

const int COLS = 60, ROWS = 15, MODE_ROW = 13;

void init_reading(NET_PAX_Reading &r)
{
    // Covers the run of doubles from ba up to flags, which is left out; anything but a double
    // added between them would be overwritten.
    outsidedisp::doubles_missing(&r, offsetof(NET_PAX_Reading, ba),
                                 offsetof(NET_PAX_Reading, flags));
    r.start_time = -1;
    r.flags = 0;
}

void PAX_button_displaymode_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                  void *, CURSDIALOG_button_action *act)
{
    // Set before the lookup, so the dialog closes even when the display has gone. Closing also
    // matters because the button's label was chosen when the menu opened and would no longer fit
    // the new view.
    act->close_dialog = TRUE;
    // The dialog holds the display's uid, not a pointer, so a display that went away while the
    // menu was open is found as null here.
    auto *p = static_cast<PAX_prv_data *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (p)
        p->display_mode = PAX_next_view(p->display_mode);
}

void PAX_open_menu(void *private_data, DWORD uid)
{
    PAX_prv_data *p = static_cast<PAX_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (dlg)
        CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 'D', PAX_view_label(p->display_mode),
                              PAX_button_displaymode_close, nullptr, 0, 0);
}

BOOL PAX_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    PAX_prv_data *p = static_cast<PAX_prv_data *>(private_data);
    init_reading(p->avg);
    init_reading(p->instant.in);
    init_reading(p->instant.ra);
    p->instant.start_time = -1;
    p->instant.mode = -1;
    p->instant.next_mode = -1;
    p->status.have_comms = FALSE;
    // This writes the missing value over the whole record, times included, so start_time has to be
    // set after it.
    outsidedisp::all_missing(p->zero);
    p->zero.start_time = -1;
    p->display_mode = 0;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS, ROWS);
}

void PAX_update(void *private_data, DISPLAY_common_params *, void *)
{
    PAX_prv_data *p = static_cast<PAX_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    // View 1 is the running average and 2 the last average; any other value falls back to the
    // latest reading. The zero and the mode line do not depend on the view.
    const NET_PAX_Reading &r = p->display_mode == 1   ? p->instant.ra
                               : p->display_mode == 2 ? p->avg
                                                      : p->instant.in;
    for (const auto &[row, text] : PAX_rows(r, p->zero))
        WINS_put_text(p->head.win, row, 1, text.c_str(), text.size());
    outsidedisp::draw_rule(&p->head, 6, "");
    // Until a status message reports contact, the no-contact text takes the place of the mode
    // line, while the readings above are still drawn.
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(&p->head, MODE_ROW);
    else
        outsidedisp::draw_state(&p->head, MODE_ROW, PAX_mode_line(p->instant), false);
}

void PAX_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    PAX_prv_data *p = static_cast<PAX_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    using outsidedisp::take;
    switch (outsidedisp::own_type(&p->head, pm)) {
    // Keeps foreign or empty messages out of the default case. The four records are replaced whole
    // or, on a size mismatch, not at all.
    case -1: break;
    case MSG_PAX_AVERAGE: take(p->avg, pm); break;
    case MSG_PAX_INSTANT: take(p->instant, pm); break;
    case MSG_PAX_STATUS: take(p->status, pm); break;
    case MSG_PAX_ZERO: take(p->zero, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging); break;
    }
}

BOOL PAX_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    PAX_prv_data *p = static_cast<PAX_prv_data *>(private_data);
    // The shared keys go first, and a key used there ends the handling, so it cannot also change
    // the view.
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, PAX_open_menu))
        return TRUE;
    // D counts only while this window has the focus; otherwise the key is reported as unused. The
    // step is the same as the menu button's, so both ways move through the views in one order.
    if (!INSTDISP_focused(&p->head) || (kp->key != 'D' && kp->key != 'd'))
        return FALSE;
    p->display_mode = PAX_next_view(p->display_mode);
    return TRUE;
}

} // namespace

const DISPLAY_DECL DDCL_pax = {
    sizeof(PAX_prv_data), PAX_init, INSTDISP_head_cleanup, PAX_update, PAX_msg_proc,
    PAX_keypress, nullptr,
};
