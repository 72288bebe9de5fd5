/* TSITMF family (243-245): a mass-flow meter's averages, latest readings and comms state.
 * The meter's client runs outside this system; it also publishes channels (net_ds/io.h). */
#ifndef KIV2_NET_DS_TSITMF_H
#define KIV2_NET_DS_TSITMF_H

#include "net_ds/netds.h"

/* MSG_TSITMF_AVERAGE. */
#define NET_TSITMF_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period") \
  F(DOUBLE, T, 1, 8, "temperature, C") \
  F(DOUBLE, P, 1, 16, "pressure, hPa") \
  F(DOUBLE, Q, 1, 24, "flow, lpm")

/* MSG_TSITMF_INSTANT. */
#define NET_TSITMF_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  S(NET_TSITMF_Avg, running, 8, "running averages") \
  F(DOUBLE, T, 1, 40, "temperature, C") \
  F(DOUBLE, P, 1, 48, "pressure, hPa") \
  F(DOUBLE, Q, 1, 56, "flow, lpm")

/* MSG_TSITMF_STATUS. */
#define NET_TSITMF_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the meter answers")

#define NET_DS_TSITMF(D) \
  D(NET_TSITMF_Avg, 32, "mass-flow averages") \
  D(NET_TSITMF_Instant, 64, "mass-flow readings") \
  D(NET_TSITMF_Status, 1, "mass-flow comms status")

NETDS_DECLARE_FAMILY(NET_DS_TSITMF)

#endif
