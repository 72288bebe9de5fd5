/* HYGROMETER family (132-134): the dew-point hygrometer's average, instant and status, sent
 * by kiv2.hygrometer and read by the console's hygrometer window. */
#ifndef KIV2_NET_DS_HYGROMETER_H
#define KIV2_NET_DS_HYGROMETER_H

#include "net_ds/netds.h"

/* MSG_HYGROMETER_AVERAGE. */
#define NET_HYGROMETER_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  F(DOUBLE, T, 1, 8, "mean temperature, C") \
  F(DOUBLE, Td, 1, 16, "mean dew point, C") \
  F(DOUBLE, rh, 1, 24, "mean relative humidity, percent")

/* MSG_HYGROMETER_INSTANT. */
#define NET_HYGROMETER_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time the report was processed") \
  F(DOUBLE, T, 1, 8, "temperature of this report, C") \
  F(DOUBLE, Td, 1, 16, "dew point of this report, C") \
  F(DOUBLE, rh, 1, 24, "relative humidity of this report, percent") \
  F(DOUBLE, T_avg, 1, 32, "running mean temperature") \
  F(DOUBLE, Td_avg, 1, 40, "running mean dew point") \
  F(DOUBLE, rh_avg, 1, 48, "running mean relative humidity")

/* MSG_HYGROMETER_STATUS. */
#define NET_HYGROMETER_Status_FIELDS(F, S, SA) \
  F(BOOL, abc_cycle, 1, 0, "the instrument reported its balance cycle") \
  F(BOOL, alarm, 1, 1, "the last line carried the instrument's alarm") \
  F(BOOL, have_comms, 1, 2, "the instrument is reporting")

/* The average and the instant both keep time, temperature, dew point and humidity at offsets 0, 8,
   16 and 24, but the meaning differs: in the average they are period means, in the instant the
   values of one report, whose running means follow from 32. Code for one must not be reused for
   the other on the strength of the matching offsets. The status is three one-byte flags and needs
   no padding. */
#define NET_DS_HYGROMETER(D) \
  D(NET_HYGROMETER_Avg, 32, "hygrometer average") \
  D(NET_HYGROMETER_Instant, 56, "hygrometer report and running means") \
  D(NET_HYGROMETER_Status, 3, "hygrometer status")

/* The message structures here are flat, so their order in the list carries no dependency. */
NETDS_DECLARE_FAMILY(NET_DS_HYGROMETER)

#endif
