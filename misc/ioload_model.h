/* The simulated load's process: a first-order lag of a polynomial transform of the input, with
 * an optional bounded inertia term. */
#ifndef KIV2_MISC_IOLOAD_MODEL_H
#define KIV2_MISC_IOLOAD_MODEL_H

#include "physunits.h"

typedef struct LOAD_model {
    PHYSUNITS_poly transform = {};       /* input -> the output's target */
    double response_time = 2;         /* lag time constant, s (above 0) */
    double inertial_response_time = 2; /* inertia time constant, s (above 0) */
    double inertia_limit = 0;         /* bound of the inertia term; 0: no inertia */
    double output = 0;
    double inertia = 0;
} LOAD_model;

/* Advances the load by `dt` seconds at `input` (nothing for dt not above 0). The explicit step
 *     d = h·(target − output);  inertia = clamp(inertia + d/τi, ±limit);
 *     output += d/τ + h·inertia
 * runs in sub-steps h of at most a tenth of the shorter time constant, so a long pass (a fast
 * clock or a stall) cannot make it diverge; a pass of more than 100000 such sub-steps
 * integrates only the first 100000 (by then the lag has long settled). A target that is
 * missing or not finite holds the load where it is. */
void LOAD_step(LOAD_model *m, double input, double dt);

#endif
