/* LOG family (147-161): the logging clock, the averaging control states, the data file
 * layer's state and the monitor messages. */
#ifndef KIV2_NET_DS_LOG_H
#define KIV2_NET_DS_LOG_H

#include "net_ds/netds.h"

/* MSG_LOG_AVG_BYPASS. */
#define NET_LOG_AVG_Bypass_FIELDS(F, S, SA) \
  F(BOOL, bypassed, 1, 0, "analysers bypassed") \
  F(FTIME, flush_until, 1, 4, "end of the flush after a bypass ended; -1 none")

/* MSG_LOG_AVG_CONTAMINATION. */
#define NET_LOG_AVG_Contamination_FIELDS(F, S, SA) \
  F(BOOL, contaminated, 1, 0, "sampled air contaminated") \
  F(FTIME, flush_until, 1, 4, "end of the flush after a contamination ended; -1 none")

/* MSG_LOG_AVG_CONTAM_FLAGS. */
#define NET_LOG_AVG_ContamFlags_FIELDS(F, S, SA) \
  F(USHORT, flags, 1, 0, "1 any contamination lock, 2 a count lock, 4 a wind lock")

/* MSG_LOG_AVG_FLUSH. */
#define NET_LOG_AVG_Flush_FIELDS(F, S, SA) \
  F(FTIME, flush_until, 1, 0, "end of the flush period")

/* MSG_LOG_INFO. */
#define NET_LOG_Info_FIELDS(F, S, SA) \
  F(BOOL, enabled, 1, 0, "the client is logging")

/* MSG_LOG_MONITOR. */
#define NET_LOG_MonitorMessage_FIELDS(F, S, SA) \
  F(BYTE, flags, 1, 0, "bit 0: an error; bit 1: an operator entry at a console") \
  F(FTIME, msgtime, 1, 4, "time given by the sender") \
  F(STRING, msg, 8192, 12, "the text")

/* MSG_LOG_MONITOR_RECORD. */
#define NET_LOG_MonitorSnapshot_FIELDS(F, S, SA) \
  F(FTIME, montime, 1, 0, "time stamp of the monitor record")

/* MSG_LOG_NEW_AVERAGE. */
#define NET_LOG_NewAverage_FIELDS(F, S, SA) \
  F(FTIME, starttime, 1, 0, "start of the average period that ended")

/* MSG_LOG_SET_INTERVAL_AVG, _FLS, _MON, _ROT. */
#define NET_LOG_SetInterval_FIELDS(F, S, SA) \
  F(DOUBLE, interval, 1, 0, "new interval in seconds")

/* MSG_LOG_SET_STATE. */
#define NET_LOG_SetState_FIELDS(F, S, SA) \
  F(BOOL, enable, 1, 0, "logging on or off")

/* MSG_LOG_SWITCHFILES. */
#define NET_LOG_SwitchFiles_FIELDS(F, S, SA) \
  F(TIME, switchtime, 1, 0, "start of the new files, seconds since 1970 UTC")

/* FTIME takes 8 bytes and TIME takes 4, which is why the switch time is the shorter message. Where
   a one-byte flag precedes an FTIME, three bytes of padding follow it: the bypass state is 1 + 3 +
   8 = 12, and the monitor message is 12 + 8192 = 8204. The contamination flags are bits to be
   combined, so a wind lock gives 1 + 4 = 5 and has to be tested with a mask, not by equality. */
#define NET_DS_LOG(D) \
  D(NET_LOG_AVG_Bypass, 12, "bypass state for the averaging controls") \
  D(NET_LOG_AVG_Contamination, 12, "contamination state for the averaging controls") \
  D(NET_LOG_AVG_ContamFlags, 2, "contamination flags word") \
  D(NET_LOG_AVG_Flush, 8, "flush period for the averaging controls") \
  D(NET_LOG_Info, 1, "logging state of a client") \
  D(NET_LOG_MonitorMessage, 8204, "monitor message") \
  D(NET_LOG_MonitorSnapshot, 8, "monitor record time") \
  D(NET_LOG_NewAverage, 8, "end of an average period") \
  D(NET_LOG_SetInterval, 8, "new logging clock interval") \
  D(NET_LOG_SetState, 1, "logging on or off for one client") \
  D(NET_LOG_SwitchFiles, 4, "data file switch time")

/* NET_LOG_SetInterval serves four messages and does not say which clock it sets; only the message
   number tells that. The bypass and contamination states likewise share one layout, so size and
   content cannot tell them apart. */
NETDS_DECLARE_FAMILY(NET_DS_LOG)

#endif
