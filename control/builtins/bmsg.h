/* The bus side of the cut-point, display aggregator and humidograph builtins: the data of a
 * received message as its structure, and broadcasts without a destination. */
#ifndef KIV2_CONTROL_BMSG_H
#define KIV2_CONTROL_BMSG_H

#include "iomux.h"
#include "kivmsg.h"

/* The data of a message of `type` carrying the structure `T`; NULL for another type and for a
 * message without data (which the builtins ignore). */
template <class T> const T *BMSG_data(const KIVMSG_proc_msg *pm, int type)
{
    if (!pm->msg || int(pm->msg->msg) != type || !pm->pds || pm->ds_size != sizeof(T))
        return nullptr;
    return static_cast<const T *>(pm->pds);
}

/* Queues `data` to every program with `flags`, the structure named `ds_name`. */
template <class T> void BMSG_broadcast(int type, DWORD flags, const T &data, const char *ds_name)
{
    KIVMSG_queue_message(&g_lnk, type, flags, nullptr, &data, sizeof data, ds_name);
}

#endif
