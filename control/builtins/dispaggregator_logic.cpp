/* Boxcars of averages (see dispaggregator.h). */
#include "dispaggregator.h"

#include "util.h"

#include <cmath>
#include <cstdlib>

namespace {

// Keeps the latest values of one quantity and their times in a ring, with running sums and the
// slots of both extremes, so that a summary need not walk the ring. Add fills the slots in order,
// then overwrites the oldest; summary only reads the state that add leaves. Init comes first, and
// free returns the buffers. A circular boxcar also sums sines and cosines, so that 350 and 10
// average to 0, not 180.
const double DEG = M_PI / 180.0;

/* Smallest and largest from slot 0 on; ties keep the lower slot. */
void rescan(DISPAGGREGATOR_boxcar *bc)
{
    bc->i_min = bc->i_max = 0;
    for (size_t s = 1; s < bc->n; ++s) {
        if (bc->vals[s] < bc->vals[bc->i_min])
            bc->i_min = s;
        if (bc->vals[s] > bc->vals[bc->i_max])
            bc->i_max = s;
    }
}

void add_sums(DISPAGGREGATOR_boxcar *bc, double v, double sign)
{
    bc->sum += sign * v;
    if (bc->circular) {
        bc->sum_sin += sign * std::sin(v * DEG);
        bc->sum_cos += sign * std::cos(v * DEG);
    }
}

/* The direction of the mean unit vector, 0 to 360; missing when the vectors cancel out. */
double mean_direction(const DISPAGGREGATOR_boxcar *bc)
{
    double s = bc->sum_sin / double(bc->n), c = bc->sum_cos / double(bc->n);
    // Opposite directions such as 0 and 180 leave a rounding residue rather than an exact zero,
    // and atan2 would turn that residue into a meaningless direction.
    if (std::hypot(s, c) < 1e-9)
        return MISSING_VALUE;
    return UTIL_wrap(std::atan2(s, c) / DEG, 0, 360);
}

} // namespace

BOOL DISPAGGREGATOR_boxcar_init(DISPAGGREGATOR_boxcar *bc, size_t n_avg, BOOL circular)
{
    *bc = DISPAGGREGATOR_boxcar{};
    bc->vals = static_cast<double *>(calloc(n_avg, sizeof(double)));
    bc->times = static_cast<FTIME *>(malloc(n_avg * sizeof(FTIME)));
    if (!bc->vals || !bc->times) {
        DISPAGGREGATOR_boxcar_free(bc);
        return FALSE;
    }
    for (size_t i = 0; i < n_avg; ++i)
        bc->times[i] = -1;
    // Set only once both buffers exist: after a failed init n_avg is 0, and add ignores every
    // value.
    bc->n_avg = n_avg;
    bc->i_min = bc->i_max = DISPAGGREGATOR_NO_SLOT;
    bc->ra = bc->instant = MISSING_VALUE;
    bc->circular = circular;
    return TRUE;
}

void DISPAGGREGATOR_boxcar_free(DISPAGGREGATOR_boxcar *bc)
{
    free(bc->vals);
    free(bc->times);
    bc->vals = nullptr;
    bc->times = nullptr;
    bc->n_avg = bc->n = 0;
}

void DISPAGGREGATOR_boxcar_add(DISPAGGREGATOR_boxcar *bc, double v, FTIME t)
{
    // A NaN let into the sums would never leave them, as subtracting it gives NaN again; n_avg 0
    // would make the modulo below divide by zero.
    if (UTIL_is_missing(v) || !std::isfinite(v) || bc->n_avg == 0)
        return;
    size_t slot;
    bool need_rescan = false;
    if (bc->n < bc->n_avg) {
        slot = bc->n++;
    } else {
        slot = bc->insert;
        bc->insert = (bc->insert + 1) % bc->n_avg;
        double old = bc->vals[slot];
        add_sums(bc, old, -1);
        // Only an extreme replaced by a less extreme value needs a scan: when the 7 in 3, 7, 5
        // becomes 4, the new maximum 5 is found only by looking through the slots.
        need_rescan = (slot == bc->i_min && v > old) || (slot == bc->i_max && v < old);
    }
    if (!need_rescan) {
        if (bc->i_max == DISPAGGREGATOR_NO_SLOT || v > bc->vals[bc->i_max])
            bc->i_max = slot;
        if (bc->i_min == DISPAGGREGATOR_NO_SLOT || v < bc->vals[bc->i_min])
            bc->i_min = slot;
    }
    bc->vals[slot] = v;
    bc->times[slot] = t;
    add_sums(bc, v, +1);
    // The scan reads vals, so it must follow the store of v.
    if (need_rescan)
        rescan(bc);
}

NET_DISPAGGREGATOR_One DISPAGGREGATOR_boxcar_summary(const DISPAGGREGATOR_boxcar *bc)
{
    NET_DISPAGGREGATOR_One o = {};
    o.in = bc->instant;
    o.ra = bc->ra;
    o.full_avg = o.min = o.max = MISSING_VALUE;
    o.t_min = o.t_max = -1;
    if (bc->n == 0)
        return o;
    o.full_avg = bc->circular ? mean_direction(bc) : bc->sum / double(bc->n);
    if (bc->i_min != DISPAGGREGATOR_NO_SLOT) {
        o.min = bc->vals[bc->i_min];
        o.t_min = bc->times[bc->i_min];
    }
    if (bc->i_max != DISPAGGREGATOR_NO_SLOT) {
        o.max = bc->vals[bc->i_max];
        o.t_max = bc->times[bc->i_max];
    }
    return o;
}
