/* The aethalometer display's column order (see aethalometer_order.h). */
#include "aethalometer_order.h"

#include "consts.h"

namespace {

bool present(double w)
{
    return w != MISSING_VALUE;
}

/* Whether channel a ranks before channel b. */
bool better(const double *wl, int a, int b)
{
    if (present(wl[a]) != present(wl[b]))
        return present(wl[a]);
    if (!present(wl[a]))
        return a > b;
    return wl[a] < wl[b] || (wl[a] == wl[b] && a < b);
}

} // namespace

void AETHDISP_rank(const double wavelengths[AETHDISP_N_CHANNELS], int order[AETHDISP_N_CHANNELS])
{
    bool taken[AETHDISP_N_CHANNELS] = {};
    for (int k = 0; k < AETHDISP_N_CHANNELS; ++k) {
        int best = -1;
        for (int c = 0; c < AETHDISP_N_CHANNELS; ++c)
            if (!taken[c] && (best < 0 || better(wavelengths, c, best)))
                best = c;
        taken[best] = true;
        order[k] = best;
    }
}
