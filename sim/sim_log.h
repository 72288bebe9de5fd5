/* The simulator's log: one line per event, time since start, direction and the bytes. */
#ifndef SIM_LOG_H
#define SIM_LOG_H

#include <string>

/* Opens the log (appending); without a path nothing is logged. FALSE when it cannot open. */
bool sim_log_open(const std::string &path);
/* '<' bytes received from the port, '>' bytes the device sent, '#' an event text. */
void sim_log_bytes(char direction, const std::string &bytes);
void sim_log_event(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
