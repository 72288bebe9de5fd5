/* FILTER family (94-103): the filter sampler's state and the filter-bypass locks. */
#ifndef KIV2_NET_DS_FILTER_H
#define KIV2_NET_DS_FILTER_H

#include "net_ds/netds.h"

/* MSG_FILTER_STATUS. */
#define NET_FILTER_Status_FIELDS(F, S, SA) \
  F(BOOL, bypassed, 1, 0, "every filter output off; the volume counts to the bypass") \
  F(BOOL, done, 1, 1, "the sequence of eight filters has ended") \
  F(BOOL, changing, 1, 2, "a manual filter change is in progress") \
  F(INT, current_filter, 1, 4, "index 0 to 7 of the filter in use") \
  F(FTIME, time_started, 1, 8, "when the filter in use started") \
  F(FTIME, time_next, 1, 16, "when the next filter starts; missing while done or changing") \
  F(A_DOUBLE, volumes, 8, 24, "m3 drawn through each filter") \
  F(DOUBLE, V_bypass, 1, 88, "m3 drawn through the bypass")

/* Three flags fill bytes 0 to 2 and byte 3 is padding, so that current_filter starts at 4. The
   eight volumes start at 24, which puts filter index 7 at 24 + 7 * 8 = 80 and V_bypass at 88,
   ending at 96. */
#define NET_DS_FILTER(D) \
  D(NET_FILTER_Status, 96, "filter sampler state")

/* It stands after the field table and the list, since macros must be defined before the point
   where they are expanded. */
NETDS_DECLARE_FAMILY(NET_DS_FILTER)

#endif
