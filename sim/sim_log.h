/* The simulator's log: one line per event, time since start, direction and the bytes. */
#ifndef SIM_LOG_H
#define SIM_LOG_H

#include <string>

/* The size at which the log is rotated unless the command line names another. */
constexpr long SIM_LOG_DEFAULT_LIMIT = 4L << 20;

/* Opens the log (appending); without a path nothing is logged. Once the log would grow past
 * `limit` bytes it is renamed to "<path>.1" (replacing the older one) and begun anew; 0
 * never rotates. FALSE when it cannot open. */
bool sim_log_open(const std::string &path, long limit);
/* '<' bytes received from the port, '>' bytes the device sent, '#' an event text. The bytes'
 * line is stamped `at` (the library clock), so received bytes carry the time from which the
 * device's reply is counted. */
void sim_log_bytes(char direction, const std::string &bytes, double at);
void sim_log_event(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
