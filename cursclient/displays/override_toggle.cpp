/* The "Override locks" tick shared by the command dialogs, and the command it chooses. */
#include "override_toggle.h"

#include "display.h"

#include <cstddef>

namespace {

const char *label_of(BOOL set)
{
    return set ? "[*] Override locks" : "[ ] Override locks";
}

/* The button's data is where the flag lies in the record. */
void toggle(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd, void *wd_user_data,
            CURSDIALOG_button_action *)
{
    char *record = static_cast<char *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (!record)
        return;
    BOOL *flag = reinterpret_cast<BOOL *>(record + *static_cast<const ptrdiff_t *>(wd_user_data));
    *flag = !*flag;
    CURSDIALOG_setlabel(wd, label_of(*flag));
}

} // namespace

CURSDIALOG_widget *OVERRIDE_add_toggle(CURSDIALOG_dialog *dlg, void *record, BOOL *flag)
{
    *flag = FALSE;
    ptrdiff_t offset = reinterpret_cast<char *>(flag) - static_cast<char *>(record);
    return CURSDIALOG_add_button(dlg, 1, 1, 0, 0, 0, label_of(FALSE), toggle, &offset,
                                 sizeof offset, 0);
}

int OVERRIDE_command(const OVERRIDE_command_pair *c, BOOL override_locks)
{
    return override_locks ? c->override_ : c->plain;
}
