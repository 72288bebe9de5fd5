// Pick lists of values: one line per named value; choosing one writes it into the target.
#include "cursdialog.h"

#include <algorithm>
#include <cstring>
#include <curses.h>
#include <string>

namespace {

struct MenuValue {
    void *target;
    size_t elemsize;
    MENUVALUE_changed_callback changed_cb;
    void *user_data;
};

// The button's user data is the copy of its value.
void chosen(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *value,
            CURSDIALOG_button_action *act)
{
    auto *mv = static_cast<MenuValue *>(dlg_user_data);
    std::memcpy(mv->target, value, mv->elemsize);
    if (mv->changed_cb)
        mv->changed_cb(mv->target, mv->user_data);
    act->close_dialog = TRUE;
}

} // namespace

CURSDIALOG_dialog *MENUVALUE_create(const void *values, const char *const *names,
                                    void *target, size_t elemsize, int count,
                                    MENUVALUE_changed_callback changed_cb, void *user_data,
                                    const char *title)
{
    if (!values || !names || !target || elemsize == 0 || count <= 0)
        return nullptr;
    size_t width = 0;
    for (int i = 0; i < count; ++i)
        width = std::max(width, names[i] ? std::strlen(names[i]) : 0);
    MenuValue mv = {target, elemsize, changed_cb, user_data};
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(A_NORMAL, A_BOLD, title, 0, &mv, sizeof mv, nullptr, nullptr);
    if (!dlg)
        return nullptr;
    const auto *bytes = static_cast<const unsigned char *>(values);
    for (int i = 0; i < count; ++i) {
        const unsigned char *value = bytes + static_cast<size_t>(i) * elemsize;
        CURSDIALOG_widget *wd = CURSDIALOG_add_button(
            dlg, 1, i + 1, static_cast<int>(width), 2, 0, names[i] ? names[i] : "", chosen,
            value, elemsize, 0);
        // The list opens on the value the target holds now.
        if (std::memcmp(value, target, elemsize) == 0)
            CURSDIALOG_force_widget_focus(dlg, wd);
    }
    return dlg;
}
