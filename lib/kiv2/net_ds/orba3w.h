/* ORBA3W family (22-36): the three-wavelength filter absorption photometer's messages. Blue,
 * green, red are indexes 0, 1, 2; per-spot arrays are indexed spot - 1; per-channel ones by
 * channel 0 to 9 (channel 9 is the reference of the odd spots, channel 0 of the even ones). */
#ifndef KIV2_NET_DS_ORBA3W_H
#define KIV2_NET_DS_ORBA3W_H

#include "net_ds/netds.h"

/* The intensities of a filter (MSG_ORBA3W_LASTSTABLITY, MSG_ORBA3W_WHITEFILTER). */
#define NET_ORBA3W_Intensities_FIELDS(F, S, SA) \
  F(A_DOUBLE, IB, 10, 0, "blue intensity per channel") \
  F(A_DOUBLE, IG, 10, 80, "green intensity per channel") \
  F(A_DOUBLE, IR, 10, 160, "red intensity per channel") \
  F(A_DOUBLE, ID, 10, 240, "dark reading per channel") \
  F(A_DOUBLE, InB, 8, 320, "normalised blue intensity per spot (dark-corrected, over its reference)") \
  F(A_DOUBLE, InG, 8, 384, "normalised green intensity per spot") \
  F(A_DOUBLE, InR, 8, 448, "normalised red intensity per spot")

/* MSG_ORBA3W_INSTANT: one report. */
#define NET_ORBA3W_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time the report was processed") \
  F(A_DOUBLE, bap, 3, 8, "instantaneous absorption coefficient, m^-1") \
  F(A_DOUBLE, tr, 3, 32, "transmittance of the active spot") \
  F(A_DOUBLE, Isam, 3, 56, "dark-corrected sample intensity of the active spot") \
  F(A_DOUBLE, Iref, 3, 80, "dark-corrected intensity of its reference channel") \
  F(A_DOUBLE, Inormrsd, 3, 104, "relative standard deviation of the normalisation windows") \
  F(DOUBLE, Q, 1, 128, "sample flow, slpm, after Cal;Q (0 while the flow is stopped)") \
  F(DOUBLE, T, 1, 136, "air temperature, C") \
  F(DOUBLE, T_case, 1, 144, "case temperature, C") \
  F(DOUBLE, VQ, 1, 152, "smoothed flow sensor voltage") \
  F(USHORT, spot_index, 1, 160, "the reported spot") \
  F(USHORT, flags, 1, 162, "instrument flags") \
  S(NET_ORBA3W_Intensities, in, 164, "raw intensities per channel, normalised ones per spot") \
  F(A_DOUBLE, IrwB, 8, 676, "normalised blue per spot over that of the last white filter") \
  F(A_DOUBLE, IrwG, 8, 740, "the same, green") \
  F(A_DOUBLE, IrwR, 8, 804, "the same, red") \
  F(A_DOUBLE, IrzB, 8, 868, "normalised blue per spot over that of the filter when last stable") \
  F(A_DOUBLE, IrzG, 8, 932, "the same, green") \
  F(A_DOUBLE, IrzR, 8, 996, "the same, red") \
  F(A_DOUBLE, IngB, 8, 1060, "rsd of the normalised blue stability window per spot") \
  F(A_DOUBLE, IngG, 8, 1124, "the same, green") \
  F(A_DOUBLE, IngR, 8, 1188, "the same, red") \
  F(A_DOUBLE, IgB, 10, 1252, "rsd of the raw blue stability window per channel") \
  F(A_DOUBLE, IgG, 10, 1332, "the same, green") \
  F(A_DOUBLE, IgR, 10, 1412, "the same, red") \
  F(A_DOUBLE, IgD, 10, 1492, "the same, dark")

/* MSG_ORBA3W_AVERAGE. */
#define NET_ORBA3W_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the averaging period") \
  F(A_DOUBLE, bap, 3, 8, "absorption coefficient of the period, m^-1") \
  F(A_DOUBLE, tr, 3, 32, "transmittance at the start of the period") \
  F(DOUBLE, Q, 1, 56, "average flow, slpm") \
  F(DOUBLE, Qt, 1, 64, "volume drawn through the active spot at the end, m^3") \
  F(DOUBLE, T, 1, 72, "average air temperature, C") \
  F(DOUBLE, T_case, 1, 80, "average case temperature, C") \
  F(USHORT, flags, 1, 88, "not filled (0)")

/* MSG_ORBA3W_FILTERSTATUS: the client's saved position, kept by the message server. */
#define NET_ORBA3W_FilterStatus_FIELDS(F, S, SA) \
  F(INT, status, 1, 0, "filter and spot state, 0 to 9") \
  F(USHORT, active_spot, 1, 4, "active spot, or the pause spot while paused") \
  F(INT, paused, 1, 8, "0 not paused, 1 paused while running, 2 paused before normalisation") \
  F(DOUBLE, pause_Qt, 1, 12, "volume through the pause spot before the pause, m^3") \
  F(DOUBLE, Qt, 1, 20, "volume through the active spot, m^3") \
  F(FTIME, real_time, 1, 28, "time of sending") \
  F(UINT, orba_time, 1, 36, "instrument time of the latest report") \
  F(USHORT, orba_filter_number, 1, 40, "instrument filter number of the latest report") \
  F(STRING, serial_number, 16, 42, "instrument serial number, terminated") \
  F(A_DOUBLE, In, 3, 60, "normalisation of the active spot")

/* MSG_ORBA3W_STATUS. */
#define NET_ORBA3W_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "comms with the instrument stand")

/* Intensities come first because the instant holds them by value. Their per-channel arrays have 10
   elements (80 bytes) and their per-spot arrays 8 (64 bytes), so 4 x 80 + 3 x 64 = 512. For spot 8
   the index is 7: its normalised blue value lies at 320 + 56 = 376 in the block and at 164 + 376 =
   540 in the instant. Using a spot number as the index reads the next spot, and for spot 8 it runs
   past the array. The average's fields end at byte 90, and alignment to 4 rounds its size to 92. */
#define NET_DS_ORBA3W(D) \
  D(NET_ORBA3W_Intensities, 512, "the intensities of a filter") \
  D(NET_ORBA3W_Instant, 1572, "one report of the photometer") \
  D(NET_ORBA3W_Avg, 92, "one average of the photometer") \
  D(NET_ORBA3W_FilterStatus, 84, "the photometer client's saved filter and spot position") \
  D(NET_ORBA3W_Status, 1, "the photometer client's comms state")

/* Four-byte packing shapes several of these layouts. In the instant the intensities start at 164,
   right after two 2-byte fields, where 8-byte alignment would move them to 168. In the filter
   status, active_spot ends at 6 and paused starts at 8, while the 16-byte serial number runs from
   42 to 58 and two padding bytes bring the normalisation to 60. The checks compare offsets and
   total size, not the meaning of a field, so two neighbours of equal type can be swapped
   unnoticed. The instant's field T does not clash with the alias T of the checks, which is
   declared in a separate struct. */
NETDS_DECLARE_FAMILY(NET_DS_ORBA3W)

#endif
