/* The window manager: the list of console windows, their panels and the focus. */
#include "wins.h"

#include "conf.h"
#include "cursclient.h"
#include "cursdialog.h"
#include "ll.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

LL_TYPE g_window_list;            /* WINS_window records, in creation order */
LL_NODE *g_window_focus = nullptr; /* the node of the focused window, or none */
DWORD g_next_uid = 0;              /* names of unnamed windows */

WINS_window *of(LL_NODE *node)
{
    return node ? static_cast<WINS_window *>(node->data) : nullptr;
}

LL_NODE *node_of(const WINS_window *win)
{
    for (LL_NODE *n = g_window_list.head; n; n = n->next)
        if (n->data == win)
            return n;
    return nullptr;
}

LL_NODE *next_wrapping(LL_NODE *n)
{
    return n->next ? n->next : g_window_list.head;
}

LL_NODE *prev_wrapping(LL_NODE *n)
{
    return n->prev ? n->prev : g_window_list.tail;
}

/* The first node from `from` on (wrapping, stopping before `from` again) whose window is
 * shown and has none of the flags in `refuse`. */
LL_NODE *walk(LL_NODE *from, LL_NODE *(*step)(LL_NODE *), DWORD refuse)
{
    for (LL_NODE *n = step(from); n && n != from; n = step(n)) {
        WINS_window *w = of(n);
        if (w->visible && !(w->flags & refuse))
            return n;
    }
    return nullptr;
}

void give_focus(LL_NODE *to)
{
    if (WINS_window *old = of(g_window_focus))
        old->focused = FALSE;
    g_window_focus = to;
    if (WINS_window *w = of(to)) {
        w->focused = TRUE;
        top_panel(w->pan);
    }
}

void move_focus(LL_NODE *(*step)(LL_NODE *))
{
    if (!g_window_focus)
        return;
    if (LL_NODE *to = walk(g_window_focus, step, WINS_FLAG_NO_FOCUS))
        give_focus(to);
}

/* The focused window was hidden: the nearest shown window before it takes the focus,
 * preferring one that is not kept at the bottom. */
void focus_after_hiding()
{
    LL_NODE *from = g_window_focus;
    LL_NODE *to = walk(from, prev_wrapping, WINS_FLAG_NO_FOCUS | WINS_FLAG_AT_BOTTOM);
    if (!to)
        to = walk(from, prev_wrapping, WINS_FLAG_NO_FOCUS);
    of(from)->focused = FALSE;
    g_window_focus = nullptr;
    if (to)
        give_focus(to);
}

int clamp_position(int pos, int size, int limit)
{
    if (pos + size > limit)
        pos = limit - size;
    return pos < 0 ? 0 : pos;
}

/* Puts a fresh curses window of sx by sy at (x, y) under the window's panel. The old one
 * goes only once the new one is in place, so a failure leaves the window as it was. */
bool replace_surface(WINS_window *win, int x, int y, int sx, int sy)
{
    WINDOW *fresh = newwin(sy, sx, y, x);
    if (!fresh)
        return false;
    if (replace_panel(win->pan, fresh) == ERR) {
        delwin(fresh);
        return false;
    }
    delwin(win->win);
    win->win = fresh;
    return true;
}

/* Places the window at (px, py) clamped into the screen, at the size its display asked for.
 * curses refuses to move a window that does not fit on the screen, and shrinks windows
 * when the terminal shrinks; such windows get a fresh surface instead. */
void place(WINS_window *win, int px, int py)
{
    int x = clamp_position(px, win->cols, COLS);
    int y = clamp_position(py, win->rows, LINES - 1);
    int cx, cy, ch, cw;
    getbegyx(win->win, cy, cx);
    getmaxyx(win->win, ch, cw);
    if (cx == x && cy == y && cw == win->cols && ch == win->rows)
        return;
    if (cw == win->cols && ch == win->rows && move_panel(win->pan, y, x) != ERR)
        return;
    replace_surface(win, x, y, win->cols, win->rows);
}

void restore_placement(WINS_window *win)
{
    const CONF_node *saved = CONF_lookup_tree_va(g_conf, "Windows", win->ident, NULL);
    const char *xs = CONF_lookup(saved, "XPos");
    const char *ys = CONF_lookup(saved, "YPos");
    const char *vs = CONF_lookup(saved, "Visible");
    if (!xs || !*xs || !ys || !*ys || !vs || !*vs) {
        WINS_center(win);
        return;
    }
    WINS_absolute_move(win, atoi(xs), atoi(ys));
    if (CONF_bool(vs, FALSE))
        WINS_focus_window(win);
}

void set_ident(WINS_window *win, const char *ident)
{
    if (ident && *ident) {
        UTIL_strncpynt(win->ident, ident, sizeof win->ident);
        win->saveable = TRUE;
        return;
    }
    snprintf(win->ident, sizeof win->ident, "%lu", (unsigned long)g_next_uid++);
    win->saveable = FALSE;
}

/* After a terminal resize: every window back at its asked size, inside the new screen. */
/* Ctrl-Z would stop the console with the terminal left in curses' modes (and stop the
 * shell or script that waits for it): the terminal's suspend character is off while curses
 * runs, and the key reaches the console as an ordinary one. endwin gives the terminal its
 * own settings back. */
void disable_suspend_key()
{
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0)
        def_prog_mode(); /* the mode curses sets again whenever it resumes the screen */
}

void fit_screen()
{
    for (LL_NODE *n = g_window_list.head; n; n = n->next) {
        WINS_window *w = of(n);
        int x, y;
        getbegyx(w->win, y, x);
        place(w, x, y);
    }
}

} // namespace

BOOL WINS_init(void)
{
    LL_clear(&g_window_list);
    g_window_focus = nullptr;
    g_next_uid = 0;
    initscr();
    start_color();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    curs_set(0);
    disable_suspend_key();
    /* A lone ESC (hide a window, open the root menu) is known after 0.1 s instead of
     * curses' default second; terminals send ESC sequences in one piece. */
    if (!getenv("ESCDELAY"))
        set_escdelay(100);
    WINS_setcolors(CONF_bool(CONF_lookup(g_conf, "Settings;EnableColor"), TRUE));
    attrset(WINS_ATTR_TEXT);
    nodelay(stdscr, TRUE);
    return TRUE;
}

void WINS_cleanup(void)
{
    while (g_window_list.head)
        WINS_delete(of(g_window_list.head));
    g_next_uid = 0;
    endwin();
}

void WINS_setcolors(BOOL enable_color)
{
    static const short colored[6][2] = {
        {COLOR_WHITE, COLOR_BLACK}, {COLOR_WHITE, COLOR_BLUE}, {COLOR_YELLOW, COLOR_BLUE},
        {COLOR_YELLOW, COLOR_BLACK}, {COLOR_RED, COLOR_BLUE},  {COLOR_WHITE, COLOR_RED},
    };
    bool color = enable_color && has_colors() && COLOR_PAIRS >= 8;
    for (short pair = 1; pair <= 6; pair++) {
        if (color)
            init_pair(pair, colored[pair - 1][0], colored[pair - 1][1]);
        else
            init_pair(pair, COLOR_WHITE, COLOR_BLACK);
    }
}

WINS_window *WINS_create(const char *ident, int sx, int sy)
{
    if (sx <= 0 || sy <= 0)
        return nullptr;
    WINS_window rec = {};
    rec.cols = sx;
    rec.rows = sy;
    rec.win = newwin(sy, sx, 0, 0);
    if (!rec.win)
        return nullptr;
    rec.pan = new_panel(rec.win);
    if (!rec.pan) {
        delwin(rec.win);
        return nullptr;
    }
    hide_panel(rec.pan);
    set_ident(&rec, ident);
    LL_NODE *node = LL_insert_tail(&g_window_list, &rec, sizeof rec);
    if (!node) {
        del_panel(rec.pan);
        delwin(rec.win);
        return nullptr;
    }
    WINS_window *win = of(node);
    if (win->saveable)
        restore_placement(win);
    else
        WINS_center(win);
    return win;
}

/* Only this window goes: another window that happens to carry the same ident keeps its own
 * surface, since its display still draws into it. */
void WINS_delete(WINS_window *win)
{
    LL_NODE *node = node_of(win);
    if (!node)
        return;
    if (win->visible)
        WINS_hide_window(win);
    if (g_window_focus == node)
        g_window_focus = nullptr;
    del_panel(win->pan);
    delwin(win->win);
    LL_delete_specfic(&g_window_list, node);
}

void WINS_show_window(WINS_window *win)
{
    if (!win)
        return;
    if (panel_hidden(win->pan))
        show_panel(win->pan);
    win->visible = TRUE;
    /* A window that never takes the focus (the recent errors) does not take it here either. */
    if (!g_window_focus && !(win->flags & WINS_FLAG_NO_FOCUS))
        give_focus(node_of(win));
}

void WINS_focus_window(WINS_window *win)
{
    LL_NODE *node = node_of(win);
    if (!node)
        return;
    if (panel_hidden(win->pan))
        show_panel(win->pan);
    win->visible = TRUE;
    give_focus(node);
}

void WINS_hide_window(WINS_window *win)
{
    LL_NODE *node = node_of(win);
    if (!node)
        return;
    hide_panel(win->pan);
    win->visible = FALSE;
    if (g_window_focus == node)
        focus_after_hiding();
    win->focused = FALSE;
}

void WINS_absolute_move(WINS_window *win, int px, int py)
{
    if (win)
        place(win, px, py);
}

void WINS_relative_move(WINS_window *win, int dx, int dy)
{
    if (!win)
        return;
    int x, y;
    getbegyx(win->win, y, x);
    x = x + dx < 0 ? 0 : x + dx;
    y = y + dy < 0 ? 0 : y + dy;
    if ((dx > 0 && x + win->cols > COLS) || (dy > 0 && y + win->rows > LINES - 1))
        return;
    place(win, x, y);
}

void WINS_center(WINS_window *win)
{
    if (win)
        place(win, COLS / 2 - win->cols / 2, LINES / 2 - win->rows / 2);
}

void WINS_set_size(WINS_window *win, int sx, int sy)
{
    if (!win || sx <= 0 || sy <= 0 || (win->cols == sx && win->rows == sy))
        return;
    int x, y;
    getbegyx(win->win, y, x);
    int nx = clamp_position(x, sx, COLS), ny = clamp_position(y, sy, LINES - 1);
    if (!replace_surface(win, nx, ny, sx, sy))
        return;
    win->cols = sx;
    win->rows = sy;
}

void WINS_blank_window(WINS_window *win)
{
    int rows, cols;
    getmaxyx(win->win, rows, cols);
    chtype blank = ' ' | getattrs(win->win);
    for (int r = 0; r < rows; r++)
        mvwhline(win->win, r, 0, blank, cols);
}

void WINS_window_border(WINS_window *win, int attr)
{
    wborder(win->win, ACS_VLINE | attr, ACS_VLINE | attr, ACS_HLINE | attr, ACS_HLINE | attr,
            ACS_ULCORNER | attr, ACS_URCORNER | attr, ACS_LLCORNER | attr,
            ACS_LRCORNER | attr);
}

void WINS_center_string(WINS_window *win, const char *str, int y)
{
    if (!win || !str)
        return;
    int cols = getmaxx(win->win), inside = cols - 2;
    if (inside <= 0)
        return;
    /* A text as wide as the window would replace the border's corners: it is cut to the
     * inside. A text that fits stays centred on the whole width. */
    size_t len = strlen(str);
    int x = len > size_t(inside) ? 1 : cols / 2 - int(len) / 2;
    WINS_put_text(win, y, x, str, size_t(inside));
}

void WINS_put_text(WINS_window *win, int y, int x, const char *text, size_t n)
{
    if (!win || !text)
        return;
    wmove(win->win, y, x);
    for (size_t i = 0; i < n && text[i]; i++) {
        unsigned char c = (unsigned char)text[i];
        waddch(win->win, c >= 0x20 && c < 0x7f ? c : ' ');
    }
}

void WINS_draw_frame(WINS_window *win, const char *title, int attr)
{
    if (!win)
        return;
    wattrset(win->win, attr);
    WINS_blank_window(win);
    WINS_window_border(win, attr);
    WINS_center_string(win, title, 0);
}

int WINS_frame_attr(const WINS_window *win)
{
    return win && win->focused && !CURSDIALOG_active() ? WINS_ATTR_FOCUS : WINS_ATTR_TEXT;
}

WINS_UID *WINS_uid_of_window(WINS_window *win, WINS_UID *dst)
{
    if (!win)
        return nullptr;
    if (dst)
        memcpy(*dst, win->ident, sizeof(WINS_UID));
    return &win->ident;
}

WINS_window *WINS_window_by_uid(const char *ident)
{
    if (!ident)
        return nullptr;
    for (LL_NODE *n = g_window_list.head; n; n = n->next)
        if (strncmp(of(n)->ident, ident, sizeof(WINS_UID)) == 0)
            return of(n);
    return nullptr;
}

BOOL WINS_default_keyhandler(WINS_window *win, int key)
{
    if (!win || !win->focused)
        return FALSE;
    switch (key) {
    case 23:
    case 27: WINS_hide_window(win); return TRUE;
    case KEY_DOWN: WINS_relative_move(win, 0, 1); return TRUE;
    case KEY_UP: WINS_relative_move(win, 0, -1); return TRUE;
    case KEY_LEFT: WINS_relative_move(win, -1, 0); return TRUE;
    case KEY_RIGHT: WINS_relative_move(win, 1, 0); return TRUE;
    default: return FALSE;
    }
}

BOOL WINS_keypress(int key)
{
    switch (key) {
    case '\t': move_focus(next_wrapping); return TRUE;
    case CURSKEYS_BACKTAB: move_focus(prev_wrapping); return TRUE;
    case KEY_RESIZE: fit_screen(); return TRUE;
    default: return FALSE;
    }
}

void WINS_update(void)
{
    for (LL_NODE *n = g_window_list.head; n; n = n->next) {
        WINS_window *w = of(n);
        if (!w->visible) {
            hide_panel(w->pan);
            continue;
        }
        if (panel_hidden(w->pan))
            show_panel(w->pan);
        if (w->flags & WINS_FLAG_ON_TOP)
            top_panel(w->pan);
        else if ((w->flags & WINS_FLAG_AT_BOTTOM) && !w->focused)
            bottom_panel(w->pan);
    }
}

void WINS_save_window_setup(void)
{
    for (LL_NODE *n = g_window_list.head; n; n = n->next) {
        WINS_window *w = of(n);
        if (!w->saveable)
            continue;
        int x, y;
        getbegyx(w->win, y, x);
        char buf[16];
        snprintf(buf, sizeof buf, "%d", x);
        CONF_set_va(g_conf, buf, "Windows", w->ident, "XPos", NULL);
        snprintf(buf, sizeof buf, "%d", y);
        CONF_set_va(g_conf, buf, "Windows", w->ident, "YPos", NULL);
        CONF_set_va(g_conf, w->visible ? "TRUE" : "FALSE", "Windows", w->ident, "Visible",
                    NULL);
    }
}
