/* NEPHAURORA3000 family (172-178): the Aurora 3000 three-wavelength nephelometer's own
 * messages. Its client sends all of them but 174, which the console sends it. Arrays hold
 * blue, green, red; every double without a value holds 9.999e-99. */
#ifndef KIV2_NET_DS_NEPHAURORA3000_H
#define KIV2_NET_DS_NEPHAURORA3000_H

#include "net_ds/netds.h"

/* Field lists describe the Aurora nephelometer's messages, and the family macro at the end makes
   structs and layout checks of them. Readings are built in layers: the scattering and counts
   blocks go into the average, and the instant holds both blocks again plus a whole average. A
   change to a block therefore has to be followed through the offsets of the average and the
   instant and through the sizes in the family list. */
#define NET_NEPHAURORA3000_Scattering_FIELDS(F, S, SA) \
  F(A_DOUBLE, bsp, 3, 0, "total scattering") \
  F(A_DOUBLE, bbsp, 3, 24, "backscattering")

/* Three arrays of 24 bytes and one double make 80 bytes. The dark count is a single value, not one
   per wavelength, so code that loops over the three colours must not index it. */
#define NET_NEPHAURORA3000_Counts_FIELDS(F, S, SA) \
  F(A_DOUBLE, total, 3, 0, "total-scatter counts") \
  F(A_DOUBLE, back, 3, 24, "backscatter counts") \
  F(A_DOUBLE, ref, 3, 48, "reference counts") \
  F(DOUBLE, dark, 1, 72, "dark count")

/* MSG_NEPHAURORA3000_AVERAGE; also the running average of the instant. */
#define NET_NEPHAURORA3000_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the period") \
  S(NET_NEPHAURORA3000_Scattering, s, 8, "scattering") \
  S(NET_NEPHAURORA3000_Counts, c, 56, "counts") \
  F(DOUBLE, T_sample, 1, 136, "sample temperature, degrees C") \
  F(DOUBLE, T_cell, 1, 144, "cell temperature, degrees C") \
  F(DOUBLE, RH_sample, 1, 152, "sample relative humidity, %") \
  F(DOUBLE, P_sample, 1, 160, "sample pressure, hPa") \
  F(DOUBLE, aGR, 1, 168, "green/red Angstrom exponent of total scattering") \
  F(DOUBLE, abGR, 1, 176, "green/red Angstrom exponent of backscattering")

/* MSG_NEPHAURORA3000_INSTANT: the latest reading and the running average. */
#define NET_NEPHAURORA3000_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  S(NET_NEPHAURORA3000_Scattering, s, 8, "scattering of the reading") \
  S(NET_NEPHAURORA3000_Counts, c, 56, "counts of the reading") \
  S(NET_NEPHAURORA3000_Avg, running, 136, "the running average") \
  F(BOOL, ambient, 1, 320, "not used by the console") \
  F(DOUBLE, T_sample, 1, 324, "sample temperature, degrees C") \
  F(DOUBLE, T_cell, 1, 332, "cell temperature, degrees C") \
  F(DOUBLE, RH_sample, 1, 340, "sample relative humidity, %") \
  F(DOUBLE, P_sample, 1, 348, "sample pressure, hPa") \
  F(DOUBLE, aGR, 1, 356, "green/red Angstrom exponent of total scattering") \
  F(DOUBLE, abGR, 1, 364, "green/red Angstrom exponent of backscattering")

/* MSG_NEPHAURORA3000_ZERO: the background of the last zero and its change at that zero. */
#define NET_NEPHAURORA3000_Zero_FIELDS(F, S, SA) \
  F(A_DOUBLE, bspBK, 3, 0, "background total scattering") \
  F(A_DOUBLE, bbspBK, 3, 24, "background backscattering") \
  F(A_DOUBLE, bspBKshift, 3, 48, "change of the background total scattering") \
  F(A_DOUBLE, bbspBKshift, 3, 72, "change of the background backscattering")

/* MSG_NEPHAURORA3000_ZEROSCHEDULE. */
#define NET_NEPHAURORA3000_ZeroSchedule_FIELDS(F, S, SA) \
  F(FTIME, time_next, 1, 0, "time of the next zero; -1 none planned")

/* MSG_NEPHAURORA3000_MODES. */
#define NET_NEPHAURORA3000_Modes_FIELDS(F, S, SA) \
  F(USHORT, flags, 1, 0, "the instrument's flags")

/* MSG_NEPHAURORA3000_STATUS. */
#define NET_NEPHAURORA3000_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument")

/* Blocks precede the structures that hold them, because each entry defines its struct at that
   point. The average is 8 + 48 + 80 + 6 doubles of 8 = 184 bytes; the instant places it at 136, so
   its own fields resume at 136 + 184 = 320. */
#define NET_DS_NEPHAURORA3000(D) \
  D(NET_NEPHAURORA3000_Scattering, 48, "Aurora nephelometer scattering") \
  D(NET_NEPHAURORA3000_Counts, 80, "Aurora nephelometer counts") \
  D(NET_NEPHAURORA3000_Avg, 184, "Aurora nephelometer average") \
  D(NET_NEPHAURORA3000_Instant, 372, "Aurora nephelometer reading and running average") \
  D(NET_NEPHAURORA3000_Zero, 96, "Aurora nephelometer zero") \
  D(NET_NEPHAURORA3000_ZeroSchedule, 8, "Aurora nephelometer next zero") \
  D(NET_NEPHAURORA3000_Modes, 2, "Aurora nephelometer flags") \
  D(NET_NEPHAURORA3000_Status, 1, "Aurora nephelometer client status")

/* Packing to 4 bytes is what puts T_sample of the instant at 324, three padding bytes after the
   one-byte ambient at 320. A wrong offset or size stops the build here instead of shifting values
   in a message. */
NETDS_DECLARE_FAMILY(NET_DS_NEPHAURORA3000)

#endif
