/* The filter sampler's pure computations: when the next advance of the carousel falls on its
 * UTC grid, and which rack heaters come nearest a requested power. */
#ifndef KIV2_CLIENT_FILTER_PLAN_H
#define KIV2_CLIENT_FILTER_PLAN_H

#include "consts.h"

#include <cstdint>
#include <vector>

/* The advance grid: durations in seconds. */
typedef struct FILTER_grid {
    FTIME filtertime; /* period; 0 or less: an advance every 60 s */
    FTIME starttime;  /* offset of the grid from UTC midnight */
    FTIME mintime;    /* above 0: the shortest time from an alignment to its advance */
} FILTER_grid;

/* The first advance strictly after `t`. A period that divides the day into whole periods
 * makes a grid that runs on across midnight; any other restarts at the start time each day. */
FTIME FILTER_align_next_time(const FILTER_grid &g, FTIME t);

/* The period that follows an advance: the filter time, or 60 s when it is 0 or less. */
FTIME FILTER_period(const FILTER_grid &g);

/* The heaters (watts, in configuration order, at most 32) to switch on for `goal` watts:
 * the set whose total is nearest, the lower one on a tie; nothing for a goal not above 0 or
 * missing, every heater (all 32 bits) for a goal at or above their sum. Gives the mask (bit
 * i: heater i on) and the watts switched on in `output`. */
uint32_t FILTER_fit_heat(const std::vector<double> &watts, double goal, double *output);

#endif
