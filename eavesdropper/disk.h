/* DISK_: the traffic log, the replay file and the "Disk options" dialog (CTRL-D). */
#ifndef EAVES_DISK_H
#define EAVES_DISK_H

#include "consts.h"

#include <cstddef>

typedef enum {
    DISK_SOURCE_REMOTE = 0,     /* from the device */
    DISK_SOURCE_ECHO = 1,       /* another client's writes */
    DISK_SOURCE_LOCAL_ECHO = 2, /* sent from here, and the filters' error lines */
} DISK_SOURCE_ID;

BOOL DISK_init(void);
void DISK_cleanup(void);
/* Appends the bytes to the open log, by the log's source switches. */
void DISK_accept_data(const void *bytes, size_t count, DISK_SOURCE_ID source);
/* One replay step through the active filter. TRUE when it did something: the file position
 * moved or the replay ended, so a paused replay leaves the loop idle. */
BOOL DISK_frame(void);
BOOL DISK_logging(void);
BOOL DISK_readingfile(void);
void DISK_showconfig(void);

#endif
