// Drawing of the open dialogs: each gets a window and a panel, raised above every panel of
// the program in stacking order, so the topmost dialog is the last one drawn.
#include "cursdialog_layout.h"

#include <curses.h>
#include <panel.h>

namespace cursdialog {

struct DrawState {
    WINDOW *win = nullptr;
    PANEL *panel = nullptr;
    int sx = 0, sy = 0; // scroll offsets of a dialog larger than the screen
};

namespace {

// One cell per byte: control and 8-bit characters would take several (or move the cursor).
chtype shown_char(char byte)
{
    unsigned char c = static_cast<unsigned char>(byte);
    return c < ' ' || c >= 127 ? '?' : c;
}

// The cells widgets may use: the whole window on an axis that shows the whole dialog, the
// inside of the border on an axis that scrolls, so scrolled content never hides the frame.
struct Canvas {
    WINDOW *win;
    int sx, sy;
    int xmin, xmax, ymin, ymax;

    void put(int cx, int cy, const std::string &text, int attr) const
    {
        int row = cy - sy;
        if (row < ymin || row >= ymax)
            return;
        wattrset(win, attr);
        for (size_t i = 0; i < text.size(); ++i) {
            int col = cx - sx + static_cast<int>(i);
            if (col < xmin || col >= xmax)
                continue;
            mvwaddch(win, row, col, shown_char(text[i]));
        }
    }

    // The terminal's cursor goes to the edit cursor, for programs that show it.
    void cursor_at(int cx, int cy) const
    {
        int row = cy - sy, col = cx - sx;
        if (row >= ymin && row < ymax && col >= xmin && col < xmax)
            wmove(win, row, col);
    }
};

// The content column of the edit cursor of the focused entry.
int edit_cursor_x(CURSDIALOG_dialog &d)
{
    const CURSDIALOG_widget &w = *d.focus;
    int fx = w.x + static_cast<int>(w.label.size());
    if (w.hidden())
        return fx;
    size_t start = d.edit->view_start(static_cast<size_t>(field_width(w)));
    return fx + static_cast<int>(d.edit->cursor() - start);
}

std::string fit(const std::string &text, size_t from, size_t width)
{
    std::string shown = from < text.size() ? text.substr(from, width) : "";
    shown.resize(width, ' ');
    return shown;
}

void draw_entry(const Canvas &cv, CURSDIALOG_dialog &d, const CURSDIALOG_widget &w)
{
    bool focused = d.focus == &w;
    bool editing = focused && d.edit;
    cv.put(w.x, w.y, w.label, focused ? d.focus_attr | A_REVERSE : d.attr);
    size_t fw = static_cast<size_t>(field_width(w));
    int fx = w.x + static_cast<int>(w.label.size());
    int field_attr = (focused ? d.focus_attr : d.attr) | A_UNDERLINE;
    // A hidden entry shows an empty field, its cursor staying at the start.
    std::string text = w.hidden() ? "" : editing ? d.edit->text() : w.value;
    size_t start = editing && !w.hidden() ? d.edit->view_start(fw) : 0;
    cv.put(fx, w.y, fit(text, start, fw), field_attr);
    if (editing) {
        size_t at = w.hidden() ? 0 : d.edit->cursor();
        cv.put(edit_cursor_x(d), w.y, fit(text, at, 1), field_attr | A_REVERSE);
    }
}

void draw_widget(const Canvas &cv, CURSDIALOG_dialog &d, const CURSDIALOG_widget &w)
{
    switch (w.kind) {
    case WidgetKind::ENTRY:
        draw_entry(cv, d, w);
        return;
    case WidgetKind::BUTTON: {
        int attr = d.focus == &w ? d.focus_attr | A_REVERSE : d.attr;
        cv.put(w.x, w.y, fit(button_face(w), 0, static_cast<size_t>(widget_width(w))), attr);
        return;
    }
    case WidgetKind::LABEL:
        cv.put(w.x, w.y, fit(w.label, 0, static_cast<size_t>(widget_width(w))), d.attr);
        return;
    }
}

// The cells that must stay in view: the cursor of an edit, else the focused widget.
void follow_focus(CURSDIALOG_dialog &d, const Rect &full, const Rect &at, DrawState &st)
{
    const CURSDIALOG_widget *f = d.focus;
    if (!f)
        return;
    int x = d.edit ? edit_cursor_x(d) : f->x;
    int len = d.edit ? 1 : widget_width(*f);
    st.sx = scroll_to_show(st.sx, at.w, full.w, x, len);
    st.sy = scroll_to_show(st.sy, at.h, full.h, f->y, 1);
}

// A window of the placement's size at its place; a failed resize keeps the old window.
bool ensure_window(DrawState &st, const Rect &at)
{
    if (st.win && getmaxx(st.win) == at.w && getmaxy(st.win) == at.h) {
        move_panel(st.panel, at.y, at.x);
        return true;
    }
    WINDOW *win = newwin(at.h, at.w, at.y, at.x);
    if (!win)
        return st.win != nullptr;
    if (!st.win) {
        st.panel = new_panel(win);
        if (!st.panel) {
            delwin(win);
            return false;
        }
    } else {
        replace_panel(st.panel, win);
        delwin(st.win);
    }
    st.win = win;
    return true;
}

void draw_frame(const CURSDIALOG_dialog &d, const Rect &full, const Rect &at,
                const DrawState &st)
{
    WINDOW *win = st.win;
    wbkgdset(win, ' ' | static_cast<chtype>(d.attr));
    werase(win);
    wattrset(win, d.attr);
    box(win, 0, 0);
    if (!d.title.empty()) {
        std::string t = " " + d.title + " ";
        if (static_cast<int>(t.size()) > at.w - 2)
            t.resize(static_cast<size_t>(at.w - 2));
        wmove(win, 0, (at.w - static_cast<int>(t.size())) / 2);
        for (char c : t)
            waddch(win, shown_char(c));
    }
    // Arrows on the border show that the dialog goes on beyond the screen.
    if (st.sy > 0)
        mvwaddch(win, 0, at.w - 2, ACS_UARROW);
    if (st.sy < full.h - at.h)
        mvwaddch(win, at.h - 1, at.w - 2, ACS_DARROW);
    if (st.sx > 0)
        mvwaddch(win, at.h - 1, 1, ACS_LARROW);
    if (st.sx < full.w - at.w)
        mvwaddch(win, at.h - 1, at.w - 3, ACS_RARROW);
}

} // namespace

void draw_dialog(CURSDIALOG_dialog &d, int level)
{
    if (!stdscr)
        return;
    Rect full = dialog_size(d);
    Rect at = place_dialog(full, COLS, LINES, level);
    if (!d.draw)
        d.draw.reset(new DrawState);
    DrawState &st = *d.draw;
    if (at.w < 4 || at.h < 3) {
        if (st.panel)
            hide_panel(st.panel);
        return;
    }
    if (!ensure_window(st, at))
        return;
    follow_focus(d, full, at, st);
    draw_frame(d, full, at, st);
    bool cut_x = at.w < full.w, cut_y = at.h < full.h;
    Canvas cv{st.win, st.sx, st.sy, cut_x ? 1 : 0, cut_x ? at.w - 1 : at.w,
              cut_y ? 1 : 0, cut_y ? at.h - 1 : at.h};
    for (const auto &w : d.widgets)
        draw_widget(cv, d, *w);
    if (d.edit)
        cv.cursor_at(edit_cursor_x(d), d.focus->y);
    top_panel(st.panel);
}

void DrawRelease::operator()(DrawState *st) const
{
    if (st->panel)
        del_panel(st->panel);
    if (st->win)
        delwin(st->win);
    delete st;
}

} // namespace cursdialog
