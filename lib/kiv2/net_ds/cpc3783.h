/* CPC_3783 family (75-77): the model 3783 particle counter's average, instant and status. */
#ifndef KIV2_NET_DS_CPC3783_H
#define KIV2_NET_DS_CPC3783_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_3783_AVERAGE; also the running values inside the instant. */
#define NET_CPC_3783_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_3783_INSTANT: values as the counter reports them. */
#define NET_CPC_3783_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "N of the latest data record that gave one, cm^-3") \
  F(DOUBLE, display_concentration, 1, 16, "concentration the counter reports in its data record") \
  F(DOUBLE, T_inlet, 1, 24, "inlet temperature, C") \
  F(DOUBLE, T_growth, 1, 32, "growth tube temperature, C") \
  F(DOUBLE, T_condenser, 1, 40, "condenser temperature, C") \
  F(DOUBLE, T_optics, 1, 48, "optics temperature, C") \
  F(DOUBLE, T_water, 1, 56, "water temperature, C") \
  F(DOUBLE, T_cabinet, 1, 64, "cabinet temperature, C") \
  F(DOUBLE, Q_inlet, 1, 72, "inlet flow, L/min") \
  F(DOUBLE, P_absolute, 1, 80, "absolute pressure, hPa") \
  F(DOUBLE, P_vacuum, 1, 88, "vacuum pressure, hPa") \
  F(DOUBLE, P_nozzle, 1, 96, "nozzle pressure, percent") \
  F(DOUBLE, I_laser, 1, 104, "laser current, mA") \
  F(DOUBLE, V_photo, 1, 112, "photodetector voltage, mV") \
  F(DOUBLE, V_pulse, 1, 120, "pulse height, mV") \
  F(INT, liquid, 1, 128, "liquid level as the counter reports it") \
  S(NET_CPC_3783_Avg, running, 132, "publication time, running mean and standard deviation")

/* MSG_CPC_3783_STATUS; bytes 1 and 5 are padding. */
#define NET_CPC_3783_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting") \
  F(USHORT, flags, 1, 2, "the counter's status flags word from its data records") \
  F(BOOL, full, 1, 4, "the counter reports its water as full (the console shows Water low otherwise)")

/* The status is 6 bytes because its widest member is the two-byte flags word: full ends at 4 + 1 =
   5, which rounds up to the next multiple of two. It does not grow to 8, as it would if the struct
   held an INT. In the instant the INT liquid level at 128 puts running at 132, a multiple of four
   but not of eight, and 132 + 24 gives 156. */
#define NET_DS_CPC_3783(D) \
  D(NET_CPC_3783_Avg, 24, "model 3783 counter average") \
  D(NET_CPC_3783_Instant, 156, "model 3783 counter instantaneous values") \
  D(NET_CPC_3783_Status, 6, "model 3783 counter status")

/* Code that copies these structs as bytes has to use the sizes in the list, not the sum of the
   field widths: the status fields add up to 4 bytes, yet the struct takes 6. */
NETDS_DECLARE_FAMILY(NET_DS_CPC_3783)

#endif
