// Option buttons that flip a flag and show its state in their label.
#include "toggle.h"
#include "eavesdropper.h"

#include <string>

namespace {

// Handed to the button as its user data. The flag stays the caller's, while the text is held in
// the struct itself, so a press can rebuild the label from it.
struct Toggle {
    BOOL *flag;
    TOGGLE_changed_cb changed;
    char text[64];
};

// Flips the flag before relabelling and calling back, so both work from the new state: a flag at 0
// becomes 1 and the label starts with "[*] ".
void pressed(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *user,
             CURSDIALOG_button_action *)
{
    auto *t = static_cast<Toggle *>(user);
    *t->flag = !*t->flag;
    CURSDIALOG_setlabel(wd, TOGGLE_label(*t->flag, t->text).c_str());
    if (t->changed)
        t->changed();
}

} // namespace

std::string TOGGLE_label(bool on, const char *text)
{
    return std::string(on ? "[*] " : "[ ] ") + text;
}

CURSDIALOG_widget *TOGGLE_add(CURSDIALOG_dialog *dlg, int x, int y, BOOL *flag,
                              const char *text, TOGGLE_changed_cb changed)
{
    Toggle t = {flag, changed, {}};
    UTIL_strncpynt(t.text, text, sizeof t.text);
    return CURSDIALOG_add_button(dlg, x, y, 0, EAVES_STYLE_OPTION, 0,
                                 TOGGLE_label(*flag, text).c_str(), pressed, &t, sizeof t, 0);
}
