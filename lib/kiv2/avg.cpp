/* AVG: the shifting averager, the fixed window and the running interval counter. Period
 * statistics are kept incrementally (Welford's method, which stays exact for large values with
 * small spread); window statistics are computed from the kept samples when asked for. Sums
 * and deviations are taken in long double, whose range holds the squares of any double, so
 * finite samples give finite results. */
#include "avg.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool is_value(double v)
{
    return std::isfinite(v) && v != MISSING_VALUE;
}

/* Moves the ring into a buffer of `cap` places, keeping the newest samples. */
bool ring_resize(AVG_ring *r, size_t cap)
{
    double *buf = cap ? static_cast<double *>(malloc(cap * sizeof(double))) : nullptr;
    if (cap && !buf)
        return false;
    size_t keep = r->count < cap ? r->count : cap;
    for (size_t i = 0; i < keep; ++i)
        buf[i] = r->buf[(r->head + r->count - keep + i) % r->cap];
    free(r->buf);
    r->buf = buf;
    r->cap = cap;
    r->head = 0;
    r->count = keep;
    return true;
}

void ring_free(AVG_ring *r)
{
    free(r->buf);
    *r = AVG_ring{};
}

/* Appends a sample, growing up to `limit` places and then dropping the oldest. */
void ring_push(AVG_ring *r, double v, size_t limit)
{
    if (r->count == r->cap && r->cap < limit) {
        size_t grown = r->cap < 8 ? 16 : r->cap * 2;
        if (!ring_resize(r, grown < limit ? grown : limit))
            return;
    }
    if (r->cap == 0)
        return;
    if (r->count < r->cap) {
        r->buf[(r->head + r->count) % r->cap] = v;
        ++r->count;
    } else {
        r->buf[r->head] = v;
        r->head = (r->head + 1) % r->cap;
    }
}

struct Stats {
    size_t n = 0;
    double mean = MISSING_VALUE, stddev = MISSING_VALUE;
};

/* A wide result as a double; the missing value where a double cannot hold it. */
double result(long double v)
{
    double d = double(v);
    return std::isfinite(d) ? d : MISSING_VALUE;
}

Stats stats_of(size_t n, long double mean, long double m2)
{
    Stats s;
    s.n = n;
    if (n) {
        s.mean = result(mean);
        s.stddev = result(std::sqrt(m2 / (long double)n));
    }
    return s;
}

/* Mean and deviation of the ring's samples that have values (two passes, for accuracy). */
Stats ring_stats(const AVG_ring *r)
{
    size_t n = 0;
    long double sum = 0;
    for (size_t i = 0; i < r->count; ++i) {
        double v = r->buf[(r->head + i) % r->cap];
        if (is_value(v)) {
            sum += v;
            ++n;
        }
    }
    if (n == 0)
        return Stats{};
    long double mean = sum / (long double)n, sq = 0;
    for (size_t i = 0; i < r->count; ++i) {
        double v = r->buf[(r->head + i) % r->cap];
        if (is_value(v))
            sq += (v - mean) * (v - mean);
    }
    return stats_of(n, mean, sq);
}

Stats period_stats(const AVG_shifting *a)
{
    return stats_of(a->n, a->mean, a->m2);
}

/* The running values of the samples since the clear, without the carried ones. */
Stats own_running_stats(const AVG_shifting *a)
{
    if (a->max_samples == 0 || a->kept.count == a->n)
        return period_stats(a);
    return ring_stats(&a->kept);
}

Stats running_stats(const AVG_shifting *a)
{
    if (a->n == 0 && a->carried) {
        Stats s;
        s.mean = a->carried_mean;
        s.stddev = a->carried_stddev;
        return s;
    }
    return own_running_stats(a);
}

} // namespace

/* ---- Shifting averager ---------------------------------------------------------------- */

void AVG_shift_init(AVG_shifting *a)
{
    *a = AVG_shifting{};
    a->max_samples = AVG_SHIFT_RETAIN;
}

void AVG_shift_set_maxium_samples(AVG_shifting *a, size_t max_samples)
{
    a->max_samples = max_samples;
    if (max_samples == 0)
        ring_free(&a->kept);
    else if (a->kept.cap > max_samples && !ring_resize(&a->kept, max_samples))
        ring_free(&a->kept);
}

void AVG_shift_add(AVG_shifting *a, double value)
{
    if (!is_value(value))
        return;
    ++a->n;
    long double delta = value - a->mean;
    a->mean += delta / (long double)a->n;
    a->m2 += delta * (value - a->mean);
    if (a->max_samples)
        ring_push(&a->kept, value, a->max_samples);
}

double AVG_shift_avg(const AVG_shifting *a)
{
    return period_stats(a).mean;
}

double AVG_shift_stddev(const AVG_shifting *a)
{
    return period_stats(a).stddev;
}

double AVG_shift_running_avg(const AVG_shifting *a)
{
    return running_stats(a).mean;
}

double AVG_shift_running_stddev(const AVG_shifting *a)
{
    return running_stats(a).stddev;
}

void AVG_shift_clear(AVG_shifting *a)
{
    /* The running values the ended period showed last: a period without samples passes on
     * those it carried itself. */
    Stats ended = running_stats(a);
    a->carried = ended.mean != MISSING_VALUE ? TRUE : FALSE;
    a->carried_mean = ended.mean;
    a->carried_stddev = ended.stddev;
    a->n = 0;
    a->mean = a->m2 = 0;
    a->kept.head = a->kept.count = 0;
}

void AVG_shift_delete(AVG_shifting *a)
{
    ring_free(&a->kept);
    AVG_shift_clear(a);
    a->carried = FALSE;
}

/* ---- Fixed window --------------------------------------------------------------------- */

BOOL AVG_fixed_init(AVG_fixed *f, size_t n)
{
    *f = AVG_fixed{};
    if (!ring_resize(&f->win, n))
        return FALSE;
    f->size = n;
    return TRUE;
}

void AVG_fixed_add(AVG_fixed *f, double value)
{
    ring_push(&f->win, is_value(value) ? value : MISSING_VALUE, f->size);
}

double AVG_fixed_avg(const AVG_fixed *f)
{
    return ring_stats(&f->win).mean;
}

double AVG_fixed_stddev(const AVG_fixed *f)
{
    return ring_stats(&f->win).stddev;
}

double AVG_fixed_rsd(const AVG_fixed *f)
{
    Stats s = ring_stats(&f->win);
    if (s.n == 0 || s.mean == 0 || s.mean == MISSING_VALUE || s.stddev == MISSING_VALUE)
        return MISSING_VALUE;
    return result((long double)s.stddev / std::fabs((long double)s.mean));
}

int AVG_fixed_n_full(const AVG_fixed *f)
{
    return int(ring_stats(&f->win).n);
}

double AVG_fixed_frac_full(const AVG_fixed *f)
{
    return f->size ? double(AVG_fixed_n_full(f)) / double(f->size) : 0.0;
}

void AVG_fixed_clear(AVG_fixed *f)
{
    f->win.head = f->win.count = 0;
}

void AVG_fixed_delete(AVG_fixed *f)
{
    ring_free(&f->win);
    f->size = 0;
}

/* ---- Running interval ----------------------------------------------------------------- */

namespace {

long long slot_of(const AVG_rinterval *r, FTIME t)
{
    return (long long)std::floor(t / (r->window / AVG_RINTERVAL_SLOTS));
}

size_t place_of(long long slot)
{
    long long m = slot % AVG_RINTERVAL_SLOTS;
    return size_t(m < 0 ? m + AVG_RINTERVAL_SLOTS : m);
}

} // namespace

BOOL AVG_rinterval_init(AVG_rinterval *r, double window)
{
    *r = AVG_rinterval{};
    if (!std::isfinite(window) || window <= 0)
        return FALSE;
    r->slot_index = static_cast<long long *>(malloc(AVG_RINTERVAL_SLOTS * sizeof(long long)));
    r->slot_count = static_cast<int *>(malloc(AVG_RINTERVAL_SLOTS * sizeof(int)));
    if (!r->slot_index || !r->slot_count) {
        AVG_rinterval_delete(r);
        return FALSE;
    }
    r->window = window;
    AVG_rinterval_clear(r);
    return TRUE;
}

BOOL AVG_rinterval_add(AVG_rinterval *r, FTIME t)
{
    if (!r->slot_index || !std::isfinite(t))
        return FALSE;
    if (r->check_from >= 0 && t < r->last)
        AVG_rinterval_clear(r);
    long long slot = slot_of(r, t);
    size_t place = place_of(slot);
    if (r->slot_index[place] != slot) {
        r->slot_index[place] = slot;
        r->slot_count[place] = 0;
    }
    if (r->slot_count[place] < INT_MAX)
        ++r->slot_count[place];
    r->last = t;
    if (r->check_from < 0) {
        r->check_from = t;
        return FALSE;
    }
    if (t - r->check_from < r->window)
        return FALSE;
    r->check_from = t;
    return TRUE;
}

int AVG_rinterval_count(const AVG_rinterval *r)
{
    if (!r->slot_index || r->check_from < 0)
        return 0;
    long long newest = slot_of(r, r->last);
    long long total = 0;
    for (size_t i = 0; i < AVG_RINTERVAL_SLOTS; ++i)
        if (r->slot_index[i] > newest - AVG_RINTERVAL_SLOTS && r->slot_index[i] <= newest)
            total += r->slot_count[i];
    return total > INT_MAX ? INT_MAX : int(total);
}

void AVG_rinterval_clear(AVG_rinterval *r)
{
    if (r->slot_index)
        for (size_t i = 0; i < AVG_RINTERVAL_SLOTS; ++i) {
            r->slot_index[i] = LLONG_MIN;
            r->slot_count[i] = 0;
        }
    r->last = -1;
    r->check_from = -1;
}

void AVG_rinterval_delete(AVG_rinterval *r)
{
    free(r->slot_index);
    free(r->slot_count);
    *r = AVG_rinterval{};
}
