/* The catalogue table: one NETMSG_entry per type, in type order, built from NETMSG_LIST. */
#ifndef KIV2_GENERATED_NET_MSG_DESC_H
#define KIV2_GENERATED_NET_MSG_DESC_H

#include "netmsg.h"

/* _nmsg_list_ext[i].msg == i for every i below _nmsg_list_count_ext. */
extern const NETMSG_entry _nmsg_list_ext[];
extern const size_t _nmsg_list_count_ext;

#endif
