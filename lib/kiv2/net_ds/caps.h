/* CAPS family (8-13): the extinction monitor's averages, instants, comms status, zeros and
 * zero schedule (10, the console's zero request, carries no data). */
#ifndef KIV2_NET_DS_CAPS_H
#define KIV2_NET_DS_CAPS_H

#include "net_ds/netds.h"

/* MSG_CAPS_AVERAGE; also the report and the running averages inside the instant. */
#define NET_CAPS_Reading_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the period, or time of the report") \
  F(DOUBLE, ext, 1, 8, "extinction, Mm-1") \
  F(DOUBLE, loss, 1, 16, "loss, Mm-1") \
  F(DOUBLE, temp, 1, 24, "temperature, C") \
  F(DOUBLE, press, 1, 32, "pressure, hPa") \
  F(DOUBLE, signal, 1, 40, "light signal, mV") \
  F(USHORT, flags, 1, 48, "instrument flags")

/* MSG_CAPS_INSTANT. */
#define NET_CAPS_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the report") \
  S(NET_CAPS_Reading, in, 8, "this report") \
  S(NET_CAPS_Reading, ra, 60, "running averages")

/* MSG_CAPS_STATUS. */
#define NET_CAPS_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the monitor is reporting")

/* MSG_CAPS_ZERO. */
#define NET_CAPS_Zero_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "when the zero was taken over") \
  F(DOUBLE, baseline, 1, 8, "the new baseline, Mm-1") \
  F(DOUBLE, shift, 1, 16, "new minus previous baseline, Mm-1; missing until two are known")

/* MSG_CAPS_ZEROSCHEDULE. */
#define NET_CAPS_ZeroSchedule_FIELDS(F, S, SA) \
  F(FTIME, time_next, 1, 0, "time of the next scheduled zero; -1 when none")

#define NET_DS_CAPS(D) \
  D(NET_CAPS_Reading, 52, "extinction monitor reading") \
  D(NET_CAPS_Instant, 112, "extinction monitor instantaneous values") \
  D(NET_CAPS_Status, 1, "extinction monitor status") \
  D(NET_CAPS_Zero, 24, "extinction monitor zero") \
  D(NET_CAPS_ZeroSchedule, 8, "extinction monitor next scheduled zero")

NETDS_DECLARE_FAMILY(NET_DS_CAPS)

#endif
