/* The rack heaters of the filter sampler: digital channels of known watts, switched so that
 * their total comes nearest a requested power. */
#ifndef KIV2_CLIENT_FILTER_HEATERS_H
#define KIV2_CLIENT_FILTER_HEATERS_H

#include "conf.h"

/* Reads "RackHeaters;chan" (one heater per child: channel name = watts); a child whose watts
 * are not a number above 0 is left out, as is any beyond the 32 a set request can address. */
void FILTER_heaters_read(CONF_node *local);
/* Switches the heaters for `watts` and broadcasts the watts switched on (MSG_FILTER_RACK_HEAT). */
void FILTER_set_rack_heat(double watts);
/* Sends the heater word again, for an owner of the channels that restarted. */
void FILTER_heaters_resend(void);

#endif
