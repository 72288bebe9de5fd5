/* AETHALOMETER family (0-1): one report per data line of the aethalometer and its comms
 * status, sent by kiv2.aethalometer and read by the console's aethalometer window. */
#ifndef KIV2_NET_DS_AETHALOMETER_H
#define KIV2_NET_DS_AETHALOMETER_H

#include "net_ds/netds.h"

/* MSG_AETHALOMETER_REPORT. Entries of channels not in use hold the missing value. */
#define NET_AETHALOMETER_Report_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time the line was processed") \
  F(A_DOUBLE, wavelengths, 7, 8, "wavelength of each channel, nm") \
  F(A_DOUBLE, conc, 7, 64, "equivalent black carbon concentration, ng/m3") \
  F(A_DOUBLE, attn, 7, 120, "attenuation, percent") \
  F(A_DOUBLE, sz, 7, 176, "sample zero") \
  F(A_DOUBLE, sb, 7, 232, "sample intensity") \
  F(A_DOUBLE, rz, 7, 288, "reference zero") \
  F(A_DOUBLE, rb, 7, 344, "reference intensity") \
  F(DOUBLE, Q, 1, 400, "flow, slpm") \
  F(DOUBLE, fraction, 1, 408, "fraction value")

/* MSG_AETHALOMETER_STATUS. */
#define NET_AETHALOMETER_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the aethalometer is reporting")

#define NET_DS_AETHALOMETER(D) \
  D(NET_AETHALOMETER_Report, 416, "aethalometer data line") \
  D(NET_AETHALOMETER_Status, 1, "aethalometer comms status")

NETDS_DECLARE_FAMILY(NET_DS_AETHALOMETER)

#endif
