/* SER_: the eavesdropper's one link to a station serial port through kiv2.seriald, the port
 * selector and the port options. */
#ifndef EAVES_SER_H
#define EAVES_SER_H

#include "conf.h"
#include "consts.h"

/* Builds the port list from the tree (none: an empty list), opens the port selector and sets
 * the default line settings. Always TRUE. */
BOOL SER_init(const CONF_node *conf);
/* Stops the link: nothing connects afterwards, not even the selector closing at exit. */
void SER_cleanup(void);
/* One service pass; TRUE when bytes were received, echoed or sent. */
BOOL SER_think(void);
/* The port the open link belongs to, "*NONE*" while none. */
const char *SER_getopenport(void);
BOOL SER_getexclusive(void);
void SER_show_port_selector(void);
void SER_show_port_options(void);
void SER_reset_port(void);
void SER_reconnect(void);
void SER_toggle_exclusive(void);

#endif
