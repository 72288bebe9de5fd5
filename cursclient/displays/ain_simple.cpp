/* The analog-input display ("ain_simple"): the parser client's numbered channels, or the
 * named channel variables it publishes, as instants, running averages or last averages, page
 * by page. */
#include "ainview.h"
#include "dispgen.h"

#include <cstddef>

namespace {

// The view must stay a direct member, because the menu receives its position in this record as an
// offset.
struct AINSIMPLE_prv_data {
    INSTDISP_head head;
    NET_AINSIMPLE_Avg avg;
    NET_AINSIMPLE_Instant instant;
    NET_AINSIMPLE_Status status;
    AINVIEW_state view; /* io_vars, ai_page, display_ch, am */
    BOOL is_logging;
};

void clear_analog_in(NET_AINSIMPLE_AnalogIn &a)
{
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (size_t i = 0; i < sizeof a.ch / sizeof a.ch[0]; i++)
        a.ch[i] = MISSING_VALUE;
    // With a count of 0 no numbered channel is announced until a message replaces the record.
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
    p->is_logging = TRUE;
    // The view comes first, and INSTDISP_init runs only if that succeeded. Either failure ends in
    // the view's cleanup below, so AINVIEW_cleanup must cope with a view whose setup did not
    // complete.
    if (AINVIEW_init(&p->view) && INSTDISP_init(&p->head, mps, 50, 10))
        return TRUE;
    AINVIEW_cleanup(&p->view);
    return FALSE;
}

void AINSIMPLE_cleanup(void *private_data)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    INSTDISP_cleanup(&p->head);
    AINVIEW_cleanup(&p->view);
}

void AINSIMPLE_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    int height = getmaxy(h->win->win);
    // AINVIEW_source selects the record that matches the view's mode. The drawing gets the channel
    // count together with the array's capacity, so it has both limits at hand.
    const NET_AINSIMPLE_AnalogIn &s = AINVIEW_source(p->view, p->instant, p->avg);
    // Three rows of the height are reserved for the two borders and the bar. At a height of 10 the
    // channels have rows 1 to 7, the bar row 8 and the border row 9.
    int pages = AINVIEW_draw(h, &p->view, 1, height - 3,
                             {s.ch, s.n_ch, int(sizeof s.ch / sizeof s.ch[0])});
    // The notice and the bar share one row, so only one of them is drawn. The page count for the
    // bar is known only after AINVIEW_draw has run.
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(h, height - 2);
    else
        INSTDISP_draw_bar(h, height - 2, AINVIEW_bar_text(p->view.am, pages));
}

void AINSIMPLE_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // Named channel messages end here once the view has taken them; the remaining types are tried
    // one after another below until one call accepts the message.
    if (!INSTDISP_own_message(&p->head, pm) || AINVIEW_take_channels(&p->view, pm))
        return;
    INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

void AINSIMPLE_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    // A null dialog means there is no menu to fill, so the view's entries are skipped.
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (dlg)
        AINVIEW_add_menu_entries(dlg, 2, &p->view, offsetof(AINSIMPLE_prv_data, view));
}

BOOL AINSIMPLE_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    // The common keys, including the one that opens the menu, come before the view's own, so a key
    // claimed there never reaches AINVIEW_keypress.
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, AINSIMPLE_open_menu))
        return TRUE;
    return AINVIEW_keypress(&p->view, kp->key);
}

} // namespace

const DISPLAY_DECL DDCL_ain_simple = {
    sizeof(AINSIMPLE_prv_data), AINSIMPLE_init,     AINSIMPLE_cleanup, AINSIMPLE_update,
    AINSIMPLE_msg_proc,         AINSIMPLE_keypress, nullptr,
};
