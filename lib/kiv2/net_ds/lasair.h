/* LASAIR family (143-146): the eight-channel optical particle counter's averages, bin
 * bounds, instantaneous values and comms status. */
#ifndef KIV2_NET_DS_LASAIR_H
#define KIV2_NET_DS_LASAIR_H

#include "net_ds/netds.h"

/* The field tables write this count as a literal 8, so the arrays and the offsets behind them have
   to be changed along with it. */
#define LASAIR_N_CHANNELS 8

/* MSG_LASAIR_AVERAGE; also the running values inside the instant. */
#define NET_LASAIR_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  F(DOUBLE, N, 1, 8, "sum of the bin means that have values, cm^-3") \
  F(A_DOUBLE, dN, 8, 16, "mean concentration of each bin, cm^-3") \
  F(DOUBLE, Q, 1, 80, "mean flow, L/min (calibrated)")

/* MSG_LASAIR_INSTANT. */
#define NET_LASAIR_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of publication") \
  S(NET_LASAIR_Avg, running, 8, "running means (dN not filled)") \
  F(DOUBLE, N, 1, 96, "total concentration of this report, cm^-3") \
  F(DOUBLE, Q, 1, 104, "flow of this report, L/min (calibrated)") \
  F(A_DOUBLE, dN, 8, 112, "bin concentrations of this report, cm^-3") \
  F(DOUBLE, V_laser, 1, 176, "laser voltage") \
  F(INT, manifold, 1, 184, "manifold position; -1 until reported") \
  F(BOOL, searching, 1, 188, "the searching field is nonzero") \
  F(A_DOUBLE, analog, 4, 192, "the four analog values")

/* MSG_LASAIR_INFO. */
#define NET_LASAIR_Info_FIELDS(F, S, SA) \
  F(A_DOUBLE, D, 8, 0, "lower size bound of bins 1 to 8, um")

/* MSG_LASAIR_STATUS. */
#define NET_LASAIR_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting")

/* The average is 8 + 8 + 64 + 8 = 88 bytes and lies at offset 8 of the instant, so the instant's
   own N starts at 96. Its searching flag occupies byte 188 and three bytes of padding bring analog
   to 192; four doubles then end at 224. Bin concentrations of an instant have to be taken from the
   outer dN, because the one inside running is not filled. */
#define NET_DS_LASAIR(D) \
  D(NET_LASAIR_Avg, 88, "optical counter average") \
  D(NET_LASAIR_Instant, 224, "optical counter instantaneous values") \
  D(NET_LASAIR_Info, 64, "optical counter bin bounds") \
  D(NET_LASAIR_Status, 1, "optical counter status")

/* Bin bounds travel in a structure of their own, so a reader of dN needs NET_LASAIR_Info as well
   to label the bins. */
NETDS_DECLARE_FAMILY(NET_DS_LASAIR)

#endif
