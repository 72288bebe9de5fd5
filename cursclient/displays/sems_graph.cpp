/*
 * Scales one distribution to bars of up to 18 character cells, one column per bin, and writes
 * diameter and value labels around them; an axis without a range leaves the window untouched.
 */
#include "sems_graph.h"

#include "rowtext.h"
#include "sems_logic.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const int FIRST_COL = 8, LABEL_ROW = 20, N_LABELS = 9, BAR_CELLS = 18, BAR_BOTTOM = 19;

// A bound still at its seed means no value has been seen; equal bounds would make the scaling
// divide by zero.
bool no_range(double min, double max)
{
    return min == max || min == SEMS_RANGE_MIN_SEED || max == SEMS_RANGE_MAX_SEED;
}

} // namespace

void SEMS_drawgraph(INSTDISP_head *h, const double *xaxis, double x_min, double x_max,
                    const char *x_format, const double *yaxis, double y_min, double y_max,
                    const char *y_format)
{
    if (!h->win || no_range(x_min, x_max) || no_range(y_min, y_max))
        return;
    WINDOW *w = h->win->win;
    double range = std::fabs(y_max - y_min);
    for (int i = 0; i < SEMS_N_BINS; i++) {
        if (yaxis[i] == MISSING_VALUE)
            continue;
        // A value halfway up the range gives 9 cells, rows 19 up to 11; the minimum gives none.
        long cells = std::lround((yaxis[i] - y_min) / range * BAR_CELLS);
        for (long k = 0; k < std::min<long>(cells, BAR_CELLS); k++)
            mvwaddch(w, BAR_BOTTOM - int(k), FIRST_COL + i, ACS_BLOCK);
    }
    int last_col = h->win->cols - 1;
    for (int k = 0; k < N_LABELS; k++) {
        // Integer division spreads the labels over bins 0, 7, 14, 22, 29, 36, 44, 51 and 59.
        int i = k * (SEMS_N_BINS - 1) / (N_LABELS - 1);
        std::string text = ROWTEXT_alt(x_format, xaxis[i]);
        int col = FIRST_COL + i;
        // A label that would run past the window's last column is moved left to end just before
        // it.
        if (col + int(text.size()) - 1 > last_col)
            col = last_col - int(text.size());
        WINS_put_text(h->win, LABEL_ROW, col, text.c_str(), text.size());
    }
    for (int k = 0; k <= 6; k++) {
        std::string text = ROWTEXT_alt(y_format, y_min + (6 - k) / 6.0 * range);
        WINS_put_text(h->win, 2 + (17 * k) / 6, 1, text.c_str(), text.size());
    }
}
