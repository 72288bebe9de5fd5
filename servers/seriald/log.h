/* The serial server's texts on stderr, each after the program's title. */
#ifndef SERIALD_LOG_H
#define SERIALD_LOG_H

void seriald_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
