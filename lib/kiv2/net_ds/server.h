/* SERVER family (232-236, 268, 269): the registration record of the instruments and the
 * structures of the message server's own protocol (handshakes, heartbeat, subscriptions). */
#ifndef KIV2_NET_DS_SERVER_H
#define KIV2_NET_DS_SERVER_H

#include "net_ds/netds.h"

#define NET_SERVER_InstrumentTag_FIELDS(F, S, SA) \
  F(STRING, tag, 32, 0, "tag; empty when not given")

/* MSG_SERVER_INSTRUMENTINFO: sent by a client when it registers, announced by the server. */
#define NET_SERVER_InstrumentInfo_FIELDS(F, S, SA) \
  F(STRING, type, 32, 0, "instrument type; the console's display match type") \
  F(STRING, display_name, 32, 32, "display name") \
  F(CHAR, id_ch, 1, 64, "identifier character of the console's status line") \
  SA(NET_SERVER_InstrumentTag, tags, 8, 65, "up to eight tags")

/* MSG_SERVER_CLIENTHANDSHAKE: the first message of a connection; the server stamps every
 * later message of the connection with this bus name. */
#define NET_SERVER_ClientHandshake_FIELDS(F, S, SA) \
  F(STRING, name, 32, 0, "bus name of the program") \
  F(UINT, version, 1, 32, "protocol version the program speaks")

/* MSG_SERVER_SERVERHANDSHAKE: the server's answer; the link is open once it arrives. */
#define NET_SERVER_ServerHandshake_FIELDS(F, S, SA) \
  F(STRING, name, 32, 0, "bus name the server recorded for the connection") \
  F(UINT, version, 1, 32, "protocol version the server speaks")

/* MSG_SERVER_HEARTBEAT: keeps an idle link known to be alive. */
#define NET_SERVER_Heartbeat_FIELDS(F, S, SA) \
  F(FTIME, sendtime, 1, 0, "time the heartbeat was sent")

/* NET_SERVER_ADDFILTER and NET_SERVER_DELETFILTER: one subscription, as KIVMSG_add_filter
 * takes it. A broadcast matches when its type equals `msg` (or `msg` is -1), its source carries
 * `tag` (or `tag` is empty) and its group words hold every word of `group` (or `group` is
 * empty). Deleting names the same three values. */
#define NET_SERVER_Filter_FIELDS(F, S, SA) \
  F(INT, msg, 1, 0, "message type, -1 for any") \
  F(STRING, tag, 32, 4, "source tag or bus name; empty for any source") \
  F(STRING, group, 64, 36, "group text, comma-separated words; empty for any group")

#define NET_DS_SERVER(D) \
  D(NET_SERVER_InstrumentTag, 32, "one tag of an instrument") \
  D(NET_SERVER_InstrumentInfo, 321, "registration record of an instrument") \
  D(NET_SERVER_ClientHandshake, 36, "a program's greeting to the server") \
  D(NET_SERVER_ServerHandshake, 36, "the server's answer to the greeting") \
  D(NET_SERVER_Heartbeat, 8, "link heartbeat") \
  D(NET_SERVER_Filter, 100, "one subscription")

NETDS_DECLARE_FAMILY(NET_DS_SERVER)

#endif
