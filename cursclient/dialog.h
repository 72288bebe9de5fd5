/* DIALOG: the dialog callbacks that every display shares. */
#ifndef KIV2_CURSCLIENT_DIALOG_H
#define KIV2_CURSCLIENT_DIALOG_H

#include "cursdialog.h"
#include "wins.h"

/* A display's menu titled `title`, in the console's dialog colours, carrying the display's
 * uid, with "1 Hide window" (hot key '1') for `win` in row 1; the display adds its own
 * entries from row 2. NULL when there is no window or the dialog cannot be made. */
CURSDIALOG_dialog *DIALOG_open_window_menu(WINS_window *win, const char *title, DWORD uid);

/* The "1 Hide window" button of the display menus: closes the menu and hides the window
 * whose ident (a WINS_UID) the button carries, when that window still exists. */
void DIALOG_DEFAULT_button_hide_window_close(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                             CURSDIALOG_widget *wd, void *wd_user_data,
                                             CURSDIALOG_button_action *act);

/* A command of a display, run once the operator password is accepted, with the record of
 * the display `uid` (which still exists when it runs). */
typedef void (*DIALOG_display_command)(void *private_data, DWORD uid);
/* The gate of a display's command: asks for the password and then runs `cmd`, unless the
 * password was refused or the display has gone meanwhile. The gate carries only the uid,
 * never the record. A failed allocation is reported and drops the command. */
void DIALOG_checkpass_for_display(DWORD uid, DIALOG_display_command cmd);
/* A menu button of a display's gated command: closes the menu (whose data is the display's
 * uid) and asks for the password; the button's data is the DIALOG_display_command to run. */
void DIALOG_button_checkpass_close(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                   CURSDIALOG_widget *wd, void *wd_user_data,
                                   CURSDIALOG_button_action *act);
/* A menu entry of a gated command at column 1 of `row`: hot key `key`, the button's data the
 * command `cmd`, run by DIALOG_button_checkpass_close. */
void DIALOG_add_command_button(CURSDIALOG_dialog *dlg, int row, int key, const char *label,
                               DIALOG_display_command cmd);
/* A button that closes the dialog at column `x` of `row` and takes the focus, so ENTER alone
 * does nothing else: "Cancel" of the confirmations and value dialogs. */
CURSDIALOG_widget *DIALOG_add_cancel(CURSDIALOG_dialog *dlg, int x, int row, int width, int style,
                                     const char *label);
/* The foot of a value dialog: "Apply" (`apply_cb`) at column `x_apply` and "Cancel" at
 * `x_cancel` on `row`, both action buttons `width` wide; "Cancel" takes the focus, so ENTER
 * alone never sends. */
void DIALOG_add_apply_cancel(CURSDIALOG_dialog *dlg, int row, int x_apply, int x_cancel,
                             int width, CURSDIALOG_button_callback apply_cb);
/* The same foot with another label than "Apply" (such as "Begin"). */
void DIALOG_add_action_cancel(CURSDIALOG_dialog *dlg, int row, int x_action, int x_cancel,
                              int width, const char *label, CURSDIALOG_button_callback action_cb);
/* A display's menu, opened for the record `private_data` of the display `uid`. */
typedef void (*DIALOG_open_menu_fn)(void *private_data, DWORD uid);
/* The keys of a display window: only while `win` has the focus, its default keys, and 'M'
 * opens the display's menu. TRUE when the key was taken. */
BOOL DIALOG_window_keypress(WINS_window *win, int key, void *private_data, DWORD uid,
                            DIALOG_open_menu_fn open_menu);
/* Root-menu shortcut value of station windows that have no shortcut letter. */
#define DIALOG_NO_SHORTCUT ((char)1)

#endif
