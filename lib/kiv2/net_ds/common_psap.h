/* COMMON_PSAP family (46-47): the absorption summary that any filter absorption photometer
 * sends, so that station programs read every photometer alike. The ORBA client fills it. */
#ifndef KIV2_NET_DS_COMMON_PSAP_H
#define KIV2_NET_DS_COMMON_PSAP_H

#include "net_ds/netds.h"

/* The three wavelengths' absorption coefficients. */
#define NET_COMMON_PSAP_Shared_FIELDS(F, S, SA) \
  F(A_DOUBLE, bap, 3, 0, "absorption coefficients blue, green, red, m^-1; 9.999e-99 when missing")

/* MSG_COMMON_PSAP_INSTANT. */
#define NET_COMMON_PSAP_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time the report was processed") \
  S(NET_COMMON_PSAP_Shared, in, 8, "instantaneous coefficients of the report") \
  S(NET_COMMON_PSAP_Shared, ra, 32, "running averages over the current averaging period")

/* MSG_COMMON_PSAP_AVERAGE. */
#define NET_COMMON_PSAP_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period") \
  S(NET_COMMON_PSAP_Shared, avg, 8, "coefficients of the period")

#define NET_DS_COMMON_PSAP(D) \
  D(NET_COMMON_PSAP_Shared, 24, "absorption coefficients at three wavelengths") \
  D(NET_COMMON_PSAP_Instant, 56, "latest absorption of any filter photometer") \
  D(NET_COMMON_PSAP_Avg, 32, "average absorption of any filter photometer")

NETDS_DECLARE_FAMILY(NET_DS_COMMON_PSAP)

#endif
