/* The PSAP photometer displays' common part: one record shape, message procedure, menu and
 * filter-change command for the one- and the three-wavelength family, which differ in their
 * message numbers, structures, rows and window size (the family's traits `F`).
 *
 * F gives: the types Instant, FilterStatus and Status; the message numbers FILTERSTATUS,
 * INSTANT, STATUS and SETFILTERSTATUS; SET_DSNAME, the structure name of the command; COLS
 * and ROWS of the window; init_instant(Instant &) and rows(const Instant &). */
#ifndef KIV2_CURSCLIENT_PSAPDISP_H
#define KIV2_CURSCLIENT_PSAPDISP_H

#include "cursclient.h"
#include "dialog.h"
#include "instdisp.h"
#include "outsidedisp.h"

#include <string>
#include <vector>

namespace psapdisp {

template <class F> struct Record {
    INSTDISP_head head; /* first: the menu and cleanup find the head at the record's address */
    typename F::Instant instant;
    typename F::FilterStatus filter_status;
    typename F::Status status;
    BOOL is_logging;
};

/* The state line of the window. */
const int STATE_ROW = 12;

template <class F> void send_filter(const Record<F> *p, BOOL changing)
{
    typename F::FilterStatus fs = {changing};
    KIVMSG_queue_message(&g_lnk, F::SETFILTERSTATUS, 0, p->head.name, &fs, sizeof fs,
                         F::SET_DSNAME);
}

/* "Yes" of the confirmation: ends the filter change when the display is still there. */
template <class F>
void button_filterstop_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                             void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    auto *p = static_cast<Record<F> *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (p && p->head.name[0])
        send_filter<F>(p, FALSE);
}

/* After the password: the command follows the filter state the client reports now. */
template <class F> void button_filter_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<Record<F> *>(private_data);
    if (!p->head.name[0])
        return;
    if (!p->filter_status.changing_filter) {
        send_filter<F>(p, TRUE);
        return;
    }
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Have you pressed 'RESET Transmitance'?",
                          0, &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    CURSDIALOG_add_button(dlg, 1, 1, 18, CURSDIALOG_STYLE_ACTION, 0, "Yes",
                          button_filterstop_close<F>, nullptr, 0, 0);
    CURSDIALOG_widget *no = CURSDIALOG_add_button(dlg, 19, 1, 18, CURSDIALOG_STYLE_ACTION, 0, "No",
                                                  CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
    if (no)
        CURSDIALOG_force_widget_focus(dlg, no);
}

template <class F> void open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<Record<F> *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_display_command filter = button_filter_passwd<F>;
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, '2',
                          p->filter_status.changing_filter ? "2 Stop filter change"
                                                           : "2 Start filter change",
                          DIALOG_button_checkpass_close, &filter, sizeof filter, 0);
}

template <class F>
BOOL init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    F::init_instant(p->instant);
    p->filter_status.changing_filter = FALSE;
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, F::COLS, F::ROWS);
}

template <class F> void update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    outsidedisp::put_rows(&p->head, 1, F::rows(p->instant));
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(&p->head, STATE_ROW);
    else if (p->filter_status.changing_filter)
        WINS_put_text(p->head.win, STATE_ROW, 1, "Changing filter...", 18);
}

template <class F>
void msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    using outsidedisp::take;
    switch (outsidedisp::own_type(&p->head, pm)) {
    case -1: break;
    case F::FILTERSTATUS: take(p->filter_status, pm); break;
    case F::INSTANT: take(p->instant, pm); break;
    case F::STATUS: take(p->status, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging); break;
    }
}

template <class F>
BOOL keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, open_menu<F>);
}

template <class F> constexpr DISPLAY_DECL decl()
{
    return {sizeof(Record<F>), init<F>, INSTDISP_head_cleanup, update<F>, msg_proc<F>,
            keypress<F>, nullptr};
}

} // namespace psapdisp

#endif
