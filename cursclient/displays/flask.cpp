/* The flask sampler display ("flask"): the twelve flasks with their last fill time, flow and
 * pressure, and what the sampler does now on the bottom row; behind the password the
 * operator resets the sampler's plan or starts the fill of a chosen flask. */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "flask_logic.h"
#include "outsidedisp.h"
#include "util.h"

#include <cstdio>

namespace {

// The state row is the last of the 15, below the 13 table rows: one heading and twelve flasks.
constexpr int COLS_ = 55, ROWS_ = 15, STATE_ROW = 14;

struct FLASK_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_FLASK_Info info;
    NET_FLASK_Status status;
    // Kept in the record because two callbacks share it: the entry stores the choice and the Apply
    // button sends it.
    int take_flask; /* index 0 to 11 that the start-sample dialog sends */
    BOOL is_logging;
};

/* The display that opened a dialog, NULL once it is gone or never learnt its client. */
FLASK_prv_data *display_of(const void *dlg_user_data)
{
    // The dialog carries only the display's uid, and the record is looked up at each use. A
    // display removed while its dialog is open thus yields NULL rather than a stale pointer.
    auto *p = static_cast<FLASK_prv_data *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    // An empty name leaves a command without an addressee, so such a display counts as gone.
    return p && p->head.name[0] ? p : nullptr;
}

void FLASK_button_doreset_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    if (FLASK_prv_data *p = display_of(dlg_user_data))
        KIVMSG_queue_message(&g_lnk, MSG_FLASK_RESET_PLAN, 0, p->head.name, nullptr, 0, nullptr);
}

// Needs nothing from the record: it only asks for confirmation, and the reset is sent from the
// callback of the first button.
void FLASK_button_reset_passwd(void *, DWORD uid)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "CONFIRM: Reset sample plan", 0, &uid, sizeof uid,
                                               nullptr, nullptr);
    if (!dlg)
        return;
    CURSDIALOG_add_button(dlg, 1, 1, 0, CURSDIALOG_STYLE_ACTION, 0,
                          "Reset sample plan and erase saved data", FLASK_button_doreset_close,
                          nullptr, 0, 0);
    DIALOG_add_cancel(dlg, 1, 2, 0, CURSDIALOG_STYLE_ACTION, "Cancel, do not reset sample plan");
}

/* An accepted entry (1 to 12, checked by the numeric verifier) becomes the flask to send. */
void FLASK_button_takeflask_set(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                void *, const char *text, CURSDIALOG_entry_action *)
{
    // Turns the number the operator sees into an index, so "12" is stored as 11.
    if (FLASK_prv_data *p = display_of(dlg_user_data))
        p->take_flask = atoi(text) - 1;
}

void FLASK_button_takeflask_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                  void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    FLASK_prv_data *p = display_of(dlg_user_data);
    // The range is tested again at the moment of sending, independent of the entry's own check, so
    // no index outside 0 to 11 goes out.
    if (!p || p->take_flask < 0 || p->take_flask >= FLASK_COUNT)
        return;
    // Unlike the reset, this command carries data, and the name of the structure goes with it.
    NET_FLASK_StartSample s = {p->take_flask};
    KIVMSG_queue_message(&g_lnk, MSG_FLASK_START_SAMPLE, 0, p->head.name, &s, sizeof s,
                         "NET_FLASK_StartSample");
}

void FLASK_button_takeflask_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<FLASK_prv_data *>(private_data);
    // Stored before the dialog exists, so that Apply without an edit sends the number on show.
    // With index 4 active the proposal is index 5 and the field reads 6.
    p->take_flask = FLASK_proposed_flask(p->info.active_flask);
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Take flask", 0,
                                               &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    char number[16];
    snprintf(number, sizeof number, "%d", p->take_flask + 1);
    // The bounds are in the operator's numbering from 1; the last member is the callback that
    // receives an accepted entry.
    CURSDIALOG_DEFAULT_entry_numeric_param num = {1, 12, "%.0f", FLASK_button_takeflask_set};
    CURSDIALOG_add_entry(dlg, 1, 1, 0, 0, 0, "Flask: ", number, 10,
                         CURSDIALOG_DEFAULT_entry_numeric, &num, sizeof num, 0);
    // Apply reads only take_flask and not the field's text, so the entry's callback must have
    // stored the number by then.
    DIALOG_add_apply_cancel(dlg, 3, 1, 19, 18, FLASK_button_takeflask_close);
}

void FLASK_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<FLASK_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "2 Reset sample plan", FLASK_button_reset_passwd);
    DIALOG_add_command_button(dlg, 3, '3', "3 Start sample", FLASK_button_takeflask_passwd);
}

BOOL FLASK_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<FLASK_prv_data *>(private_data);
    // With no flask active the state line reads just "Idle", and the start dialog proposes the
    // first flask.
    p->info.active_flask = -1;
    p->info.active_state = FLASK_IDLE;
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (int i = 0; i < FLASK_COUNT; i++) {
        // The marker for no time leaves the time column empty until the first info message
        // replaces the whole structure.
        p->info.fill_times[i] = -1;
        p->info.flows[i] = MISSING_VALUE;
        p->info.pressures[i] = MISSING_VALUE;
    }
    // Clears have_comms, so the bottom row shows the no-comms notice until a status message says
    // otherwise.
    p->status = {};
    p->take_flask = 0;
    p->is_logging = TRUE;
    // Comes last because its result is the answer of init: when the shared part fails, so does the
    // display.
    return INSTDISP_init(&p->head, mps, COLS_, ROWS_);
}

void FLASK_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<FLASK_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    // Drawn with or without comms, so the last known table stays readable while the instrument is
    // silent.
    outsidedisp::put_rows(h, 1, FLASK_rows(p->info));
    // Only the state line gives way to the notice, since what the sampler is doing now is unknown
    // without comms.
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(h, STATE_ROW);
    else
        outsidedisp::put_row(h, STATE_ROW, FLASK_state_line(p->info));
}

void FLASK_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<FLASK_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    // The chain stops at the first handler that accepts the message, so the log handler sees only
    // what neither structure took. The result of the expression is not needed.
    INSTDISP_take(&p->head, pm, MSG_FLASK_INFO, &p->info, sizeof p->info) ||
        INSTDISP_take(&p->head, pm, MSG_FLASK_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

BOOL FLASK_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<FLASK_prv_data *>(private_data);
    // The record is passed beside its head because the menu callback expects the record.
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, FLASK_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_flask = {
    sizeof(FLASK_prv_data), FLASK_init,     INSTDISP_head_cleanup, FLASK_update,
    FLASK_msg_proc,         FLASK_keypress, nullptr,
};
