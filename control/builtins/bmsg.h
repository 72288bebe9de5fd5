/* The bus side of the builtins: the data of a received message as its structure, broadcasts
 * without a destination, and the owners' requests to drive their outputs again. */
#ifndef KIV2_CONTROL_BMSG_H
#define KIV2_CONTROL_BMSG_H

#include "iomux.h"
#include "kivmsg.h"

#include <cstring>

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

/* The kinds of output a builtin drives, as bits. */
enum { BMSG_DIGITAL = 1, BMSG_ANALOG = 2 };

/* The kinds of output whose owners ask to hear their states again: a program that owns
 * outputs asks at its start (MSG_IO_RESEND_DIGITAL, MSG_IO_RESEND_REAL) and starts from
 * outputs of its own, so the builtins drive theirs again (an owner ignores an unchanged
 * state). The control program's own request, made at its start, asks nothing of them: its
 * builtins have just driven their outputs. 0 for every other message. */
inline unsigned BMSG_outputs_asked(const KIVMSG_proc_msg *pm)
{
    if (!pm->msg || strcmp(pm->src_name, CONTROL_NAME) == 0)
        return 0;
    if (pm->msg->msg == MSG_IO_RESEND_DIGITAL)
        return BMSG_DIGITAL;
    return pm->msg->msg == MSG_IO_RESEND_REAL ? BMSG_ANALOG : 0;
}

#endif
