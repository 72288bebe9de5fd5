/* The input channels display ("AINALL"): every named analog channel any program publishes
 * on the bus, with its latest instant, running average or last average, narrowed by a
 * filter (temperature and humidity pairs with their dew point, flows, pressure drops,
 * winds) and shown page by page. The first channel message makes it; it goes when the last
 * source that sent channels has left. There is never more than one, and it sends nothing. */
#include "dispgen.h"

#include "ainall_logic.h"
#include "cursclient.h"
#include "dialog.h"
#include "mainmenu.h"
#include "sfmt.h"
#include "wins.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Keeps the display single. AINALL_match sets it after a successful creation; it is cleared when
// the last source leaves and again in AINALL_cleanup.
BOOL g_ainall_active = FALSE;

namespace {

constexpr int COLS_ = 75, ROWS_ = 15;
// The columns lie 24 apart. In a window 75 wide the last one, starting at 49, has 25 characters
// before the border.
constexpr int COLUMN_X[3] = {1, 25, 49};

// The mode and filter enums index these tables, so their order must follow the enums. The trailing
// blanks separate the parts of the bar text.
const char *const MODE_TEXT[AINALL_N_AVERAGE_MODES] = {"INSTANT ", "RUNNING AVG ", "LAST AVG "};
const char *const FILTER_TEXT[AINALL_N_FILTER_MODES] = {"ALL INPUTS ", "T/RH/Td ", "FLOWS ",
                                                        "dP ", "WINDS "};
/* The menu offers the mode after the current one. */
const char *const MODE_LABEL[AINALL_N_AVERAGE_MODES] = {
    "A Display instantanous", "A Display running average", "A Display last average"};
const char *const FILTER_LABEL[AINALL_N_FILTER_MODES] = {
    "D Display all", "D Display T/RH", "D Display Flows", "D Display dP", "D Displays winds"};

/* What the display collects; the frame's record is plain memory, so these live apart. */
struct AINALL_lists {
    AINALL_vars io_vars{true};
    std::vector<std::string> ain_from;
};

// Allocated with calloc and released with free, which run no constructors; the lists are therefore
// created with new and deleted in AINALL_cleanup. The page number may be out of range after a key
// or a filter change until draw_view clamps it.
struct AINALL_prv_data {
    WINS_window *win;
    MAINMENU_entry *mme;
    SFMT_buffer sbfr;
    char id_ch;
    AINALL_lists *lists;
    int ai_page;
    AINALL_AverageMode am;
    AINALL_FilterMode fm;
};

// The remainder wraps the last mode round to the first, so repeated presses cycle through them.
AINALL_AverageMode next_mode(AINALL_AverageMode am)
{
    return AINALL_AverageMode((am + 1) % AINALL_N_AVERAGE_MODES);
}

AINALL_FilterMode next_filter(AINALL_FilterMode fm)
{
    return AINALL_FilterMode((fm + 1) % AINALL_N_FILTER_MODES);
}

// Maps a message type to the slot its values are stored in, which is also the mode that displays
// them. The -1 doubles as the test for "not a channel message" in AINALL_match and
// AINALL_msg_proc.
int channel_slot(int type)
{
    switch (type) {
    case MSG_IO_INSTANT: return AINALL_AM_INSTANT;
    case MSG_IO_RUNNINGAVG: return AINALL_AM_RUNNING_AVG;
    case MSG_IO_AVG: return AINALL_AM_AVG;
    default: return -1;
    }
}

// Also runs on a half-built record from AINALL_init_pd, where members not yet created are null.
// The menu entry goes before the window, because it was registered with a pointer to that window.
void AINALL_cleanup(void *private_data)
{
    AINALL_prv_data *p = static_cast<AINALL_prv_data *>(private_data);
    g_ainall_active = FALSE;
    SFMT_destroy(&p->sbfr);
    delete p->lists;
    p->lists = nullptr;
    MAINMENU_deleteentry(p->mme);
    p->mme = nullptr;
    WINS_delete(p->win);
    p->win = nullptr;
}

AINALL_prv_data *AINALL_init_pd()
{
    AINALL_prv_data *p = static_cast<AINALL_prv_data *>(calloc(1, sizeof(AINALL_prv_data)));
    if (!p) {
        DISPLAY_ALLOC_FAILED("calloc(AINALL_prv_data)");
        return nullptr;
    }
    p->am = AINALL_AM_INSTANT;
    p->fm = AINALL_FM_ALL;
    const char *id = CONF_lookup(g_conf, "AINAll;IdentifierChar");
    p->id_ch = id && *id ? *id : 'A';
    p->lists = new (std::nothrow) AINALL_lists;
    // Each step runs only if the one before it succeeded, since calloc left the later pointers
    // null. A menu entry at the end therefore proves that the lists and the window exist too.
    if (p->lists)
        p->win = WINS_create("AINALL", COLS_, ROWS_);
    if (p->win)
        p->mme = MAINMENU_addentry(p->id_ch, "Input Channels", MAINMENU_default_focus_window,
                                   p->win);
    if (p->mme)
        return p;
    // This test must come before the cleanup, which sets the lists pointer to null and would make
    // any failure look like a failed allocation.
    if (!p->lists)
        DISPLAY_ALLOC_FAILED("new AINALL_lists");
    AINALL_cleanup(p);
    free(p);
    return nullptr;
}

void *AINALL_match(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = pm->msg ? int(pm->msg->msg) : -1;
    if (!private_data) {
        if (g_ainall_active || channel_slot(type) < 0 || !pm->pds)
            return nullptr;
        AINALL_prv_data *p = AINALL_init_pd();
        // Set after AINALL_init_pd has returned, because its failure path clears the flag through
        // AINALL_cleanup.
        g_ainall_active = p ? TRUE : FALSE;
        return p;
    }
    AINALL_prv_data *p = static_cast<AINALL_prv_data *>(private_data);
    if (type != MSG_NOTIFY_CLIENT_TERMINATE || !pm->src_name[0])
        return p;
    /* Nobody vouches for the channels of a program that has left. */
    p->lists->io_vars.forget(pm->src_name);
    // The display ends only when a listed sender leaves and the list becomes empty. With senders a
    // and b, the end of b leaves a and keeps the window; the end of a then returns null. A program
    // that never sent channels changes nothing here.
    std::vector<std::string> &from = p->lists->ain_from;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (*it == pm->src_name) {
            // Erasing invalidates the iterator, so the loop must be left straight after it. One
            // removal is enough, as AINALL_msg_proc enters a name only once.
            from.erase(it);
            if (from.empty()) {
                g_ainall_active = FALSE;
                return nullptr;
            }
            break;
        }
    return p;
}

void AINALL_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    AINALL_prv_data *p = static_cast<AINALL_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    int slot = channel_slot(pm->msg ? int(pm->msg->msg) : -1);
    if (slot < 0 || !pm->pds)
        return;
    // The values go into the slot of their own message type whatever mode is on display, so a mode
    // change needs no new message to show what has already arrived.
    p->lists->io_vars.store(*static_cast<const NET_IO_MultiReal *>(pm->pds),
                            AINALL_AverageMode(slot), pm->src_name);
    std::vector<std::string> &from = p->lists->ain_from;
    if (pm->src_name[0] && std::find(from.begin(), from.end(), pm->src_name) == from.end())
        from.push_back(pm->src_name);
}

/* One "name: value" cell, kept inside the window's border. */
void draw_entry(AINALL_prv_data *p, int row, int col, const char *name, double value)
{
    if (!SFMT_altprintf(&p->sbfr, "%14s: * ~3.3f", name, value))
        return;
    // The width left of the right border limits the text; a cell that would start at or beyond the
    // border is skipped.
    int room = getmaxx(p->win->win) - 1 - col;
    if (room > 0)
        WINS_put_text(p->win, row, col, SFMT_get_buffer(&p->sbfr), size_t(room));
}

/* Draws the page of the current view and gives the number of pages. */
int draw_view(AINALL_prv_data *p, int h)
{
    // The two borders and the bar take three rows, so a height of 15 leaves 12. A window too low
    // for any entry reports no pages.
    int rows = h - 3;
    if (rows <= 0)
        return 0;
    // In this view a row holds one triple, so a page has as many triples as rows. Temperature or
    // humidity may be absent and leaves its cell empty, while the dew point cell is drawn for each
    // triple.
    if (p->fm == AINALL_FM_TRH) {
        std::vector<AINALL_triple> triples = AINALL_triples(p->lists->io_vars);
        int pages = AINALL_page_count(triples.size(), rows);
        // The clamped page is stored back, so surplus page keys do not pile up and have to be
        // undone.
        p->ai_page = AINALL_clamp_page(p->ai_page, pages);
        for (int r = 0; r < rows; r++) {
            size_t i = size_t(p->ai_page) * size_t(rows) + size_t(r);
            if (i >= triples.size())
                break;
            const AINALL_triple &tr = triples[i];
            if (tr.t)
                draw_entry(p, 1 + r, COLUMN_X[0], tr.t->name, tr.t->vals[p->am]);
            if (tr.u)
                draw_entry(p, 1 + r, COLUMN_X[1], tr.u->name, tr.u->vals[p->am]);
            draw_entry(p, 1 + r, COLUMN_X[2], tr.name, AINALL_triple_td(tr, p->am));
        }
        return pages;
    }
    /* The whole list is reached by index; a filter's entries are gathered first. */
    const AINALL_vars &vars = p->lists->io_vars;
    bool all = p->fm == AINALL_FM_ALL;
    std::vector<const AINALL_IO_var *> shown;
    if (!all)
        shown = AINALL_filtered(vars, p->fm);
    size_t count = all ? vars.size() : shown.size();
    int per_page = rows * 3;
    int pages = AINALL_page_count(count, per_page);
    p->ai_page = AINALL_clamp_page(p->ai_page, pages);
    for (int k = 0; k < per_page; k++) {
        size_t i = size_t(p->ai_page) * size_t(per_page) + size_t(k);
        if (i >= count)
            break;
        const AINALL_IO_var &v = all ? vars[i] : *shown[i];
        // Entries run down a column before the next one starts. With 12 rows, k = 13 goes to row 2
        // of the second column, at x = 25; k stays below 36, so the column index never exceeds 2.
        draw_entry(p, 1 + k % rows, COLUMN_X[k / rows], v.name, v.vals[p->am]);
    }
    return pages;
}

void AINALL_update(void *private_data, DISPLAY_common_params *, void *)
{
    AINALL_prv_data *p = static_cast<AINALL_prv_data *>(private_data);
    if (!p->win->visible)
        return;
    WINDOW *w = p->win->win;
    int h, wd;
    getmaxyx(w, h, wd);
    WINS_draw_frame(p->win, "Input Channels", WINS_frame_attr(p->win));
    wattrset(w, WINS_ATTR_TEXT);
    // The entries are drawn first because the bar needs their page count for the scrolling hint.
    int pages = draw_view(p, h);
    std::string bar = std::string(MODE_TEXT[p->am]) + FILTER_TEXT[p->fm];
    if (pages > 1)
        bar += "PRESS PGUP/PGDN TO SCROLL";
    // The bar is laid down as reversed blanks across the inner width and the text is centred over
    // it, so no gap shows beside a short text.
    wattrset(w, WINS_ATTR_TEXT | A_REVERSE);
    if (wd > 2)
        mvwhline(w, h - 2, 1, ' ' | (WINS_ATTR_TEXT | A_REVERSE), wd - 2);
    WINS_center_string(p->win, bar.c_str(), h - 2);
    wattrset(w, WINS_ATTR_TEXT);
}

/* A menu button's choice: the next average mode or the next filter. */
struct ModeChoice {
    bool filter;
    int mode;
};

// The dialog carries the display's uid instead of a pointer, because the display may have ended
// while the menu was open. The lookup then gives null and the choice is dropped, but the dialog
// still closes.
void set_mode_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                    void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    DWORD uid = *static_cast<const DWORD *>(dlg_user_data);
    auto *p = static_cast<AINALL_prv_data *>(DISPLAY_privatedata_by_uid(uid));
    if (!p)
        return;
    const ModeChoice *c = static_cast<const ModeChoice *>(wd_user_data);
    if (c->filter)
        p->fm = AINALL_FilterMode(c->mode);
    else
        p->am = AINALL_AverageMode(c->mode);
}

void AINALL_open_menu(AINALL_prv_data *p, DWORD uid)
{
    CURSDIALOG_dialog *dlg = DIALOG_open_window_menu(p->win, "Input Channels", uid);
    if (!dlg)
        return;
    // The next mode is worked out when the menu opens and picks both the label and the value to
    // set, so the button does what its label says even if the mode changes meanwhile.
    ModeChoice am = {false, next_mode(p->am)}, fm = {true, next_filter(p->fm)};
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 'A', MODE_LABEL[am.mode], set_mode_close, &am,
                          sizeof am, 0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, 'D', FILTER_LABEL[fm.mode], set_mode_close, &fm,
                          sizeof fm, 0);
}

BOOL AINALL_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    AINALL_prv_data *p = static_cast<AINALL_prv_data *>(private_data);
    int key = kp->key;
    if (!p->win->focused)
        return FALSE;
    // The window's general keys take precedence; the letters below are reached only if that
    // handler declines the key.
    if (WINS_default_keyhandler(p->win, key))
        return TRUE;
    switch (key) {
    case 'a':
    case 'A': p->am = next_mode(p->am); return TRUE;
    case 'd':
    case 'D': p->fm = next_filter(p->fm); return TRUE;
    case 'm':
    case 'M': AINALL_open_menu(p, cps->uid); return TRUE;
    /* Paging leaves the key to later takers. */
    case KEY_NPAGE: p->ai_page++; return FALSE;
    // The page may drop to -1 here or run past the end with the other key; draw_view passes it
    // through AINALL_clamp_page before using it.
    case KEY_PPAGE: p->ai_page--; return FALSE;
    default: return FALSE;
    }
}

} // namespace

// AINALL_match creates the record, so the size is 0 and the init slot is empty.
const DISPLAY_DECL DDCL_ainall = {
    0, nullptr, AINALL_cleanup, AINALL_update, AINALL_msg_proc, AINALL_keypress, AINALL_match,
};
