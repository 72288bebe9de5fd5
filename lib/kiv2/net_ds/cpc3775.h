/* CPC_3775 family (69-71): the model 3775 particle counter's average, instant and status. */
#ifndef KIV2_NET_DS_CPC3775_H
#define KIV2_NET_DS_CPC3775_H

#include "net_ds/common_cnc.h"

/* MSG_CPC_3775_AVERAGE; also the running values inside the instant. */
#define NET_CPC_3775_Avg_FIELDS(F, S, SA) NET_CNC_MODEL_AVG_FIELDS(F, S, SA)

/* MSG_CPC_3775_INSTANT. */
#define NET_CPC_3775_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  F(DOUBLE, concentration, 1, 8, "number concentration of the latest count reading, cm^-3") \
  F(DOUBLE, display_concentration, 1, 16, "concentration the counter reports in its status line") \
  F(DOUBLE, T_condenser, 1, 24, "condenser temperature, C") \
  F(DOUBLE, T_saturator, 1, 32, "saturator temperature, C") \
  F(DOUBLE, T_optics, 1, 40, "optics temperature, C") \
  F(DOUBLE, T_cabinet, 1, 48, "cabinet temperature, C") \
  F(DOUBLE, P_ambient, 1, 56, "ambient pressure, hPa") \
  F(DOUBLE, P_orifice, 1, 64, "orifice pressure, hPa") \
  F(DOUBLE, P_nozzle, 1, 72, "nozzle pressure, hPa") \
  F(DOUBLE, I_laser, 1, 80, "laser current, mA") \
  F(DOUBLE, Q, 1, 88, "measured sample flow, L/min") \
  F(DOUBLE, Q_inlet, 1, 96, "inlet flow as the counter reports it, L/min") \
  F(INT, liquid, 1, 104, "liquid level as the counter reports it") \
  S(NET_CPC_3775_Avg, running, 108, "publication time, running mean and standard deviation")

/* MSG_CPC_3775_STATUS; byte 1 is padding. */
#define NET_CPC_3775_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting") \
  F(USHORT, flags, 1, 2, "the counter's status flags word")

/* The instant's size depends on four-byte packing. The liquid level is a four-byte INT at 104, so
   running starts at 108, which is not a multiple of eight, and 108 + 24 gives 132. With eight-byte
   alignment running would move to 112 and the size to 136, so a reader using natural alignment
   would misread the running values. */
#define NET_DS_CPC_3775(D) \
  D(NET_CPC_3775_Avg, 24, "model 3775 counter average") \
  D(NET_CPC_3775_Instant, 132, "model 3775 counter instantaneous values") \
  D(NET_CPC_3775_Status, 4, "model 3775 counter status")

/* The field macros and the list above must be complete before this use. A field inserted ahead of
   running needs new offsets for what follows it as well as a new size in the list. */
NETDS_DECLARE_FAMILY(NET_DS_CPC_3775)

#endif
