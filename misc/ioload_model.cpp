/*
 * The target is computed once per call, since the input is constant over dt; the loop then
 * advances output and inertia together toward it by explicit Euler steps.
 */
#include "ioload_model.h"

#include "util.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double MAX_SUBSTEPS = 100000;
}

void LOAD_step(LOAD_model *m, double input, double dt)
{
    // Negated so that a NaN dt returns as well.
    if (!(dt > 0))
        return;
    const double target = PHYSUNITS_applypoly(&m->transform, input);
    if (!std::isfinite(target) || UTIL_is_missing(target))
        return;
    const double longest = std::min(m->response_time, m->inertial_response_time) / 10.0;
    const double n = std::min(std::ceil(dt / longest), MAX_SUBSTEPS);
    // With both time constants 2, longest is 0.2, so dt 1 gives n 5 and h 0.2. The min matters
    // only when n was capped, where dt / n would exceed longest.
    const double h = std::min(dt / n, longest);
    for (int k = 0; k < int(n); ++k) {
        double d = h * (target - m->output);
        m->inertia = std::clamp(m->inertia + d / m->inertial_response_time, -m->inertia_limit,
                                m->inertia_limit);
        m->output += d / m->response_time + h * m->inertia;
    }
}
