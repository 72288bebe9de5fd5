/* CR1000 family (84-88): the datalogger client's analog inputs, output word, comms and error
 * status, and the console's output command. */
#ifndef KIV2_NET_DS_CR1000_H
#define KIV2_NET_DS_CR1000_H

#include "net_ds/netds.h"

/* The analog inputs, supply voltage and internal temperature of one poll or one average. */
#define NET_CR1000_AnalogIn_FIELDS(F, S, SA) \
  F(A_DOUBLE, ch, 32, 0, "analog inputs 0 to 31; 9.999e-99 for inputs not in use") \
  F(INT, n_ch, 1, 256, "inputs in use") \
  F(DOUBLE, temp, 1, 260, "internal temperature, C") \
  F(DOUBLE, psu_volts, 1, 268, "supply voltage, V")

/* Here n_ch counts ports of eight, unlike the analog n_ch, which counts single inputs. Logical
   output 10 is bit 10, in the second port, and the 32-bit word has room for four ports. This
   struct travels only inside the instant. */
#define NET_CR1000_DIO_FIELDS(F, S, SA) \
  F(UINT, bits, 1, 0, "output word: bit i is logical output i") \
  F(INT, n_ch, 1, 4, "digital ports of 8 outputs in use")

/* MSG_CR1000_INSTANT. */
#define NET_CR1000_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of sending") \
  S(NET_CR1000_AnalogIn, analog_in, 8, "latest values") \
  S(NET_CR1000_AnalogIn, ra_analog_in, 284, "running averages of the period") \
  S(NET_CR1000_DIO, dio, 560, "output word")

/* MSG_CR1000_AVERAGE. */
#define NET_CR1000_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  S(NET_CR1000_AnalogIn, ain, 8, "the period's means")

/* MSG_CR1000_STATUS. */
#define NET_CR1000_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the datalogger answers")

/* MSG_CR1000_ERROR_STATUS. */
#define NET_CR1000_ErrorStatus_FIELDS(F, S, SA) \
  F(STRING, error, 64, 0, "the datalogger's error text; empty after a good exchange")

/* MSG_CR1000_SET_DO. */
#define NET_CR1000_SetDO_FIELDS(F, S, SA) \
  F(UINT, bits, 1, 0, "requested states, bit i logical output i") \
  F(UINT, mask, 1, 4, "outputs to set")

/* The analog inputs and the output word are listed before the instant that embeds them. Two analog
   blocks of 276 bytes after the time put the word at 8 + 276 + 276 = 560. In the output command,
   bits 0x5 with mask 0x4 names output 2 alone; output 0 is outside the mask. */
#define NET_DS_CR1000(D) \
  D(NET_CR1000_AnalogIn, 276, "datalogger analog inputs") \
  D(NET_CR1000_DIO, 8, "datalogger output word") \
  D(NET_CR1000_Instant, 568, "datalogger instantaneous values") \
  D(NET_CR1000_Avg, 284, "datalogger average") \
  D(NET_CR1000_Status, 1, "datalogger comms status") \
  D(NET_CR1000_ErrorStatus, 64, "datalogger error text") \
  D(NET_CR1000_SetDO, 8, "datalogger output command")

/* The declaration takes the whole list, so the console's command and the client's reports share
   one set of layouts. */
NETDS_DECLARE_FAMILY(NET_DS_CR1000)

#endif
