/* What the UTIL modules share among themselves; not part of the library's interface. */
#ifndef KIV2_UTIL_INTERNAL_H
#define KIV2_UTIL_INTERNAL_H

/* Waits `real_seconds` of real time, or less when a stop is signalled (at once when one
 * already was). */
void util_wait_unless_stopped(double real_seconds);

#endif
