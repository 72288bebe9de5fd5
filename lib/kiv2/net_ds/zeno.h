/* ZENO family (266-267): a weather station logger's report and comms state. The logger's
 * client runs outside this system. */
#ifndef KIV2_NET_DS_ZENO_H
#define KIV2_NET_DS_ZENO_H

#include "net_ds/netds.h"

/* MSG_ZENO_REPORT. */
#define NET_ZENO_Report_FIELDS(F, S, SA) \
  F(DOUBLE, ws10m, 1, 0, "wind speed at 10 m, m/s") \
  F(DOUBLE, wd10m, 1, 8, "wind direction at 10 m, degrees") \
  F(DOUBLE, wgust10m, 1, 16, "wind gust at 10 m, m/s") \
  F(DOUBLE, stddir10m, 1, 24, "wind direction deviation at 10 m, degrees") \
  F(DOUBLE, ws2m, 1, 32, "wind speed at 2 m, m/s") \
  F(DOUBLE, wd2m, 1, 40, "wind direction at 2 m, degrees") \
  F(DOUBLE, wgust2m, 1, 48, "wind gust at 2 m, m/s") \
  F(DOUBLE, stddir2m, 1, 56, "wind direction deviation at 2 m, degrees") \
  F(DOUBLE, ws20m, 1, 64, "wind speed at 20 m, m/s") \
  F(DOUBLE, wd20m, 1, 72, "wind direction at 20 m, degrees") \
  F(DOUBLE, wgust20m, 1, 80, "wind gust at 20 m, m/s") \
  F(DOUBLE, stddir20m, 1, 88, "wind direction deviation at 20 m, degrees") \
  F(DOUBLE, p1, 1, 96, "pressure, first sensor, hPa") \
  F(DOUBLE, p2, 1, 104, "pressure, second sensor, hPa") \
  F(DOUBLE, rtd2m, 1, 112, "RTD temperature at 2 m, C") \
  F(DOUBLE, rtd10m, 1, 120, "RTD temperature at 10 m, C") \
  F(DOUBLE, rtd20m, 1, 128, "RTD temperature at 20 m, C") \
  F(DOUBLE, tsl_t, 1, 136, "TSL sensor temperature, C") \
  F(DOUBLE, tsl_td, 1, 144, "TSL sensor dew point, C") \
  F(DOUBLE, va_t, 1, 152, "Vaisala sensor temperature, C") \
  F(DOUBLE, va_rh, 1, 160, "Vaisala sensor relative humidity, %") \
  F(DOUBLE, wi1, 1, 168, "accumulated precipitation, first gauge, mm") \
  F(DOUBLE, wi2, 1, 176, "accumulated precipitation, second gauge, mm") \
  F(DOUBLE, v, 1, 184, "logger battery voltage, V") \
  F(DOUBLE, t_internal, 1, 192, "logger internal temperature, C") \
  F(DOUBLE, time_offset, 1, 200, "logger clock offset, s") \
  F(USHORT, flags, 1, 208, "logger flag word") \
  F(FTIME, gps_time, 1, 212, "GPS time") \
  F(FTIME, zeno_start_time, 1, 220, "logger time") \
  F(FTIME, start_time, 1, 228, "time of the report")

/* MSG_ZENO_STATUS. */
#define NET_ZENO_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the logger answers")

/* The report's 236 bytes are 26 doubles up to offset 208, the 2-byte flags, a gap of two bytes,
   and three 8-byte times at 212, 220 and 228. The times therefore sit on 4-byte boundaries only,
   and the total is no multiple of 8, so code that reads one through a pointer into raw bytes has
   to copy it out rather than assume 8-byte alignment. NETMSG_size_ok accepts data only when its
   length equals the descriptor's size or is zero, so a sender and a receiver that disagree on this
   number cannot exchange reports. */
#define NET_DS_ZENO(D) \
  D(NET_ZENO_Report, 236, "weather station report") \
  D(NET_ZENO_Status, 1, "weather station comms status")

NETDS_DECLARE_FAMILY(NET_DS_ZENO)

#endif
