/* The temperature controller display ("watlow"): setpoint, latest value and last average of
 * channels A and B, and the controller's error number. It sends nothing. */
#include "dispgen.h"
#include "outsidedisp.h"
#include "outside_logic.h"

namespace {

struct WATLOW_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_WATLOW_Avg avg;
    NET_WATLOW_Channels instant;
    NET_WATLOW_Channels sps;
    NET_WATLOW_Status status;
    BOOL is_logging;
};

BOOL WATLOW_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    WATLOW_prv_data *p = static_cast<WATLOW_prv_data *>(private_data);
    p->avg = {-1.0, MISSING_VALUE, MISSING_VALUE};
    p->instant = p->sps = {MISSING_VALUE, MISSING_VALUE};
    p->status = {0, FALSE};
    p->is_logging = TRUE;
    /* 33 columns: the heading row is 31 characters wide, and the value columns sit under it. */
    return INSTDISP_init(&p->head, mps, 33, 6);
}

void WATLOW_update(void *private_data, DISPLAY_common_params *, void *)
{
    WATLOW_prv_data *p = static_cast<WATLOW_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    outsidedisp::put_rows(&p->head, 1, WATLOW_rows(p->sps, p->instant, p->avg));
    std::string state = WATLOW_state_line(p->status);
    if (!p->status.have_comms)
        INSTDISP_draw_blinking(&p->head, 4, state.c_str());
    else if (!state.empty())
        WINS_center_string(p->head.win, state.c_str(), 4);
}

void WATLOW_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    WATLOW_prv_data *p = static_cast<WATLOW_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm) || !pm->pds || !pm->msg)
        return;
    switch (pm->msg->msg) {
    case MSG_WATLOW_AVERAGE: outsidedisp::take(p->avg, pm); break;
    case MSG_WATLOW_INSTANT: outsidedisp::take(p->instant, pm); break;
    case MSG_WATLOW_SETPOINTS: outsidedisp::take(p->sps, pm); break;
    case MSG_WATLOW_STATUS: outsidedisp::take(p->status, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging);
    }
}

} // namespace

const DISPLAY_DECL DDCL_watlow = {
    sizeof(WATLOW_prv_data), WATLOW_init, INSTDISP_head_cleanup, WATLOW_update, WATLOW_msg_proc,
    INSTDISP_head_keypress, nullptr,
};
