/* GRIMM family (124-127): the optical particle sizer's channel averages, channel sizes,
 * instantaneous values and comms status. */
#ifndef KIV2_NET_DS_GRIMM_H
#define KIV2_NET_DS_GRIMM_H

#include "net_ds/netds.h"

/* The field tables below repeat this count as a literal 31, and offsets such as 256 and 280 are
   derived from it. Changing the constant alone leaves the message layout as it was. */
#define GRIMM_MAX_CHANNELS 31

/* MSG_GRIMM_AVERAGE; also the running values inside the instant. */
#define NET_GRIMM_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  F(A_DOUBLE, dN, 31, 8, "mean concentration per channel, cm^-3") \
  F(DOUBLE, N, 1, 256, "sum of the channel means that have values, cm^-3") \
  F(DOUBLE, Q, 1, 264, "mean flow, L/min")

/* MSG_GRIMM_INFO. */
#define NET_GRIMM_Info_FIELDS(F, S, SA) \
  F(A_DOUBLE, D, 31, 0, "lower size of each channel, um")

/* MSG_GRIMM_INSTANT. */
#define NET_GRIMM_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "scheduled time of the instant") \
  S(NET_GRIMM_Avg, running, 8, "running averages") \
  F(A_DOUBLE, dN, 31, 280, "latest concentration per channel, cm^-3") \
  F(DOUBLE, N, 1, 528, "sum of the latest channel concentrations, cm^-3") \
  F(INT, loc, 1, 536, "location; -1 until reported") \
  F(INT, gf, 1, 540, "GF") \
  F(INT, batt, 1, 544, "battery") \
  F(INT, I_motor, 1, 548, "motor current") \
  F(INT, zero_filter, 1, 552, "zero filter") \
  F(INT, cal, 1, 556, "calibration") \
  F(DOUBLE, Q, 1, 560, "latest flow after calibration, L/min") \
  F(A_INT, sens, 3, 568, "sensors 1 to 3") \
  F(USHORT, flags, 1, 580, "latest instrument error code")

/* MSG_GRIMM_STATUS. */
#define NET_GRIMM_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the sizer is reporting")

/* The average takes 8 bytes of time, 31 * 8 = 248 of channels and two doubles, 272 in all. Inside
   the instant it starts at 8, so the latest channel values start at 280 and their sum at 280 + 248
   = 528. The last field, flags, ends at 582; the size of 584 includes two bytes of padding. */
#define NET_DS_GRIMM(D) \
  D(NET_GRIMM_Avg, 272, "optical sizer average") \
  D(NET_GRIMM_Info, 248, "optical sizer channel sizes") \
  D(NET_GRIMM_Instant, 584, "optical sizer instantaneous values") \
  D(NET_GRIMM_Status, 1, "optical sizer status")

/* The average is declared before the instant that contains it. */
NETDS_DECLARE_FAMILY(NET_DS_GRIMM)

#endif
