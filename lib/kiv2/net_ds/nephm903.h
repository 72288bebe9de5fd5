/* NEPHM903 family (179-181): the single-wavelength (green) M903 nephelometer's own messages,
 * sent by its client. Every double without a value holds 9.999e-99. */
#ifndef KIV2_NET_DS_NEPHM903_H
#define KIV2_NET_DS_NEPHM903_H

#include "net_ds/netds.h"

/* One reading, at the same offsets in the average and in the instant. */
#define NET_NEPHM903_READING(F) \
  F(FTIME, start_time, 1, 0, "start of the period") \
  F(DOUBLE, bspg, 1, 8, "green total scattering coefficient, 1/m") \
  F(DOUBLE, greenref, 1, 16, "green reference") \
  F(DOUBLE, T_neph, 1, 24, "sample temperature, degrees C") \
  F(DOUBLE, RH_neph, 1, 32, "sample relative humidity, %") \
  F(DOUBLE, T_inlet, 1, 40, "inlet temperature, degrees C") \
  F(DOUBLE, RH_inlet, 1, 48, "inlet relative humidity, %") \
  F(DOUBLE, P, 1, 56, "pressure, hPa")

/* MSG_NEPHM903_AVERAGE; also the running average of the instant. */
#define NET_NEPHM903_Avg_FIELDS(F, S, SA) NET_NEPHM903_READING(F)

/* MSG_NEPHM903_INSTANT: the latest reading, then the running average. */
#define NET_NEPHM903_Instant_FIELDS(F, S, SA) \
  NET_NEPHM903_READING(F) \
  S(NET_NEPHM903_Avg, running, 64, "the running average")

/* MSG_NEPHM903_STATUS. */
#define NET_NEPHM903_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument")

#define NET_DS_NEPHM903(D) \
  D(NET_NEPHM903_Avg, 64, "M903 nephelometer average") \
  D(NET_NEPHM903_Instant, 128, "M903 nephelometer reading and running average") \
  D(NET_NEPHM903_Status, 1, "M903 nephelometer client status")

NETDS_DECLARE_FAMILY(NET_DS_NEPHM903)

#endif
