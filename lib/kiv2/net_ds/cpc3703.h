/* CPC_3703 family (66-68): the model 3703 particle counter's average, instant and status. */
#ifndef KIV2_NET_DS_CPC3703_H
#define KIV2_NET_DS_CPC3703_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_3703_AVERAGE; also the running values inside the instant. */
#define NET_CPC_3703_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_3703_INSTANT. */
#define NET_CPC_3703_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "number concentration of this line, cm^-3") \
  S(NET_CPC_3703_Avg, running, 16, "publication time, running mean and standard deviation")

/* MSG_CPC_3703_STATUS. */
#define NET_CPC_3703_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "readings are being taken")

#define NET_DS_CPC_3703(D) \
  D(NET_CPC_3703_Avg, 24, "model 3703 counter average") \
  D(NET_CPC_3703_Instant, 40, "model 3703 counter instantaneous values") \
  D(NET_CPC_3703_Status, 1, "model 3703 counter status")

NETDS_DECLARE_FAMILY(NET_DS_CPC_3703)

#endif
