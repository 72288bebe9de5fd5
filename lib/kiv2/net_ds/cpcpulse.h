/* CPC_PULSE family (81-83): the pulse-counting particle counter's average, instant and
 * status. */
#ifndef KIV2_NET_DS_CPCPULSE_H
#define KIV2_NET_DS_CPCPULSE_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_PULSE_AVERAGE; also the running values inside the instant. */
#define NET_CPC_Pulse_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_PULSE_INSTANT. */
#define NET_CPC_Pulse_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "number concentration of this line, cm^-3") \
  S(NET_CPC_Pulse_Avg, running, 16, "publication time, running mean and standard deviation")

/* MSG_CPC_PULSE_STATUS. */
#define NET_CPC_Pulse_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "count lines are being taken")

#define NET_DS_CPC_PULSE(D) \
  D(NET_CPC_Pulse_Avg, 24, "pulse-counting counter average") \
  D(NET_CPC_Pulse_Instant, 40, "pulse-counting counter instantaneous values") \
  D(NET_CPC_Pulse_Status, 1, "pulse-counting counter status")

NETDS_DECLARE_FAMILY(NET_DS_CPC_PULSE)

#endif
