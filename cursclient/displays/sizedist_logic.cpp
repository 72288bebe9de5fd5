/* The size-distribution views without a screen (see sizedist_logic.h). */
#include "sizedist_logic.h"

#include "rowtext.h"
#include "util.h"

#include <cmath>
#include <cstring>
#include <curses.h>

// Turns raw bin values into sums, ranges, bar heights and placed texts, without touching a screen.
// Initialisation must come first, because the bin count it sets bounds the later loops. A range
// starts at reversed seeds and is widened by present values, so the graph layout can recognise an
// untouched range and report that there is nothing to draw. Diameters are taken separately from
// concentrations, while the cumulative sum is rebuilt together with the concentrations. The view
// functions change the view state alone, so after a change of average mode the bins stay old until
// the caller recomputes them.
const char *const g_sizedist_avg_mode_names[3] = {"Instantanous", "Running average",
                                                  "Last average"};

namespace {

const int VALUE_LABELS = 7;

/* Element i of n doubles that may lie off a double's alignment (in a packed message). */
double value_at(const void *src, int i)
{
    double v;
    // A double must not be read through a misaligned pointer, so its bytes are copied out.
    memcpy(&v, static_cast<const char *>(src) + size_t(i) * sizeof v, sizeof v);
    return v;
}

} // namespace

BOOL SIZEDIST_present(double v)
{
    return std::isfinite(v) && !UTIL_is_missing(v);
}

void SIZEDIST_seed(double *min, double *max)
{
    *min = SIZEDIST_SEED_MIN;
    *max = SIZEDIST_SEED_MAX;
}

void SIZEDIST_widen(double *min, double *max, double v)
{
    // Two independent tests, not an else: the first value after seeding has to set both ends.
    if (v < *min)
        *min = v;
    if (v > *max)
        *max = v;
}

BOOL SIZEDIST_range_empty(double min, double max)
{
    return min == SIZEDIST_SEED_MIN || max == SIZEDIST_SEED_MAX;
}

void SIZEDIST_dist_init(SIZEDIST_dist *d, int n)
{
    // The clamp keeps later loops over n inside the fixed arrays.
    d->n = n < 0 ? 0 : n > SIZEDIST_MAX_BINS ? SIZEDIST_MAX_BINS : n;
    for (int i = 0; i < SIZEDIST_MAX_BINS; i++)
        d->D[i] = d->dN[i] = d->ND[i] = MISSING_VALUE;
    SIZEDIST_seed(&d->D_min, &d->D_max);
    SIZEDIST_seed(&d->dN_min, &d->dN_max);
    SIZEDIST_seed(&d->ND_min, &d->ND_max);
}

void SIZEDIST_update_dN_from_ptr(SIZEDIST_dist *d, const void *src)
{
    SIZEDIST_seed(&d->dN_min, &d->dN_max);
    SIZEDIST_seed(&d->ND_min, &d->ND_max);
    double total = 0;
    for (int i = 0; i < d->n; i++) {
        double s = value_at(src, i);
        // A missing bin adds nothing to the sum and leaves a gap in ND: 2, missing, 3 gives 2,
        // missing, 5.
        if (!SIZEDIST_present(s)) {
            d->dN[i] = d->ND[i] = MISSING_VALUE;
            continue;
        }
        total += s;
        d->dN[i] = s;
        d->ND[i] = total;
        SIZEDIST_widen(&d->dN_min, &d->dN_max, s);
        SIZEDIST_widen(&d->ND_min, &d->ND_max, total);
    }
}

void SIZEDIST_update_D_from_ptr(SIZEDIST_dist *d, const void *src)
{
    SIZEDIST_seed(&d->D_min, &d->D_max);
    for (int i = 0; i < d->n; i++) {
        double s = value_at(src, i);
        d->D[i] = SIZEDIST_present(s) ? s : MISSING_VALUE;
        if (SIZEDIST_present(s))
            SIZEDIST_widen(&d->D_min, &d->D_max, s);
    }
}

SIZEDIST_graph_layout SIZEDIST_layout_graph(const SIZEDIST_axis &x, const SIZEDIST_axis &y, int n,
                                            const SIZEDIST_graph_geom &g)
{
    SIZEDIST_graph_layout out = {false, g.bar_width, {}, {}, {}};
    // Equal ends would make the division by the range below a division by zero, and n of 0 would
    // leave no column for the labels to index.
    if (x.max == x.min || SIZEDIST_range_empty(x.min, x.max) || y.max == y.min ||
        SIZEDIST_range_empty(y.min, y.max) || n <= 0)
        return out;
    out.drawn = true;
    double range = std::fabs(y.max - y.min);
    for (int i = 0; i < n; i++) {
        out.col.push_back(g.first_col + g.bar_width * i);
        double v = value_at(y.v, i);
        // With y from 10 to 110, a value of 35 gives 25 / 100 x 18 = 4.5, so 5 cells. A value at
        // y.min gives 0 and looks like a missing one.
        double h = SIZEDIST_present(v) ? (v - y.min) / range * SIZEDIST_BAR_CELLS : 0;
        // Rounding halves away from zero: 0.5 is one cell; NaN (a range of inf) none.
        out.height.push_back(!(h >= 0.5) ? 0 : h >= SIZEDIST_BAR_CELLS ? SIZEDIST_BAR_CELLS
                                                                       : int(std::lround(h)));
    }
    // At least two labels, since labels - 1 is a divisor below.
    int labels = g.n_labels < 2 ? 2 : g.n_labels;
    for (int k = 0; k < labels; k++) {
        // Integer division spreads the labels and hits both end bins: 20 bins with 4 labels give
        // bins 0, 6, 12 and 19.
        int i = k * (n - 1) / (labels - 1);
        std::string text = ROWTEXT_alt(x.format, value_at(x.v, i));
        int col = out.col[i], len = int(text.size());
        // In a window 80 wide, a 5-character label at column 76 would end at 80, so it moves to 74
        // and ends at 78.
        if (col + len - 1 > g.win_cols - 1)
            col = g.win_cols - 1 - len;
        out.labels.push_back({g.label_row, col, text});
    }
    for (int k = 0; k < VALUE_LABELS; k++) {
        // For a range of 0 to 60, k = 1 gives 5/6 x 60 = 50, on row 2 + 17/6 = 4.
        double v = y.min + double(VALUE_LABELS - 1 - k) / (VALUE_LABELS - 1) * range;
        out.labels.push_back({2 + (17 * k) / (VALUE_LABELS - 1), 1, ROWTEXT_alt(y.format, v)});
    }
    return out;
}

int SIZEDIST_pages(const SIZEDIST_table &t, int n)
{
    // 20 bins at 15 a page give 34 / 15 = 2. No bins still count as one page.
    return t.rows_per_page > 0 && n > 0 ? (n + t.rows_per_page - 1) / t.rows_per_page : 1;
}

std::vector<SIZEDIST_text> SIZEDIST_layout_table(const SIZEDIST_table &t,
                                                 const double *const *values, int n, int page)
{
    std::vector<SIZEDIST_text> out;
    for (int c = 0; c < t.n_cols && c < SIZEDIST_MAX_COLUMNS; c++) {
        const SIZEDIST_column &col = t.cols[c];
        if (col.title && col.title[0])
            out.push_back({t.head_row, col.col, col.title});
        if (col.unit && col.unit[0])
            out.push_back({t.head_row + 1, col.col, col.unit});
    }
    for (int r = 0; r < t.rows_per_page; r++) {
        int i = page * t.rows_per_page + r;
        if (page < 0 || i >= n)
            break;
        for (int c = 0; c < t.n_cols && c < SIZEDIST_MAX_COLUMNS; c++) {
            const SIZEDIST_column &col = t.cols[c];
            // A column without a format or values keeps its heading but stays blank below it.
            if (col.format && col.format[0] && values[c])
                out.push_back({t.head_row + 2 + r, col.col,
                               ROWTEXT_alt(col.format, value_at(values[c], i))});
        }
    }
    return out;
}

SIZEDIST_AVERAGE_MODE SIZEDIST_next_am(SIZEDIST_AVERAGE_MODE am)
{
    switch (am) {
    case SIZEDIST_AM_INSTANT: return SIZEDIST_AM_RUNNING;
    case SIZEDIST_AM_RUNNING: return SIZEDIST_AM_AVG;
    default: return SIZEDIST_AM_INSTANT;
    }
}

SIZEDIST_GRAPH_MODE SIZEDIST_toggled_gm(const SIZEDIST_view &v)
{
    // From the table or housekeeping page this is false whatever gm holds, so 'N' returns to the
    // cumulative graph.
    bool cumulative_shown = v.dm == SIZEDIST_DM_GRAPH && v.gm == SIZEDIST_GM_ND;
    return cumulative_shown ? SIZEDIST_GM_dN : SIZEDIST_GM_ND;
}

BOOL SIZEDIST_view_key(SIZEDIST_view *v, int key, int pages, BOOL with_am)
{
    switch (key) {
    case 'a':
    case 'A':
        if (!with_am)
            return FALSE;
        v->am = SIZEDIST_next_am(v->am);
        return TRUE;
    case 'n':
    case 'N':
        // Must precede the change of dm, which the toggle reads to learn what is on screen.
        v->gm = SIZEDIST_toggled_gm(*v);
        v->dm = SIZEDIST_DM_GRAPH;
        return TRUE;
    case 't':
    case 'T':
        if (v->dm != SIZEDIST_DM_TABULAR) {
            v->dm = SIZEDIST_DM_TABULAR;
            v->tabular_page = 0;
        }
        return TRUE;
    case 'h':
    case 'H':
    case 's':
    case 'S': v->dm = SIZEDIST_DM_STATUS; return TRUE;
    case KEY_NPAGE:
    case KEY_PPAGE:
        if (v->dm != SIZEDIST_DM_TABULAR)
            return FALSE;
        v->tabular_page += key == KEY_NPAGE ? 1 : -1;
        // The upper limit is applied before the lower one, so a page count of 0 still ends at page
        // 0.
        if (v->tabular_page > pages - 1)
            v->tabular_page = pages - 1;
        if (v->tabular_page < 0)
            v->tabular_page = 0;
        return TRUE;
    default: return FALSE;
    }
}

BOOL SIZEDIST_apply_setmode(SIZEDIST_view *v, const SIZEDIST_setmode_arg &a)
{
    v->dm = a.dm;
    // The other views leave gm as it was.
    if (a.dm == SIZEDIST_DM_GRAPH)
        v->gm = a.gm;
    if (a.am == v->am)
        return FALSE;
    v->am = a.am;
    return TRUE;
}
