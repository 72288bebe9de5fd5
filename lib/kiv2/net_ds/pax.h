/* PAX family (199-202): the photoacoustic absorption and scattering monitor's messages. Its
 * client lives outside this system; the console only reads them. */
#ifndef KIV2_NET_DS_PAX_H
#define KIV2_NET_DS_PAX_H

#include "net_ds/netds.h"

/* MSG_PAX_AVERAGE, and the readings inside MSG_PAX_INSTANT. */
#define NET_PAX_Reading_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the reading or averaging period") \
  F(DOUBLE, ba, 1, 8, "absorption coefficient, Mm^-1") \
  F(DOUBLE, baNoise, 1, 16, "absorption noise, Mm^-1") \
  F(DOUBLE, baPhase, 1, 24, "absorption phase, deg") \
  F(DOUBLE, bs, 1, 32, "scattering coefficient, Mm^-1") \
  F(DOUBLE, p, 1, 40, "sample pressure, hPa") \
  F(DOUBLE, pInlet, 1, 48, "inlet pressure, hPa") \
  F(DOUBLE, pVacuum, 1, 56, "vacuum pressure, hPa") \
  F(DOUBLE, tSample, 1, 64, "sample temperature, C") \
  F(DOUBLE, tLaser, 1, 72, "laser temperature, C") \
  F(DOUBLE, v33, 1, 80, "3.3 V supply") \
  F(DOUBLE, v5, 1, 88, "5 V supply") \
  F(DOUBLE, v12, 1, 96, "12 V supply") \
  F(DOUBLE, vM5, 1, 104, "-5 V supply") \
  F(DOUBLE, vP5, 1, 112, "+5 V supply") \
  F(DOUBLE, aLaser, 1, 120, "laser current, A") \
  F(DOUBLE, aPhotoDiode, 1, 128, "photodiode current, A") \
  F(DOUBLE, pLaser, 1, 136, "laser power, W") \
  F(DOUBLE, laserPhase, 1, 144, "laser phase, deg") \
  F(DOUBLE, micPressure, 1, 152, "microphone pressure") \
  F(DOUBLE, qFactor, 1, 160, "resonator quality factor") \
  F(DOUBLE, rh, 1, 168, "sample relative humidity, %") \
  F(DOUBLE, frequency, 1, 176, "resonance frequency, Hz") \
  F(DOUBLE, iMic, 1, 184, "raw microphone (absorption) signal") \
  F(DOUBLE, iScat, 1, 192, "raw scattering signal") \
  F(ULONG, flags, 1, 200, "the instrument's flag word")

/* MSG_PAX_INSTANT. mode: 0 measure, 1 zero, 2 flush, 3 acoustic calibration. */
#define NET_PAX_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the reading") \
  S(NET_PAX_Reading, in, 8, "the latest reading") \
  S(NET_PAX_Reading, ra, 212, "the running average") \
  F(INT, mode, 1, 416, "the instrument's operating mode") \
  F(FTIME, next_mode, 1, 420, "when the next mode change is due, -1 for none")

/* MSG_PAX_STATUS. */
#define NET_PAX_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its instrument")

/* MSG_PAX_ZERO. */
#define NET_PAX_Zero_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the zero") \
  F(DOUBLE, ba, 1, 8, "absorption zero, Mm^-1") \
  F(DOUBLE, bs, 1, 16, "scattering zero, Mm^-1") \
  F(DOUBLE, baPhase, 1, 24, "absorption zero phase, deg") \
  F(DOUBLE, baShift, 1, 32, "shift of the absorption zero, Mm^-1") \
  F(DOUBLE, bsShift, 1, 40, "shift of the scattering zero, Mm^-1")

/* The reading precedes the instant, which holds it twice by value. A reading is 8 bytes of time,
   24 doubles of 192 and a 4-byte flag word, 204 in all, so the copies start at 8 and 212 and the
   mode follows at 416. Adding one double to the reading would move the running average by 8 and
   the mode by 16. Coefficients here are in Mm^-1, while the nephelometer families use 1/m: 25
   Mm^-1 equals 2.5e-5 1/m. */
#define NET_DS_PAX(D) \
  D(NET_PAX_Reading, 204, "one reading or average of the photoacoustic monitor") \
  D(NET_PAX_Instant, 428, "latest reading and running average of the photoacoustic monitor") \
  D(NET_PAX_Status, 1, "comms state of the photoacoustic monitor client") \
  D(NET_PAX_Zero, 48, "last zero of the photoacoustic monitor")

/* Without the 4-byte packing applied here, 8-byte alignment of the doubles would pad a reading
   from 204 to 208 bytes, and the second copy in the instant would no longer start at 212. The
   instant carries three times, its own at 0 and one in each reading at 8 and 212, so a reader has
   to choose the one that belongs to the values it takes. */
NETDS_DECLARE_FAMILY(NET_DS_PAX)

#endif
