/* The contamination builtin's pure decisions: lock lists, the flags word, wind sectors, the
 * count criterion and the hold-and-release of a criterion's lock. */
#include "contamination.h"

#include "iomux.h"

#include <cmath>
#include <cstring>

namespace {

// The pair is compared by truth value of `internal`, so a bus lock carrying the same number and
// name as one of the builtin's locks still differs from it.
BOOL same_pair(void *data, void *param)
{
    const CONTAMINATION_lock *a = static_cast<const CONTAMINATION_lock *>(data);
    const CONTAMINATION_lock *b = static_cast<const CONTAMINATION_lock *>(param);
    return a->lid.id == b->lid.id && (a->internal != 0) == (b->internal != 0) &&
           strncmp(a->name, b->name, sizeof a->name) == 0;
}

/* A bound of a sector: a number. Since '-' separates the bounds, none is ever negative. */
BOOL read_bound(const char *text, int field, double *out)
{
    char buf[64];
    if (!UTIL_stringfield(text, field, ";-", buf, sizeof buf))
        return FALSE;
    *out = UTIL_atofv(buf);
    return !UTIL_is_missing(*out);
}

} // namespace

CONTAMINATION_lock CONTAMINATION_bus_lock(const NET_IO_LockID *lid, const char *source)
{
    CONTAMINATION_lock l = {};
    l.lid.id = lid ? lid->id : 0;
    UTIL_strncpynt(l.name, source ? source : "", sizeof l.name);
    return l;
}

CONTAMINATION_lock CONTAMINATION_internal_lock(int id)
{
    CONTAMINATION_lock l = {};
    l.lid.id = id;
    UTIL_strncpynt(l.name, CONTROL_NAME, sizeof l.name);
    l.internal = TRUE;
    return l;
}

BOOL CONTAMINATION_lock_add(LL_TYPE *list, const CONTAMINATION_lock *lock)
{
    // Removing first keeps each pair in the list at most once, so repeated holds by one owner need
    // only one release.
    CONTAMINATION_lock_remove(list, lock);
    return LL_insert_tail(list, lock, sizeof *lock) != nullptr;
}

size_t CONTAMINATION_lock_remove(LL_TYPE *list, const CONTAMINATION_lock *lock)
{
    return LL_selective_delete(list, same_pair, const_cast<CONTAMINATION_lock *>(lock));
}

unsigned short CONTAMINATION_flags(LL_TYPE *contam_locks)
{
    unsigned short flags = 0;
    for (LL_NODE *n = contam_locks->head; n; n = n->next) {
        const CONTAMINATION_lock *l = static_cast<const CONTAMINATION_lock *>(n->data);
        flags |= CONTAM_FLAG_ANY;
        // A bus lock numbered 1 to 4 sets only CONTAM_FLAG_ANY; the wind and count bits need the
        // builtin's own lock.
        if (!l->internal)
            continue;
        if (l->lid.id == CONTAM_LOCK_WIND_SPEED || l->lid.id == CONTAM_LOCK_SECTOR)
            flags |= CONTAM_FLAG_WIND;
        if (l->lid.id == CONTAM_LOCK_COUNT || l->lid.id == CONTAM_LOCK_COUNT_STARTUP)
            flags |= CONTAM_FLAG_COUNT;
    }
    return flags;
}

BOOL CONTAMINATION_usable(double v)
{
    return std::isfinite(v) && !UTIL_is_missing(v);
}

int CONTAMINATION_parse_sector(const char *text, CONTAMINATION_sector out[2], const char **why)
{
    double min, max;
    if (!read_bound(text, 0, &min) || !read_bound(text, 1, &max)) {
        *why = "two numbers are needed, separated by ';' or '-'";
        return 0;
    }
    if (min == max) {
        *why = "the bounds are equal";
        return 0;
    }
    // "350;10" becomes {350, 360] and [0, 10}; "300;400" wraps its upper bound to 400 - 360 and
    // becomes {300, 360] and [0, 40}.
    if (max < min || max > 360) {
        out[0] = {min, 360, FALSE, TRUE};
        out[1] = {0, max < min ? max : max - 360, TRUE, FALSE};
        return 2;
    }
    out[0] = {min, max, FALSE, FALSE};
    return 1;
}

BOOL CONTAMINATION_in_sector(const CONTAMINATION_sector *s, double d)
{
    BOOL above = d > s->min || (s->min_closed && d == s->min);
    BOOL below = d < s->max || (s->max_closed && d == s->max);
    return above && below;
}

BOOL CONTAMINATION_count_dirty(double in, double mean, double dirty, double risk, double clean)
{
    // Tested first, so the clean limit wins over both others: with clean 100 and dirty 50, a count
    // of 80 is not contaminated.
    if (clean > 0 && in < clean)
        return FALSE;
    if (dirty > 0 && in > dirty)
        return TRUE;
    // count_sample adds the count to the average before it asks for this mean. With risk 3 and a
    // mean of 200, a count of 600 already decides.
    return risk > 0 && !UTIL_is_missing(mean) && in >= risk * mean;
}

void CONTAMINATION_hold_init(CONTAMINATION_hold *h, double cleanup_time)
{
    h->holding = FALSE;
    h->cleanup_time = cleanup_time;
    h->cleanup_done = -1;
}

CONTAMINATION_action CONTAMINATION_hold_step(CONTAMINATION_hold *h, BOOL condition, FTIME now)
{
    // An unchanged condition does nothing, so a lock that an override cleared is not added again
    // until the condition has turned false and then true.
    if (condition == h->holding)
        return CONTAM_KEEP;
    h->holding = condition;
    if (condition) {
        h->cleanup_done = -1;
        return CONTAM_ADD;
    }
    // From here `holding` is false while the lock stays in the list until hold_due releases it.
    // With 30 seconds at time 1000 the release falls due at 1030; a condition that returns earlier
    // cancels it and adds the lock again, which replaces the old one.
    if (h->cleanup_time > 0) {
        h->cleanup_done = now + h->cleanup_time;
        return CONTAM_KEEP;
    }
    return CONTAM_RELEASE;
}

CONTAMINATION_action CONTAMINATION_hold_due(CONTAMINATION_hold *h, FTIME now)
{
    if (h->holding || h->cleanup_done < 0 || h->cleanup_done >= now)
        return CONTAM_KEEP;
    // Cleared so that the release is given once; a repeated one would reach remove_contam on an
    // empty list and end a state set by an override.
    h->cleanup_done = -1;
    return CONTAM_RELEASE;
}
