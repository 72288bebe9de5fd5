/* UMAC family (246-251): a uMAC I/O module's analog inputs, analog outputs, digital bits,
 * comms and error state, and the two output commands. The module's client runs outside this
 * system; the console shows it and sends it the output commands. */
#ifndef KIV2_NET_DS_UMAC_H
#define KIV2_NET_DS_UMAC_H

#include "net_ds/netds.h"

/* Only inside the others. */
#define NET_UMAC_AnalogIn_FIELDS(F, S, SA) \
  F(A_DOUBLE, ch, 62, 0, "the analog input channels") \
  F(INT, n_ch, 1, 496, "channels in use") \
  F(DOUBLE, temp, 1, 500, "internal temperature, C") \
  F(DOUBLE, psu_volts, 1, 508, "supply voltage")

#define NET_UMAC_AnalogOut_FIELDS(F, S, SA) \
  F(A_DOUBLE, ch, 2, 0, "the two analog outputs")

#define NET_UMAC_DIO_FIELDS(F, S, SA) \
  F(UINT, bits, 1, 0, "digital bits, port 0 in the low byte") \
  F(INT, n_ch, 1, 4, "8-bit digital ports in use, 0 to 4")

/* MSG_UMAC_AVERAGE. */
#define NET_UMAC_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  S(NET_UMAC_AnalogIn, ain, 8, "the period's averages")

/* MSG_UMAC_INSTANT. */
#define NET_UMAC_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the readings") \
  S(NET_UMAC_AnalogIn, analog_in, 8, "latest readings") \
  S(NET_UMAC_AnalogIn, ra_analog_in, 524, "running averages") \
  S(NET_UMAC_AnalogOut, analog_out, 1040, "outputs in force") \
  S(NET_UMAC_DIO, dio, 1056, "digital state")

/* MSG_UMAC_STATUS. */
#define NET_UMAC_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the client talks to its module")

/* MSG_UMAC_ERROR_STATUS. */
#define NET_UMAC_ErrorStatus_FIELDS(F, S, SA) \
  F(INT, last_error, 1, 0, \
    "0 none; >0 module code; -1 timeout, -2 CRC, -3 parse, -4 sequence; other <0 other")

/* MSG_UMAC_SET_AO. */
#define NET_UMAC_SetAO_FIELDS(F, S, SA) \
  F(INT, ch, 1, 0, "output index, 0 or 1") \
  F(DOUBLE, val, 1, 4, "new output value")

/* MSG_UMAC_SET_DO. */
#define NET_UMAC_SetDO_FIELDS(F, S, SA) \
  F(UINT, bits, 1, 0, "new digital output value") \
  F(UINT, mask, 1, 4, "the bits to change")

#define NET_DS_UMAC(D) \
  D(NET_UMAC_AnalogIn, 516, "uMAC analog inputs") \
  D(NET_UMAC_AnalogOut, 16, "uMAC analog outputs") \
  D(NET_UMAC_DIO, 8, "uMAC digital bits") \
  D(NET_UMAC_Avg, 524, "uMAC averages") \
  D(NET_UMAC_Instant, 1064, "uMAC latest readings, running averages, outputs and bits") \
  D(NET_UMAC_Status, 1, "uMAC comms status") \
  D(NET_UMAC_ErrorStatus, 4, "uMAC error status") \
  D(NET_UMAC_SetAO, 12, "uMAC analog output command") \
  D(NET_UMAC_SetDO, 8, "uMAC digital output command")

NETDS_DECLARE_FAMILY(NET_DS_UMAC)

#endif
