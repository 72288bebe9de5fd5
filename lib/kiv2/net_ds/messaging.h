/* MESSAGING family (171): the text messages operators exchange between consoles. */
#ifndef KIV2_NET_DS_MESSAGING_H
#define KIV2_NET_DS_MESSAGING_H

#include "net_ds/netds.h"

/* MSG_MESSAGING_MESSAGE, always broadcast. */
#define NETDS_MESSAGE_OneMessage_FIELDS(F, S, SA) \
  F(FTIME, time_sent, 1, 0, "time of sending, seconds since 1970 UTC") \
  F(STRING, contents, 2048, 8, "the text")

#define NET_DS_MESSAGING(D) \
  D(NETDS_MESSAGE_OneMessage, 2056, "operator message between consoles")

NETDS_DECLARE_FAMILY(NET_DS_MESSAGING)

#endif
