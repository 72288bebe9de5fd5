/* The multi-angle absorption photometer display ("maap"): the outside client's last report,
 * the instrument's error and status words, and the tape advance command. */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "maap_logic.h"
#include "outsidedisp.h"

namespace {

// The display declaration hands this block straight to INSTDISP_head_cleanup, which knows nothing
// of this type, so head has to stay the first member.
struct MAAP_prv_data {
    INSTDISP_head head;
    NET_MAAP_Report report;
    NET_MAAP_Status status;
    BOOL is_logging;
};

// MAAP_rows fills rows 1 to 15, so the state line takes the next one. A row added there has to
// move this number and the window height given in MAAP_init.
const int STATE_ROW = 16;

void MAAP_button_filter_passwd(void *private_data, DWORD)
{
    MAAP_prv_data *p = static_cast<MAAP_prv_data *>(private_data);
    // The command is addressed by the instrument's name, so nothing is sent while the display has
    // none. It carries no data.
    if (p->head.name[0])
        KIVMSG_queue_message(&g_lnk, MSG_MAAP_ADVANCE, 0, p->head.name, nullptr, 0, nullptr);
}

void MAAP_open_menu(void *private_data, DWORD uid)
{
    MAAP_prv_data *p = static_cast<MAAP_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "Advance filter tape", MAAP_button_filter_passwd);
}

BOOL MAAP_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    MAAP_prv_data *p = static_cast<MAAP_prv_data *>(private_data);
    // The report is marked missing before any message arrives, and start_time gets its own value
    // afterwards so that it is what remains. With have_comms FALSE the window shows no comms until
    // the first status message.
    outsidedisp::all_missing(p->report);
    p->report.start_time = -1;
    p->status = {FALSE, 0, 0, 0};
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 34, 18);
}

void MAAP_update(void *private_data, DISPLAY_common_params *, void *)
{
    MAAP_prv_data *p = static_cast<MAAP_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    // The window is tested only after the frame call, and without one there is nothing to draw the
    // rows on.
    if (!p->head.win)
        return;
    // The rows are drawn before the comms test, so the last report stays readable above the
    // no-comms line.
    outsidedisp::put_rows(&p->head, 1, MAAP_rows(p->report));
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(&p->head, STATE_ROW);
        return;
    }
    MAAP_state st = MAAP_state_line(p->status);
    outsidedisp::draw_state(&p->head, STATE_ROW, st.text, st.error);
}

void MAAP_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    MAAP_prv_data *p = static_cast<MAAP_prv_data *>(private_data);
    // A result of -1 means the message is to be ignored. Types other than the two reports go to
    // INSTDISP_log_info, which also gets is_logging to keep up to date.
    switch (outsidedisp::own_type(&p->head, mp->pm)) {
    case -1: break;
    case MSG_MAAP_REPORT: outsidedisp::take(p->report, mp->pm); break;
    case MSG_MAAP_STATUS: outsidedisp::take(p->status, mp->pm); break;
    default: INSTDISP_log_info(&p->head, mp->pm, &p->is_logging); break;
    }
}

BOOL MAAP_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    MAAP_prv_data *p = static_cast<MAAP_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, MAAP_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_maap = {
    sizeof(MAAP_prv_data), MAAP_init, INSTDISP_head_cleanup, MAAP_update, MAAP_msg_proc,
    MAAP_keypress, nullptr,
};
