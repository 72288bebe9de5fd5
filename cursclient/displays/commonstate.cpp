/* The common state ("PERSISTENT_COMMONSTATE"), without a window: the span-check durations
 * that every console offers next. Any console that starts a span check broadcasts the
 * durations it used, and every console takes them over. */
#include "dispgen.h"
#include "nephview.h"

#include <cstdio>
#include <cstring>

namespace {

BOOL COMMONSTATE_init(void *, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    NEPHVIEW_default_durations(&g_spancheck_duration);
    return TRUE;
}

void COMMONSTATE_cleanup(void *) {}

/* The durations are kept and replayed to later consoles: a value a dialog cannot offer
 * (0, not finite, beyond 9999 s) would spoil every console's defaults, so it is ignored. */
void COMMONSTATE_msg_proc(void *, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->msg || pm->msg->msg != MSG_COMMON_NEPH_SPANCHECK_DURATION || !pm->pds)
        return;
    NET_COMMON_Neph_SpancheckDuration d;
    memcpy(&d, pm->pds, sizeof d);
    if (NEPHVIEW_durations_valid(d))
        g_spancheck_duration = d;
    else
        fprintf(stderr, "Span-check durations from %s ignored: each must be 1 to 9999 s\n",
                pm->src_name);
}

} // namespace

const DISPLAY_DECL DDCL_commonstate = {
    0, COMMONSTATE_init, COMMONSTATE_cleanup, nullptr, COMMONSTATE_msg_proc, nullptr, nullptr,
};
