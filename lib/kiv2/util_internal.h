/* What the UTIL modules share among themselves; not part of the library's interface. */
#ifndef KIV2_UTIL_INTERNAL_H
#define KIV2_UTIL_INTERNAL_H

/* Waits `real_seconds` of real time, or less when a stop is signalled (at once when one
 * already was). With `fd` (not -1) it also ends when fd has input to read: TRUE then. A
 * descriptor that hangs up or fails is no longer watched; the wait goes on without it. */
bool util_wait_unless_stopped(double real_seconds, int fd = -1);

#endif
