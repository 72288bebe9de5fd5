/* NEPH family (182-190): the three-wavelength integrating nephelometer's own messages. Its
 * client sends all of them but 185 and 187, which the console sends it (183 both ways).
 * Arrays hold blue, green, red; scattering coefficients are in 1/m; every double without a
 * value holds 9.999e-99. */
#ifndef KIV2_NET_DS_NEPH_H
#define KIV2_NET_DS_NEPH_H

#include "net_ds/netds.h"

/* Field lists for the nephelometer's messages become packed structs with layout checks through the
   macro at the end, and the same lists feed the descriptor tables. Scattering and photon counts
   are shared blocks held by the average, and the average is in turn held by the instant as its
   running part, so resizing a block shifts later fields on both levels. The zero, schedule, modes,
   parameters, valve and status messages stand alone. Offsets are written by hand, so an edit to a
   field has to be carried through the offsets after it and the size in the family list. */
#define NET_NEPH_Scattering_FIELDS(F, S, SA) \
  F(A_DOUBLE, bsp, 3, 0, "total scattering coefficient, 1/m") \
  F(A_DOUBLE, bbsp, 3, 24, "backscattering coefficient, 1/m")

/* Six arrays of 3 doubles take 24 bytes each, so the block is 144 bytes long. Inside the average
   and the instant it starts at 56, which puts green dark backscatter, darkBS[1], at 56 + 72 + 8 =
   136 in both. Swapping two arrays together with their offsets would still compile, yet it would
   exchange their values on the wire. */
#define NET_NEPH_PhotonCounts_FIELDS(F, S, SA) \
  F(A_DOUBLE, calTS, 3, 0, "calibrator counts, total scatter") \
  F(A_DOUBLE, calBS, 3, 24, "calibrator counts, backscatter") \
  F(A_DOUBLE, darkTS, 3, 48, "dark counts, total scatter") \
  F(A_DOUBLE, darkBS, 3, 72, "dark counts, backscatter") \
  F(A_DOUBLE, sampTS, 3, 96, "sample counts, total scatter") \
  F(A_DOUBLE, sampBS, 3, 120, "sample counts, backscatter")

/* MSG_NEPH_AVERAGE; also the running average of the instant. */
#define NET_NEPH_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the period") \
  S(NET_NEPH_Scattering, s, 8, "scattering") \
  S(NET_NEPH_PhotonCounts, pc, 56, "photon counts") \
  F(DOUBLE, T_inlet, 1, 200, "inlet temperature, degrees C") \
  F(DOUBLE, T_neph, 1, 208, "sample temperature, degrees C") \
  F(DOUBLE, RH_inlet, 1, 216, "inlet relative humidity, %") \
  F(DOUBLE, RH_neph, 1, 224, "sample relative humidity, %") \
  F(DOUBLE, P_neph, 1, 232, "sample pressure, hPa") \
  F(DOUBLE, alphaGR, 1, 240, "green/red Angstrom exponent of total scattering") \
  F(DOUBLE, alphabGR, 1, 248, "green/red Angstrom exponent of backscattering")

/* MSG_NEPH_INSTANT: the latest reading, the running average and the lamp. */
#define NET_NEPH_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  S(NET_NEPH_Scattering, s, 8, "scattering of the reading") \
  S(NET_NEPH_PhotonCounts, pc, 56, "photon counts of the reading") \
  S(NET_NEPH_Avg, running, 200, "the running average") \
  F(BOOL, ambient, 1, 456, "not used by the console") \
  F(DOUBLE, sec_left, 1, 460, "seconds remaining") \
  F(DOUBLE, T_inlet, 1, 468, "inlet temperature, degrees C") \
  F(DOUBLE, T_neph, 1, 476, "sample temperature, degrees C") \
  F(DOUBLE, RH_inlet, 1, 484, "inlet relative humidity, %") \
  F(DOUBLE, RH_neph, 1, 492, "sample relative humidity, %") \
  F(DOUBLE, P_neph, 1, 500, "sample pressure, hPa") \
  F(DOUBLE, alphaGR, 1, 508, "green/red Angstrom exponent of total scattering") \
  F(DOUBLE, alphabGR, 1, 516, "green/red Angstrom exponent of backscattering") \
  F(DOUBLE, ref_green, 1, 524, "green reference") \
  F(DOUBLE, lamp_V, 1, 532, "lamp voltage") \
  F(DOUBLE, lamp_I, 1, 540, "lamp current") \
  F(DOUBLE, aux_in, 1, 548, "auxiliary analog input, mV")

/* MSG_NEPH_ZERO: the background of the last zero and its change at that zero. */
#define NET_NEPH_Zero_FIELDS(F, S, SA) \
  F(A_DOUBLE, bspBK, 3, 0, "background total scattering") \
  F(A_DOUBLE, bbspBK, 3, 24, "background backscattering") \
  F(A_DOUBLE, bspBKshift, 3, 48, "change of the background total scattering") \
  F(A_DOUBLE, bbspBKshift, 3, 72, "change of the background backscattering")

/* MSG_NEPH_ZEROSCHEDULE. */
#define NET_NEPH_ZeroSchedule_FIELDS(F, S, SA) \
  F(FTIME, time_next, 1, 0, "time of the next zero; -1 none planned")

/* MSG_NEPH_MODES; one padding byte follows the mode. */
#define NET_NEPH_Modes_FIELDS(F, S, SA) \
  F(USHORT, flags, 1, 0, "the instrument's flags") \
  F(STRING, mode, 5, 2, "the instrument's mode, up to 4 characters")

/* MSG_NEPH_CONFIG: the instrument's parameters; a padding byte follows each BOOL. */
#define NET_NEPH_Config_FIELDS(F, S, SA) \
  F(SHORT, smz, 1, 0, "number of autozero measurements to average") \
  F(SHORT, sta, 1, 2, "length of the averaging time, s") \
  F(SHORT, stb, 1, 4, "blanking time, s") \
  F(SHORT, stp, 1, 6, "time between autozeros, s") \
  F(SHORT, stz, 1, 8, "duration of the filter-air zero check, s") \
  F(BOOL, smb, 1, 10, "TRUE backscatter mode, FALSE total mode") \
  F(SHORT, sp, 1, 12, "lamp power, W") \
  F(BOOL, l, 1, 14, "TRUE lamp on") \
  F(SHORT, sx, 1, 16, "analog output, mV") \
  F(SHORT, b, 1, 18, "blower, 0 to 255") \
  F(SHORT, svb, 1, 20, "blue photomultiplier voltage") \
  F(SHORT, svg, 1, 22, "green photomultiplier voltage") \
  F(SHORT, svr, 1, 24, "red photomultiplier voltage")

/* MSG_NEPH_OVERRIDEPARAMS. */
#define NET_NEPH_OverrideParams_FIELDS(F, S, SA) \
  F(SHORT, v, 1, 0, "the zero valve: 0 off, 1 on")

/* MSG_NEPH_STATUS. */
#define NET_NEPH_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument")

/* Order matters here: each D entry becomes a struct definition in turn, so the two blocks come
   before the average and the average before the instant. Sizes include trailing padding: the
   modes' fields end at 2 + 5 = 7 bytes, but the 2-byte alignment of flags rounds the struct to 8.
   The average adds up as 8 for the time, 48 for scattering, 144 for counts and 7 doubles of 56,
   giving 256. */
#define NET_DS_NEPH(D) \
  D(NET_NEPH_Scattering, 48, "three-wavelength nephelometer scattering") \
  D(NET_NEPH_PhotonCounts, 144, "three-wavelength nephelometer photon counts") \
  D(NET_NEPH_Avg, 256, "three-wavelength nephelometer average") \
  D(NET_NEPH_Instant, 556, "three-wavelength nephelometer reading and running average") \
  D(NET_NEPH_Zero, 96, "three-wavelength nephelometer zero") \
  D(NET_NEPH_ZeroSchedule, 8, "three-wavelength nephelometer next zero") \
  D(NET_NEPH_Modes, 8, "three-wavelength nephelometer flags and mode") \
  D(NET_NEPH_Config, 26, "three-wavelength nephelometer parameters") \
  D(NET_NEPH_OverrideParams, 2, "three-wavelength nephelometer zero valve") \
  D(NET_NEPH_Status, 1, "three-wavelength nephelometer client status")

/* The list is expanded twice, first as structs under 4-byte packing and then, with the previous
   packing restored, as compile-time checks. The instant depends on that packing: ambient occupies
   byte 456 and sec_left follows at 460, where 8-byte alignment would push it to 464 and fail the
   check. The average and the instant agree only up to the end of the photon counts at 200; T_inlet
   is at 200 in one and 468 in the other, so neither can be read as the other. */
NETDS_DECLARE_FAMILY(NET_DS_NEPH)

#endif
