/* CPC_3010 family (60-62): the model 3010 particle counter's average, instant and status,
 * sent by its active and its listen-only client. */
#ifndef KIV2_NET_DS_CPC3010_H
#define KIV2_NET_DS_CPC3010_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_3010_AVERAGE; also the running values inside the instant. */
#define NET_CPC_3010_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_3010_INSTANT. */
#define NET_CPC_3010_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "number concentration of the latest count reading, cm^-3") \
  F(DOUBLE, display_concentration, 1, 16, "concentration the counter shows") \
  F(DOUBLE, T_condenser, 1, 24, "condenser temperature, C") \
  F(DOUBLE, T_saturator, 1, 32, "saturator temperature, C") \
  S(NET_CPC_3010_Avg, running, 40, "publication time, running mean and standard deviation")

/* MSG_CPC_3010_STATUS. */
#define NET_CPC_3010_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting") \
  F(BOOL, dip_error, 1, 1, "the counter reported a switch error at the start of comms") \
  F(USHORT, flags, 1, 2, "instrument flags: 1 not ready, 2 liquid low, 4 vacuum fault")

#define NET_DS_CPC_3010(D) \
  D(NET_CPC_3010_Avg, 24, "model 3010 counter average") \
  D(NET_CPC_3010_Instant, 64, "model 3010 counter instantaneous values") \
  D(NET_CPC_3010_Status, 4, "model 3010 counter status")

NETDS_DECLARE_FAMILY(NET_DS_CPC_3010)

#endif
