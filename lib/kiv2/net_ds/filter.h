/* FILTER family (94-103): the filter sampler's status and rack heat. The lock commands carry
 * NET_IO_LockID (net_ds/io.h) or nothing. */
#ifndef KIV2_NET_DS_FILTER_H
#define KIV2_NET_DS_FILTER_H

#include "net_ds/netds.h"

/* MSG_FILTER_STATUS. */
#define NET_FILTER_Status_FIELDS(F, S, SA) \
  F(BOOL, bypassed, 1, 0, "the carousel is in bypass") \
  F(BOOL, done, 1, 1, "the rotation has passed filter 8") \
  F(BOOL, changing, 1, 2, "a filter change is in progress") \
  F(INT, current_filter, 1, 4, "carousel position 0 to 7 (filter 1 to 8)") \
  F(FTIME, time_started, 1, 8, "start of the current position's period") \
  F(FTIME, time_next, 1, 16, "next advance; 9.999e-99 when none is due") \
  F(A_DOUBLE, volumes, 8, 24, "m3 through filters 1 to 8 in this rotation") \
  F(DOUBLE, V_bypass, 1, 88, "m3 through the bypass in this rotation")

/* MSG_FILTER_RACK_HEAT. */
#define NET_FILTER_RackHeat_FIELDS(F, S, SA) \
  F(DOUBLE, watts, 1, 0, "heater power switched on (from the sampler) or requested")

#define NET_DS_FILTER(D) \
  D(NET_FILTER_Status, 96, "filter sampler status") \
  D(NET_FILTER_RackHeat, 8, "rack heater power")

NETDS_DECLARE_FAMILY(NET_DS_FILTER)

#endif
