/* CPC_3022 family (63-65): the model 3022 particle counter's average, instant and status. */
#ifndef KIV2_NET_DS_CPC3022_H
#define KIV2_NET_DS_CPC3022_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_3022_AVERAGE; also the running values inside the instant. */
#define NET_CPC_3022_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_3022_INSTANT. */
#define NET_CPC_3022_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "number concentration of the latest count reading, cm^-3") \
  F(DOUBLE, display_concentration, 1, 16, "concentration the counter shows") \
  F(DOUBLE, T_condenser, 1, 24, "condenser temperature, C") \
  F(DOUBLE, T_saturator, 1, 32, "saturator temperature, C") \
  F(DOUBLE, T_optics, 1, 40, "optics temperature, C") \
  F(DOUBLE, Q, 1, 48, "flow the counter reports, L/min") \
  S(NET_CPC_3022_Avg, running, 56, "publication time, running mean and standard deviation")

/* MSG_CPC_3022_STATUS; byte 1 is padding. */
#define NET_CPC_3022_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting") \
  F(USHORT, flags, 1, 2, "instrument flags: 1 not ready, 2 liquid low")

/* The average's 24 bytes come from the field list shared in common_cnc.h, so a change there alters
   this entry too. In the instant, running starts after the flow, at 48 + 8 = 56, and 56 + 24 gives
   80. */
#define NET_DS_CPC_3022(D) \
  D(NET_CPC_3022_Avg, 24, "model 3022 counter average") \
  D(NET_CPC_3022_Instant, 80, "model 3022 counter instantaneous values") \
  D(NET_CPC_3022_Status, 4, "model 3022 counter status")

/* netds.h is reached through common_cnc.h, which also supplies the average's fields; dropping that
   include would break both this line and the average. */
NETDS_DECLARE_FAMILY(NET_DS_CPC_3022)

#endif
