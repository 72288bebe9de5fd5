/* EVENTAT: timed events. One list for the whole program; callbacks run on the thread that
 * calls EVENTAT_run, in order of their time, events of the same time in the order they were
 * scheduled. */
#ifndef KIV2_EVENTAT_H
#define KIV2_EVENTAT_H

#include "consts.h"

/* A handle names one event. It is never reused, so a handle whose event has ended (a one-shot
 * event that ran, or one that was deleted) is safe to pass anywhere: it matches nothing. */
typedef struct EVENTAT_event_s EVENTAT_event;

typedef struct EVENTAT_event_action_s EVENTAT_event_action;
typedef struct EVENTAT_event_params_s EVENTAT_event_params;

/* `param` is the event's own copy of the parameter given to EVENTAT_add (NULL when none); it
 * lives as long as the event, so a callback may keep state in it from one run to the next. */
typedef void (*EVENTAT_callback)(const EVENTAT_event_params *ev, EVENTAT_event_action *action,
                                 void *param);

struct EVENTAT_event_params_s {
    EVENTAT_event *event;      /* this event */
    FTIME time;                /* the time it was scheduled for */
    FTIME now;                 /* the time of the run that called it */
    EVENTAT_callback callback; /* its callback and parameter copy, for match functions */
    void *param;
};

/* Starts as EVENTAT_NO_REPEAT for each run; a callback that sets `repeat_time` to a time
 * (>= 0) re-arms its event for that time; otherwise the event ends after the run. */
struct EVENTAT_event_action_s {
    FTIME repeat_time;
};
#define EVENTAT_NO_REPEAT (-1.0)

/* Adds an event due at `time` (seconds since 1970, UTC, as UTIL_ftime). `param` and `size`:
 * the parameter copied into the event (NULL and 0 for none). NULL when `cb` is NULL, the time
 * is not finite, or `param` is NULL with a size. */
EVENTAT_event *EVENTAT_add(FTIME time, EVENTAT_callback cb, const void *param, size_t size);
/* Ends an event; from its own callback it ends it after the run (no re-arm). FALSE when the
 * handle names no live event (NULL, ended or deleted): nothing happens then. */
BOOL EVENTAT_delete(EVENTAT_event *event);
/* Moves a pending event to `time`; from its own callback it re-arms it for `time`, as
 * setting the action's repeat time does. FALSE for a handle of no live event. */
BOOL EVENTAT_reschedule(EVENTAT_event *event, FTIME time);

/* Runs, in order, every event due at `now` (a time not above 0 means UTIL_ftime()). Events
 * added or re-armed while this runs wait for the next call, so a callback that re-arms itself
 * in the past cannot hold the caller. Callbacks may add, delete and reschedule any event,
 * their own included, and may call EVENTAT_run. Gives the number of callbacks run. */
int EVENTAT_run(FTIME now);

/* A match function for EVENTAT_findnext; it must not change the event list. */
typedef BOOL (*EVENTAT_match_func)(const EVENTAT_event_params *ev, EVENTAT_callback cb);
/* TRUE for events whose callback is `cb`. */
BOOL EVENTAT_match_callback(const EVENTAT_event_params *ev, EVENTAT_callback cb);
/* The first pending event after `after` (NULL: from the start), in run order, for which
 * `match` (with `cb`) is TRUE; NULL when none. An event whose callback is running is not
 * pending: from inside a callback the search finds only the others. */
EVENTAT_event *EVENTAT_findnext(EVENTAT_event *after, EVENTAT_match_func match,
                                EVENTAT_callback cb);
/* The time an event is scheduled for (while its callback runs: the time that run was
 * scheduled for), or -1 for a handle of no live event. */
FTIME EVENTAT_timeofevent(EVENTAT_event *event);
/* The event's copy of its parameter, or NULL (none, or no live event). */
void *EVENTAT_paramofevent(EVENTAT_event *event);

/* Ends every event (running ones after their run), for program clean-up and tests. */
void EVENTAT_clear(void);

#endif
