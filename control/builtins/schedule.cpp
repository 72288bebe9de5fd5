/* Hourly schedules (see schedule.h). Schedules use UTC only. */
#include "schedule.h"

#include "util.h"

#include <cmath>
#include <cstring>
#include <ctime>

// Turns offsets within the UTC hour into due times, and finds or ends one owner's pending events.
// It keeps no state: the event list alone records what is pending.
FTIME SCHEDULE_hour_start(FTIME t)
{
    time_t s = time_t(std::floor(t));
    struct tm tm;
    gmtime_r(&s, &tm);
    tm.tm_min = 0;
    tm.tm_sec = 0;
    return FTIME(UTIL_timegm(&tm));
}

int SCHEDULE_plan(const double *offsets, size_t n, double lead, FTIME now, FTIME *due)
{
    FTIME hour = SCHEDULE_hour_start(now);
    int chosen = -1;
    FTIME chosen_t = 0;
    for (size_t i = 0; i < n; ++i) {
        FTIME t = hour + offsets[i] - lead;
        bool take = false;
        // A passed time beats a future one; within either group the latest wins. At 600 s with
        // offsets 0, 300, 1800 and no lead, entry 1 is chosen.
        if (t < now)
            take = chosen < 0 || chosen_t > now || t > chosen_t;
        else if (t > now)
            take = chosen < 0 || (chosen_t > now && t > chosen_t);
        if (take) {
            chosen = int(i);
            chosen_t = t;
        }
        // A long lead can need several steps: offset 0, lead 4000, at 10 s gives -4000, -400, then
        // 3200.
        while (t < now)
            t += 3600;
        due[i] = t;
    }
    return chosen;
}

void *SCHEDULE_owner(void *param)
{
    void *owner = nullptr;
    if (param)
        memcpy(&owner, param, sizeof owner);
    return owner;
}

EVENTAT_event *SCHEDULE_next_event(EVENTAT_callback cb, const void *owner)
{
    for (EVENTAT_event *e = EVENTAT_findnext(nullptr, EVENTAT_match_callback, cb); e;
         e = EVENTAT_findnext(e, EVENTAT_match_callback, cb))
        if (SCHEDULE_owner(EVENTAT_paramofevent(e)) == owner)
            return e;
    return nullptr;
}

void SCHEDULE_delete_events(EVENTAT_callback cb, const void *owner)
{
    // Searches from the start each time, since a deleted event cannot mark the place to continue.
    while (EVENTAT_event *e = SCHEDULE_next_event(cb, owner))
        EVENTAT_delete(e);
}
