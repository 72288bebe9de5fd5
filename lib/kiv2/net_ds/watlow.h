/* WATLOW family (261-265): a two-channel temperature controller's averages, latest values,
 * setpoints and status. The controller's client runs outside this system. */
#ifndef KIV2_NET_DS_WATLOW_H
#define KIV2_NET_DS_WATLOW_H

#include "net_ds/netds.h"

/* MSG_WATLOW_AVERAGE. */
#define NET_WATLOW_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  F(DOUBLE, chA, 1, 8, "channel A, period mean") \
  F(DOUBLE, chB, 1, 16, "channel B, period mean")

/* MSG_WATLOW_INSTANT and MSG_WATLOW_SETPOINTS. */
#define NET_WATLOW_Channels_FIELDS(F, S, SA) \
  F(DOUBLE, chA, 1, 0, "channel A") \
  F(DOUBLE, chB, 1, 8, "channel B")

/* MSG_WATLOW_SET. */
#define NET_WATLOW_OneChannel_FIELDS(F, S, SA) \
  F(CHAR, chan, 1, 0, "channel, 'A' or 'B'") \
  F(DOUBLE, val, 1, 4, "new setpoint")

/* MSG_WATLOW_STATUS. */
#define NET_WATLOW_Status_FIELDS(F, S, SA) \
  F(INT, err, 1, 0, "controller error number, 0 for none") \
  F(BOOL, have_comms, 1, 4, "the controller answers")

#define NET_DS_WATLOW(D) \
  D(NET_WATLOW_Avg, 24, "controller averages") \
  D(NET_WATLOW_Channels, 16, "controller channel values") \
  D(NET_WATLOW_OneChannel, 12, "controller setpoint of one channel") \
  D(NET_WATLOW_Status, 8, "controller status")

NETDS_DECLARE_FAMILY(NET_DS_WATLOW)

#endif
