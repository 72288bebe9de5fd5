/* The hygrometer display ("hygrometer"): temperature, dew point and relative humidity as the
 * latest reading and the running average, and the instrument's alarm and balance cycle. */
#include "dispgen.h"
#include "instdisp.h"

#include "netmsg.h"

namespace {

// Stores the latest records from one hygrometer client and redraws a 27 by 7 window from them. The
// message hook only overwrites the stored records; the update hook reads them at the next redraw.
// The head must stay the first member, because the cleanup and keypress hooks in the declaration
// cast the record's address straight to the head.
struct HYGROMETER_prv_data {
    INSTDISP_head head;
    NET_HYGROMETER_Avg avg; /* kept, not shown */
    NET_HYGROMETER_Instant instant;
    NET_HYGROMETER_Status status;
    BOOL is_logging;
};

BOOL HYGROMETER_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<HYGROMETER_prv_data *>(private_data);
    constexpr double M = MISSING_VALUE;
    // The values are positional, so their order must follow the structures' fields. Until the
    // first instant arrives the rows print the missing-value placeholder.
    p->avg = {-1.0, M, M, M};
    p->instant = {-1.0, M, M, M, M, M, M};
    p->status = {FALSE, FALSE, FALSE};
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 27, 7);
}

void HYGROMETER_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<HYGROMETER_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    const NET_HYGROMETER_Instant &in = p->instant;
    INSTDISP_print(h, 1, 1, "         Instant  Average");
    INSTDISP_print(h, 2, 1, "T (C):   *~2.1f     *~2.1f", in.T, in.T_avg);
    INSTDISP_print(h, 3, 1, "Td (C):  *~2.1f     *~2.1f", in.Td, in.Td_avg);
    INSTDISP_print(h, 4, 1, "RH (%%): *~2.1f     *~2.1f", in.rh, in.rh_avg);
    // One row serves three states, so the order is a priority: lost contact hides an alarm, and an
    // alarm hides the ABC cycle.
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(h, 5);
    else if (p->status.alarm)
        WINS_center_string(h->win, "ALARM", 5);
    else if (p->status.abc_cycle)
        WINS_center_string(h->win, "ABC cycle in progress", 5);
}

void HYGROMETER_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<HYGROMETER_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // INSTDISP_log_info does not look at the sender, so this test keeps another client's logging
    // state out of this display.
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    INSTDISP_take(&p->head, pm, MSG_HYGROMETER_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_HYGROMETER_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_HYGROMETER_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

} // namespace

const DISPLAY_DECL DDCL_hygrometer = {
    sizeof(HYGROMETER_prv_data), HYGROMETER_init,     INSTDISP_head_cleanup, HYGROMETER_update,
    HYGROMETER_msg_proc,         INSTDISP_head_keypress, nullptr,
};
