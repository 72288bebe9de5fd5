/* The statistics of the display aggregator: for each quantity a boxcar of its last averages
 * with their running sum, minimum and maximum, beside its latest instant value and running
 * average. Pure: the builtin (dispaggregator.cpp) feeds it from the bus; the unit tests call
 * it directly. */
#ifndef KIV2_CONTROL_DISPAGGREGATOR_H
#define KIV2_CONTROL_DISPAGGREGATOR_H

#include "netmsg.h"

#include <cstddef>

#define DISPAGGREGATOR_NO_SLOT ((size_t)-1)

typedef struct DISPAGGREGATOR_boxcar {
    double *vals;  /* the stored averages, n_avg of them */
    FTIME *times;  /* the start times of their periods */
    size_t n_avg;  /* the boxcar's length */
    double sum;    /* sum of the stored averages */
    size_t i_min;  /* slot of the minimum; DISPAGGREGATOR_NO_SLOT while empty */
    size_t i_max;  /* slot of the maximum */
    size_t n;      /* slots in use */
    size_t insert; /* slot overwritten next once full */
    double ra;      /* latest running average; missing at start */
    double instant; /* latest instant value; missing at start */
    /* A direction in degrees: its mean is that of the unit vectors, so 350 and 10 give 0. */
    BOOL circular;
    double sum_sin, sum_cos;
} DISPAGGREGATOR_boxcar;

/* Empty, with room for `n_avg` averages (at least 1). FALSE when memory runs out. */
BOOL DISPAGGREGATOR_boxcar_init(DISPAGGREGATOR_boxcar *bc, size_t n_avg, BOOL circular);
void DISPAGGREGATOR_boxcar_free(DISPAGGREGATOR_boxcar *bc);
/* Stores the average `v` of the period that began at `t`, over the oldest once full. A
 * missing or non-finite value is not stored and displaces nothing. */
void DISPAGGREGATOR_boxcar_add(DISPAGGREGATOR_boxcar *bc, double v, FTIME t);
/* The summary entry: the instant, the running average, and the boxcar's mean, minimum and
 * maximum with their times (missing values and times -1 while it is empty). */
NET_DISPAGGREGATOR_One DISPAGGREGATOR_boxcar_summary(const DISPAGGREGATOR_boxcar *bc);

#endif
