/* MAAP family (167-170): the multi-angle absorption photometer's messages. Its client lives
 * outside this system; the console shows its reports and commands the tape advance
 * (MSG_MAAP_ADVANCE, without data). */
#ifndef KIV2_NET_DS_MAAP_H
#define KIV2_NET_DS_MAAP_H

#include "net_ds/netds.h"

/* MSG_MAAP_FILTER. */
#define NET_MAAP_Filter_FIELDS(F, S, SA) \
  F(FTIME, filter_time, 1, 0, "time of the filter spot") \
  F(DOUBLE, length, 1, 8, "tape length") \
  F(DOUBLE, volume, 1, 16, "sampled volume")

/* MSG_MAAP_REPORT. */
#define NET_MAAP_Report_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the report") \
  F(DOUBLE, abs, 1, 8, "absorption coefficient, Mm^-1") \
  F(DOUBLE, tr, 1, 16, "filter transmittance") \
  F(DOUBLE, C, 1, 24, "black carbon concentration, ug/m3") \
  F(DOUBLE, ssa, 1, 32, "single-scattering albedo") \
  F(DOUBLE, Sref, 1, 40, "reference detector signal") \
  F(DOUBLE, S135, 1, 48, "detector signal at 135 degrees") \
  F(DOUBLE, S165, 1, 56, "detector signal at 165 degrees") \
  F(DOUBLE, S0, 1, 64, "detector signal at 0 degrees") \
  F(DOUBLE, Szref, 1, 72, "zero of the reference signal") \
  F(DOUBLE, Sz135, 1, 80, "zero of the 135 degree signal") \
  F(DOUBLE, Sz165, 1, 88, "zero of the 165 degree signal") \
  F(DOUBLE, Sz0, 1, 96, "zero of the 0 degree signal") \
  F(DOUBLE, P_orifice, 1, 104, "orifice pressure, hPa") \
  F(DOUBLE, P_pump, 1, 112, "pump pressure, hPa") \
  F(DOUBLE, P_amb, 1, 120, "ambient pressure, hPa") \
  F(DOUBLE, T_amb, 1, 128, "ambient temperature, C") \
  F(DOUBLE, T_measure, 1, 136, "measuring head temperature, C") \
  F(DOUBLE, T_system, 1, 144, "system temperature, C") \
  F(DOUBLE, Q, 1, 152, "sample flow, slpm")

/* MSG_MAAP_STATUS. The low byte of global_errors carries status bits, the bits above it
 * errors. */
#define NET_MAAP_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument") \
  F(ULONG, detailed_errors1, 1, 4, "first detailed error word") \
  F(ULONG, detailed_errors2, 1, 8, "second detailed error word") \
  F(ULONG, global_errors, 1, 12, "status bits (low byte) and error bits")

/* The report is 20 values of 8 bytes, 160 in all. Each detector zero lies 32 bytes behind its
   signal, as with S135 at 48 and Sz135 at 80, so the two groups must keep the same order. In the
   status three bytes of padding follow the flag, and the three words count 4 bytes each, which
   holds only where ULONG is 32 bits wide. With global_errors at 0x0103, the low byte 0x03 is
   status and 0x0100 is an error, so a plain test for nonzero would take status for an error. */
#define NET_DS_MAAP(D) \
  D(NET_MAAP_Filter, 24, "one filter spot of the MAAP") \
  D(NET_MAAP_Report, 160, "one report of the MAAP") \
  D(NET_MAAP_Status, 16, "comms, error and status words of the MAAP client")

/* The report gives absorption in Mm^-1, while the station summary uses 1/m: 5 Mm^-1 is 5e-6 1/m. */
NETDS_DECLARE_FAMILY(NET_DS_MAAP)

#endif
