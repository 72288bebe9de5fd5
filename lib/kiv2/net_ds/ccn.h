/* CCN family (14-21): the cloud condensation nucleus counter's average, model result,
 * instant, scanning state, status and the console's scanning and calibration commands. */
#ifndef KIV2_NET_DS_CCN_H
#define KIV2_NET_DS_CCN_H

#include "net_ds/netds.h"

/* MSG_CCN_AVERAGE; also the running values inside the instant. */
#define NET_CCN_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  F(A_DOUBLE, dN, 21, 8, "mean of each bin value, bins 1 to 21") \
  F(DOUBLE, cnc, 1, 176, "mean concentration, cm^-3") \
  F(DOUBLE, cnc_stable, 1, 184, "mean concentration while the temperatures were stable") \
  F(INT, bin_number, 1, 192, "bin number of the last count line; 99 when none") \
  F(DOUBLE, ss_setting, 1, 196, "mean supersaturation setting, percent") \
  F(BYTE, stable_flag, 1, 204, "bit 0: temperatures not stable; bit 1: T3-T1 deviation too high") \
  F(USHORT, alarm_bits, 1, 206, "OR of the alarm words seen while averaging since start") \
  F(DOUBLE, T1, 1, 208, "TEC 1 temperature, C") \
  F(DOUBLE, T2, 1, 216, "TEC 2 temperature, C") \
  F(DOUBLE, T3, 1, 224, "TEC 3 temperature, C") \
  F(DOUBLE, T_sample, 1, 232, "sample temperature, C") \
  F(DOUBLE, T_inlet, 1, 240, "inlet temperature, C") \
  F(DOUBLE, T_OPC, 1, 248, "OPC temperature, C") \
  F(DOUBLE, T_nafion, 1, 256, "Nafion temperature, C") \
  F(DOUBLE, Q_sample, 1, 264, "sample flow, cm^3/min") \
  F(DOUBLE, Q_sheath, 1, 272, "sheath flow, cm^3/min") \
  F(DOUBLE, P_sample, 1, 280, "sample pressure, hPa") \
  F(DOUBLE, I_laser, 1, 288, "laser current, mA") \
  F(DOUBLE, V_fsm, 1, 296, "first stage monitor voltage") \
  F(DOUBLE, T_gradient, 1, 304, "temperature gradient TEC3-TEC1, C") \
  F(DOUBLE, V_prop_valve, 1, 312, "proportional valve voltage") \
  F(DOUBLE, dT_T3_T1_stddev, 1, 320, "standard deviation of T3-T1, C")

/* MSG_CCN_INSTANT. */
#define NET_CCN_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "scheduled time of the publishing event") \
  S(NET_CCN_Avg, running, 8, "running values of the period so far") \
  F(A_DOUBLE, dN, 21, 336, "bin values of the latest count line") \
  F(DOUBLE, cnc, 1, 504, "concentration of the latest count line, cm^-3") \
  F(INT, bin_number, 1, 512, "bin number of the latest count line") \
  F(BYTE, stable_flag, 1, 516, "bit 0: latest status not stable; bit 1: deviation too high; bit 3") \
  F(USHORT, alarm_bits, 1, 518, "alarm word of the latest status line") \
  F(DOUBLE, ss_setting, 1, 520, "latest supersaturation setting, percent") \
  F(DOUBLE, T1, 1, 528, "latest TEC 1 temperature, C") \
  F(DOUBLE, T2, 1, 536, "latest TEC 2 temperature, C") \
  F(DOUBLE, T3, 1, 544, "latest TEC 3 temperature, C") \
  F(DOUBLE, T_sample, 1, 552, "latest sample temperature, C") \
  F(DOUBLE, T_inlet, 1, 560, "latest inlet temperature, C") \
  F(DOUBLE, T_OPC, 1, 568, "latest OPC temperature, C") \
  F(DOUBLE, T_nafion, 1, 576, "latest Nafion temperature, C") \
  F(DOUBLE, Q_sample, 1, 584, "latest sample flow, cm^3/min") \
  F(DOUBLE, Q_sheath, 1, 592, "latest sheath flow, cm^3/min") \
  F(DOUBLE, P_sample, 1, 600, "latest sample pressure, hPa") \
  F(DOUBLE, I_laser, 1, 608, "latest laser current, mA") \
  F(DOUBLE, V_fsm, 1, 616, "latest first stage monitor voltage") \
  F(DOUBLE, T_gradient, 1, 624, "latest temperature gradient, C") \
  F(DOUBLE, V_prop_valve, 1, 632, "latest proportional valve voltage")

/* MSG_CCN_DMTMODELRESULTS. */
#define NET_CCN_DMTModelResults_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average the inputs came from") \
  F(DOUBLE, ss_calc, 1, 8, "supersaturation calculated by the model program, percent") \
  F(DOUBLE, Q_sample, 1, 16, "sample flow, m^3/s") \
  F(DOUBLE, Q_sheath, 1, 24, "sheath flow, m^3/s") \
  F(DOUBLE, P, 1, 32, "pressure, Pa") \
  F(DOUBLE, T_inlet, 1, 40, "inlet temperature, K") \
  F(DOUBLE, T_cold, 1, 48, "cold temperature (TEC 1), K") \
  F(DOUBLE, T_hot, 1, 56, "hot temperature (TEC 3), K") \
  F(DOUBLE, Q_tot, 1, 64, "total flow, m^3/s") \
  F(DOUBLE, Q_sh_aer, 1, 72, "sheath to sample flow ratio")

/* MSG_CCN_SCANNING. */
#define NET_CCN_Scanning_FIELDS(F, S, SA) \
  F(DOUBLE, last, 1, 0, "setpoint last written") \
  F(FTIME, time_last, 1, 8, "when") \
  F(DOUBLE, next, 1, 16, "next scheduled setpoint") \
  F(FTIME, time_next, 1, 24, "when; -1 when none") \
  F(BOOL, enabled, 1, 32, "scanning on")

/* MSG_CCN_SET_SCANNING. */
#define NET_CCN_ScanningControl_FIELDS(F, S, SA) \
  F(DOUBLE, sp, 1, 0, "setpoint to apply; 9.999e-99: none") \
  F(BOOL, enable, 1, 8, "scanning on or off") \
  F(BOOL, set_enable, 1, 9, "TRUE: apply enable to the scanning switch")

/* MSG_CCN_START_CALIBRATION. */
#define NET_CCN_StartCalibration_FIELDS(F, S, SA) \
  F(INT, cycles, 1, 0, "passes through the step list")

/* MSG_CCN_STATUS. */
#define NET_CCN_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the counter is reporting") \
  F(BOOL, in_calibration, 1, 1, "a calibration runs")

/* Each D entry gives a struct's name, its size in bytes and a description; its fields are in the
   macro of the same name plus _FIELDS. Sizes include tail padding: the scanning state's last field
   ends at 32 + 1 = 33 and the size is 36, the scanning command ends at 9 + 1 = 10 and the size is
   12. Structs with doubles thus round up to four bytes, not eight. The average comes before the
   instant, which embeds it by value: 8 + 328 = 336 is where the instant's own dN starts.
   Lengthening the average shifts every instant offset after running, and the 640 total. */
#define NET_DS_CCN(D) \
  D(NET_CCN_Avg, 328, "CCN counter average") \
  D(NET_CCN_Instant, 640, "CCN counter instantaneous and running values") \
  D(NET_CCN_DMTModelResults, 80, "CCN model program inputs and result") \
  D(NET_CCN_Scanning, 36, "CCN setpoint scanning state") \
  D(NET_CCN_ScanningControl, 12, "CCN setpoint and scanning command") \
  D(NET_CCN_StartCalibration, 4, "CCN calibration start command") \
  D(NET_CCN_Status, 2, "CCN counter status")

/* The list macro is passed by its bare name. Without parentheses after it, the preprocessor leaves
   it unexpanded here, so the declaring macro can apply it with a D of its own. The list describes
   layouts, not messages: the family has eight message numbers, 14 to 21, but seven structs, since
   the console's or client's message without an entry needs no layout here. A new struct needs both
   a _FIELDS macro and a D line, with offsets and size worked out by hand, because both are written
   as plain numbers and do not follow when a field before them changes. */
NETDS_DECLARE_FAMILY(NET_DS_CCN)

#endif
