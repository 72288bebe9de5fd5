/* State shared by the serial link's units (ser_link.cpp, ser_dialogs.cpp). */
#ifndef EAVES_SER_INTERNAL_H
#define EAVES_SER_INTERNAL_H

#include "ser_portlist.h"

#include "serialcom.h"

#include <vector>

extern std::vector<SER_instrument_def> g_ser_inst_defs;
extern char g_last_port[SER_PORT_MAX + 1];
extern BOOL g_set_exclusive;
extern BOOL g_lnk_configured;
extern SERIALD_port_params g_port_params;

/* Connects to the chosen port: `from_selector` keeps an open link to that same port. Does
 * nothing once the link has been shut down for exit. */
void SER_connect_chosen(BOOL from_selector);
/* Sends the line settings on the open link (APPLY). */
void SER_apply_port_params(void);

#endif
