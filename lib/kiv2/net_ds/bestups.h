/* BESTUPS family (5-7): the UPS's polled values, their averages and the comms status, sent by
 * kiv2.bestups and read by the console's UPS window. */
#ifndef KIV2_NET_DS_BESTUPS_H
#define KIV2_NET_DS_BESTUPS_H

#include "net_ds/netds.h"

/* MSG_BESTUPS_AVERAGE and MSG_BESTUPS_INSTANT. Values whose tag the page lacked are missing. */
#define NET_BESTUPS_Parameters_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "instant: time the poll began; average: start of the period") \
  F(DOUBLE, V_in, 1, 8, "input voltage") \
  F(DOUBLE, V_out, 1, 16, "output voltage") \
  F(DOUBLE, I_out, 1, 24, "output current") \
  F(DOUBLE, V_batt, 1, 32, "battery voltage") \
  F(DOUBLE, I_batt, 1, 40, "battery current") \
  F(DOUBLE, freq, 1, 48, "frequency, Hz") \
  F(DOUBLE, watts, 1, 56, "power, W") \
  F(DOUBLE, VA_out, 1, 64, "output volt-amperes") \
  F(DOUBLE, load, 1, 72, "load, percent of full load") \
  F(DOUBLE, runtime, 1, 80, "remaining runtime, s (the average: the latest poll's)") \
  F(DOUBLE, temp, 1, 88, "ambient temperature, C") \
  F(BOOL, ready, 1, 96, "ready (average: no poll of the period was not ready)") \
  F(BOOL, inverter, 1, 97, "inverter on (average: on in some poll of the period)") \
  F(BOOL, charger, 1, 98, "charger on (average: on in some poll of the period)")

/* MSG_BESTUPS_STATUS. */
#define NET_BESTUPS_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the UPS answers")

#define NET_DS_BESTUPS(D) \
  D(NET_BESTUPS_Parameters, 100, "UPS status page values") \
  D(NET_BESTUPS_Status, 1, "UPS comms status")

NETDS_DECLARE_FAMILY(NET_DS_BESTUPS)

#endif
