/* DIALOG: the dialog callbacks that every display shares. */
#ifndef KIV2_CURSCLIENT_DIALOG_H
#define KIV2_CURSCLIENT_DIALOG_H

#include "cursdialog.h"

/* The "1 Hide window" button of the display menus: closes the menu and hides the window
 * whose ident (a WINS_UID) the button carries, when that window still exists. */
void DIALOG_DEFAULT_button_hide_window_close(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                             CURSDIALOG_widget *wd, void *wd_user_data,
                                             CURSDIALOG_button_action *act);

#endif
