/* CPC_3781 family (72-74): the model 3781 particle counter's average, instant and status. */
#ifndef KIV2_NET_DS_CPC3781_H
#define KIV2_NET_DS_CPC3781_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_3781_AVERAGE; also the running values inside the instant. */
#define NET_CPC_3781_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_3781_INSTANT. */
#define NET_CPC_3781_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "N of the latest data record, cm^-3") \
  F(DOUBLE, display_concentration, 1, 16, "not filled by this client: always missing") \
  F(DOUBLE, T_saturator, 1, 24, "saturator temperature, C") \
  F(DOUBLE, T_growth, 1, 32, "growth tube temperature, C") \
  F(DOUBLE, T_optics, 1, 40, "optics temperature, C") \
  F(DOUBLE, P, 1, 48, "pressure as the counter reports it (logged as hPa)") \
  F(DOUBLE, Q, 1, 56, "sample flow, L/min") \
  S(NET_CPC_3781_Avg, running, 64, "publication time, running mean and standard deviation")

/* MSG_CPC_3781_STATUS; byte 1 is padding. */
#define NET_CPC_3781_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting") \
  F(USHORT, flags, 1, 2, "the counter's status flags word from its data records")

/* The instant ends with running at 64, so 64 + 24 gives 88. The display concentration stays in the
   layout although it is always missing; removing its eight bytes would move each field from the
   saturator temperature on. The status needs 4 bytes: the flag, one padding byte and the two-byte
   flags word at 2. */
#define NET_DS_CPC_3781(D) \
  D(NET_CPC_3781_Avg, 24, "model 3781 counter average") \
  D(NET_CPC_3781_Instant, 88, "model 3781 counter instantaneous values") \
  D(NET_CPC_3781_Status, 4, "model 3781 counter status")

/* The average, also embedded in the instant, must keep its D line ahead of the instant's, so that
   its type is complete when used as a member. */
NETDS_DECLARE_FAMILY(NET_DS_CPC_3781)

#endif
