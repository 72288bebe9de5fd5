/* DISPAGGREGATOR family (93): the station summary that the control program's display
 * aggregator broadcasts every second for the console's summary display. Missing values are
 * 9.999e-99, missing times -1. */
#ifndef KIV2_NET_DS_DISPAGGREGATOR_H
#define KIV2_NET_DS_DISPAGGREGATOR_H

#include "net_ds/netds.h"

/* One quantity: its latest values and the statistics of its last averages. */
#define NET_DISPAGGREGATOR_One_FIELDS(F, S, SA) \
  F(DOUBLE, in, 1, 0, "latest instant value") \
  F(DOUBLE, ra, 1, 8, "latest running average") \
  F(DOUBLE, full_avg, 1, 16, "mean of the stored averages") \
  F(DOUBLE, min, 1, 24, "smallest stored average") \
  F(DOUBLE, max, 1, 32, "largest stored average") \
  F(FTIME, t_min, 1, 40, "start time of the smallest average's period") \
  F(FTIME, t_max, 1, 48, "start time of the largest average's period")

/* MSG_DISPAGGREGATOR_ALL. */
#define NET_DISPAGGREGATOR_All_FIELDS(F, S, SA) \
  S(NET_DISPAGGREGATOR_One, cncc, 0, "particle concentration, cm^-3, sources tagged Tag;CNCC") \
  S(NET_DISPAGGREGATOR_One, cnca, 56, "particle concentration, cm^-3, sources tagged Tag;CNCA") \
  SA(NET_DISPAGGREGATOR_One, bap, 3, 112, "absorption blue, green, red, 1/m") \
  SA(NET_DISPAGGREGATOR_One, bsp, 3, 280, "total scattering blue, green, red, 1/m") \
  SA(NET_DISPAGGREGATOR_One, bbsp, 3, 448, "backscattering blue, green, red, 1/m") \
  S(NET_DISPAGGREGATOR_One, alphaGR, 616, "green/red Angstrom exponent of total scattering") \
  S(NET_DISPAGGREGATOR_One, alphabGR, 672, "green/red Angstrom exponent of backscattering") \
  S(NET_DISPAGGREGATOR_One, neph_P, 728, "nephelometer pressure, hPa") \
  S(NET_DISPAGGREGATOR_One, neph_T, 784, "nephelometer temperature, degrees C") \
  S(NET_DISPAGGREGATOR_One, neph_RH, 840, "nephelometer relative humidity, %") \
  S(NET_DISPAGGREGATOR_One, wind_s, 896, "wind speed, m/s") \
  S(NET_DISPAGGREGATOR_One, wind_d, 952, "wind direction, degrees") \
  F(UINT, n_avgs, 1, 1008, "averages the statistics cover at most") \
  F(STRING, station, 32, 1012, "station code in capitals")

/* The numbers are byte sizes worked out by hand from the field tables. One quantity is seven
   8-byte values, 7 * 56 / 7 = 56 bytes, and the summary holds 18 of them (seven single values, two
   counts and three triples), so n_avgs starts at 18 * 56 = 1008. Its 4 bytes and the 32 of station
   end at 1044. A field added to the quantity therefore moves everything behind cncc and changes
   both sizes. The quantity is listed first because the summary embeds it by value. */
#define NET_DS_DISPAGGREGATOR(D) \
  D(NET_DISPAGGREGATOR_One, 56, "one quantity of the station summary") \
  D(NET_DISPAGGREGATOR_All, 1044, "station summary")

/* The list is handed over by name. A function-like macro without parentheses is not expanded, so
   the receiving macro can apply it with a D of its own. */
NETDS_DECLARE_FAMILY(NET_DS_DISPAGGREGATOR)

#endif
