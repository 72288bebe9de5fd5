/* CUTPOINTS family (89-92): the impactor's cut size, its hourly schedule and the operator's
 * commands to the control program's cut-point builtin. */
#ifndef KIV2_NET_DS_CUTPOINTS_H
#define KIV2_NET_DS_CUTPOINTS_H

#include "net_ds/netds.h"

/* MSG_CUTPOINTS_CHANGE_CUTPOINT; member of the status. */
#define NET_CUTPOINTS_Cutpoint_FIELDS(F, S, SA) \
  F(INT, val, 1, 0, "-1 none, 0 coarse (10 um), 1 fine (1 um), 2 fine just after a scheduled switch")

/* MSG_CUTPOINTS_SCANNING, MSG_CUTPOINTS_SET_SCANNING. */
#define NET_CUTPOINTS_Scanning_FIELDS(F, S, SA) \
  F(BOOL, enable, 1, 0, "the hourly schedule drives the impactor")

/* MSG_CUTPOINTS_STATUS. */
#define NET_CUTPOINTS_Status_FIELDS(F, S, SA) \
  S(NET_CUTPOINTS_Cutpoint, cp_cur, 0, "the cut on the output") \
  F(FTIME, time_cur, 1, 4, "when it was applied") \
  S(NET_CUTPOINTS_Cutpoint, cp_next, 12, "the next scheduled cut; -1 none") \
  F(FTIME, time_next, 1, 16, "its nominal time; -1 none")

#define NET_DS_CUTPOINTS(D) \
  D(NET_CUTPOINTS_Cutpoint, 4, "impactor cut size") \
  D(NET_CUTPOINTS_Scanning, 1, "cut-point schedule on or off") \
  D(NET_CUTPOINTS_Status, 24, "current and next cut size")

NETDS_DECLARE_FAMILY(NET_DS_CUTPOINTS)

#endif
