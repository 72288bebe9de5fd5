/* EVENTAT: the program's list of timed events. Events live in a table keyed by a number that
 * is never reused, and wait in a queue ordered by time and then by the order in which they
 * were scheduled. A running event leaves the queue for the time of its callback and is
 * removed only after it returns, so a callback may delete itself or anything else. */
#include "eventat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Runs callbacks at their due times from one list shared by the whole process. EVENTAT_add copies
// the parameter and queues the event; EVENTAT_run picks the due ones, calls them with the mutex
// released and lets finish drop each or queue it again at the time left in its action. A handle is
// the event's number cast to a pointer: it must not be dereferenced, and a stale one is simply not
// found. Outside the locked sections an event in the table is either queued or running, and
// `deleted` is set only on a running one.
struct Event {
    FTIME time = 0;
    // Renewed at each queueing. Together with `time` it is the event's exact queue key, so neither
    // may change while the event is queued, or dequeue would miss it.
    uint64_t serial = 0;
    EVENTAT_callback callback = nullptr;
    std::vector<unsigned char> param;
    bool has_param = false;
    bool running = false;
    bool deleted = false;
    EVENTAT_event_action *action = nullptr; /* while running */
};

/* Queue key: time, then scheduling order. */
typedef std::pair<FTIME, uint64_t> Slot;

struct List {
    // Recursive because EVENTAT_findnext calls the match function with the lock held, and that
    // function may ask for an event's time or parameter.
    std::recursive_mutex mutex;
    std::unordered_map<uint64_t, Event> events;
    std::map<Slot, uint64_t> queue;
    // Starting at 1 keeps the first handle from being NULL, which means "no event".
    uint64_t next_id = 1;
    uint64_t next_serial = 1;

    // An event deleted during its callback is already hidden here, so deleting it a second time
    // gives FALSE.
    Event *find(EVENTAT_event *handle)
    {
        auto it = events.find(uint64_t(reinterpret_cast<uintptr_t>(handle)));
        if (it == events.end() || it->second.deleted)
            return nullptr;
        return &it->second;
    }

    // If the insertion throws, the event is in the table but not in the queue and would never run;
    // the callers therefore erase it.
    void enqueue(uint64_t id, Event &ev, FTIME time)
    {
        ev.time = time;
        ev.serial = next_serial++;
        queue.emplace(Slot(time, ev.serial), id);
    }

    void dequeue(const Event &ev) { queue.erase(Slot(ev.time, ev.serial)); }

    /* The first queued event due at `now` that was scheduled before the run began. */
    std::map<Slot, uint64_t>::iterator next_due(FTIME now, uint64_t serial_limit)
    {
        // The scan starts afresh each time, as callbacks may have changed the queue. With now 10
        // and limit 5, slot (8, 7) is skipped and (10, 3) is returned.
        for (auto it = queue.begin(); it != queue.end() && it->first.first <= now; ++it)
            if (it->first.second < serial_limit)
                return it;
        return queue.end();
    }
};

List &list()
{
    // Built on first use, so events can be added even from the constructors of other static
    // objects.
    static List g_list;
    return g_list;
}

EVENTAT_event *handle_of(uint64_t id)
{
    return reinterpret_cast<EVENTAT_event *>(uintptr_t(id));
}

uint64_t id_of(EVENTAT_event *handle)
{
    return uint64_t(reinterpret_cast<uintptr_t>(handle));
}

bool valid_time(FTIME t)
{
    return std::isfinite(t) && t >= 0;
}

EVENTAT_event_params params_of(uint64_t id, Event &ev, FTIME now)
{
    return {handle_of(id), ev.time, now, ev.callback, ev.has_param ? ev.param.data() : nullptr};
}

/* After a callback: the event ends or goes back into the queue at its repeat time. */
void finish(List &l, uint64_t id, FTIME repeat_time)
{
    auto it = l.events.find(id);
    if (it == l.events.end())
        return;
    Event &ev = it->second;
    ev.running = false;
    ev.action = nullptr;
    // A negative, infinite or NaN repeat time ends the event, as does a deletion during the
    // callback, whatever repeat time was asked for.
    if (ev.deleted || !valid_time(repeat_time)) {
        l.events.erase(it);
        return;
    }
    try {
        l.enqueue(id, ev, repeat_time);
    } catch (const std::exception &) {
        l.events.erase(it);
    }
}

} // namespace

EVENTAT_event *EVENTAT_add(FTIME time, EVENTAT_callback cb, const void *param, size_t size)
{
    // A NaN time would break the ordering of the queue's keys. Negative times are accepted and are
    // due at the next run.
    if (!cb || !std::isfinite(time) || (!param && size))
        return nullptr;
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    uint64_t id = l.next_id++;
    try {
        Event &ev = l.events[id];
        ev.callback = cb;
        ev.has_param = param != nullptr;
        if (param)
            ev.param.assign(static_cast<const unsigned char *>(param),
                            static_cast<const unsigned char *>(param) + size);
        l.enqueue(id, ev, time);
        return handle_of(id);
    } catch (const std::exception &) {
        l.events.erase(id);
        return nullptr;
    }
}

BOOL EVENTAT_delete(EVENTAT_event *event)
{
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    Event *ev = l.find(event);
    if (!ev)
        return FALSE;
    // The callback may still be using the parameter bytes, so the event is only marked and finish
    // erases it.
    if (ev->running) {
        ev->deleted = true;
        return TRUE;
    }
    l.dequeue(*ev);
    l.events.erase(id_of(event));
    return TRUE;
}

BOOL EVENTAT_reschedule(EVENTAT_event *event, FTIME time)
{
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    Event *ev = l.find(event);
    if (!ev || !std::isfinite(time))
        return FALSE;
    if (ev->running) {
        // The event is not in the queue now; finish reads this field after the callback returns,
        // so the last value written to it counts.
        ev->action->repeat_time = time;
        return TRUE;
    }
    try {
        l.dequeue(*ev);
        // The new serial puts the event behind others of the same time and, during a run, past
        // that run's limit, so it waits for the next run.
        l.enqueue(id_of(event), *ev, time);
    } catch (const std::exception &) {
        // The old slot is already gone, so after this FALSE the handle is dead as well.
        l.events.erase(id_of(event));
        return FALSE;
    }
    return TRUE;
}

int EVENTAT_run(FTIME now)
{
    // Written as a negation so that NaN, like zero and negative values, selects the current time.
    if (!(now > 0))
        now = UTIL_ftime();
    List &l = list();
    std::unique_lock<std::recursive_mutex> lock(l.mutex);
    // Anything queued from now on gets a serial at or above this limit. Without it, a callback
    // that repeats at a time already due would keep this loop going forever.
    const uint64_t serial_limit = l.next_serial;
    int count = 0;
    for (;;) {
        auto it = l.next_due(now, serial_limit);
        if (it == l.queue.end())
            return count;
        uint64_t id = it->second;
        // Taken out before the lock is released, so that a run in another thread cannot start the
        // same event.
        l.queue.erase(it);
        // The reference outlives the unlocked stretch: the table does not move its elements when
        // it grows, and a running event is marked, not erased.
        Event &ev = l.events.at(id);
        EVENTAT_event_action action{EVENTAT_NO_REPEAT};
        ev.running = true;
        ev.action = &action;
        EVENTAT_event_params params = params_of(id, ev, now);
        /* The list stays open to the callback and to other threads while it runs. */
        lock.unlock();
        params.callback(&params, &action, params.param);
        lock.lock();
        finish(l, id, action.repeat_time);
        ++count;
    }
}

BOOL EVENTAT_match_callback(const EVENTAT_event_params *ev, EVENTAT_callback cb)
{
    return ev && ev->callback == cb ? TRUE : FALSE;
}

// Passing each result back as `after` walks the queue in order. Fetch the next event before
// deleting the current one, since an unknown or running `after` gives NULL. `match` must not
// remove the event it is shown, because the loop still stands on it.
EVENTAT_event *EVENTAT_findnext(EVENTAT_event *after, EVENTAT_match_func match,
                                EVENTAT_callback cb)
{
    if (!match)
        return nullptr;
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    auto it = l.queue.begin();
    if (after) {
        Event *prev = l.find(after);
        if (!prev || prev->running)
            return nullptr;
        it = l.queue.upper_bound(Slot(prev->time, prev->serial));
    }
    for (; it != l.queue.end(); ++it) {
        Event &ev = l.events.at(it->second);
        EVENTAT_event_params params = params_of(it->second, ev, 0);
        if (match(&params, cb))
            return handle_of(it->second);
    }
    return nullptr;
}

// For a running event this is the time it was due, not its coming repeat.
FTIME EVENTAT_timeofevent(EVENTAT_event *event)
{
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    Event *ev = l.find(event);
    return ev ? ev->time : -1;
}

// The bytes are the event's own copy. They stay in place when it is rescheduled and go when it is
// erased.
void *EVENTAT_paramofevent(EVENTAT_event *event)
{
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    Event *ev = l.find(event);
    return ev && ev->has_param ? ev->param.data() : nullptr;
}

void EVENTAT_clear(void)
{
    List &l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    // The counters are not reset, so old handles stay unknown and the limit of a run in progress
    // still holds.
    l.queue.clear();
    for (auto it = l.events.begin(); it != l.events.end();) {
        if (it->second.running) {
            it->second.deleted = true;
            ++it;
        } else {
            it = l.events.erase(it);
        }
    }
}
