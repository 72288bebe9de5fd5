/* LOVEPID family (162-166): up to four Love PID controllers on one serial line, by slot
 * (the same index is the same controller in every message): process values, averages,
 * setpoints, comms and addresses, and the setpoint command. The client runs outside this
 * system; the console shows it and sends it setpoints. */
#ifndef KIV2_NET_DS_LOVEPID_H
#define KIV2_NET_DS_LOVEPID_H

#include "net_ds/netds.h"

/* MSG_LOVEPID_AVERAGE. */
#define NET_LOVEPID_Avg_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "start of the average period") \
  F(A_DOUBLE, pv, 4, 8, "average process value of each controller")

/* MSG_LOVEPID_INSTANT. */
#define NET_LOVEPID_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of the readings") \
  F(A_DOUBLE, pv, 4, 8, "latest process values") \
  F(A_DOUBLE, ra, 4, 40, "their running averages")

/* MSG_LOVEPID_SETPOINTS. */
#define NET_LOVEPID_Setpoints_FIELDS(F, S, SA) \
  F(A_DOUBLE, sp, 4, 0, "the controllers' setpoints")

/* Only inside the status. */
#define NET_LOVEPID_Error_FIELDS(F, S, SA) \
  F(STRING, error, 128, 0, "last error text, empty for none")

/* MSG_LOVEPID_STATUS. */
#define NET_LOVEPID_Status_FIELDS(F, S, SA) \
  F(A_BOOL, have_comms, 4, 0, "the client talks to that controller") \
  SA(NET_LOVEPID_Error, error, 4, 4, "each controller's last error") \
  F(A_USHORT, addrs, 4, 516, "controller addresses, 0 for a slot not in use")

/* MSG_LOVEPID_SET. */
#define NET_LOVEPID_Setpoint_FIELDS(F, S, SA) \
  F(DOUBLE, sp, 1, 0, "new setpoint") \
  F(USHORT, addr, 1, 8, "the controller's address")

#define NET_DS_LOVEPID(D) \
  D(NET_LOVEPID_Avg, 40, "Love PID averages") \
  D(NET_LOVEPID_Instant, 72, "Love PID process values and running averages") \
  D(NET_LOVEPID_Setpoints, 32, "Love PID setpoints") \
  D(NET_LOVEPID_Error, 128, "Love PID error text of one controller") \
  D(NET_LOVEPID_Status, 524, "Love PID comms, errors and addresses") \
  D(NET_LOVEPID_Setpoint, 12, "Love PID setpoint command")

NETDS_DECLARE_FAMILY(NET_DS_LOVEPID)

#endif
