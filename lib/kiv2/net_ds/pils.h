/* PILS family (203-209): a liquid sampler's state and comms, and the console's commands to
 * its action queue. The sampler's client runs outside this system. */
#ifndef KIV2_NET_DS_PILS_H
#define KIV2_NET_DS_PILS_H

#include "net_ds/netds.h"

/* MSG_PILS_INSTANT. */
#define NET_PILS_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the state") \
  F(STRING, mode, 64, 8, "the sampler's mode") \
  F(STRING, submode, 64, 72, "the step within the mode") \
  F(STRING, error, 64, 136, "current error text, empty when none") \
  F(DOUBLE, T_tip, 1, 200, "tip temperature, C") \
  F(DOUBLE, T_heater, 1, 208, "heater temperature, C") \
  F(DOUBLE, Q, 1, 216, "flow, lpm") \
  F(BOOL, sample, 1, 224, "valve: TRUE sample, FALSE filter") \
  F(INT, tip_pos, 1, 228, "carousel position") \
  F(INT, vials_left, 1, 232, "vials remaining") \
  F(INT, sec_rem, 1, 236, "seconds remaining")

/* MSG_PILS_QUEUE_FILTER and MSG_PILS_QUEUE_SAMPLE. */
#define NET_PILS_Acquire_FIELDS(F, S, SA) \
  F(INT, n, 1, 0, "number to acquire, 1 to 99")

/* MSG_PILS_STATUS. */
#define NET_PILS_Status_FIELDS(F, S, SA) \
  F(BOOL, have_comms, 1, 0, "the sampler answers")

#define NET_DS_PILS(D) \
  D(NET_PILS_Instant, 240, "liquid sampler state") \
  D(NET_PILS_Acquire, 4, "liquid sampler acquisition count") \
  D(NET_PILS_Status, 1, "liquid sampler comms status")

NETDS_DECLARE_FAMILY(NET_DS_PILS)

#endif
