/* The liquid sampler display ("pils"): temperatures, flow, carousel, vials, valve, seconds
 * remaining and the sampler's mode line; its menu queues actions on the sampler's queue,
 * clears the queue or shuts the sampler down, each after the operator password. */
#include "cursclient.h"
#include "dialog.h"
#include "dispgen.h"
#include "outsidedisp.h"
#include "outside_logic.h"

#include <cstdlib>

namespace {

struct PILS_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_PILS_Instant instant;
    NET_PILS_Status status;
    BOOL is_logging;
};

/* One open queue dialog: bound to the display that opened it by its uid. */
struct PILS_queue_dialog_param {
    CURSDIALOG_widget *wd_type;
    CURSDIALOG_widget *wd_count;
    DWORD uid;
};

// The order is the cycle the dialog's button steps through. Apply compares against the same
// wording, so a label changed here must be changed there too.
const char *const g_action_labels[] = {"Acquire Sample", "Acquire Filter", "Shutdown"};

BOOL PILS_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    PILS_prv_data *p = static_cast<PILS_prv_data *>(private_data);
    NET_PILS_Instant &in = p->instant;
    in = {};
    // Until the first reading arrives the record holds stand-by values: missing temperatures and
    // flow, 99 for position and vials, 999 for the seconds.
    in.T_tip = in.T_heater = in.Q = MISSING_VALUE;
    in.sample = FALSE;
    in.tip_pos = in.vials_left = 99;
    in.sec_rem = 999;
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 50, 10);
}

// Draws the frame first and goes on only if there is a window. Row 8 holds either the no-comms
// notice or the mode line; the rows above keep the last reading received, even without comms.
void PILS_update(void *private_data, DISPLAY_common_params *, void *)
{
    PILS_prv_data *p = static_cast<PILS_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    outsidedisp::put_rows(&p->head, 1, PILS_rows(p->instant));
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(&p->head, 8);
    else
        outsidedisp::put_row(&p->head, 8, PILS_mode_line(p->instant));
}

void PILS_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    PILS_prv_data *p = static_cast<PILS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // The null checks must come before the switch, which reads through pm->msg. They also drop
    // messages without data before these can reach the logging branch.
    if (!INSTDISP_own_message(&p->head, pm) || !pm->pds || !pm->msg)
        return;
    switch (pm->msg->msg) {
    case MSG_PILS_INSTANT: outsidedisp::take(p->instant, pm); break;
    case MSG_PILS_STATUS: outsidedisp::take(p->status, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging);
    }
}

// Queues a command that carries no data. Without an instrument name there is no one to address, so
// nothing is sent.
void PILS_send(const PILS_prv_data *p, int type)
{
    if (p->head.name[0])
        KIVMSG_queue_message(&g_lnk, type, 0, p->head.name, nullptr, 0, nullptr);
}

void PILS_button_clearqueue_passwd(void *private_data, DWORD)
{
    PILS_send(static_cast<PILS_prv_data *>(private_data), MSG_PILS_QUEUE_CLEAR);
}

void PILS_button_shutdown_passwd(void *private_data, DWORD)
{
    PILS_send(static_cast<PILS_prv_data *>(private_data), MSG_PILS_SHUTDOWN);
}

void PILS_button_queue_settype(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
                               CURSDIALOG_button_action *)
{
    // The button's own label is the stored choice, and Apply reads it back. The loop stops one
    // short of the last label so that i + 1 stays in the array: "Acquire Filter" matches at 1 and
    // gives "Shutdown", while "Shutdown" matches nothing and falls back to "Acquire Sample".
    const char *label = CURSDIALOG_getvalue(wd, nullptr, 0);
    const char *next = g_action_labels[0];
    for (size_t i = 0; label && i + 1 < sizeof g_action_labels / sizeof g_action_labels[0]; i++)
        if (strcmp(label, g_action_labels[i]) == 0)
            next = g_action_labels[i + 1];
    CURSDIALOG_setlabel(wd, next);
}

/* "Apply": the chosen action goes to the sampler of the display that opened the dialog. A
 * count that is not a whole number from 1 to 99 sends nothing. */
void PILS_button_queue_apply(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                             void *, CURSDIALOG_button_action *act)
{
    // Set before any check, so the dialog closes on every path, including a rejected count.
    act->close_dialog = TRUE;
    const PILS_queue_dialog_param *qp = static_cast<const PILS_queue_dialog_param *>(dlg_user_data);
    // The display may have closed while the dialog was open, so its record is looked up again by
    // uid instead of being kept as a pointer.
    const PILS_prv_data *p =
        static_cast<const PILS_prv_data *>(DISPLAY_privatedata_by_uid(qp->uid));
    if (!p || !p->head.name[0])
        return;
    const char *label = CURSDIALOG_getvalue(qp->wd_type, nullptr, 0);
    // Handled before the count is read, because a shutdown has none: whatever the entry holds does
    // not stop it.
    if (label && strcmp(label, "Shutdown") == 0) {
        PILS_send(p, MSG_PILS_QUEUE_SHUTDOWN);
        return;
    }
    char text[16];
    CURSDIALOG_getvalue(qp->wd_count, text, sizeof text);
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    // An entry without digits leaves end at text, and "12.5" or "3x" leaves end on a character
    // that is not the terminator. A number too large for long comes back as the largest long and
    // fails the upper limit.
    if (end == text || *end || n < 1 || n > 99)
        return;
    NET_PILS_Acquire acq = {(int32_t)n};
    bool filter = label && strcmp(label, "Acquire Filter") == 0;
    KIVMSG_queue_message(&g_lnk, filter ? MSG_PILS_QUEUE_FILTER : MSG_PILS_QUEUE_SAMPLE, 0,
                         p->head.name, &acq, sizeof acq, "NET_PILS_Acquire");
}

// Releases the block made by PILS_button_queue_passwd, which belongs to the dialog once that has
// been created.
void PILS_queue_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    free(dlg_user_data);
}

void PILS_button_queue_passwd(void *, DWORD uid)
{
    PILS_queue_dialog_param *qp =
        static_cast<PILS_queue_dialog_param *>(calloc(1, sizeof(PILS_queue_dialog_param)));
    if (!qp) {
        DISPLAY_ALLOC_FAILED("calloc(PILS_queue_dialog_param)");
        return;
    }
    qp->uid = uid;
    // The widget pointers are stored in qp only after this call and Apply reads them there, so the
    // dialog must work on this very block. If creation fails, it is freed here.
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Queue action", 0,
                                               qp, 0, nullptr, PILS_queue_cleanup);
    if (!dlg) {
        free(qp);
        return;
    }
    qp->wd_type = CURSDIALOG_add_button(dlg, 1, 1, 0, 2, 0, g_action_labels[0],
                                        PILS_button_queue_settype, nullptr, 0, 0);
    // The same limits as the check in PILS_button_queue_apply; change both together.
    CURSDIALOG_DEFAULT_entry_numeric_param num = {1, 99, "%.0f", nullptr};
    qp->wd_count = CURSDIALOG_add_entry(dlg, 1, 2, 0, 0, 0, "Number to acquire:", "1", 8,
                                        CURSDIALOG_DEFAULT_entry_numeric, &num, sizeof num, 0);
    DIALOG_add_apply_cancel(dlg, 3, 1, 19, 18, PILS_button_queue_apply);
}

void PILS_open_menu(void *private_data, DWORD uid)
{
    PILS_prv_data *p = static_cast<PILS_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    // All three buttons share one password handler and differ only in the command handed to it as
    // data, so each command must have the DIALOG_display_command signature.
    DIALOG_display_command queue = PILS_button_queue_passwd,
                           clear = PILS_button_clearqueue_passwd,
                           shutdown = PILS_button_shutdown_passwd;
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, '2', "2 Queue action", DIALOG_button_checkpass_close,
                          &queue, sizeof queue, 0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, '3', "3 Clear action queue",
                          DIALOG_button_checkpass_close, &clear, sizeof clear, 0);
    CURSDIALOG_add_button(dlg, 1, 4, 0, 2, '4', "4 Shutdown now", DIALOG_button_checkpass_close,
                          &shutdown, sizeof shutdown, 0);
}

BOOL PILS_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    PILS_prv_data *p = static_cast<PILS_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, PILS_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_pils = {
    sizeof(PILS_prv_data), PILS_init, INSTDISP_head_cleanup, PILS_update, PILS_msg_proc,
    PILS_keypress, nullptr,
};
