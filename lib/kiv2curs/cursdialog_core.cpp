// The dialog core: the stack of open dialogs, the keys of the topmost one, and closing,
// which waits until the library's callbacks have returned.
#include "cursdialog_core.h"

#include <algorithm>
#include <curses.h>

using namespace cursdialog;

namespace {

// Routes each key to the topmost dialog that is not closing and runs the callbacks the key sets
// off. A running edit sees the key first; hot keys, focus movement, closing and activation follow.
// Closing takes two steps: request_close marks and queues a dialog, and drain_closes destroys it
// once the depth count is back at 0. Stack, queue and count sit in g_lib without a lock, so all
// calls must come from one thread.
constexpr int ESC = 27, CTRL_W = 23;

struct Library {
    std::vector<std::unique_ptr<CURSDIALOG_dialog>> stack; // bottom first
    std::vector<CURSDIALOG_dialog *> pending;              // closes asked for, in order
    int depth = 0;                                         // callbacks running
    bool draining = false;
};

Library g_lib;

// Compares addresses without following `d`, so a pointer to a dialog already destroyed, or null,
// simply finds no match.
bool is_open(const CURSDIALOG_dialog *d)
{
    return std::any_of(g_lib.stack.begin(), g_lib.stack.end(),
                       [d](const auto &p) { return p.get() == d && !p->closing; });
}

// Ends a dialog: off the stack, close then cleanup callback, window released, memory freed.
void finish_close(CURSDIALOG_dialog *d)
{
    auto it = std::find_if(g_lib.stack.begin(), g_lib.stack.end(),
                           [d](const auto &p) { return p.get() == d; });
    if (it == g_lib.stack.end())
        return;
    // Ownership moves to a local first: the record outlives its removal from the stack, and the
    // callbacks may open dialogs, which can reallocate the vector and invalidate `it`.
    std::unique_ptr<CURSDIALOG_dialog> owned = std::move(*it);
    g_lib.stack.erase(it);
    owned->draw.reset(); // off the screen before the callbacks run
    // Keeps a close requested by these callbacks in the queue; the loop in drain_closes then
    // reaches it after this dialog is done.
    ++g_lib.depth;
    if (owned->close_cb)
        owned->close_cb(owned.get(), owned->user.get());
    if (owned->cleanup_cb)
        owned->cleanup_cb(owned.get(), owned->user.get());
    --g_lib.depth;
}

void drain_closes()
{
    if (g_lib.depth || g_lib.draining)
        return;
    g_lib.draining = true;
    while (!g_lib.pending.empty()) {
        CURSDIALOG_dialog *d = g_lib.pending.front();
        g_lib.pending.erase(g_lib.pending.begin());
        finish_close(d);
    }
    g_lib.draining = false;
}

// Everything the library does on the caller's behalf runs inside a scope: closes asked for
// meanwhile wait until the outermost scope ends, so no callback sees its dialog freed.
class Scope {
public:
    Scope() { ++g_lib.depth; }
    ~Scope()
    {
        // The count must drop before draining, or drain_closes would return at once. Example: a
        // keypress makes depth 1, its button callback calls CURSDIALOG_close, which goes to 2 and
        // back to 1, so nothing is freed; the end of the keypress reaches 0 and drains.
        --g_lib.depth;
        drain_closes();
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

void request_close(CURSDIALOG_dialog &d)
{
    if (d.closing)
        return;
    // From here on the dialog gets no keys and is not drawn, though its memory stays until the
    // drain. The flag also keeps it from being queued twice.
    d.closing = true;
    d.edit.reset();
    g_lib.pending.push_back(&d);
}

CURSDIALOG_dialog *top_dialog()
{
    for (auto it = g_lib.stack.rbegin(); it != g_lib.stack.rend(); ++it)
        if (!(*it)->closing)
            return it->get();
    return nullptr;
}

void begin_edit(CURSDIALOG_dialog &d, CURSDIALOG_widget &w)
{
    d.focus = &w;
    d.edit.emplace(w.value, w.maxlen);
}

void press_button(CURSDIALOG_dialog &d, CURSDIALOG_widget &w)
{
    CURSDIALOG_button_action act = {FALSE};
    if (w.button_cb)
        w.button_cb(&d, d.user.get(), &w, w.user.get(), &act);
    if (act.close_dialog)
        request_close(d);
}

// ENTER in an edit: the typed text becomes the entry's text, then the verifier may keep
// it, rewrite it, put the old one back or close the dialog.
void confirm_entry(CURSDIALOG_dialog &d)
{
    // An edit implies a focus, since begin_edit sets both. The reference is taken now because the
    // verifier may move the focus.
    CURSDIALOG_widget &w = *d.focus;
    std::string old = w.value;
    std::string typed = d.edit->text();
    // Dropped before the verifier runs, so that an edit the verifier starts itself survives.
    d.edit.reset();
    w.value = typed;
    if (!w.verify_cb)
        return;
    CURSDIALOG_entry_action act = {FALSE, FALSE};
    w.verify_cb(&d, d.user.get(), &w, w.user.get(), typed.c_str(), &act);
    // Applied after the verifier returns, so a revert also overrides text it set with
    // CURSDIALOG_setvalue.
    if (act.revert_value)
        set_entry_text(w, old);
    if (act.close_dialog)
        request_close(d);
}

void activate(CURSDIALOG_dialog &d, CURSDIALOG_widget &w)
{
    d.focus = &w;
    if (w.kind == WidgetKind::BUTTON)
        press_button(d, w);
    else if (w.kind == WidgetKind::ENTRY)
        begin_edit(d, w);
}

bool move_focus(CURSDIALOG_dialog &d, int key)
{
    CURSDIALOG_widget *to = nullptr;
    switch (key) {
    case '\t': to = focus_step(d, d.focus, 1); break;
    case CURSKEYS_BACKTAB: to = focus_step(d, d.focus, -1); break;
    case KEY_DOWN: to = focus_toward(d, d.focus, 0, 1); break;
    case KEY_UP: to = focus_toward(d, d.focus, 0, -1); break;
    case KEY_RIGHT: to = focus_toward(d, d.focus, 1, 0); break;
    case KEY_LEFT: to = focus_toward(d, d.focus, -1, 0); break;
    default: return false;
    }
    if (to)
        d.focus = to;
    // True even when no widget lies that way: the key counts as used and goes no further.
    return true;
}

// Must list the same keys as move_focus: during an edit, a key missing here never gets that far.
bool is_navigation(int key)
{
    return key == '\t' || key == CURSKEYS_BACKTAB || key == KEY_DOWN || key == KEY_UP ||
           key == KEY_RIGHT || key == KEY_LEFT;
}

// Keys a dialog leaves to the program: function keys, ALT codes, resizes and meta characters.
bool is_refused(int key)
{
    // CURSKEYS_BACKTAB (0x20001) also falls in the range from 0x10000 up, so dialog_key has to try
    // move_focus before asking this.
    return (key >= KEY_F0 && key <= KEY_F(63)) || key >= 0x10000 || key == KEY_RESIZE ||
           key == KEY_MOUSE || (key >= 128 && key <= 255) || key < 0;
}

// With `done` false the return value is ignored and dialog_key goes on handling the key as if no
// edit had been running.
BOOL editing_key(CURSDIALOG_dialog &d, int key, bool &done)
{
    done = true;
    switch (d.edit->key(key)) {
    case EditResult::TAKEN:
        return TRUE;
    case EditResult::CONFIRM:
        confirm_entry(d);
        return TRUE;
    case EditResult::CANCEL:
        d.edit.reset();
        if (d.forced_input)
            request_close(d);
        return TRUE;
    case EditResult::NOT_MINE:
        break;
    }
    if (!is_navigation(key))
        return is_refused(key) ? FALSE : TRUE;
    d.edit.reset(); // moving away abandons the edit
    done = false;
    return TRUE;
}

BOOL dialog_key(CURSDIALOG_dialog &d, int key)
{
    if (d.edit) {
        bool done;
        BOOL taken = editing_key(d, key, done);
        if (done)
            return taken;
    }
    // Hot keys come before the refusal and the closing keys, so a widget can claim a meta
    // character or even ESC.
    if (CURSDIALOG_widget *w = hotkey_widget(d, key)) {
        activate(d, *w);
        return TRUE;
    }
    if (move_focus(d, key))
        return TRUE;
    if (is_refused(key))
        return FALSE;
    if (key == ESC || key == CTRL_W) {
        request_close(d);
        return TRUE;
    }
    if ((is_enter_key(key) || key == ' ') && d.focus) {
        activate(d, *d.focus);
        return TRUE;
    }
    // Typing on a focused entry starts the edit with that character.
    if (key > ' ' && key < 127 && d.focus && d.focus->kind == WidgetKind::ENTRY) {
        // A space never starts an edit, as the branch above has already taken it to activate the
        // focused widget.
        begin_edit(d, *d.focus);
        d.edit->key(key);
    }
    // Keys without a use are swallowed, so they do not reach the program beneath an open dialog.
    return TRUE;
}

CURSDIALOG_widget *own_widget(CURSDIALOG_dialog *dlg, CURSDIALOG_widget *wd)
{
    if (!dlg || !wd || wd->dlg != dlg || !wd->focusable() || !is_open(dlg))
        return nullptr;
    return wd;
}

} // namespace

BOOL CURSDIALOG_init(void)
{
    return TRUE;
}

void CURSDIALOG_cleanup(void)
{
    Scope scope;
    // Queued from the top down, so the topmost dialog closes first. The stack itself changes only
    // when the scope ends.
    for (auto it = g_lib.stack.rbegin(); it != g_lib.stack.rend(); ++it)
        request_close(**it);
}

void CURSDIALOG_update(void)
{
    // Closing dialogs use up no level: of three dialogs with the middle one closing, the others
    // get 0 and 1.
    int level = 0;
    for (auto &d : g_lib.stack)
        if (!d->closing)
            draw_dialog(*d, level++);
}

BOOL CURSDIALOG_keypress(int key)
{
    CURSDIALOG_dialog *d = top_dialog();
    if (!d)
        return FALSE;
    // The result is computed before the scope ends, so `d` stays valid throughout dialog_key even
    // if a callback closes it.
    Scope scope;
    return dialog_key(*d, key);
}

BOOL CURSDIALOG_active(void)
{
    return top_dialog() ? TRUE : FALSE;
}

CURSDIALOG_dialog *CURSDIALOG_create(int attr, int focus_attr, const char *title, int width,
                                     const void *user, size_t usersize,
                                     CURSDIALOG_dialog_callback close_cb,
                                     CURSDIALOG_dialog_callback cleanup_cb)
{
    auto d = std::make_unique<CURSDIALOG_dialog>();
    d->attr = attr;
    d->focus_attr = focus_attr;
    d->title = title ? title : "";
    d->width = width > 0 ? width : 0;
    d->user.set(user, usersize);
    d->close_cb = close_cb;
    d->cleanup_cb = cleanup_cb;
    g_lib.stack.push_back(std::move(d));
    // The library keeps ownership; the address holds while the stack grows, because the vector
    // stores pointers.
    return g_lib.stack.back().get();
}

void CURSDIALOG_close(CURSDIALOG_dialog *dlg)
{
    if (!is_open(dlg))
        return;
    // With no callback running, the end of this scope completes the close before the function
    // returns.
    Scope scope;
    request_close(*dlg);
}

BOOL CURSDIALOG_force_widget_focus(CURSDIALOG_dialog *dlg, CURSDIALOG_widget *wd)
{
    if (!own_widget(dlg, wd))
        return FALSE;
    // An edit belongs to the focused entry, so it cannot outlast a change of focus; focusing the
    // same entry again keeps it.
    if (dlg->focus != wd)
        dlg->edit.reset();
    dlg->focus = wd;
    return TRUE;
}

BOOL CURSDIALOG_force_entry_input(CURSDIALOG_dialog *dlg, CURSDIALOG_widget *wd)
{
    if (!own_widget(dlg, wd) || wd->kind != WidgetKind::ENTRY)
        return FALSE;
    begin_edit(*dlg, *wd);
    dlg->forced_input = true;
    return TRUE;
}
