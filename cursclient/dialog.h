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

#endif
