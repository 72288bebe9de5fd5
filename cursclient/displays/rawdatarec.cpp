/* The raw serial recorder display ("rawdatarec"): a scrolling terminal of the lines the
 * recorder received, each stamped with its time. It has no comms state and sends nothing. */
#include "dispgen.h"
#include "outsidedisp.h"
#include "rawdatarec_logic.h"

namespace {

struct RAWDATAREC_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_RAWDATAREC_Lines lines;
    NET_RAWDATAREC_Info info; /* kept, not shown */
    RAWDATAREC_screen screen; /* display_buffer, cur_line, last_time */
    BOOL is_logging;
};

BOOL RAWDATAREC_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps,
                     void *)
{
    auto *p = static_cast<RAWDATAREC_prv_data *>(private_data);
    for (NET_RAWDATAREC_OneLine &l : p->lines.lines) {
        l.reptime = -1.0;
        l.line[0] = '\0';
    }
    p->info.portname[0] = '\0';
    RAWDATAREC_screen_init(&p->screen);
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, RAWDATAREC_COLS + 2, RAWDATAREC_ROWS + 2);
}

void RAWDATAREC_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<RAWDATAREC_prv_data *>(private_data);
    if (!INSTDISP_begin_update(&p->head))
        return;
    for (int r = 0; r < RAWDATAREC_ROWS; r++)
        outsidedisp::put_row(&p->head, r + 1, RAWDATAREC_row(p->screen, r));
}

void RAWDATAREC_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                         void *)
{
    auto *p = static_cast<RAWDATAREC_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (INSTDISP_take(&p->head, pm, MSG_RAWDATAREC_LINES, &p->lines, sizeof p->lines))
        RAWDATAREC_updatelines(&p->screen, p->lines);
    else if (!INSTDISP_take(&p->head, pm, MSG_RAWDATAREC_INFO, &p->info, sizeof p->info) &&
             INSTDISP_own_message(&p->head, pm))
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

} // namespace

const DISPLAY_DECL DDCL_rawdatarec = {
    sizeof(RAWDATAREC_prv_data), RAWDATAREC_init,        INSTDISP_head_cleanup, RAWDATAREC_update,
    RAWDATAREC_msg_proc,         INSTDISP_head_keypress, nullptr,
};
