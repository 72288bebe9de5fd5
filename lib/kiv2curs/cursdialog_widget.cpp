// Widgets of a dialog: buttons, entries and labels, their texts, hot keys and focus order.
#include "cursdialog_core.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <curses.h>

namespace cursdialog {

// Three cases: null data stores a null pointer, size 0 keeps the caller's own pointer, so what it
// points to must outlive its use here, and a positive size copies that many bytes and points at
// the copy.
void UserData::set(const void *data, size_t size)
{
    if (!data) {
        ptr_ = nullptr;
        return;
    }
    if (size == 0) {
        ptr_ = const_cast<void *>(data);
        return;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    bytes_.assign(bytes, bytes + size);
    ptr_ = bytes_.data();
}

// Walks the widgets in creation order with wrap-around. The last step lands on `from` itself, so a
// sole focusable widget gets itself back; with none at all, or an empty dialog, the result is
// null.
CURSDIALOG_widget *focus_step(const CURSDIALOG_dialog &d, const CURSDIALOG_widget *from,
                              int dir)
{
    size_t n = d.widgets.size();
    size_t start = n;
    for (size_t i = 0; i < n; ++i)
        if (d.widgets[i].get() == from)
            start = i;
    // With no known starting widget, the start is placed so that the first step reaches index 0
    // going forward or n - 1 going backward.
    if (start == n)
        start = dir > 0 ? n - 1 : 0;
    for (size_t k = 1; k <= n; ++k) {
        // Going back adds n - k instead of subtracting k, which keeps the unsigned sum from
        // wrapping below zero: with n = 4, start = 1 and k = 2 it gives (1 + 4 + 2) % 4 = 3.
        size_t i = (start + n + (dir > 0 ? k : n - k)) % n;
        if (d.widgets[i]->focusable())
            return d.widgets[i].get();
    }
    return nullptr;
}

// The next focusable widget in creation order, without wrapping around.
static CURSDIALOG_widget *focus_step_unwrapped(const CURSDIALOG_dialog &d,
                                               const CURSDIALOG_widget *from, int dir)
{
    long n = static_cast<long>(d.widgets.size());
    long at = -1;
    for (long i = 0; i < n; ++i)
        if (d.widgets[i].get() == from)
            at = i;
    if (at < 0)
        return nullptr;
    // The index is signed so that stepping back from 0 gives -1 and ends the loop; `dir` must not
    // be 0.
    for (long i = at + dir; i >= 0 && i < n; i += dir)
        if (d.widgets[i]->focusable())
            return d.widgets[i].get();
    return nullptr;
}

CURSDIALOG_widget *focus_toward(const CURSDIALOG_dialog &d, const CURSDIALOG_widget *from,
                                int dx, int dy)
{
    if (!from)
        return focus_step(d, nullptr, 1);
    CURSDIALOG_widget *best = nullptr;
    long best_score = LONG_MAX;
    for (const auto &w : d.widgets) {
        if (!w->focusable() || w.get() == from)
            continue;
        int ddx = w->x - from->x, ddy = w->y - from->y;
        // A nonzero dy decides alone and dx is then ignored. The product is positive only if the
        // widget lies on the side of the move, so one on the same row is never up or down.
        bool ahead = dy ? (ddy * dy > 0) : (ddx * dx > 0);
        if (!ahead)
            continue;
        // Along the direction first, then across it: the nearest row for up and down, the
        // same row before others for left and right.
        long along = std::abs(dy ? ddy : ddx), across = std::abs(dy ? ddx : ddy);
        // The factor ranks one axis before the other as long as distances stay below 100000. Going
        // down from (10, 2), a widget at (30, 3) scores 100020 and beats one at (10, 4) with
        // 200000. Equal scores keep the widget created first.
        long score = dy ? along * 100000 + across : across * 100000 + along;
        if (score < best_score) {
            best_score = score;
            best = w.get();
        }
    }
    // When nothing lies above or below, as in a single row of buttons, up and down step through
    // creation order instead; left and right return null.
    if (!best && dy)
        best = focus_step_unwrapped(d, from, dy);
    return best;
}

CURSDIALOG_widget *hotkey_widget(const CURSDIALOG_dialog &d, int key)
{
    auto find = [&](int k) -> CURSDIALOG_widget * {
        for (const auto &w : d.widgets)
            if (w->focusable() && w->hotkey && w->hotkey == k)
                return w.get();
        return nullptr;
    };
    // The exact code goes first, so 'a' and 'A' can belong to two different widgets; the other
    // case is tried only when no widget claims the key itself.
    if (CURSDIALOG_widget *w = find(key))
        return w;
    // A terminal whose backspace key sends ^H delivers CTRL-H as KEY_BACKSPACE.
    if (key == KEY_BACKSPACE)
        return find(8);
    // The range check keeps curses key codes and ALT codes away from isalpha, which is defined
    // only for unsigned char values and EOF.
    if (key >= 0 && key < 128 && std::isalpha(key))
        return find(std::islower(key) ? std::toupper(key) : std::tolower(key));
    return nullptr;
}

void set_entry_text(CURSDIALOG_widget &w, const std::string &text)
{
    w.value = text;
    CURSDIALOG_dialog &d = *w.dlg;
    // An edit under way holds its own copy of the text, so it is rebuilt from the new one, with
    // the cursor at the end; otherwise the field would go on showing the old text.
    if (d.edit && d.focus == &w)
        d.edit.emplace(text, w.maxlen);
}

} // namespace cursdialog

using namespace cursdialog;

// Hot keys arrive as plain char from some callers: fold the signed form of 128..255 back.
static int normal_hotkey(int hotkey)
{
    // A signed char 0xE4 arrives as -28 and becomes 228.
    return hotkey < 0 && hotkey >= -128 ? hotkey & 0xFF : hotkey;
}

static CURSDIALOG_widget *add_widget(CURSDIALOG_dialog *dlg, WidgetKind kind, int x, int y,
                                     int width, int style, int hotkey, const char *label)
{
    if (!dlg || dlg->closing)
        return nullptr;
    auto w = std::make_unique<CURSDIALOG_widget>();
    w->dlg = dlg;
    w->kind = kind;
    w->x = x;
    w->y = y;
    // Zero means that the layout derives the width from the widget's texts.
    w->width = width > 0 ? width : 0;
    w->style = style;
    w->hotkey = normal_hotkey(hotkey);
    w->label = label ? label : "";
    dlg->widgets.push_back(std::move(w));
    // `w` is empty after the move, so the pointer is read back from the list. Each widget is
    // allocated on its own, so its address holds when the list grows.
    CURSDIALOG_widget *added = dlg->widgets.back().get();
    if (!dlg->focus && added->focusable())
        dlg->focus = added;
    return added;
}

CURSDIALOG_widget *CURSDIALOG_add_button(CURSDIALOG_dialog *dlg, int x, int y, int width,
                                         int style, int hotkey, const char *label,
                                         CURSDIALOG_button_callback cb, const void *user,
                                         size_t usersize, int /*flags*/)
{
    CURSDIALOG_widget *w = add_widget(dlg, WidgetKind::BUTTON, x, y, width, style, hotkey, label);
    if (!w)
        return nullptr;
    w->button_cb = cb;
    w->user.set(user, usersize);
    return w;
}

CURSDIALOG_widget *CURSDIALOG_add_entry(CURSDIALOG_dialog *dlg, int x, int y, int width,
                                        int style, int hotkey, const char *label,
                                        const char *initial, int maxlen,
                                        CURSDIALOG_entry_callback verify_cb, const void *param,
                                        size_t paramsize, int /*flags*/)
{
    CURSDIALOG_widget *w = add_widget(dlg, WidgetKind::ENTRY, x, y, width, style, hotkey, label);
    if (!w)
        return nullptr;
    w->value = initial ? initial : "";
    // Zero or less means no limit. The limit applies to typing; a longer initial text is kept
    // whole.
    w->maxlen = maxlen > 0 ? static_cast<size_t>(maxlen) : 0;
    w->verify_cb = verify_cb;
    w->user.set(param, paramsize);
    return w;
}

CURSDIALOG_widget *CURSDIALOG_add_label(CURSDIALOG_dialog *dlg, int x, int y, int width,
                                        int style, const char *text)
{
    return add_widget(dlg, WidgetKind::LABEL, x, y, width, style, 0, text);
}

BOOL CURSDIALOG_setlabel(CURSDIALOG_widget *wd, const char *text)
{
    if (!wd)
        return FALSE;
    wd->label = text ? text : "";
    return TRUE;
}

// Without a buffer the result points into the widget's own string and is good only until that text
// changes, so callers that may change it must copy first.
const char *CURSDIALOG_getvalue(CURSDIALOG_widget *wd, char *buf, size_t size)
{
    if (!wd)
        return nullptr;
    const std::string &text = wd->kind == WidgetKind::ENTRY ? wd->value : wd->label;
    if (!buf)
        return text.c_str();
    if (size == 0)
        return buf;
    // One byte is kept for the terminator: "Hello" into a buffer of 4 gives "Hel".
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return buf;
}

BOOL CURSDIALOG_setvalue(CURSDIALOG_widget *wd, const char *text)
{
    if (!wd || wd->kind != WidgetKind::ENTRY)
        return FALSE;
    // The argument becomes a new string before the value is overwritten, so `text` may be the
    // pointer that CURSDIALOG_getvalue returned for this same widget.
    set_entry_text(*wd, text ? text : "");
    return TRUE;
}

void CURSDIALOG_DEFAULT_button_close(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                                     CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
}
