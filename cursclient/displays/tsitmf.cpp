/* The mass-flow meter display ("tsitmf"): flow, temperature and pressure as latest reading
 * and running average, or, in its other view, the first three named channels the meter's
 * client publishes. 'V' switches the view. It sends nothing. */
#include "dispgen.h"
#include "outsidedisp.h"
#include "outside_logic.h"

namespace {

// Keeps the newest messages of one flow meter and paints them in one of two views. The message
// procedure stores data without drawing, and the redraw reads what is stored, so the two meet only
// in this record. The view flag is changed by the key directly or by the menu's button, which
// finds the record again through the display's uid. The table at the end hands these functions to
// the display framework.
struct TSITMF_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_TSITMF_Avg avg; /* kept, not shown */
    NET_TSITMF_Instant instant;
    NET_TSITMF_Status status;
    TSITMF_IO_var io_vars[TSITMF_MAX_IO_VARS];
    // How many entries of io_vars are in use; it is passed along with the array when channels are
    // taken or drawn.
    size_t n_io_vars;
    BOOL is_logging;
    BOOL display_ch; /* TRUE: the channel rows; FALSE: flow, temperature and pressure */
};

BOOL TSITMF_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    TSITMF_prv_data *p = static_cast<TSITMF_prv_data *>(private_data);
    p->avg = {-1.0, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    // Comes after avg is filled, because the running average inside the instant starts as a copy
    // of it.
    p->instant = {-1.0, p->avg, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    // Until a status message says otherwise, the display reports no contact.
    p->status.have_comms = FALSE;
    p->n_io_vars = 0;
    p->is_logging = TRUE;
    p->display_ch = TRUE;
    return INSTDISP_init(&p->head, mps, 29, 7);
}

void TSITMF_update(void *private_data, DISPLAY_common_params *, void *)
{
    TSITMF_prv_data *p = static_cast<TSITMF_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    // The rows below need a window, so without one the redraw ends here.
    if (!p->head.win)
        return;
    outsidedisp::put_rows(&p->head, 1,
                     TSITMF_rows(p->instant, p->io_vars, p->n_io_vars, p->display_ch));
    // Drawn after the rows, so the notice lies over whatever they put on row 5.
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(&p->head, 5);
}

void TSITMF_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    TSITMF_prv_data *p = static_cast<TSITMF_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // Both pointers are dereferenced below, so a message lacking either is dropped, as is one from
    // another source.
    if (!INSTDISP_own_message(&p->head, pm) || !pm->pds || !pm->msg)
        return;
    // The payload has this type for the three MSG_IO cases alone; the other cases must not read
    // through `io`.
    const NET_IO_MultiReal *io = static_cast<const NET_IO_MultiReal *>(pm->pds);
    switch (pm->msg->msg) {
    case MSG_TSITMF_AVERAGE: outsidedisp::take(p->avg, pm); break;
    case MSG_TSITMF_INSTANT: outsidedisp::take(p->instant, pm); break;
    case MSG_TSITMF_STATUS: outsidedisp::take(p->status, pm); break;
    // The three channel messages feed one shared list, and the last argument tells which kind of
    // value arrived.
    case MSG_IO_INSTANT: TSITMF_take_channels(p->io_vars, &p->n_io_vars, *io, TSITMF_IO_INSTANT); break;
    case MSG_IO_RUNNINGAVG: TSITMF_take_channels(p->io_vars, &p->n_io_vars, *io, TSITMF_IO_RA); break;
    case MSG_IO_AVG: TSITMF_take_channels(p->io_vars, &p->n_io_vars, *io, TSITMF_IO_AVG); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging);
    }
}

/* The view button: carries the view it switches to. */
void TSITMF_button_view_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                              void *wd_user_data, CURSDIALOG_button_action *act)
{
    // Set before the lookup, so the dialog closes even when the display is gone.
    act->close_dialog = TRUE;
    void *prv = DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data));
    if (prv)
        static_cast<TSITMF_prv_data *>(prv)->display_ch = *static_cast<const BOOL *>(wd_user_data);
}

void TSITMF_open_menu(void *private_data, DWORD uid)
{
    TSITMF_prv_data *p = static_cast<TSITMF_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    // The button carries a fixed target, not a toggle: opened over the channel view it holds
    // FALSE, and pressing it selects the variables even if the view changed meanwhile.
    BOOL other = p->display_ch ? FALSE : TRUE;
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 'V',
                          p->display_ch ? "V Display channels" : "V Display variables",
                          TSITMF_button_view_close, &other, sizeof other, 0);
}

BOOL TSITMF_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    TSITMF_prv_data *p = static_cast<TSITMF_prv_data *>(private_data);
    // The shared window keys and the menu key get the first chance; 'V' is considered if they
    // decline.
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, TSITMF_open_menu))
        return TRUE;
    if (!INSTDISP_focused(&p->head) || (kp->key != 'V' && kp->key != 'v'))
        return FALSE;
    p->display_ch = p->display_ch ? FALSE : TRUE;
    return TRUE;
}

} // namespace

const DISPLAY_DECL DDCL_tsitmf = {
    sizeof(TSITMF_prv_data), TSITMF_init, INSTDISP_head_cleanup, TSITMF_update, TSITMF_msg_proc,
    TSITMF_keypress, nullptr,
};
