/* The skeleton instrument display ("inst_skel"): the instrument display pattern and nothing
 * else; the window shows its title, and its menu only hides it. New instrument displays
 * start from this unit. */
#include "dispgen.h"
#include "instdisp.h"

namespace {

struct SKEL_prv_data {
    INSTDISP_head head;
    BOOL is_logging;
};

void SKEL_open_menu(void *private_data, DWORD uid)
{
    INSTDISP_open_menu(&static_cast<SKEL_prv_data *>(private_data)->head, uid);
}

BOOL SKEL_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    SKEL_prv_data *p = static_cast<SKEL_prv_data *>(private_data);
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 30, 6);
}

void SKEL_cleanup(void *private_data)
{
    INSTDISP_cleanup(&static_cast<SKEL_prv_data *>(private_data)->head);
}

void SKEL_update(void *private_data, DISPLAY_common_params *, void *)
{
    INSTDISP_draw_frame(&static_cast<SKEL_prv_data *>(private_data)->head);
}

void SKEL_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    SKEL_prv_data *p = static_cast<SKEL_prv_data *>(private_data);
    if (INSTDISP_own_message(&p->head, mp->pm))
        INSTDISP_log_info(&p->head, mp->pm, &p->is_logging);
}

BOOL SKEL_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    SKEL_prv_data *p = static_cast<SKEL_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, SKEL_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_inst_skel = {
    sizeof(SKEL_prv_data), SKEL_init, SKEL_cleanup, SKEL_update, SKEL_msg_proc, SKEL_keypress,
    nullptr,
};
