/* RAWDATAREC family (224-225): a raw serial recorder's port and its latest received lines.
 * The recorder runs outside this system; the console shows the lines. */
#ifndef KIV2_NET_DS_RAWDATAREC_H
#define KIV2_NET_DS_RAWDATAREC_H

#include "net_ds/netds.h"

/* MSG_RAWDATAREC_INFO. */
#define NET_RAWDATAREC_Info_FIELDS(F, S, SA) \
  F(STRING, portname, 64, 0, "the recorded port")

/* Only inside the lines message. */
#define NET_RAWDATAREC_OneLine_FIELDS(F, S, SA) \
  F(FTIME, reptime, 1, 0, "when the line was received; -1 for an empty slot") \
  F(STRING, line, 256, 8, "the line's text")

/* MSG_RAWDATAREC_LINES: up to four recent lines in any slot order. */
#define NET_RAWDATAREC_Lines_FIELDS(F, S, SA) \
  SA(NET_RAWDATAREC_OneLine, lines, 4, 0, "recent lines")

#define NET_DS_RAWDATAREC(D) \
  D(NET_RAWDATAREC_Info, 64, "raw recorder port") \
  D(NET_RAWDATAREC_OneLine, 264, "raw recorder line") \
  D(NET_RAWDATAREC_Lines, 1056, "raw recorder recent lines")

NETDS_DECLARE_FAMILY(NET_DS_RAWDATAREC)

#endif
