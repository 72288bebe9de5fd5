/* The mobility size spectrometer display ("sems"): both sweeps of the outside client as bar
 * graphs of dN/dlogD, dV/dlogD and cumulative N(D), as a paged table of one sweep, or as the
 * integrals beside the housekeeping. The derived distributions are rebuilt when a message
 * arrives; a redraw only paints them. It sends nothing. */
#include "dispgen.h"

#include "outsidedisp.h"
#include "sems_logic.h"
#include "sizedist.h"

namespace {

struct SEMS_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    SEMS_data data;
    SEMS_view view;
    BOOL is_logging;
};

const int COLS = 69, ROWS = 22, NOCOMMS_ROW = 11;

// Fills the data with missing values and sets the first view before the head is set up, so both
// are in place whatever INSTDISP_init returns.
BOOL SEMS_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    SEMS_prv_data *p = static_cast<SEMS_prv_data *>(private_data);
    SEMS_data_init(&p->data);
    p->view = SEMS_view_init();
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS, ROWS);
}

void SEMS_drawgraph_mode(SEMS_prv_data *p)
{
    SEMS_graph g = SEMS_graph_of(p->data, p->view.mode.gm);
    SIZEDIST_drawgraph(p->head.win, g.x, g.y, SEMS_N_BINS, SEMS_GRAPH_GEOM);
    WINS_center_string(p->head.win, g.title, 1);
}

void SEMS_update(void *private_data, DISPLAY_common_params *, void *)
{
    SEMS_prv_data *p = static_cast<SEMS_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    switch (p->view.mode.dm) {
    case SEMS_DM_GRAPH: SEMS_drawgraph_mode(p); break;
    case SEMS_DM_TABULAR:
        // The array of column pointers belongs to a temporary that lives until the end of this
        // call; keeping its address for later would leave a dangling pointer.
        SIZEDIST_draw_table(p->head.win, SEMS_TABLE,
                            SEMS_table_of(p->data, p->view.mode.tabular_up).v, SEMS_N_BINS,
                            p->view.tabular_page);
        break;
    case SEMS_DM_STATUS: outsidedisp::put_rows(&p->head, 1, SEMS_status_rows(p->data)); break;
    }
    // Drawn last, so the notice lies over the page, which goes on showing the last values
    // received.
    if (!p->data.stat.have_comms)
        INSTDISP_draw_nocomms(&p->head, NOCOMMS_ROW);
}

void SEMS_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    SEMS_prv_data *p = static_cast<SEMS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // A negative type is passed over in silence; a message that SEMS_take refuses for its type,
    // its size or absent data goes to the log call.
    int type = outsidedisp::own_type(&p->head, pm);
    if (type >= 0 && !SEMS_take(&p->data, type, pm->pds, pm->ds_size))
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

/* A view entry of the menu: its button data is the mode it sets. */
void SEMS_button_setmode_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                               void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // The dialog carries the display's uid and not the record's address, so the record is looked
    // up at the moment of the click; if none is found the dialog just closes.
    void *prv = DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data));
    if (prv)
        SEMS_setmode(&static_cast<SEMS_prv_data *>(prv)->view,
                     *static_cast<const SEMS_setmode_arg *>(wd_user_data));
}

void SEMS_open_menu(void *private_data, DWORD uid)
{
    SEMS_prv_data *p = static_cast<SEMS_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    // The choices are worked out when the menu opens and fixed in the entries. With the upward
    // dN/dlogD graph showing, the N entry carries the downward mode, while V and C carry their
    // upward ones.
    const SEMS_view &v = p->view;
    const struct {
        int hotkey;
        const char *label;
        SEMS_setmode_arg arg;
    } entries[] = {
        {'N', "N Display dN/dlogD", SEMS_graph_choice(v, SEMS_GM_dNdlogD_UP)},
        {'V', "V Display dV/dlogD", SEMS_graph_choice(v, SEMS_GM_dVdlogD_UP)},
        {'C', "C Display cum N(D)", SEMS_graph_choice(v, SEMS_GM_N_UP)},
        {'T', "T Display tabular mode", SEMS_table_choice(v)},
        {'H', "H Display housekeeping information", {SEMS_DM_STATUS, v.mode.gm, v.mode.tabular_up}},
    };
    int row = 2;
    for (const auto &e : entries)
        CURSDIALOG_add_button(dlg, 1, row++, 0, 2, e.hotkey, e.label, SEMS_button_setmode_close,
                              &e.arg, sizeof e.arg, 0);
}

BOOL SEMS_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    SEMS_prv_data *p = static_cast<SEMS_prv_data *>(private_data);
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, SEMS_open_menu))
        return TRUE;
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    // SEMS_view_key knows no curses key codes, so paging reaches it as a step: Page Down is +1,
    // Page Up is -1 and 0 leaves the key itself to decide.
    int page_step = kp->key == KEY_NPAGE ? 1 : kp->key == KEY_PPAGE ? -1 : 0;
    return SEMS_view_key(&p->view, kp->key, page_step) ? TRUE : FALSE;
}

} // namespace

// The head's own cleanup serves for the whole record: it is given the record's address, which is
// the head's as long as head stays the first member.
const DISPLAY_DECL DDCL_sems = {
    sizeof(SEMS_prv_data), SEMS_init, INSTDISP_head_cleanup, SEMS_update, SEMS_msg_proc,
    SEMS_keypress, nullptr,
};
