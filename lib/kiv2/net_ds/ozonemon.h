/* OZONEMON family (193-198): the dual-cell ozone monitor's messages. Its client lives outside
 * this system; the console shows its readings and starts zeros and calibrations
 * (MSG_OZONEMON_STARTZERO, MSG_OZONEMON_STARTCALIBRATE, without data). */
#ifndef KIV2_NET_DS_OZONEMON_H
#define KIV2_NET_DS_OZONEMON_H

#include "net_ds/netds.h"

/* MSG_OZONEMON_AVERAGE, and the readings inside MSG_OZONEMON_INSTANT. */
#define NET_OZONEMON_Reading_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the reading or averaging period") \
  F(DOUBLE, ozone, 1, 8, "ozone mixing ratio, ppbv") \
  F(DOUBLE, sample_temp, 1, 16, "sample temperature, C") \
  F(DOUBLE, lamp_temp, 1, 24, "lamp temperature, C") \
  F(DOUBLE, cell_a_int, 1, 32, "intensity of cell A, Hz") \
  F(DOUBLE, cell_b_int, 1, 40, "intensity of cell B, Hz") \
  F(DOUBLE, press, 1, 48, "pressure, hPa") \
  F(DOUBLE, flow_a, 1, 56, "flow through cell A, lpm") \
  F(DOUBLE, flow_b, 1, 64, "flow through cell B, lpm") \
  F(DOUBLE, ozone_lamp_temp, 1, 72, "ozone lamp temperature, C") \
  F(ULONG, flags, 1, 80, "the instrument's flag word")

/* MSG_OZONEMON_INSTANT. state: 0 measuring, 1 zero, 2 calibration start zero, 3 and 4
 * calibration levels 1 and 2, 5 calibration end zero. */
#define NET_OZONEMON_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  S(NET_OZONEMON_Reading, in, 8, "the latest reading") \
  S(NET_OZONEMON_Reading, ra, 92, "the running average") \
  F(INT, state, 1, 176, "the instrument's phase")

/* MSG_OZONEMON_STATUS. */
#define NET_OZONEMON_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument")

/* MSG_OZONEMON_ZERO. */
#define NET_OZONEMON_Zero_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the zero") \
  F(DOUBLE, ozone, 1, 8, "the zero reading, ppbv") \
  F(DOUBLE, ozone_shift, 1, 16, "its shift, ppbv") \
  F(ULONG, uid, 1, 24, "the client's number of the zero")

#define NET_DS_OZONEMON(D) \
  D(NET_OZONEMON_Reading, 84, "one reading or average of the ozone monitor") \
  D(NET_OZONEMON_Instant, 180, "latest reading and running average of the ozone monitor") \
  D(NET_OZONEMON_Status, 1, "comms state of the ozone monitor client") \
  D(NET_OZONEMON_Zero, 28, "last zero of the ozone monitor")

NETDS_DECLARE_FAMILY(NET_DS_OZONEMON)

#endif
