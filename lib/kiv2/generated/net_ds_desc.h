/* The structure descriptors: one NETDSD_entry per structure of every family in
 * net_ds/families.h, in family order. */
#ifndef KIV2_GENERATED_NET_DS_DESC_H
#define KIV2_GENERATED_NET_DS_DESC_H

#include "netmsg.h"

extern const NETDSD_entry *const _nds_list_ext[];
extern const size_t _nds_list_count_ext;

#endif
