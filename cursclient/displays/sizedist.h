/* The size-distribution views of the console's instrument displays: the bar-graph painter and
 * the table painter that any display of size bins uses, and the whole shape of the displays
 * that show one distribution as a graph (cumulative or dN), a table in pages or a
 * housekeeping page, for the instantaneous, running or last average (the CCN counter, the
 * optical particle sizer and the optical particle counter).
 *
 * Painters: SIZEDIST_drawgraph and SIZEDIST_draw_table draw the layouts of sizedist_logic.h
 * into a window; a display with views of its own (several sweeps, other graphs) calls them
 * with its own arrays, geometry and columns.
 *
 * Displays of one distribution: the record begins with a SIZEDIST_record, whose `member`
 * names the display's geometry, formats and hooks. The record's bins change only in the
 * display's message procedure (SIZEDIST_update_dN_from_ptr from the source its `am` chooses,
 * SIZEDIST_update_D_from_ptr from its diameters) and by the menu's average-mode entry; the
 * redraw (SIZEDIST_update) only paints them. */
#ifndef KIV2_CURSCLIENT_SIZEDIST_H
#define KIV2_CURSCLIENT_SIZEDIST_H

#include "instdisp.h"
#include "outsidedisp.h"
#include "sizedist_logic.h"

#include <cstddef>

/* ---- Painters --------------------------------------------------------------------------- */

/* The bar graph of n bins (SIZEDIST_layout_graph): bars of ACS_BLOCK in the text colour, then
 * the labels over them. Draws nothing when either axis has no range. */
void SIZEDIST_drawgraph(WINS_window *win, const SIZEDIST_axis &x, const SIZEDIST_axis &y, int n,
                        const SIZEDIST_graph_geom &g);
/* Page `page` of the table of n bins (SIZEDIST_layout_table). */
void SIZEDIST_draw_table(WINS_window *win, const SIZEDIST_table &t, const double *const *values,
                         int n, int page);
/* The rows of a housekeeping page: `title` centred on row 1 (none when empty), then rows[i] on
 * row 2 + i from column 1, kept inside the border. */
void SIZEDIST_draw_status(INSTDISP_head *h, const std::string &title,
                          const std::vector<std::string> &rows);

/* ---- Displays of one distribution ------------------------------------------------------- */

/* What a member display sets: its number of bins, the geometry and formats of its graph
 * (win_cols is its window's width), its table of three columns (diameter, dN, cumulative)
 * and its hooks, each called with the record. */
typedef struct SIZEDIST_member {
    int n;
    SIZEDIST_graph_geom graph;
    const char *x_format;
    const char *y_format;
    SIZEDIST_table table;
    /* Recomputes the bins from the source that `am` chooses, from the last messages kept. */
    void (*update_bins)(void *pd);
    /* TRUE while the client reports contact with its instrument. */
    BOOL (*have_comms)(const void *pd);
    /* Draws the housekeeping page (with SIZEDIST_draw_status). */
    void (*status_mode)(void *pd);
    /* Adds the display's own entries to its menu from row 2 and gives the next free row;
     * NULL: none. */
    int (*own_entries)(void *pd, CURSDIALOG_dialog *dlg);
} SIZEDIST_member;

/* The beginning of every member's record. */
typedef struct SIZEDIST_record {
    INSTDISP_head head;
    SIZEDIST_dist dist;
    SIZEDIST_view view;
    const SIZEDIST_member *member;
} SIZEDIST_record;

/* The record's set-up at creation: the distribution of member->n bins all missing, the view
 * at graph, cumulative, instantaneous, page 0, and the window "type:source" of cols x rows.
 * FALSE when the window cannot be made. */
BOOL SIZEDIST_init(SIZEDIST_record *r, const SIZEDIST_member *member,
                   const DISPLAY_match_params *mps, int cols, int rows);

/* The graph view: the chosen graph, then its title "cum N(D) - %s" or "dN - %s" (the name of
 * the average mode) centred on row 1, also when the graph draws nothing. */
void SIZEDIST_drawgraph_mode(SIZEDIST_record *r);
/* The table view: "Tabular - %s" centred on row 1, then the page. */
void SIZEDIST_tabular_mode(SIZEDIST_record *r);
/* The redraw: the frame, then with comms the chosen view, without only the blinking
 * "NO COMMS" on row 11. */
void SIZEDIST_update(SIZEDIST_record *r);
/* The display's keys (only while its window has the focus): the window's own, 'M' for the
 * menu, then those of SIZEDIST_view_key. TRUE when taken. */
BOOL SIZEDIST_keypress(SIZEDIST_record *r, int key, DWORD uid);
/* The display menu: "1 Hide window", the member's own entries, then "N Display cum
 * N(D)/dN", "T Display tabular mode", "H Display housekeeping information" and "A %s
 * display" (the name of the next average mode). */
void SIZEDIST_open_menu(void *pd, DWORD uid);
/* The view entries' button: closes the menu and, when the display still exists, applies the
 * entry's SIZEDIST_setmode_arg; a changed average mode recomputes the bins at once. */
void SIZEDIST_button_setmode_close(CURSDIALOG_dialog *dlg, void *dlg_user_data,
                                   CURSDIALOG_widget *wd, void *wd_user_data,
                                   CURSDIALOG_button_action *act);

/* ---- The shared parts of the members' units ---------------------------------------------
 * For a record P that begins with `SIZEDIST_record sd` and keeps its last average message in
 * `avg` (bins `dN`), its last instant in `instant` (bins `dN`, running average `running` of
 * the average's type) and its status in `status` (`have_comms`). */
namespace sizedist {

/* The member's update_bins: the bins of the source that `am` chooses. */
template <class P> void update_bins(void *pd)
{
    P *p = static_cast<P *>(pd);
    using I = decltype(p->instant);
    using A = decltype(p->avg);
    const char *in = reinterpret_cast<const char *>(&p->instant);
    const char *src = reinterpret_cast<const char *>(&p->avg) + offsetof(A, dN);
    if (p->sd.view.am == SIZEDIST_AM_INSTANT)
        src = in + offsetof(I, dN);
    else if (p->sd.view.am == SIZEDIST_AM_RUNNING)
        src = in + offsetof(I, running) + offsetof(A, dN);
    SIZEDIST_update_dN_from_ptr(&p->sd.dist, src);
}

template <class P> BOOL have_comms(const void *pd)
{
    return static_cast<const P *>(pd)->status.have_comms;
}

/* Keeps a message of `type` that carries the distribution: the average (number F::AVERAGE)
 * recomputes the bins while the last average is shown, the instant (F::INSTANT) while the
 * instantaneous or running one is, and the diameters (F::INFO, into `info`, whose first
 * field holds them; none when F::INFO is -1) set the diameters. TRUE when it was one. */
template <class F, class P> bool keep_distribution(P *p, const KIVMSG_proc_msg *pm, int type)
{
    bool avg_shown = p->sd.view.am == SIZEDIST_AM_AVG;
    if (type == F::AVERAGE) {
        outsidedisp::take(p->avg, pm);
        if (avg_shown)
            update_bins<P>(p);
        return true;
    }
    if (type == F::INSTANT) {
        outsidedisp::take(p->instant, pm);
        if (!avg_shown)
            update_bins<P>(p);
        return true;
    }
    if constexpr (F::INFO >= 0) {
        if (type == F::INFO) {
            outsidedisp::take(p->info, pm);
            SIZEDIST_update_D_from_ptr(&p->sd.dist, &p->info);
            return true;
        }
    }
    return false;
}

template <class P> void cleanup(void *pd)
{
    INSTDISP_cleanup(&static_cast<P *>(pd)->sd.head);
}

template <class P> void update(void *pd, DISPLAY_common_params *, void *)
{
    SIZEDIST_update(&static_cast<P *>(pd)->sd);
}

template <class P>
BOOL keypress(void *pd, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    return SIZEDIST_keypress(&static_cast<P *>(pd)->sd, kp->key, cps->uid);
}

} // namespace sizedist

#endif
