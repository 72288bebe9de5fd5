/* AINSIMPLE family (2-4): the analog-input parser's channel values, their averages and the
 * comms status, sent by kiv2.ain_simple and read by the console's analog-input window. */
#ifndef KIV2_NET_DS_AINSIMPLE_H
#define KIV2_NET_DS_AINSIMPLE_H

#include "net_ds/netds.h"

/* Only inside the others: all 64 values; those from n_ch on hold the missing value. */
#define NET_AINSIMPLE_AnalogIn_FIELDS(F, S, SA) \
  F(A_DOUBLE, ch, 64, 0, "the channels' values") \
  F(INT, n_ch, 1, 512, "channels configured")

/* MSG_AINSIMPLE_AVERAGE. */
#define NET_AINSIMPLE_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  S(NET_AINSIMPLE_AnalogIn, ain, 8, "the means")

/* MSG_AINSIMPLE_INSTANT. */
#define NET_AINSIMPLE_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "scheduled time of the one-second event") \
  S(NET_AINSIMPLE_AnalogIn, analog_in, 8, "latest values") \
  S(NET_AINSIMPLE_AnalogIn, ra_analog_in, 524, "running means")

/* MSG_AINSIMPLE_STATUS. */
#define NET_AINSIMPLE_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the instrument is reporting")

#define NET_DS_AINSIMPLE(D) \
  D(NET_AINSIMPLE_AnalogIn, 516, "analog-input parser channel values") \
  D(NET_AINSIMPLE_Avg, 524, "analog-input parser averages") \
  D(NET_AINSIMPLE_Instant, 1040, "analog-input parser latest values and running means") \
  D(NET_AINSIMPLE_Status, 1, "analog-input parser comms status")

NETDS_DECLARE_FAMILY(NET_DS_AINSIMPLE)

#endif
