/* AVG: averagers. The shifting averager takes the samples of an average period; the fixed
 * window keeps the last N readings; the running interval counts events over a time window.
 * Every averager skips the missing value (and anything not finite): a missing reading never
 * counts as a number. Results with nothing to average are the missing value, and so is a
 * result that a double cannot hold; finite samples never give an infinite or NaN result. Standard
 * deviations are those of the samples themselves (divided by their number, so one sample
 * gives 0). A zeroed struct is a valid empty averager; init before use, delete after. */
#ifndef KIV2_AVG_H
#define KIV2_AVG_H

#include "consts.h"

/* Samples of a window, oldest first from `head`; for the library's use. */
typedef struct AVG_ring_s {
    double *buf;
    size_t cap, head, count;
} AVG_ring;

/* ---- Shifting averager ------------------------------------------------------------------
 * AVG_shift_avg and AVG_shift_stddev cover every sample since the last clear. The running
 * mean and deviation cover the samples the averager retains: the last AVG_SHIFT_RETAIN
 * samples unless AVG_shift_set_maxium_samples says otherwise (0: every sample since the
 * clear, and then the running values equal the period's). Since clients clear their
 * averagers at each average period, the running values are as a rule those of the period
 * so far. A cleared averager that has had no sample since gives, as its running values,
 * those of the period that the clear ended (a period without samples passes on the ones it
 * showed), so a monitor record taken at the instant of an average boundary still shows them;
 * its first new sample starts the running values afresh.
 * The period's own mean and deviation are empty after the clear. */
#define AVG_SHIFT_RETAIN 3600

typedef struct AVG_shifting_s {
    unsigned long n;       /* samples since the clear */
    long double mean, m2;  /* their mean and sum of squared deviations; wider than a double,
                            * so that samples near the limits of a double never overflow */
    size_t max_samples;    /* retention limit, 0 none */
    AVG_ring kept;         /* the retained samples (only with a limit) */
    BOOL carried;          /* the running values of the period that the last clear ended */
    double carried_mean, carried_stddev; /* stand while no sample came since */
} AVG_shifting;

void AVG_shift_init(AVG_shifting *a);
/* Changes the retention limit (0: no limit); samples already dropped do not come back. */
void AVG_shift_set_maxium_samples(AVG_shifting *a, size_t max_samples);
void AVG_shift_add(AVG_shifting *a, double value);
double AVG_shift_avg(const AVG_shifting *a);
double AVG_shift_stddev(const AVG_shifting *a);
double AVG_shift_running_avg(const AVG_shifting *a);
double AVG_shift_running_stddev(const AVG_shifting *a);
void AVG_shift_clear(AVG_shifting *a);
void AVG_shift_delete(AVG_shifting *a);

/* ---- Fixed window -------------------------------------------------------------------------
 * The last `n` readings given to AVG_fixed_add. A missing reading takes its place in the
 * window (it pushes the oldest out) but is not counted, so a window is full only when its
 * last `n` readings all had values. */
typedef struct AVG_fixed_s {
    size_t size;
    AVG_ring win;
} AVG_fixed;

/* FALSE when memory runs out (the window then has no places). */
BOOL AVG_fixed_init(AVG_fixed *f, size_t n);
void AVG_fixed_add(AVG_fixed *f, double value);
double AVG_fixed_avg(const AVG_fixed *f);
double AVG_fixed_stddev(const AVG_fixed *f);
/* Relative standard deviation, stddev / |mean|; missing when the mean is 0 or missing. */
double AVG_fixed_rsd(const AVG_fixed *f);
/* Readings with values in the window. */
int AVG_fixed_n_full(const AVG_fixed *f);
/* AVG_fixed_n_full / n: 1 when full, 0 for a window of no places. */
double AVG_fixed_frac_full(const AVG_fixed *f);
void AVG_fixed_clear(AVG_fixed *f);
void AVG_fixed_delete(AVG_fixed *f);

/* ---- Running interval ---------------------------------------------------------------------
 * Counts events (such as instrument reports) over the last `window` seconds, in 3600 slots
 * of window/3600 s each. AVG_rinterval_add gives TRUE once a whole window has passed since
 * counting began, and then once per window after the last TRUE: the times to check the rate.
 * A time earlier than the last one (the clock stepped back) starts the count afresh. */
#define AVG_RINTERVAL_SLOTS 3600

typedef struct AVG_rinterval_s {
    double window;
    long long *slot_index; /* which slot period each place counts */
    int *slot_count;
    FTIME last, check_from;
} AVG_rinterval;

/* FALSE for a window that is not a positive finite number or when memory runs out. */
BOOL AVG_rinterval_init(AVG_rinterval *r, double window);
BOOL AVG_rinterval_add(AVG_rinterval *r, FTIME t);
/* Events within the window that ends at the latest add. */
int AVG_rinterval_count(const AVG_rinterval *r);
void AVG_rinterval_clear(AVG_rinterval *r);
void AVG_rinterval_delete(AVG_rinterval *r);

#endif
