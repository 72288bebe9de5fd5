/* COMMON_CNC family (37-38): the two messages through which the station uses any particle
 * counter without knowing its model. Every counter client sends both. */
#ifndef KIV2_NET_DS_COMMON_CNC_H
#define KIV2_NET_DS_COMMON_CNC_H

#include "net_ds/netds.h"

/* MSG_COMMON_CNC_AVERAGE. */
#define NET_COMMON_CNC_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period that just ended") \
  F(DOUBLE, avg, 1, 8, "mean number concentration over the period, cm^-3; 9.999e-99 without samples")

/* MSG_COMMON_CNC_INSTANT. */
#define NET_COMMON_CNC_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, in, 1, 8, "latest number concentration, cm^-3") \
  F(DOUBLE, ra, 1, 16, "running mean of the number concentration, cm^-3")

/* The 24-byte average of every counter model but the BMI 1710 (and the running values inside
 * each model's instant): each model's family declares its Avg with these fields. */
#define NET_CNC_MODEL_AVG_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period") \
  F(DOUBLE, concentration, 1, 8, "mean number concentration, cm^-3") \
  F(DOUBLE, stddev_concentration, 1, 16, "standard deviation of the number concentration, cm^-3")

#define NET_DS_COMMON_CNC(D) \
  D(NET_COMMON_CNC_Avg, 16, "average number concentration of any counter") \
  D(NET_COMMON_CNC_Instant, 24, "latest number concentration of any counter")

NETDS_DECLARE_FAMILY(NET_DS_COMMON_CNC)

#endif
