/* Dialog callbacks shared by the displays. */
#include "dialog.h"

#include "wins.h"

void DIALOG_DEFAULT_button_hide_window_close(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *,
                                             void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    if (!wd_user_data)
        return;
    /* The ident is looked up again: the display may have gone while its menu was open. */
    WINS_UID ident;
    UTIL_strncpynt(ident, static_cast<const char *>(wd_user_data), sizeof ident);
    if (WINS_window *win = WINS_window_by_uid(ident))
        WINS_hide_window(win);
}
