/* The Love PID controller display ("lovepid"): one row per controller in use with its
 * address and either its setpoint, process value, running and last average, or its comms
 * state; behind the password the operator sends a new setpoint to one controller chosen by
 * its address. */
#include "cursclient.h"
#include "dialog.h"
#include "dispgen.h"
#include "instdisp.h"
#include "lovepid_logic.h"
#include "rowtext.h"

#include <new>

namespace {

// Draws controller rows in a 43 by 7 window from four records that the message hook overwrites,
// and sends setpoint commands. A command starts at the menu entry, goes through the setpoint
// dialog and, if another controller is wanted, through an address dialog opened from it. Both
// dialogs share one heap block counted by references. They keep the display's uid, not its record
// pointer, and the handlers that need the record look it up again, because the display may end
// while a dialog is open.
constexpr int COLS_ = 43, ROWS_ = 7;

struct LOVEPID_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_LOVEPID_Avg avg;
    NET_LOVEPID_Instant instant;
    NET_LOVEPID_Setpoints sp;
    NET_LOVEPID_Status status;
    uint16_t last_addr; /* the address last sent a setpoint from here, 0 for none */
    BOOL is_logging;
};

/* The setpoint dialog's data, shared with its address dialog while that is open: each
 * dialog holds a reference, and the last to go frees it (the address dialog may close
 * after the setpoint dialog's clean-up). */
struct LOVEPID_setpoint_dlg_prv {
    // Both widgets belong to the setpoint dialog and become null when it closes, which tells the
    // address buttons that there is no label left to change.
    CURSDIALOG_widget *wd_val;
    CURSDIALOG_widget *wd_addr;
    // Set while the address dialog is open, which prevents a second one; its close hook clears it.
    CURSDIALOG_dialog *dlg_addr_select;
    uint16_t addr;
    DWORD uid;
    int refs;
};

// Called once from each dialog's clean-up hook. With both dialogs open the count is 2; whichever
// is cleaned up first leaves 1, and the second brings it to 0 and frees the block.
void release(LOVEPID_setpoint_dlg_prv *dp)
{
    if (--dp->refs == 0)
        delete dp;
}

LOVEPID_prv_data *record_of(DWORD uid)
{
    return static_cast<LOVEPID_prv_data *>(DISPLAY_privatedata_by_uid(uid));
}

BOOL LOVEPID_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<LOVEPID_prv_data *>(private_data);
    p->avg.start_time = -1.0;
    p->instant.start_time = -1.0;
    // Element by element: the packed structures' doubles may lie off their alignment.
    for (int k = 0; k < LOVEPID_SLOTS; k++) {
        p->avg.pv[k] = p->instant.pv[k] = p->instant.ra[k] = p->sp.sp[k] = MISSING_VALUE;
        p->status.have_comms[k] = FALSE;
        p->status.error[k].error[0] = '\0';
        // Address 0 marks a slot not in use; the address dialog skips such slots.
        p->status.addrs[k] = 0;
    }
    p->last_addr = 0;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS_, ROWS_);
}

void LOVEPID_cleanup(void *private_data)
{
    INSTDISP_cleanup(&static_cast<LOVEPID_prv_data *>(private_data)->head);
}

void LOVEPID_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<LOVEPID_prv_data *>(private_data);
    WINS_window *win = p->head.win;
    if (!INSTDISP_begin_update(&p->head))
        return;
    for (const LOVEPID_piece &r : LOVEPID_rows(p->status, p->sp, p->instant, p->avg)) {
        // Row 5 is the last inside the border of the 7-row window. The break drops all later
        // pieces too, so the pieces must come in row order.
        if (r.row > ROWS_ - 2)
            break;
        wattrset(win->win, r.blink ? INSTDISP_blink_attr() : WINS_ATTR_TEXT);
        // The width stops short of the right border: a piece at column 1 gets 43 - 1 - 1 = 41
        // characters. The column must not exceed 42, as the difference is converted to an unsigned
        // size.
        WINS_put_text(win, r.row, r.col, r.text.c_str(), size_t(COLS_ - 1 - r.col));
    }
    wattrset(win->win, WINS_ATTR_TEXT);
}

void LOVEPID_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<LOVEPID_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // The chain stops at the first call that takes the message. INSTDISP_take checks the sender
    // itself, but INSTDISP_log_info does not, hence the explicit test before it.
    INSTDISP_take(&p->head, pm, MSG_LOVEPID_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_LOVEPID_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_LOVEPID_SETPOINTS, &p->sp, sizeof p->sp) ||
        INSTDISP_take(&p->head, pm, MSG_LOVEPID_STATUS, &p->status, sizeof p->status) ||
        (INSTDISP_own_message(&p->head, pm) && INSTDISP_log_info(&p->head, pm, &p->is_logging));
}

/* An address button: its address becomes the chosen one; the setpoint text stays. */
void LOVEPID_button_addr_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                               void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    auto *dp = static_cast<LOVEPID_setpoint_dlg_prv *>(dlg_user_data);
    // The address dialog can outlive the setpoint dialog's widgets; the button then just closes
    // its own dialog.
    if (!dp->wd_addr)
        return;
    dp->addr = *static_cast<const uint16_t *>(wd_user_data);
    CURSDIALOG_setlabel(dp->wd_addr, LOVEPID_addr_button(dp->addr).c_str());
}

void LOVEPID_addr_dlg_close(CURSDIALOG_dialog *, void *dlg_user_data)
{
    // Besides allowing the dialog to be opened again, this keeps the setpoint dialog's close hook
    // from closing it a second time.
    static_cast<LOVEPID_setpoint_dlg_prv *>(dlg_user_data)->dlg_addr_select = nullptr;
}

void LOVEPID_addr_dlg_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    release(static_cast<LOVEPID_setpoint_dlg_prv *>(dlg_user_data));
}

void LOVEPID_button_setpoint_select_addr(CURSDIALOG_dialog *, void *dlg_user_data,
                                         CURSDIALOG_widget *, void *, CURSDIALOG_button_action *)
{
    auto *dp = static_cast<LOVEPID_setpoint_dlg_prv *>(dlg_user_data);
    const LOVEPID_prv_data *p = record_of(dp->uid);
    // Nothing opens when the display has gone, when an address dialog is already up, or when there
    // is no slot to choose.
    if (!p || dp->dlg_addr_select || LOVEPID_choose_slot(p->status, 0) < 0)
        return;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Address", 0, dp,
                                               0, LOVEPID_addr_dlg_close,
                                               LOVEPID_addr_dlg_cleanup);
    if (!dlg)
        return;
    // The reference is counted only once the dialog exists, since that dialog's clean-up hook is
    // what gives it back.
    dp->refs++;
    dp->dlg_addr_select = dlg;
    int row = 1;
    for (int k = 0; k < LOVEPID_SLOTS; k++) {
        uint16_t addr = p->status.addrs[k];
        if (!addr)
            continue;
        // The row advances only for slots in use, so the buttons have no gaps: slots holding 5, 0
        // and 7 put their buttons on rows 1 and 2.
        CURSDIALOG_widget *wd =
            CURSDIALOG_add_button(dlg, 1, row++, 0, 2, 0, LOVEPID_addr_text(addr).c_str(),
                                  LOVEPID_button_addr_close, &addr, sizeof addr, 0);
        // The focus starts on the address already chosen in the setpoint dialog.
        if (addr == dp->addr)
            CURSDIALOG_force_widget_focus(dlg, wd);
    }
}

void LOVEPID_button_applysetpoint_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                        CURSDIALOG_widget *, void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    const auto *dp = static_cast<const LOVEPID_setpoint_dlg_prv *>(dlg_user_data);
    LOVEPID_prv_data *p = record_of(dp->uid);
    char text[32];
    NET_LOVEPID_Setpoint cmd = {};
    // The dialog closes in either case, but text that gives no value, a vanished display or an
    // unknown client name means that nothing is sent and last_addr stays as it was.
    if (!p || !p->head.name[0] ||
        !LOVEPID_setpoint_value(CURSDIALOG_getvalue(dp->wd_val, text, sizeof text), &cmd.sp))
        return;
    // The command carries the address, not a slot number, so a status message that rearranges the
    // slots while the dialog is open cannot redirect it to another controller.
    cmd.addr = dp->addr;
    p->last_addr = dp->addr;
    KIVMSG_queue_message(&g_lnk, MSG_LOVEPID_SET, 0, p->head.name, &cmd, sizeof cmd,
                         "NET_LOVEPID_Setpoint");
}

/* The setpoint dialog closes its address dialog with it; the widgets go with the dialog. */
void LOVEPID_setpoint_dlg_close(CURSDIALOG_dialog *, void *dlg_user_data)
{
    auto *dp = static_cast<LOVEPID_setpoint_dlg_prv *>(dlg_user_data);
    // The widget pointers are cleared before the address dialog is closed, so none of its handlers
    // can reach a widget that is going away.
    dp->wd_val = dp->wd_addr = nullptr;
    // The shared block survives this call, because the setpoint dialog keeps its own reference
    // until its clean-up hook runs.
    if (dp->dlg_addr_select)
        CURSDIALOG_close(dp->dlg_addr_select);
}

void LOVEPID_setpoint_dlg_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    release(static_cast<LOVEPID_setpoint_dlg_prv *>(dlg_user_data));
}

void LOVEPID_button_setpoint_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<LOVEPID_prv_data *>(private_data);
    // The empty parentheses zero the block, so the widget and dialog pointers start null.
    auto *dp = new (std::nothrow) LOVEPID_setpoint_dlg_prv();
    if (!dp) {
        DISPLAY_ALLOC_FAILED("(dlgparam=(LOVEPID_setpoint_dlg_prv *)malloc("
                             "sizeof(LOVEPID_setpoint_dlg_prv))) != NULL");
        return;
    }
    dp->uid = uid;
    // This first reference belongs to the setpoint dialog created below.
    dp->refs = 1;
    // The address last used from here is offered as the preference; a negative slot means there is
    // no controller to set, and no dialog opens.
    int slot = LOVEPID_choose_slot(p->status, p->last_addr);
    CURSDIALOG_dialog *dlg =
        slot < 0 ? nullptr
                 : CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Change setpoint", 0, dp, 0,
                                     LOVEPID_setpoint_dlg_close, LOVEPID_setpoint_dlg_cleanup);
    if (!dlg) {
        // No dialog holds the block yet, so it is deleted directly and not through release.
        delete dp;
        return;
    }
    dp->addr = p->status.addrs[slot];
    CURSDIALOG_DEFAULT_entry_numeric_param num = {-999.99, 999.99, "%.2f", nullptr};
    // The entry starts from the setpoint of the slot chosen here. Picking another address later
    // changes the button's label and the target, not this text.
    dp->wd_val = CURSDIALOG_add_entry(dlg, 1, 1, 0, 2, 0, "Setpoint: ",
                                      LOVEPID_setpoint_text(ROWTEXT_value(&p->sp.sp[slot])).c_str(),
                                      10, CURSDIALOG_DEFAULT_entry_numeric, &num, sizeof num, 0);
    dp->wd_addr = CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 0, LOVEPID_addr_button(dp->addr).c_str(),
                                        LOVEPID_button_setpoint_select_addr, nullptr, 0, 0);
    DIALOG_add_apply_cancel(dlg, 3, 1, 11, 10, LOVEPID_button_applysetpoint_close);
}

void LOVEPID_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<LOVEPID_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "2 Change setpoint", LOVEPID_button_setpoint_passwd);
}

BOOL LOVEPID_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<LOVEPID_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, LOVEPID_open_menu);
}

} // namespace

// The display needs its own keypress hook because the shared one opens a menu without the setpoint
// entry.
const DISPLAY_DECL DDCL_lovepid = {
    sizeof(LOVEPID_prv_data), LOVEPID_init,     LOVEPID_cleanup, LOVEPID_update,
    LOVEPID_msg_proc,         LOVEPID_keypress, nullptr,
};
