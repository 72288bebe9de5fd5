// Inside the dialog library: the dialog and widget records shared by the core (stack, keys,
// closing), the widget calls, the layout and the drawing.
#ifndef KIV2_CURSDIALOG_CORE_H
#define KIV2_CURSDIALOG_CORE_H

#include "cursdialog.h"
#include "cursdialog_edit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cursdialog {

// User data as the caller handed it: a copy of `size` bytes, or with size 0 the pointer
// itself. Callbacks get a pointer into the copy, which stays put for the record's life.
class UserData {
public:
    UserData() = default;
    UserData(const UserData &) = delete;
    UserData &operator=(const UserData &) = delete;

    void set(const void *data, size_t size);
    void *get() const { return ptr_; }

private:
    std::vector<unsigned char> bytes_;
    void *ptr_ = nullptr;
};

enum class WidgetKind { BUTTON, ENTRY, LABEL };

struct DrawState; // the dialog's window and panel, owned by the drawing module
struct DrawRelease {
    void operator()(DrawState *st) const;
};

} // namespace cursdialog

struct CURSDIALOG_widget {
    CURSDIALOG_dialog *dlg = nullptr;
    cursdialog::WidgetKind kind = cursdialog::WidgetKind::LABEL;
    int x = 0, y = 0, width = 0, style = 0, hotkey = 0;
    std::string label;
    cursdialog::UserData user; // button user data or entry parameter
    CURSDIALOG_button_callback button_cb = nullptr;
    CURSDIALOG_entry_callback verify_cb = nullptr;
    std::string value; // an entry's confirmed text
    size_t maxlen = 0;

    bool focusable() const { return kind != cursdialog::WidgetKind::LABEL; }
    bool hidden() const { return style & CURSDIALOG_STYLE_HIDDEN; }
};

struct CURSDIALOG_dialog {
    int attr = 0, focus_attr = 0;
    std::string title;
    int width = 0;
    cursdialog::UserData user;
    CURSDIALOG_dialog_callback close_cb = nullptr, cleanup_cb = nullptr;
    std::vector<std::unique_ptr<CURSDIALOG_widget>> widgets;
    CURSDIALOG_widget *focus = nullptr;
    std::optional<cursdialog::LineEdit> edit; // set while the focused entry is being edited
    bool forced_input = false;                // ESC in the edit closes the dialog
    bool closing = false;
    std::unique_ptr<cursdialog::DrawState, cursdialog::DrawRelease> draw;
};

namespace cursdialog {

// Focus movement. Tab order is the order of creation and wraps around; arrows go to the
// nearest widget in their direction (up and down fall back to the Tab order, unwrapped).
CURSDIALOG_widget *focus_step(const CURSDIALOG_dialog &d, const CURSDIALOG_widget *from,
                              int dir);
CURSDIALOG_widget *focus_toward(const CURSDIALOG_dialog &d, const CURSDIALOG_widget *from,
                                int dx, int dy);
// The widget whose hot key is `key`: an exact match first, then a letter of the other case.
CURSDIALOG_widget *hotkey_widget(const CURSDIALOG_dialog &d, int key);

// Changes an entry's confirmed text; an edit in progress on it starts again from the text.
void set_entry_text(CURSDIALOG_widget &w, const std::string &text);

// Drawing, a no-op without a curses screen. Resetting `draw` releases the window.
void draw_dialog(CURSDIALOG_dialog &d, int level);

} // namespace cursdialog

#endif
