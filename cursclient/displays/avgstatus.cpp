/* The "Bypass Status" window ("AVGSTATUS"): the station's bypass and contamination state and
 * the flush periods that the control program broadcasts, and, behind the password, the
 * operator's bypass and contamination commands, as the console's lock or as an override of
 * every lock. The first averaging-state message creates it; it stays until the console
 * exits. */
#include "dispgen.h"

#include "avgstatus_logic.h"
#include "cursclient.h"
#include "dialog.h"
#include "mainmenu.h"
#include "override_toggle.h"
#include "wins.h"

#include <cstdlib>
#include <cstring>

// Keeps one record that messages fill and that redraws and dialogs read. AVGSTATUS_match makes it
// on the first fitting message, this flag blocks a second one, and AVGSTATUS_msg_proc copies each
// message into its part of the record for AVGSTATUS_update to draw later. Dialogs carry the
// display's uid instead of a pointer; their closing callbacks look the record up again and only
// close the dialog if it is gone. Commands are queued in command_close, which unbypassing reaches
// through a second dialog.
BOOL g_logstatus_active = FALSE;

namespace {

// The frame takes the outer rows and columns, which leaves rows 1 to 3 and 59 columns for text.
constexpr int COLS_ = 61, ROWS_ = 5;

struct AVGSTATUS_prv_data {
    WINS_window *win;
    MAINMENU_entry *mme;
    NET_LOG_AVG_Contamination contam;
    NET_LOG_AVG_Bypass bypass;
    NET_LOG_AVG_ContamFlags contam_flags;
    NET_LOG_AVG_Flush flush;
    // The override toggle gets this field's address, and command_close reads the field at the
    // press.
    BOOL override_locks;
};

void AVGSTATUS_cleanup(void *private_data)
{
    AVGSTATUS_prv_data *p = static_cast<AVGSTATUS_prv_data *>(private_data);
    // The menu entry goes first because it refers to the window. AVGSTATUS_init_pd() also comes
    // here after a failure, with the entry or both handles still null. The record itself is not
    // freed here.
    MAINMENU_deleteentry(p->mme);
    p->mme = nullptr;
    WINS_delete(p->win);
    p->win = nullptr;
}

AVGSTATUS_prv_data *AVGSTATUS_init_pd()
{
    // Zeroing matters: the failure path hands p to the cleanup, which reads win and mme, and
    // override_locks has to start as FALSE.
    auto *p = static_cast<AVGSTATUS_prv_data *>(calloc(1, sizeof(AVGSTATUS_prv_data)));
    if (!p) {
        DISPLAY_ALLOC_FAILED("calloc(AVGSTATUS_prv_data)");
        return nullptr;
    }
    // Set by hand, since calloc leaves 0 here and a redraw can read these records before a message
    // has filled them.
    p->contam.flush_until = p->bypass.flush_until = p->flush.flush_until = -1;
    p->win = WINS_create("", COLS_, ROWS_);
    if (p->win)
        p->mme = MAINMENU_addentry(DIALOG_NO_SHORTCUT, "Bypass Status",
                                   MAINMENU_default_focus_window, p->win);
    // The entry is only added when the window exists, so this one test covers both.
    if (p->mme)
        return p;
    AVGSTATUS_cleanup(p);
    free(p);
    return nullptr;
}

void *AVGSTATUS_match(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    // An existing record is kept whatever the message is, so the checks below only decide whether
    // to create one.
    if (private_data)
        return private_data;
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = pm->msg ? int(pm->msg->msg) : -1;
    // MSG_LOG_AVG_CONTAM_FLAGS is not among these types: it is stored once the window exists but
    // does not create it.
    if (g_logstatus_active || !pm->pds ||
        (type != MSG_LOG_AVG_BYPASS && type != MSG_LOG_AVG_CONTAMINATION &&
         type != MSG_LOG_AVG_FLUSH))
        return nullptr;
    AVGSTATUS_prv_data *p = AVGSTATUS_init_pd();
    // Set only on success, so after a failed creation the next such message tries again.
    g_logstatus_active = p ? TRUE : FALSE;
    return p;
}

void AVGSTATUS_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                        void *)
{
    AVGSTATUS_prv_data *p = static_cast<AVGSTATUS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->pds || !pm->msg)
        return;
    switch (int(pm->msg->msg)) {
    case MSG_LOG_AVG_BYPASS: memcpy(&p->bypass, pm->pds, sizeof p->bypass); break;
    case MSG_LOG_AVG_CONTAMINATION: memcpy(&p->contam, pm->pds, sizeof p->contam); break;
    case MSG_LOG_AVG_CONTAM_FLAGS:
        memcpy(&p->contam_flags, pm->pds, sizeof p->contam_flags);
        break;
    case MSG_LOG_AVG_FLUSH: {
        NET_LOG_AVG_Flush f;
        memcpy(&f, pm->pds, sizeof f);
        // The new period is weighed against the one held; a refused one leaves the old in place.
        if (AVGSTATUS_takes_flush(p->flush, f))
            p->flush = f;
        break;
    }
    default: break;
    }
}

void put_row(AVGSTATUS_prv_data *p, int row, const AVGSTATUS_row &r)
{
    wattrset(p->win->win, r.warn ? WINS_ATTR_WARN : WINS_ATTR_TEXT);
    WINS_put_text(p->win, row, 1, r.text.c_str(), size_t(COLS_ - 2));
    // Later drawing in this window must not inherit the warning attribute.
    wattrset(p->win->win, WINS_ATTR_TEXT);
}

void AVGSTATUS_update(void *private_data, DISPLAY_common_params *cps, void *)
{
    AVGSTATUS_prv_data *p = static_cast<AVGSTATUS_prv_data *>(private_data);
    // Messages are stored whether or not the window shows, so it is up to date when it becomes
    // visible.
    if (!p->win->visible)
        return;
    WINS_draw_frame(p->win, "Bypass Status", WINS_frame_attr(p->win));
    put_row(p, 1, AVGSTATUS_bypass_row(p->bypass, cps->curtime));
    put_row(p, 2, AVGSTATUS_contam_row(p->contam, p->contam_flags.flags, cps->curtime));
    std::string flush = AVGSTATUS_flush_row(p->flush, cps->curtime);
    // An empty text leaves the third row unwritten.
    if (!flush.empty())
        put_row(p, 3, {flush, false});
}

/* Every command goes to every program, without data: the console's lock is lock 0 of
 * "CLIENT". */
void send_command(int type)
{
    KIVMSG_queue_message(&g_lnk, type, 1, nullptr, nullptr, 0, nullptr);
}

AVGSTATUS_prv_data *record_of(void *dlg_user_data)
{
    // The result is null once the display is gone, so callers must test it before using the
    // record.
    return static_cast<AVGSTATUS_prv_data *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
}

/* The final button of a command dialog: the tick is read now. */
void command_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                   void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    AVGSTATUS_prv_data *p = record_of(dlg_user_data);
    if (!p)
        return;
    const auto *c = static_cast<const OVERRIDE_command_pair *>(wd_user_data);
    send_command(OVERRIDE_command(c, p->override_locks));
}

CURSDIALOG_dialog *command_dialog(AVGSTATUS_prv_data *p, const char *title, DWORD uid)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, title, 0, &uid,
                                               sizeof uid, nullptr, nullptr);
    if (dlg)
        OVERRIDE_add_toggle(dlg, p, &p->override_locks);
    return dlg;
}

void unbypass_valve_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *,
                          CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // Only asks whether the display still exists; command_close looks the record up again for
    // itself.
    if (!record_of(dlg_user_data))
        return;
    DWORD uid = *static_cast<const DWORD *>(dlg_user_data);
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Open the manual ball valve now", 0,
                          &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    // The plain command stands first, its override second. This dialog has no toggle of its own:
    // the tick set in the "Set bypass" dialog counts, as it is kept in the record.
    OVERRIDE_command_pair unbypass = {MSG_CONTAMINATION_UNBYPASS,
                                      MSG_CONTAMINATION_UNBYPASSOVERRIDE};
    CURSDIALOG_add_button(dlg, 1, 1, 0, 3, 0, "Manual ball valve is open", command_close,
                          &unbypass, sizeof unbypass, 0);
    DIALOG_add_cancel(dlg, 1, 2, 0, 3, "Cancel");
}

void AVGSTATUS_button_bypass_passwd(void *private_data, DWORD uid)
{
    CURSDIALOG_dialog *dlg =
        command_dialog(static_cast<AVGSTATUS_prv_data *>(private_data), "Set bypass", uid);
    if (!dlg)
        return;
    OVERRIDE_command_pair bypass = {MSG_CONTAMINATION_BYPASS, MSG_CONTAMINATION_BYPASSOVERRIDE};
    CURSDIALOG_add_button(dlg, 1, 2, 18, CURSDIALOG_STYLE_ACTION, 0, "Bypass", command_close,
                          &bypass, sizeof bypass, 0);
    // Carries no command pair, because this press only opens the valve dialog; the command is
    // queued when the operator confirms there.
    CURSDIALOG_add_button(dlg, 19, 2, 18, CURSDIALOG_STYLE_ACTION, 0, "Unbypass",
                          unbypass_valve_close, nullptr, 0, 0);
    DIALOG_add_cancel(dlg, 1, 3, 0, 3, "Cancel");
}

void AVGSTATUS_button_contaminate_passwd(void *private_data, DWORD uid)
{
    CURSDIALOG_dialog *dlg =
        command_dialog(static_cast<AVGSTATUS_prv_data *>(private_data), "Set contamination", uid);
    if (!dlg)
        return;
    OVERRIDE_command_pair contaminate = {MSG_CONTAMINATION_CONTAMINATE,
                                         MSG_CONTAMINATION_CONTAMINATEOVERRIDE};
    OVERRIDE_command_pair uncontaminate = {MSG_CONTAMINATION_UNCONTAMINATE,
                                           MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE};
    CURSDIALOG_add_button(dlg, 1, 2, 18, CURSDIALOG_STYLE_ACTION, 0, "Contaminate",
                          command_close, &contaminate, sizeof contaminate, 0);
    // Unlike "Unbypass", this goes straight to command_close without a second dialog.
    CURSDIALOG_add_button(dlg, 19, 2, 18, CURSDIALOG_STYLE_ACTION, 0, "Uncontaminate",
                          command_close, &uncontaminate, sizeof uncontaminate, 0);
    DIALOG_add_cancel(dlg, 1, 3, 0, 3, "Cancel");
}

void AVGSTATUS_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<AVGSTATUS_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = DIALOG_open_window_menu(p->win, "Bypass Status", uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "2 Set bypass", AVGSTATUS_button_bypass_passwd);
    DIALOG_add_command_button(dlg, 3, '3', "3 Set contamination",
                              AVGSTATUS_button_contaminate_passwd);
}

BOOL AVGSTATUS_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                        void *)
{
    auto *p = static_cast<AVGSTATUS_prv_data *>(private_data);
    // The uid goes along so that dialogs opened from the menu can find the record again.
    return DIALOG_window_keypress(p->win, kp->key, p, cps->uid, AVGSTATUS_open_menu);
}

} // namespace

// The initialisers go by position, so the callbacks must stay in the order in which DISPLAY_DECL
// declares them.
const DISPLAY_DECL DDCL_avgstatus = {
    0, nullptr, AVGSTATUS_cleanup, AVGSTATUS_update, AVGSTATUS_msg_proc, AVGSTATUS_keypress,
    AVGSTATUS_match,
};
