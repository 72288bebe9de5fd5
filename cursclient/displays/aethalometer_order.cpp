/* The aethalometer display's column order (see aethalometer_order.h). */
#include "aethalometer_order.h"

#include "consts.h"
#include "rowtext.h"

namespace {

bool present(double w)
{
    return w != MISSING_VALUE;
}

/* Whether channel a ranks before channel b. The wavelengths are read byte by byte: they lie in
 * a packed structure. */
bool better(const double *wavelengths, int a, int b)
{
    const double wa = ROWTEXT_value(&wavelengths[a]), wb = ROWTEXT_value(&wavelengths[b]);
    if (present(wa) != present(wb))
        return present(wa);
    if (!present(wa))
        return a > b;
    return wa < wb || (wa == wb && a < b);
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
