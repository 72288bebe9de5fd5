/* The size-distribution views without a screen: a distribution of size bins (diameters,
 * concentrations and their running sum, with their ranges), the layout of its bar graph and
 * of its table pages, and the view state of the displays that show one (graph, table or
 * housekeeping page; cumulative or dN graph; instantaneous, running or last average) with
 * its keys and menu choices. The curses painters that draw these layouts are in sizedist.h.
 *
 * Values arrive as the clients send them: a bin is present unless it is the missing value
 * or not a finite number (a NaN or an infinity counts as missing, in concentrations and in
 * diameters alike). */
#ifndef KIV2_CURSCLIENT_SIZEDIST_LOGIC_H
#define KIV2_CURSCLIENT_SIZEDIST_LOGIC_H

#include "consts.h"

#include <string>
#include <vector>

/* Room for the largest distribution a display shows. */
#define SIZEDIST_MAX_BINS 64
/* A range is seeded with these before every recomputation; a range still at its seeds has
 * no value in it. */
#define SIZEDIST_SEED_MIN 2.2472535717e307
#define SIZEDIST_SEED_MAX (-2.2472535717e307)
/* Rows of the graph's bars: a bar of the range's maximum is this tall, standing on row
 * SIZEDIST_BAR_BOTTOM. */
#define SIZEDIST_BAR_CELLS 18
#define SIZEDIST_BAR_BOTTOM 19

/* TRUE when `v` is a value: finite and not the missing value. */
BOOL SIZEDIST_present(double v);

/* Seeds a range, and widens one by a present value. */
void SIZEDIST_seed(double *min, double *max);
void SIZEDIST_widen(double *min, double *max, double v);
/* TRUE when the range holds no value (still at a seed). */
BOOL SIZEDIST_range_empty(double min, double max);

/* A distribution as drawn: n bins with their diameter D, concentration dN and cumulative
 * concentration ND (the sum of the present dN from bin 0 up to this bin), each the missing
 * value where there is none, and the range of each. Plain data: a display keeps it in its
 * zero-filled record and sets it up with SIZEDIST_dist_init. */
typedef struct SIZEDIST_dist {
    int n;
    double D[SIZEDIST_MAX_BINS];
    double D_max, D_min;
    double dN[SIZEDIST_MAX_BINS];
    double dN_max, dN_min;
    double ND[SIZEDIST_MAX_BINS];
    double ND_max, ND_min;
} SIZEDIST_dist;

/* n bins (at most SIZEDIST_MAX_BINS), every value missing, every range seeded. */
void SIZEDIST_dist_init(SIZEDIST_dist *d, int n);
/* Recomputes dN, ND and their ranges from n doubles at `src`. `src` may point into a packed
 * message structure: the values are read byte by byte. */
void SIZEDIST_update_dN_from_ptr(SIZEDIST_dist *d, const void *src);
/* Takes the diameters and their range from n doubles at `src` (read as above). */
void SIZEDIST_update_D_from_ptr(SIZEDIST_dist *d, const void *src);

/* ---- The bar graph ---------------------------------------------------------------------- */

/* One axis of the graph: n values (read byte by byte), their minimum and maximum, and the
 * SFMT_altprintf format of the axis labels. */
typedef struct SIZEDIST_axis {
    const double *v;
    double min, max;
    const char *format;
} SIZEDIST_axis;

/* Where a display puts its graph: bin i's bar stands in the `bar_width` columns from
 * first_col + bar_width x i; `n_labels` diameter labels (at least 2) go to the bins
 * k x (n - 1) / (n_labels - 1) on `label_row`; the window is `win_cols` wide. */
typedef struct SIZEDIST_graph_geom {
    int first_col;
    int bar_width;
    int n_labels;
    int label_row;
    int win_cols;
} SIZEDIST_graph_geom;

/* A text at a place of the window. */
typedef struct SIZEDIST_text {
    int row, col;
    std::string text;
} SIZEDIST_text;

/* What the graph draws: nothing at all unless `drawn`; else height[i] cells (0: no bar) over
 * the bar columns of bin i (col[i] and the bar_width - 1 columns after it), stacked from row
 * SIZEDIST_BAR_BOTTOM upward, then the labels over them: the diameter labels, then seven
 * value labels at column 1 (rows 2, 4, 7, 10, 13, 16 and 19, from the maximum down). */
typedef struct SIZEDIST_graph_layout {
    bool drawn;
    int bar_width;
    std::vector<int> col;
    std::vector<int> height;
    std::vector<SIZEDIST_text> labels;
} SIZEDIST_graph_layout;

/* The graph of n bins with diameters on x and values on y. Nothing is drawn when either
 * range is empty or has no width (no diameters yet, no values yet, or all values equal). A
 * bin's height is (v - y.min) / (y.max - y.min) x 18, to the nearest whole number (halves
 * away from zero), at most 18; a missing value has none. A diameter label that would pass
 * the window's last column (win_cols - 1) starts at win_cols - 1 - its length instead. */
SIZEDIST_graph_layout SIZEDIST_layout_graph(const SIZEDIST_axis &x, const SIZEDIST_axis &y, int n,
                                            const SIZEDIST_graph_geom &g);

/* ---- The table ------------------------------------------------------------------------- */

/* A column of the table: its heading and unit line (either may be "" or NULL: nothing is
 * drawn) and the format of its values, all starting at `col`. */
typedef struct SIZEDIST_column {
    int col;
    const char *title;
    const char *unit;
    const char *format;
} SIZEDIST_column;

/* A table of up to 5 columns: the headings on `head_row`, the units on the row below, and
 * from the row after that one bin a row, `rows_per_page` bins a page. */
#define SIZEDIST_MAX_COLUMNS 5
typedef struct SIZEDIST_table {
    const SIZEDIST_column *cols;
    int n_cols;
    int head_row;
    int rows_per_page;
} SIZEDIST_table;

/* The number of pages of n bins: (n + rows_per_page - 1) / rows_per_page. */
int SIZEDIST_pages(const SIZEDIST_table &t, int n);
/* The texts of page `page` (bins rows_per_page x page on, as far as they exist): headings,
 * units, then each bin's value of every column; values[c] holds column c's n values (read
 * byte by byte). A page past the last shows only the headings. */
std::vector<SIZEDIST_text> SIZEDIST_layout_table(const SIZEDIST_table &t,
                                                 const double *const *values, int n, int page);

/* ---- The view state of the displays with three average modes ---------------------------- */

typedef enum { SIZEDIST_DM_GRAPH = 0, SIZEDIST_DM_TABULAR = 1, SIZEDIST_DM_STATUS = 2 } SIZEDIST_DISPLAY_MODE;
typedef enum { SIZEDIST_GM_ND = 0, SIZEDIST_GM_dN = 1 } SIZEDIST_GRAPH_MODE;
typedef enum {
    SIZEDIST_AM_INSTANT = 0,
    SIZEDIST_AM_RUNNING = 1,
    SIZEDIST_AM_AVG = 2
} SIZEDIST_AVERAGE_MODE;

/* The names of the average modes, indexed by the mode: "Instantanous", "Running average",
 * "Last average". */
extern const char *const g_sizedist_avg_mode_names[3];

/* Which view, graph and distribution a display shows, and its table page. All start at 0:
 * graph view, cumulative graph, instantaneous distribution, page 0. */
typedef struct SIZEDIST_view {
    SIZEDIST_DISPLAY_MODE dm;
    SIZEDIST_GRAPH_MODE gm;
    SIZEDIST_AVERAGE_MODE am;
    int tabular_page;
} SIZEDIST_view;

/* The view an entry of the display menu chooses (the button's data). */
typedef struct SIZEDIST_setmode_arg {
    SIZEDIST_DISPLAY_MODE dm;
    SIZEDIST_GRAPH_MODE gm;
    SIZEDIST_AVERAGE_MODE am;
} SIZEDIST_setmode_arg;

/* The average mode after `am`: instant, running average, last average, instant. */
SIZEDIST_AVERAGE_MODE SIZEDIST_next_am(SIZEDIST_AVERAGE_MODE am);
/* The graph that 'N' switches to: dN while the cumulative graph is shown, else cumulative. */
SIZEDIST_GRAPH_MODE SIZEDIST_toggled_gm(const SIZEDIST_view &v);

/* A key of the window with the focus, other than the window's own keys and 'M': 'a'/'A'
 * advances the average mode (the bins follow at the next message); 'n'/'N' shows the toggled
 * graph; 't'/'T' the table at page 0 unless it is already shown; 'h', 'H', 's', 'S' the
 * housekeeping page; Page Down and Page Up turn the table's page within 0 to pages - 1, and
 * are taken only in the table view. `with_am` FALSE: the display has no average modes and
 * 'A' is not its key. TRUE when the key was taken. */
BOOL SIZEDIST_view_key(SIZEDIST_view *v, int key, int pages, BOOL with_am);

/* A menu entry's choice: the view (and, for the graph view, the graph; the table keeps its
 * page) and the average mode. TRUE when the average mode changed, so that the caller
 * recomputes the bins at once. */
BOOL SIZEDIST_apply_setmode(SIZEDIST_view *v, const SIZEDIST_setmode_arg &a);

#endif
