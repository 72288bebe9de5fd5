/* The hourly schedules of the cut-point and humidograph builtins: each entry is an offset
 * from the start of every UTC hour. Planning them is pure (the unit tests call it); the
 * event helpers find and end the timed events of one instance. */
#ifndef KIV2_CONTROL_SCHEDULE_H
#define KIV2_CONTROL_SCHEDULE_H

#include "eventat.h"

#include <cstddef>

/* The start of the UTC hour that holds `t`. */
FTIME SCHEDULE_hour_start(FTIME t);

/* Plans `n` entries at `offsets` seconds into the hour, each due `lead` seconds before its
 * offset, at the whole second `now`: due[i] is entry i's first time not before now. Gives the
 * entry that fell due most recently (the latest passed this hour or, when none has passed,
 * the latest in the hour, which fell due in the previous hour; on equal times the first),
 * or -1 when there is none. An entry due exactly now is not counted as passed: its event
 * takes it at once. */
int SCHEDULE_plan(const double *offsets, size_t n, double lead, FTIME now, FTIME *due);

/* The timed events of a builtin instance carry a parameter that begins with a pointer to the
 * instance's private record (its owner), so that two entries of one type each find only
 * their own events. */
/* The owner of an event's parameter. */
void *SCHEDULE_owner(void *param);
/* The next pending event of callback `cb` owned by `owner`, or NULL. */
EVENTAT_event *SCHEDULE_next_event(EVENTAT_callback cb, const void *owner);
/* Ends every pending event of callback `cb` owned by `owner`. */
void SCHEDULE_delete_events(EVENTAT_callback cb, const void *owner);

#endif
