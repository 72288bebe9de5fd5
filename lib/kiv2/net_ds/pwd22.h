/* PWD22 family (222-223): a present-weather and visibility sensor's report and comms state.
 * The sensor's client runs outside this system. */
#ifndef KIV2_NET_DS_PWD22_H
#define KIV2_NET_DS_PWD22_H

#include "net_ds/netds.h"

/* MSG_PWD22_REPORT. */
#define NET_PWD22_Report_FIELDS(F, S, SA) \
  F(BYTE, vis_alarm, 1, 0, "visibility alarm, 0 when none") \
  F(BYTE, hw_alarm, 1, 1, "hardware alarm, 0 when none") \
  F(DOUBLE, vis_1min, 1, 4, "visibility, 1-minute average, m") \
  F(DOUBLE, vis_10min, 1, 12, "visibility, 10-minute average, m") \
  F(STRING, nws_code, 5, 20, "NWS weather code") \
  F(SHORT, pwc_instant, 1, 26, "present-weather code now (WMO 4680)") \
  F(SHORT, pwc_15min, 1, 28, "present-weather code of the last 15 minutes") \
  F(SHORT, pwc_1hour, 1, 30, "present-weather code of the last hour") \
  F(DOUBLE, water_intensity, 1, 32, "precipitation intensity, mm/h") \
  F(DOUBLE, cum_water, 1, 40, "accumulated water, mm") \
  F(DOUBLE, cum_snow, 1, 48, "accumulated snow, mm") \
  F(FTIME, start_time, 1, 56, "time of the report")

/* MSG_PWD22_STATUS. */
#define NET_PWD22_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the sensor answers")

/* Each size is the end of the last field. The report's start_time begins at 56 and takes 8 bytes,
   which gives 64. The offsets leave gaps at bytes 2 to 3 and at byte 25, and put the visibility
   doubles at 4 and 12, so a double here need not sit on an 8-byte boundary. A field added or
   widened moves the later offsets and the size with it. */
#define NET_DS_PWD22(D) \
  D(NET_PWD22_Report, 64, "present-weather report") \
  D(NET_PWD22_Status, 1, "present-weather comms status")

NETDS_DECLARE_FAMILY(NET_DS_PWD22)

#endif
