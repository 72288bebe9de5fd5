// The line editor behind an entry: insertion within the length limit, deletion, cursor keys.
#include "cursdialog_edit.h"

#include <curses.h>

namespace cursdialog {

namespace {
constexpr int CTRL_A = 1, CTRL_E = 5, CTRL_H = 8, CTRL_K = 11, CTRL_U = 21, ESC = 27, DEL = 127;
}

bool is_enter_key(int key)
{
    return key == '\n' || key == '\r' || key == KEY_ENTER;
}

LineEdit::LineEdit(std::string text, size_t maxlen)
    : text_(std::move(text)), maxlen_(maxlen), cursor_(text_.size())
{
}

void LineEdit::insert(char c)
{
    if (maxlen_ && text_.size() >= maxlen_)
        return;
    text_.insert(cursor_, 1, c);
    ++cursor_;
}

EditResult LineEdit::key(int key)
{
    if (is_enter_key(key))
        return EditResult::CONFIRM;
    if (key == ESC)
        return EditResult::CANCEL;
    if (key >= ' ' && key < DEL) {
        insert(static_cast<char>(key));
        return EditResult::TAKEN;
    }
    switch (key) {
    case KEY_BACKSPACE:
    case DEL:
    case CTRL_H:
        if (cursor_ > 0)
            text_.erase(--cursor_, 1);
        return EditResult::TAKEN;
    case KEY_DC:
        if (cursor_ < text_.size())
            text_.erase(cursor_, 1);
        return EditResult::TAKEN;
    case KEY_LEFT:
        if (cursor_ > 0)
            --cursor_;
        return EditResult::TAKEN;
    case KEY_RIGHT:
        if (cursor_ < text_.size())
            ++cursor_;
        return EditResult::TAKEN;
    case KEY_HOME:
    case CTRL_A:
        cursor_ = 0;
        return EditResult::TAKEN;
    case KEY_END:
    case CTRL_E:
        cursor_ = text_.size();
        return EditResult::TAKEN;
    case CTRL_U:
        text_.erase(0, cursor_);
        cursor_ = 0;
        return EditResult::TAKEN;
    case CTRL_K:
        text_.erase(cursor_);
        return EditResult::TAKEN;
    }
    // Other control characters do nothing in the field but must not leak to the program;
    // Tab moves on to the next widget.
    if (key >= 0 && key < ' ' && key != '\t')
        return EditResult::TAKEN;
    return EditResult::NOT_MINE;
}

size_t LineEdit::view_start(size_t width)
{
    if (width == 0)
        return cursor_;
    // Never leave blank cells at the right while text is hidden at the left.
    size_t cells = text_.size() + 1;
    if (view_ + width > cells)
        view_ = cells > width ? cells - width : 0;
    if (cursor_ < view_)
        view_ = cursor_;
    else if (cursor_ >= view_ + width)
        view_ = cursor_ - width + 1;
    return view_;
}

} // namespace cursdialog
