/* The weather station display ("zeno"): wind at 2 m, 10 m and 20 m, temperatures, humidity,
 * pressures, precipitation, the logger's own state and its flag word. It sends nothing. */
#include "dispgen.h"
#include "outsidedisp.h"
#include "outside_logic.h"
#include "rowtext.h"

namespace {

struct ZENO_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_ZENO_Report report;
    NET_ZENO_Status status;
    BOOL is_logging;
};

BOOL ZENO_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    ZENO_prv_data *p = static_cast<ZENO_prv_data *>(private_data);
    NET_ZENO_Report &r = p->report;
    ROWTEXT_fill_missing(&r.ws10m, 26); /* the 26 doubles lie one after the other from offset 0 */
    r.flags = 0;
    r.gps_time = r.zeno_start_time = r.start_time = -1.0;
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 70, 17);
}

void ZENO_update(void *private_data, DISPLAY_common_params *, void *)
{
    ZENO_prv_data *p = static_cast<ZENO_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    outsidedisp::put_rows(&p->head, 1, ZENO_rows(p->report));
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(&p->head, 15);
        return;
    }
    outsidedisp::put_row(&p->head, 15, ZENO_flags_line(p->report));
}

void ZENO_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    ZENO_prv_data *p = static_cast<ZENO_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm) || !pm->pds || !pm->msg)
        return;
    switch (pm->msg->msg) {
    case MSG_ZENO_REPORT: outsidedisp::take(p->report, pm); break;
    case MSG_ZENO_STATUS: outsidedisp::take(p->status, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging);
    }
}

} // namespace

const DISPLAY_DECL DDCL_zeno = {
    sizeof(ZENO_prv_data), ZENO_init, INSTDISP_head_cleanup, ZENO_update, ZENO_msg_proc,
    INSTDISP_head_keypress, nullptr,
};
