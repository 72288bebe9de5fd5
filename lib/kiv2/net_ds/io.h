/* Channel (IO) family (135-142) and the lock number of every lock command. */
#ifndef KIV2_NET_DS_IO_H
#define KIV2_NET_DS_IO_H

#include "net_ds/netds.h"

/* One named analog value; also the data of MSG_IO_SET_REAL (one channel name, one value). */
#define NET_IO_Real_FIELDS(F, S, SA) \
  F(STRING, name, 32, 0, "channel name") \
  F(DOUBLE, val, 1, 32, "value; 9.999e-99 when missing")

/* MSG_IO_AVG, MSG_IO_INSTANT, MSG_IO_RUNNINGAVG. */
#define NET_IO_MultiReal_FIELDS(F, S, SA) \
  F(FTIME, curtime, 1, 0, "time of the values") \
  SA(NET_IO_Real, chans, 64, 8, "channel values; the first n are in use") \
  F(UINT, n, 1, 2568, "entries of chans in use, at most 64")

#define NET_IO_DigitalInfo_FIELDS(F, S, SA) \
  F(STRING, name, 32, 0, "channel name; empty when no channel is on this bit")

/* MSG_IO_STATE_DIGITAL. */
#define NET_IO_DigitalIn_FIELDS(F, S, SA) \
  SA(NET_IO_DigitalInfo, info, 32, 0, "name of the channel on bit i") \
  F(UINT, val, 1, 1024, "bit i: state of channel i")

/* MSG_IO_SET_DIGITAL. */
#define NET_IO_DigitalOut_FIELDS(F, S, SA) \
  SA(NET_IO_DigitalInfo, info, 32, 0, "name of the channel on bit i") \
  F(UINT, val, 1, 1024, "bit i: requested state of channel i") \
  F(UINT, mask, 1, 1028, "bit i set: channel i is to be set")

/* Contamination, bypass, flow and filter-bypass lock commands; no data means lock 0. */
#define NET_IO_LockID_FIELDS(F, S, SA) \
  F(INT, id, 1, 0, "lock number")

#define NET_DS_IO(D) \
  D(NET_IO_Real, 40, "one channel value") \
  D(NET_IO_MultiReal, 2572, "channel values of one owner") \
  D(NET_IO_DigitalInfo, 32, "name of one digital channel") \
  D(NET_IO_DigitalIn, 1028, "states of digital channels") \
  D(NET_IO_DigitalOut, 1032, "digital set request") \
  D(NET_IO_LockID, 4, "lock number")

NETDS_DECLARE_FAMILY(NET_DS_IO)

#endif
