/* UTIL: time, sleeps and yields, string and field parsing, signals and start-up report. */
#ifndef KIV2_UTIL_H
#define KIV2_UTIL_H

#include "consts.h"
#include <ctime>

/* ---- Time ------------------------------------------------------------------------------
 * Every program reads the time only here. The clock can be shifted and sped up for tests
 * through the environment (see the README, "Testing"):
 *   KIV2_TIME_OFFSET  seconds added to the real clock (fractions and signs allowed)
 *   KIV2_TIME_RATE    how many clock seconds pass per real second (default 1)
 *   KIV2_TIME_ANCHOR  real epoch second from which the rate counts (default 0)
 * clock = anchor + offset + (real - anchor) * rate. Sleeps last clock seconds. */
FTIME UTIL_ftime(void);
/* Real seconds that pass while the clock advances by `clock_seconds`. */
double UTIL_real_duration(double clock_seconds);
/* Sleeps `seconds` of clock time; returns early only on a stop signal. */
void UTIL_fsleep(double seconds);
/* Gives up the processor until the library has work for the caller or a short while
 * has passed, so a loop that only yields stays idle. */
void UTIL_sched_yield(void);
/* Wakes every thread waiting in UTIL_sched_yield; the library calls it when work arrives. */
void UTIL_wake_yielders(void);
time_t UTIL_timegm(struct tm *tm);

#endif
