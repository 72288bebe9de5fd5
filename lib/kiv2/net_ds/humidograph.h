/* HUMIDOGRAPH family (128-131): the humidograph's setpoints, their hourly schedule and the
 * operator's commands to the control program's humidograph builtin. */
#ifndef KIV2_NET_DS_HUMIDOGRAPH_H
#define KIV2_NET_DS_HUMIDOGRAPH_H

#include "net_ds/netds.h"

/* MSG_HUMIDOGRAPH_CHANGE_SETPOINT; member of the status. A missing value (9.999e-99) or a
 * range of -1 leaves that output alone. */
#define NET_HUMIDOGRAPH_Setpoint_FIELDS(F, S, SA) \
  F(DOUBLE, a, 1, 0, "humidity setpoint of channel A, 0 to 100") \
  F(DOUBLE, b, 1, 8, "humidity setpoint of channel B, 0 to 100") \
  F(DOUBLE, pump, 1, 16, "pump setting, -100 to 100") \
  F(INT, range, 1, 24, "pump range: 1 high, 0 low, -1 unchanged")

/* MSG_HUMIDOGRAPH_SCANNING, MSG_HUMIDOGRAPH_SET_SCANNING. */
#define NET_HUMIDOGRAPH_Scanning_FIELDS(F, S, SA) \
  F(BOOL, enable, 1, 0, "the hourly schedule drives the setpoints")

/* MSG_HUMIDOGRAPH_STATUS. */
#define NET_HUMIDOGRAPH_Status_FIELDS(F, S, SA) \
  S(NET_HUMIDOGRAPH_Setpoint, sp_cur, 0, "the setpoint on the outputs") \
  F(FTIME, time_cur, 1, 28, "when it was applied") \
  S(NET_HUMIDOGRAPH_Setpoint, sp_next, 36, "the next scheduled setpoint; all missing, range -1 none") \
  F(FTIME, time_next, 1, 64, "its time; -1 none")

#define NET_DS_HUMIDOGRAPH(D) \
  D(NET_HUMIDOGRAPH_Setpoint, 28, "humidograph setpoint") \
  D(NET_HUMIDOGRAPH_Scanning, 1, "humidograph schedule on or off") \
  D(NET_HUMIDOGRAPH_Status, 72, "current and next humidograph setpoint")

NETDS_DECLARE_FAMILY(NET_DS_HUMIDOGRAPH)

#endif
