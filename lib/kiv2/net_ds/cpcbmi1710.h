/* CPC_BMI1710 family (78-80): the BMI 1710 counter's averaged readings, instant and status. */
#ifndef KIV2_NET_DS_CPCBMI1710_H
#define KIV2_NET_DS_CPCBMI1710_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_BMI1710_AVERAGE; also the latest and the running values inside the instant. */
#define NET_CPC_BMI1710_Reading_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "average: start of the period; instant: time of the status report") \
  F(DOUBLE, N, 1, 8, "number concentration, cm^-3") \
  F(DOUBLE, Ng, 1, 16, "standard deviation of N (average: over the period; instant: running)") \
  F(DOUBLE, T1, 1, 24, "condenser temperature, C") \
  F(DOUBLE, T2, 1, 32, "saturator top temperature, C") \
  F(DOUBLE, T3, 1, 40, "saturator bottom temperature, C") \
  F(DOUBLE, T4, 1, 48, "optics block temperature, C") \
  F(DOUBLE, Tu, 1, 56, "inlet temperature, C") \
  F(DOUBLE, Q1, 1, 64, "sample flow, L/min") \
  F(DOUBLE, Q2, 1, 72, "saturator flow, L/min") \
  F(DOUBLE, PCT1, 1, 80, "condenser power, percent") \
  F(DOUBLE, PCT2, 1, 88, "saturator top power, percent") \
  F(DOUBLE, PCT3, 1, 96, "saturator bottom power, percent") \
  F(DOUBLE, PCT4, 1, 104, "optics power, percent") \
  F(DOUBLE, PCT5, 1, 112, "saturator pump power, percent")

/* MSG_CPC_BMI1710_INSTANT. */
#define NET_CPC_BMI1710_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time at which the first line of the status report arrived") \
  S(NET_CPC_BMI1710_Reading, in, 8, "the latest value of each quantity") \
  S(NET_CPC_BMI1710_Reading, ra, 128, "running mean of each quantity") \
  F(INT, fill_count, 1, 248, "the counter's fill count")

/* MSG_CPC_BMI1710_STATUS. */
#define NET_CPC_BMI1710_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting")

/* There is no separate average struct: the reading itself is the average message, and the instant
   embeds it twice, as in and ra. Its offsets follow from that: 8 + 120 = 128 for ra, 128 + 120 =
   248 for the fill count, and 248 + 4 = 252 in all. A new quantity in the reading therefore grows
   the average by its width and the instant by twice that, and moves ra and the fill count. */
#define NET_DS_CPC_BMI1710(D) \
  D(NET_CPC_BMI1710_Reading, 120, "BMI 1710 counter readings") \
  D(NET_CPC_BMI1710_Instant, 252, "BMI 1710 counter instantaneous values") \
  D(NET_CPC_BMI1710_Status, 1, "BMI 1710 counter status")

/* This counter does not use the shared 24-byte average, so changes to those fields in common_cnc.h
   leave its layouts alone. */
NETDS_DECLARE_FAMILY(NET_DS_CPC_BMI1710)

#endif
