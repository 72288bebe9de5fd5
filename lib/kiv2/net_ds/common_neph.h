/* COMMON_NEPH family (39-45): what every nephelometer publishes whatever its model, so that
 * the station's other programs read any nephelometer alike, and the CO2 span check that the
 * console starts and the nephelometers report. Every double without a value holds 9.999e-99. */
#ifndef KIV2_NET_DS_COMMON_NEPH_H
#define KIV2_NET_DS_COMMON_NEPH_H

#include "net_ds/netds.h"

/* The member of the average and the instant: one set of readings. */
#define NET_COMMON_Neph_Shared_FIELDS(F, S, SA) \
  F(A_DOUBLE, bsp, 3, 0, "total scattering coefficient blue, green, red, 1/m") \
  F(A_DOUBLE, bbsp, 3, 24, "backscattering coefficient blue, green, red, 1/m") \
  F(DOUBLE, T_inlet, 1, 48, "inlet temperature, degrees C") \
  F(DOUBLE, T_neph, 1, 56, "sample temperature in the nephelometer, degrees C") \
  F(DOUBLE, RH_inlet, 1, 64, "inlet relative humidity, %") \
  F(DOUBLE, RH_neph, 1, 72, "sample relative humidity in the nephelometer, %") \
  F(DOUBLE, P_neph, 1, 80, "sample pressure in the nephelometer, hPa") \
  F(DOUBLE, alphaGR, 1, 88, "green/red Angstrom exponent of total scattering") \
  F(DOUBLE, alphabGR, 1, 96, "green/red Angstrom exponent of backscattering")

/* MSG_COMMON_NEPH_AVERAGE. */
#define NET_COMMON_Neph_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  S(NET_COMMON_Neph_Shared, avg, 8, "the period's averages")

/* MSG_COMMON_NEPH_INSTANT. */
#define NET_COMMON_Neph_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  S(NET_COMMON_Neph_Shared, in, 8, "the latest reading") \
  S(NET_COMMON_Neph_Shared, ra, 112, "the running averages")

/* MSG_COMMON_NEPH_SPANCHECK_DURATION: the console's chosen phase durations. */
#define NET_COMMON_Neph_SpancheckDuration_FIELDS(F, S, SA) \
  F(DOUBLE, air_flush, 1, 0, "seconds of filtered-air flush") \
  F(DOUBLE, air_sample, 1, 8, "seconds of filtered-air measurement") \
  F(DOUBLE, co2_flush, 1, 16, "seconds of CO2 flush") \
  F(DOUBLE, co2_sample, 1, 24, "seconds of CO2 measurement")

/* MSG_COMMON_NEPH_SPANCHECK_ISSUE: the end times of the five phases, in the order they run. */
#define NET_COMMON_Neph_SpancheckIssue_FIELDS(F, S, SA) \
  F(FTIME, end_init_air_flush, 1, 0, "end of the initial filtered-air flush") \
  F(FTIME, end_init_co2_flush, 1, 8, "end of the CO2 flush") \
  F(FTIME, end_co2_sample, 1, 16, "end of the CO2 measurement") \
  F(FTIME, end_sample_air_flush, 1, 24, "end of the filtered-air flush after the CO2") \
  F(FTIME, end_air_sample, 1, 32, "end of the filtered-air measurement")

/* The phase of a span check (NET_COMMON_Neph_SpancheckPhase.phase). */
typedef enum NET_COMMON_Neph_SpancheckPhaseID {
  NET_COMMON_NEPH_SC_NONE = 0,              /* no span check running */
  NET_COMMON_NEPH_SC_FLUSH_AIR_INIT = 1,    /* initial flush with filtered air */
  NET_COMMON_NEPH_SC_FLUSH_CO2 = 2,         /* flush with CO2 */
  NET_COMMON_NEPH_SC_SAMPLE_CO2 = 3,        /* CO2 measurement */
  NET_COMMON_NEPH_SC_FLUSH_AIR_SAMPLE = 4,  /* flush with filtered air after the CO2 */
  NET_COMMON_NEPH_SC_SAMPLE_AIR = 5,        /* filtered-air measurement */
} NET_COMMON_Neph_SpancheckPhaseID;

/* MSG_COMMON_NEPH_SPANCHECK_PHASE. */
#define NET_COMMON_Neph_SpancheckPhase_FIELDS(F, S, SA) \
  F(INT, phase, 1, 0, "NET_COMMON_Neph_SpancheckPhaseID") \
  F(FTIME, next_time, 1, 4, "when the current phase ends")

/* One run of a span check (member of the results), every array blue, green, red; TS total
 * scatter, BS backscatter. */
#define NET_COMMON_Neph_SpancheckRun_FIELDS(F, S, SA) \
  F(A_DOUBLE, bsp, 3, 0, "total scattering coefficient") \
  F(A_DOUBLE, bbsp, 3, 24, "backscattering coefficient") \
  F(A_DOUBLE, revsTS, 3, 48, "TS revolutions") \
  F(A_DOUBLE, revsBS, 3, 72, "BS revolutions") \
  F(A_DOUBLE, calTS, 3, 96, "TS calibrator counts") \
  F(A_DOUBLE, calBS, 3, 120, "BS calibrator counts") \
  F(A_DOUBLE, darkTS, 3, 144, "TS dark counts") \
  F(A_DOUBLE, darkBS, 3, 168, "BS dark counts") \
  F(A_DOUBLE, sampTS, 3, 192, "TS sample counts") \
  F(A_DOUBLE, sampBS, 3, 216, "BS sample counts") \
  F(DOUBLE, T, 1, 240, "temperature") \
  F(DOUBLE, RH, 1, 248, "relative humidity") \
  F(DOUBLE, P, 1, 256, "pressure") \
  F(DOUBLE, den, 1, 264, "density") \
  F(DOUBLE, power, 1, 272, "lamp power")

/* MSG_COMMON_NEPH_SPANCHECK_RESULTS. */
#define NET_COMMON_Neph_SpancheckResults_FIELDS(F, S, SA) \
  S(NET_COMMON_Neph_SpancheckRun, air, 0, "the filtered-air run") \
  S(NET_COMMON_Neph_SpancheckRun, co2, 280, "the CO2 run") \
  F(A_DOUBLE, bsgCO2, 3, 560, "total scattering measured on CO2") \
  F(A_DOUBLE, bbsgCO2, 3, 584, "backscattering measured on CO2") \
  F(A_DOUBLE, sensTS, 3, 608, "TS sensitivity") \
  F(A_DOUBLE, sensBS, 3, 632, "BS sensitivity") \
  F(A_DOUBLE, pcterrTS, 3, 656, "percent error of the total scattering") \
  F(A_DOUBLE, pcterrBS, 3, 680, "percent error of the backscattering") \
  F(DOUBLE, avgErr, 1, 704, "average error")

#define NET_DS_COMMON_NEPH(D) \
  D(NET_COMMON_Neph_Shared, 104, "one set of nephelometer readings") \
  D(NET_COMMON_Neph_Avg, 112, "nephelometer average of any model") \
  D(NET_COMMON_Neph_Instant, 216, "nephelometer reading of any model") \
  D(NET_COMMON_Neph_SpancheckDuration, 32, "span-check phase durations") \
  D(NET_COMMON_Neph_SpancheckIssue, 40, "span-check phase end times") \
  D(NET_COMMON_Neph_SpancheckPhase, 12, "span-check phase of one nephelometer") \
  D(NET_COMMON_Neph_SpancheckRun, 280, "one run of a span check") \
  D(NET_COMMON_Neph_SpancheckResults, 712, "span-check results")

NETDS_DECLARE_FAMILY(NET_DS_COMMON_NEPH)

#endif
