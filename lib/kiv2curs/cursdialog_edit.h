// The line editor behind an entry: the text being typed, its cursor, the length limit and
// the part that shows in a narrow field. Pure logic: keys in, text out, no curses.
#ifndef KIV2_CURSDIALOG_EDIT_H
#define KIV2_CURSDIALOG_EDIT_H

#include <cstddef>
#include <string>

namespace cursdialog {

enum class EditResult {
    TAKEN,    // the key changed the text or the cursor, or was swallowed
    CONFIRM,  // ENTER: the operator confirms the text
    CANCEL,   // ESC: the operator abandons the edit
    NOT_MINE, // not an editing key (navigation, function keys, ALT codes)
};

class LineEdit {
public:
    // maxlen 0: no limit on what the operator types. A longer starting text stays whole.
    LineEdit(std::string text, size_t maxlen);

    EditResult key(int key);
    const std::string &text() const { return text_; }
    size_t cursor() const { return cursor_; }
    // The first character to show in a field `width` cells wide: the view follows the
    // cursor, keeping one cell for it past the end of the text.
    size_t view_start(size_t width);

private:
    void insert(char c);

    std::string text_;
    size_t maxlen_;
    size_t cursor_;
    size_t view_ = 0;
};

bool is_enter_key(int key);

} // namespace cursdialog

#endif
