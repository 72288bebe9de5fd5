/* The size-distribution views on the screen (see sizedist.h). */
#include "sizedist.h"

#include "dialog.h"

#include <cstdio>

namespace {

const int NOCOMMS_ROW = 11;

void put(WINS_window *win, const SIZEDIST_text &t)
{
    WINS_put_text(win, t.row, t.col, t.text.c_str(), t.text.size());
}

// The dialog holds a display's uid, not a pointer to its record, so the record is looked up at
// each use and the caller has to test for null.
SIZEDIST_record *record_by_uid(const void *dlg_user_data)
{
    return static_cast<SIZEDIST_record *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
}

// The format must hold one %s, for the name; a title over 63 characters is cut.
void center(SIZEDIST_record *r, int row, const char *fmt, const char *name)
{
    char title[64];
    snprintf(title, sizeof title, fmt, name);
    WINS_center_string(r->head.win, title, row);
}

void open_menu_of(void *pd, DWORD uid)
{
    SIZEDIST_open_menu(pd, uid);
}

} // namespace

void SIZEDIST_drawgraph(WINS_window *win, const SIZEDIST_axis &x, const SIZEDIST_axis &y, int n,
                        const SIZEDIST_graph_geom &g)
{
    SIZEDIST_graph_layout l = SIZEDIST_layout_graph(x, y, n, g);
    if (!win || !l.drawn)
        return;
    WINDOW *w = win->win;
    wattrset(w, WINS_ATTR_TEXT);
    // A bar of height 3 starts two rows above SIZEDIST_BAR_BOTTOM and ends on it. The inner loop
    // repeats it across bar_width columns, and a height of 0 draws nothing.
    for (size_t i = 0; i < l.height.size(); i++)
        for (int dx = 0; dx < l.bar_width; dx++)
            if (l.height[i] > 0)
                mvwvline(w, SIZEDIST_BAR_BOTTOM + 1 - l.height[i], l.col[i] + dx,
                         ACS_BLOCK | WINS_ATTR_TEXT, l.height[i]);
    for (const SIZEDIST_text &t : l.labels)
        put(win, t);
}

void SIZEDIST_draw_table(WINS_window *win, const SIZEDIST_table &t, const double *const *values,
                         int n, int page)
{
    if (!win)
        return;
    for (const SIZEDIST_text &text : SIZEDIST_layout_table(t, values, n, page))
        put(win, text);
}

void SIZEDIST_draw_status(INSTDISP_head *h, const std::string &title,
                          const std::vector<std::string> &rows)
{
    if (!h->win)
        return;
    if (!title.empty())
        WINS_center_string(h->win, title.c_str(), 1);
    // A window narrower than its two border columns would give a negative room, which as a size_t
    // would become a huge length; it is held at 0 instead.
    int room = h->win->cols - 2;
    for (size_t i = 0; i < rows.size(); i++)
        WINS_put_text(h->win, int(i) + 2, 1, rows[i].c_str(), size_t(room > 0 ? room : 0));
}

BOOL SIZEDIST_init(SIZEDIST_record *r, const SIZEDIST_member *member,
                   const DISPLAY_match_params *mps, int cols, int rows)
{
    // The record keeps this pointer and later calls go through it, so the member must live as long
    // as the record.
    r->member = member;
    SIZEDIST_dist_init(&r->dist, member->n);
    r->view = {SIZEDIST_DM_GRAPH, SIZEDIST_GM_ND, SIZEDIST_AM_INSTANT, 0};
    return INSTDISP_init(&r->head, mps, cols, rows);
}

void SIZEDIST_drawgraph_mode(SIZEDIST_record *r)
{
    const SIZEDIST_member *m = r->member;
    const SIZEDIST_dist &d = r->dist;
    SIZEDIST_axis x = {d.D, d.D_min, d.D_max, m->x_format};
    bool cumulative = r->view.gm == SIZEDIST_GM_ND;
    SIZEDIST_axis y = cumulative ? SIZEDIST_axis{d.ND, d.ND_min, d.ND_max, m->y_format}
                                 : SIZEDIST_axis{d.dN, d.dN_min, d.dN_max, m->y_format};
    SIZEDIST_drawgraph(r->head.win, x, y, d.n, m->graph);
    center(r, 1, cumulative ? "cum N(D) - %s" : "dN - %s",
           g_sizedist_avg_mode_names[r->view.am]);
}

void SIZEDIST_tabular_mode(SIZEDIST_record *r)
{
    center(r, 1, "Tabular - %s", g_sizedist_avg_mode_names[r->view.am]);
    // The order diameter, dN, cumulative N has to match the columns of the member's table.
    const double *const values[3] = {r->dist.D, r->dist.dN, r->dist.ND};
    SIZEDIST_draw_table(r->head.win, r->member->table, values, r->dist.n, r->view.tabular_page);
}

void SIZEDIST_update(SIZEDIST_record *r)
{
    INSTDISP_draw_frame(&r->head);
    if (!r->head.win)
        return;
    // Without comms the notice replaces the page, so old values are not shown. have_comms,
    // status_mode and update_bins are called without a null test, so a member has to supply them;
    // own_entries may be null.
    if (!r->member->have_comms(r)) {
        INSTDISP_draw_nocomms(&r->head, NOCOMMS_ROW);
        return;
    }
    switch (r->view.dm) {
    case SIZEDIST_DM_GRAPH: SIZEDIST_drawgraph_mode(r); break;
    case SIZEDIST_DM_TABULAR: SIZEDIST_tabular_mode(r); break;
    case SIZEDIST_DM_STATUS: r->member->status_mode(r); break;
    }
}

BOOL SIZEDIST_keypress(SIZEDIST_record *r, int key, DWORD uid)
{
    // The shared keys are offered first, before the focus is tested; the view's own keys count
    // just while the window has the focus.
    if (INSTDISP_keypress(&r->head, r, key, uid, open_menu_of))
        return TRUE;
    if (!INSTDISP_focused(&r->head))
        return FALSE;
    return SIZEDIST_view_key(&r->view, key, SIZEDIST_pages(r->member->table, r->dist.n), TRUE);
}

void SIZEDIST_open_menu(void *pd, DWORD uid)
{
    SIZEDIST_record *r = static_cast<SIZEDIST_record *>(pd);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&r->head, uid);
    if (!dlg)
        return;
    // A member's own entries come first and return the row where the shared ones go on; without
    // them these start at row 2.
    int row = r->member->own_entries ? r->member->own_entries(pd, dlg) : 2;
    const SIZEDIST_view &v = r->view;
    // The label and the button's data both take the coming mode, so the entry names what it will
    // switch to, not what is showing.
    SIZEDIST_AVERAGE_MODE next = SIZEDIST_next_am(v.am);
    char avg_label[48];
    snprintf(avg_label, sizeof avg_label, "A %s display", g_sizedist_avg_mode_names[next]);
    // The entries carry the parts of the view they do not change as they stood when the menu
    // opened: T keeps the graph and averaging modes, A keeps the display and graph modes.
    const struct {
        int hotkey;
        const char *label;
        SIZEDIST_setmode_arg arg;
    } entries[] = {
        {'N', "N Display cum N(D)/dN", {SIZEDIST_DM_GRAPH, SIZEDIST_toggled_gm(v), v.am}},
        {'T', "T Display tabular mode", {SIZEDIST_DM_TABULAR, v.gm, v.am}},
        {'H', "H Display housekeeping information", {SIZEDIST_DM_STATUS, v.gm, v.am}},
        {'A', avg_label, {v.dm, v.gm, next}},
    };
    for (const auto &e : entries)
        CURSDIALOG_add_button(dlg, 1, row++, 0, 2, e.hotkey, e.label,
                              SIZEDIST_button_setmode_close, &e.arg, sizeof e.arg, 0);
}

void SIZEDIST_button_setmode_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    SIZEDIST_record *r = record_by_uid(dlg_user_data);
    if (!r)
        return;
    // The bins are updated after the view has been handed the new mode, and just when
    // SIZEDIST_apply_setmode returns true; otherwise the distribution is left as it is.
    if (SIZEDIST_apply_setmode(&r->view, *static_cast<const SIZEDIST_setmode_arg *>(wd_user_data)))
        r->member->update_bins(r);
}
