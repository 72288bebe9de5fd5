/* Every message family that declares structures. Adding a family: write net_ds/<family>.h in
 * the form of net_ds/netds.h and add its include and its entry below. */
#ifndef KIV2_NET_DS_FAMILIES_H
#define KIV2_NET_DS_FAMILIES_H

#include "net_ds/server.h"
#include "net_ds/caps.h"
#include "net_ds/ccn.h"
#include "net_ds/common_cnc.h"
#include "net_ds/common_neph.h"
#include "net_ds/common_psap.h"
#include "net_ds/cpc3010.h"
#include "net_ds/cpc3022.h"
#include "net_ds/cpc3703.h"
#include "net_ds/cpc3775.h"
#include "net_ds/cpcpulse.h"
#include "net_ds/cr1000.h"
#include "net_ds/cutpoints.h"
#include "net_ds/dispaggregator.h"
#include "net_ds/filter.h"
#include "net_ds/genericpid.h"
#include "net_ds/grimm.h"
#include "net_ds/humidograph.h"
#include "net_ds/io.h"
#include "net_ds/lasair.h"
#include "net_ds/log.h"
#include "net_ds/maap.h"
#include "net_ds/messaging.h"
#include "net_ds/orba3w.h"
#include "net_ds/ozonemon.h"
#include "net_ds/pax.h"
#include "net_ds/psap.h"
#include "net_ds/test.h"

/* This is a list of lists: X gets the name of a family's list macro and can apply that to a second
   macro, so X(NET_DS_LOG) can lead to D(NET_LOG_SetState, 1, ...) and its siblings. The include
   and the entry are both needed. With the include alone, code that walks this list passes the
   family by; with the entry alone, the name is no macro and stays as plain text where X applies
   it. Entries follow the order of the includes. */
#define NET_DS_FAMILIES(X) \
  X(NET_DS_SERVER) \
  X(NET_DS_CAPS) \
  X(NET_DS_CCN) \
  X(NET_DS_COMMON_CNC) \
  X(NET_DS_COMMON_NEPH) \
  X(NET_DS_COMMON_PSAP) \
  X(NET_DS_CPC_3010) \
  X(NET_DS_CPC_3022) \
  X(NET_DS_CPC_3703) \
  X(NET_DS_CPC_3775) \
  X(NET_DS_CPC_PULSE) \
  X(NET_DS_CR1000) \
  X(NET_DS_CUTPOINTS) \
  X(NET_DS_DISPAGGREGATOR) \
  X(NET_DS_FILTER) \
  X(NET_DS_GENERICPID) \
  X(NET_DS_GRIMM) \
  X(NET_DS_HUMIDOGRAPH) \
  X(NET_DS_IO) \
  X(NET_DS_LASAIR) \
  X(NET_DS_LOG) \
  X(NET_DS_MAAP) \
  X(NET_DS_MESSAGING) \
  X(NET_DS_ORBA3W) \
  X(NET_DS_OZONEMON) \
  X(NET_DS_PAX) \
  X(NET_DS_PSAP) \
  X(NET_DS_TEST)

#endif
