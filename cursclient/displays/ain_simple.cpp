/* The analog-input display ("ain_simple"): the parser client's numbered channels, or the
 * named channel variables it publishes, as instants, running averages or last averages, page
 * by page. */
#include "ainpage_logic.h"
#include "dispgen.h"
#include "instdisp.h"

#include "dialog.h"
#include "netmsg.h"

#include <new>

namespace {

struct AINSIMPLE_prv_data {
    INSTDISP_head head;
    NET_AINSIMPLE_Avg avg;
    NET_AINSIMPLE_Instant instant;
    NET_AINSIMPLE_Status status;
    AINALL_vars *io_vars;
    AINPAGE_state view; /* page, view (TRUE: the named variables) and average mode */
    BOOL is_logging;
};

void clear_analog_in(NET_AINSIMPLE_AnalogIn &a)
{
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (size_t i = 0; i < sizeof a.ch / sizeof a.ch[0]; i++)
        a.ch[i] = MISSING_VALUE;
    a.n_ch = 0;
}

BOOL AINSIMPLE_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    p->avg.start_time = -1.0;
    clear_analog_in(p->avg.ain);
    p->instant.start_time = -1.0;
    clear_analog_in(p->instant.analog_in);
    clear_analog_in(p->instant.ra_analog_in);
    p->status = {FALSE};
    p->view = {0, TRUE, AINALL_AM_INSTANT};
    p->is_logging = TRUE;
    p->io_vars = new (std::nothrow) AINALL_vars;
    if (p->io_vars && INSTDISP_init(&p->head, mps, 50, 10))
        return TRUE;
    delete p->io_vars;
    p->io_vars = nullptr;
    return FALSE;
}

void AINSIMPLE_cleanup(void *private_data)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    INSTDISP_cleanup(&p->head);
    delete p->io_vars;
    p->io_vars = nullptr;
}

const NET_AINSIMPLE_AnalogIn &source_of(const AINSIMPLE_prv_data *p)
{
    switch (p->view.am) {
    case AINALL_AM_RUNNING_AVG: return p->instant.ra_analog_in;
    case AINALL_AM_AVG: return p->avg.ain;
    default: return p->instant.analog_in;
    }
}

void AINSIMPLE_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    int height = getmaxy(h->win->win);
    const NET_AINSIMPLE_AnalogIn &a = source_of(p);
    AINPAGE_page pg = AINPAGE_view(&p->view, a.ch, a.n_ch, int(sizeof a.ch / sizeof a.ch[0]),
                                   *p->io_vars, 1, height - 3);
    INSTDISP_put_pieces(h, pg.pieces);
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(h, height - 2);
    else
        INSTDISP_draw_bar(h, height - 2, AINPAGE_mode_text(p->view.am, pg.pages));
}

void AINSIMPLE_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    int slot = AINPAGE_channel_slot(pm->msg ? int(pm->msg->msg) : -1);
    if (slot >= 0 && pm->pds) {
        AINALL_store(*p->io_vars, *static_cast<const NET_IO_MultiReal *>(pm->pds),
                     AINALL_AverageMode(slot));
        return;
    }
    INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

/* The other view, or the next average mode. */
void AINSIMPLE_button_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                            void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    auto *p = static_cast<AINSIMPLE_prv_data *>(INSTDISP_record_of(dlg_user_data));
    if (p)
        AINPAGE_choose(&p->view, *static_cast<const AINPAGE_choice *>(wd_user_data));
}

void AINSIMPLE_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    AINPAGE_choice view = AINPAGE_view_choice(&p->view), mode = AINPAGE_mode_choice(&p->view);
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 'V', AINPAGE_view_label(p->view.display_ch),
                          AINSIMPLE_button_close, &view, sizeof view, 0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, 'A', AINPAGE_next_mode_label(p->view.am),
                          AINSIMPLE_button_close, &mode, sizeof mode, 0);
}

BOOL AINSIMPLE_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, AINSIMPLE_open_menu))
        return TRUE;
    return AINPAGE_keypress(&p->view, kp->key);
}

} // namespace

const DISPLAY_DECL DDCL_ain_simple = {
    sizeof(AINSIMPLE_prv_data), AINSIMPLE_init,     AINSIMPLE_cleanup, AINSIMPLE_update,
    AINSIMPLE_msg_proc,         AINSIMPLE_keypress, nullptr,
};
