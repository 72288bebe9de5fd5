/* Dialog callbacks shared by the displays. */
#include "dialog.h"

#include "display.h"
#include "passwd.h"
#include "wins.h"

#include <cstdlib>

void DIALOG_DEFAULT_button_hide_window_close(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *,
                                             void *wd_user_data, CURSDIALOG_button_action *act)
{
    // Set before the checks, so the menu closes even when the button carries no ident or the
    // window is gone.
    act->close_dialog = TRUE;
    if (!wd_user_data)
        return;
    /* The ident is looked up again: the display may have gone while its menu was open. */
    WINS_UID ident;
    UTIL_strncpynt(ident, static_cast<const char *>(wd_user_data), sizeof ident);
    if (WINS_window *win = WINS_window_by_uid(ident))
        WINS_hide_window(win);
}

CURSDIALOG_dialog *DIALOG_open_window_menu(WINS_window *win, const char *title, DWORD uid)
{
    if (!win)
        return nullptr;
    // The uid goes in as the dialog's user data. DIALOG_button_checkpass_close reads it back from
    // there as a DWORD, so a menu with gated commands needs exactly this data.
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, title, 0, &uid, sizeof uid, nullptr,
                          nullptr);
    if (!dlg)
        return nullptr;
    WINS_UID ident;
    WINS_uid_of_window(win, &ident);
    CURSDIALOG_add_button(dlg, 1, 1, 0, 2, '1', "1 Hide window",
                          DIALOG_DEFAULT_button_hide_window_close, ident, sizeof ident, 0);
    return dlg;
}

namespace {

// What a gated command needs across the password prompt: allocated by
// DIALOG_checkpass_for_display, freed by display_command_passed.
struct DisplayCommand {
    DWORD uid;
    DIALOG_display_command cmd;
};

void display_command_passed(BOOL pass_ok, void *param)
{
    // Copied out and freed before the answer is looked at, so a refused password releases the
    // allocation too.
    DisplayCommand c = *static_cast<DisplayCommand *>(param);
    free(param);
    if (!pass_ok)
        return;
    // A display without a private record also yields NULL here, so its command would be dropped
    // like that of a display that has gone.
    if (void *p = DISPLAY_privatedata_by_uid(c.uid))
        c.cmd(p, c.uid);
}

} // namespace

void DIALOG_checkpass_for_display(DWORD uid, DIALOG_display_command cmd)
{
    DisplayCommand *c = static_cast<DisplayCommand *>(malloc(sizeof *c));
    if (!c) {
        DISPLAY_ALLOC_FAILED("malloc(uid copy)");
        return;
    }
    *c = {uid, cmd};
    // From here on the callback owns the allocation, so this function must not touch it again.
    PASSWD_checkpass(display_command_passed, c);
}

// Neither data pointer is tested: the dialog must carry a uid and the button a command, as
// DIALOG_open_window_menu and DIALOG_add_command_button set them up.
void DIALOG_button_checkpass_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    DIALOG_checkpass_for_display(*static_cast<const DWORD *>(dlg_user_data),
                                 *static_cast<const DIALOG_display_command *>(wd_user_data));
}

CURSDIALOG_widget *DIALOG_add_cancel(CURSDIALOG_dialog *dlg, int x, int row, int width, int style,
                                     const char *label)
{
    CURSDIALOG_widget *cancel = CURSDIALOG_add_button(dlg, x, row, width, style, 0, label,
                                                      CURSDIALOG_DEFAULT_button_close, nullptr,
                                                      0, 0);
    // When the button could not be made, the focus stays where it was and the caller gets NULL.
    if (cancel)
        CURSDIALOG_force_widget_focus(dlg, cancel);
    return cancel;
}

void DIALOG_add_action_cancel(CURSDIALOG_dialog *dlg, int row, int x_action, int x_cancel,
                              int width, const char *label, CURSDIALOG_button_callback action_cb)
{
    CURSDIALOG_add_button(dlg, x_action, row, width, CURSDIALOG_STYLE_ACTION, 0, label, action_cb,
                          nullptr, 0, 0);
    DIALOG_add_cancel(dlg, x_cancel, row, width, CURSDIALOG_STYLE_ACTION, "Cancel");
}

void DIALOG_add_apply_cancel(CURSDIALOG_dialog *dlg, int row, int x_apply, int x_cancel,
                             int width, CURSDIALOG_button_callback apply_cb)
{
    DIALOG_add_action_cancel(dlg, row, x_apply, x_cancel, width, "Apply", apply_cb);
}

void DIALOG_add_command_button(CURSDIALOG_dialog *dlg, int row, int key, const char *label,
                               DIALOG_display_command cmd)
{
    // The button's data is the function pointer itself, passed by address with its size, so the
    // callback dereferences once to get the command.
    CURSDIALOG_add_button(dlg, 1, row, 0, 2, key, label, DIALOG_button_checkpass_close, &cmd,
                          sizeof cmd, 0);
}

BOOL DIALOG_window_keypress(WINS_window *win, int key, void *private_data, DWORD uid,
                            DIALOG_open_menu_fn open_menu)
{
    if (!win || !win->focused)
        return FALSE;
    // The default keys come first, so 'M' opens the menu only if that handler left the key alone.
    if (WINS_default_keyhandler(win, key))
        return TRUE;
    if (key != 'M' && key != 'm')
        return FALSE;
    open_menu(private_data, uid);
    return TRUE;
}
