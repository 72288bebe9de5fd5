/* The logging clock's timing rules, shared by the LOGGING builtin (log.cpp) and its tests.
 * The builtin's names (LOG_init and kin) are also names of the library's data-file layer, so
 * everything of the clock lives in the namespace control_log. */
#ifndef KIV2_CONTROL_LOGCLOCK_H
#define KIV2_CONTROL_LOGCLOCK_H

#include "conf.h"
#include "consts.h"

namespace control_log {

/* The shortest interval a clock accepts: anything shorter would flood the bus. */
#define LOG_MIN_INTERVAL 1.0
/* From this interval on a clock starts at UTC midnight. */
#define LOG_DAY_SECONDS 86400.0

/* The first time of a clock of `interval` seconds started at `t`: the next whole multiple of
 * the interval counted from 00:00:00 UTC of t's day, never in the second that is running;
 * for an interval of a day or more, the next UTC midnight. `interval` must be accepted by
 * LOG_interval_ok. */
FTIME LOG_align_time(FTIME t, double interval);

/* TRUE for an interval a clock runs on: a finite number of seconds, at least
 * LOG_MIN_INTERVAL. */
BOOL LOG_interval_ok(double interval);

/* A clock's interval from the key `key` of the entry `local`: seconds, "m:s" or "h:m:s".
 * Absent or not above 0: `dflt` (-1 for a clock that runs only when configured). A text that
 * is no duration, or an interval LOG_interval_ok refuses, is reported on stderr and `dflt`
 * taken. */
double LOG_read_interval(CONF_node *local, const char *key, double dflt);

} // namespace control_log

#endif
