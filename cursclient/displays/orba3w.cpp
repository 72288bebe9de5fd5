/* The ORBA photometer display ("orba3w"): the client's latest instant and average, the state
 * of its filter and spot sequence, and six intensity views chosen with 'D'. It raises itself
 * when the client asks for a filter change or a white-filter check, and sends the operator's
 * filter-change, white-filter check, spot-advance and flow commands to its client behind the
 * password. */
#include "dispgen.h"
#include "instdisp.h"
#include "orba3w_logic.h"
#include "override_toggle.h"
#include "rowtext.h"

#include "cursclient.h"
#include "dialog.h"

#include <cstring>

namespace {


// Each message of a known type replaces one of the four NET_ records whole, and the update draws
// from what is held here at that moment. The view and the override choice belong to the operator
// and no message touches them.
struct ORBA3W_prv_data {
    INSTDISP_head head;
    NET_ORBA3W_Avg avg;
    NET_ORBA3W_Instant instant;
    NET_ORBA3W_FilterStatus filter_status;
    NET_ORBA3W_Status status;
    int display_mode;
    // Read when a flow button is pressed, not when the dialog opens, so the toggle's last setting
    // decides which form of the command goes out.
    BOOL override_locks;
    BOOL is_logging;
};

// Dialog buttons carry a uid and look the record up here, so a press after the display has gone
// finds nothing instead of using an old pointer. A display without a source name also gives null,
// because commands are addressed by that name.
ORBA3W_prv_data *by_uid(DWORD uid)
{
    auto *p = static_cast<ORBA3W_prv_data *>(DISPLAY_privatedata_by_uid(uid));
    return p && p->head.name[0] ? p : nullptr;
}

/* A command without data to the display's client. */
void send_command(const ORBA3W_prv_data *p, int type)
{
    KIVMSG_queue_message(&g_lnk, type, 0, p->head.name, nullptr, 0, nullptr);
}

// The count comes from sizeof, so the argument must be a real array of double: three elements give
// 24 / 8 = 3, while a pointer would give a count unrelated to its data.
#define FILL(a) ROWTEXT_fill_missing(a, sizeof(a) / sizeof(double))

// Measured values start as missing, so a display that has received no message yet has no zeros
// that could pass for readings.
BOOL ORBA3W_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    NET_ORBA3W_Instant &in = p->instant;
    FILL(in.bap), FILL(in.tr), FILL(in.Isam), FILL(in.Iref), FILL(in.Inormrsd);
    in.Q = in.T = in.T_case = in.VQ = MISSING_VALUE;
    FILL(in.in.IB), FILL(in.in.IG), FILL(in.in.IR), FILL(in.in.ID);
    FILL(in.in.InB), FILL(in.in.InG), FILL(in.in.InR);
    FILL(in.IrwB), FILL(in.IrwG), FILL(in.IrwR), FILL(in.IrzB), FILL(in.IrzG), FILL(in.IrzR);
    FILL(in.IngB), FILL(in.IngG), FILL(in.IngR);
    FILL(in.IgB), FILL(in.IgG), FILL(in.IgR), FILL(in.IgD);
    NET_ORBA3W_Avg &a = p->avg;
    FILL(a.bap), FILL(a.tr);
    a.Q = a.Qt = a.T = a.T_case = MISSING_VALUE;
    a.start_time = -1;
    FILL(p->filter_status.In);
    p->filter_status.pause_Qt = p->filter_status.Qt = MISSING_VALUE;
    p->filter_status.real_time = -1;
    p->display_mode = ORBA3W_DM_DEFAULT;
    p->override_locks = FALSE;
    p->is_logging = TRUE;
    // 52 x 15 is the size of the standard view in the view table; the update sets the size again
    // for whichever view is chosen.
    return INSTDISP_init(&p->head, mps, 52, 15);
}

void ORBA3W_cleanup(void *private_data)
{
    INSTDISP_cleanup(&static_cast<ORBA3W_prv_data *>(private_data)->head);
}

/* The state line on `row`. FALSE when it draws nothing and the intensity views may show
 * the spot there. */
BOOL ORBA3W_draw_status(ORBA3W_prv_data *p, int row)
{
    WINS_window *w = p->head.win;
    // ORBA3W_state decides what to say and how strongly; this function adds just the attributes
    // and the position. The result must stay alive through the switch, as the drawing calls use
    // its text.
    ORBA3W_state_line sl = ORBA3W_state(p->status.have_comms, p->filter_status.status,
                                        p->instant.flags, p->filter_status.active_spot);
    switch (sl.kind) {
    case ORBA3W_SL_NONE_SPOT:
        return FALSE;
    case ORBA3W_SL_NONE:
        // Unlike the case above, this one ends in TRUE: the row stays empty and the caller does
        // not put the spot there.
        break;
    case ORBA3W_SL_TEXT:
        WINS_put_text(w, row, 1, sl.text.c_str(), size_t(w->cols - 2));
        break;
    case ORBA3W_SL_BLINK:
        wattrset(w->win, INSTDISP_blink_attr());
        WINS_put_text(w, row, 1, sl.text.c_str(), size_t(w->cols - 2));
        // The attribute is set back after each highlighted line, otherwise whatever is drawn next
        // in this window would inherit it.
        wattrset(w->win, WINS_ATTR_TEXT);
        break;
    case ORBA3W_SL_WARN_CENTRE:
        wattrset(w->win, WINS_ATTR_WARN);
        WINS_center_string(w, sl.text.c_str(), row);
        wattrset(w->win, WINS_ATTR_TEXT);
        break;
    case ORBA3W_SL_BLINK_CENTRE:
        INSTDISP_draw_blinking(&p->head, row, sl.text.c_str());
        break;
    }
    return TRUE;
}

void ORBA3W_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    WINS_window *w = p->head.win;
    if (!w)
        return;
    const ORBA3W_view &v = ORBA3W_view_of(p->display_mode);
    // The view may have changed since the last update, by key or by menu, so the size is set each
    // time. It must come before the frame and the title rule, which depend on the width.
    WINS_set_size(w, v.cols, v.rows);
    INSTDISP_draw_frame(&p->head);
    if (v.title) {
        int frame = WINS_frame_attr(w);
        wattrset(w->win, frame);
        // The tee characters join the rule under the title to the side borders. The title is then
        // written over the middle of the rule in the frame's own attribute.
        mvwaddch(w->win, 1, 0, ACS_LTEE);
        mvwhline(w->win, 1, 1, ACS_HLINE, w->cols - 2);
        mvwaddch(w->win, 1, w->cols - 1, ACS_RTEE);
        WINS_center_string(w, v.title, 1);
        wattrset(w->win, WINS_ATTR_TEXT);
    }
    std::vector<std::string> rows = ORBA3W_rows(p->display_mode, p->instant, p->avg);
    for (size_t r = v.title ? 1 : 0; r < rows.size(); r++)
        if (rows[r].size() > 1)
            WINS_put_text(w, int(r) + 1, 1, rows[r].c_str() + 1, size_t(w->cols - 2));
    // The state line must be tried first, as its drawing is a side effect of this condition. The
    // spot fills the line in titled views alone; the standard view has a row for it already.
    if (!ORBA3W_draw_status(p, v.status_row) && v.title) {
        std::string spot = "Spot: " + std::to_string(p->instant.spot_index);
        WINS_put_text(w, v.status_row, 1, spot.c_str(), size_t(w->cols - 2));
    }
}

void ORBA3W_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // The cases below copy from pds without testing it again, so a message without data has to
    // stop here.
    if (!INSTDISP_own_message(&p->head, pm) || !pm->msg || !pm->pds)
        return;
    switch (pm->msg->msg) {
    case MSG_ORBA3W_AVERAGE:
        memcpy(&p->avg, pm->pds, sizeof p->avg);
        break;
    case MSG_ORBA3W_FILTERSTATUS: {
        // The old state is saved before the copy overwrites it, so the window takes the focus on a
        // change into state 8 or 9. A repeated 8 leaves the focus where it is, while a step from 8
        // to 9 takes it again.
        int before = p->filter_status.status;
        memcpy(&p->filter_status, pm->pds, sizeof p->filter_status);
        int now = p->filter_status.status;
        if (now != before && (now == 8 || now == 9) && p->head.win)
            WINS_focus_window(p->head.win);
        break;
    }
    case MSG_ORBA3W_INSTANT:
        memcpy(&p->instant, pm->pds, sizeof p->instant);
        break;
    case MSG_ORBA3W_STATUS:
        memcpy(&p->status, pm->pds, sizeof p->status);
        break;
    default:
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
    }
}

/* ---- Commands, each run once the password is accepted ---- */

void ORBA3W_confirm_yes(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *,
                        CURSDIALOG_button_action *act)
{
    // Set before the lookup, so the dialog closes even when the display no longer exists.
    act->close_dialog = TRUE;
    // The message that starts a filter change also ends one, and it ends a white-filter change
    // too. What it does depends on the client's state, which is why ending is confirmed.
    if (ORBA3W_prv_data *p = by_uid(*static_cast<DWORD *>(dlg_user_data)))
        send_command(p, MSG_ORBA3W_FILTERCHANGE);
}

/* The end of a filter or white-filter change is confirmed first. */
void ORBA3W_confirm_end(DWORD uid)
{
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Have you finished changing the filter?",
                          0, &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    CURSDIALOG_add_button(dlg, 1, 1, 18, 0, 0, "Yes", ORBA3W_confirm_yes, nullptr, 0, 0);
    CURSDIALOG_widget *no = CURSDIALOG_add_button(dlg, 19, 1, 18, 0, 0, "No",
                                                  CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
    // The focus starts on "No", so a hasty key press does not end the change.
    CURSDIALOG_force_widget_focus(dlg, no);
}

void ORBA3W_filter_command(void *private_data, DWORD uid)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    if (!p->head.name[0])
        return;
    // The state is read when the command runs, not when the menu was built. If a change began in
    // between, the entry labelled as a start asks for confirmation instead of sending at once.
    int s = p->filter_status.status;
    if (s == 2 || s == 3)
        ORBA3W_confirm_end(uid);
    else
        send_command(p, MSG_ORBA3W_FILTERCHANGE);
}

void ORBA3W_white_command(void *private_data, DWORD uid)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    if (!p->head.name[0])
        return;
    // Only state 3 asks first. In state 2 the command goes out directly, which is the menu's
    // switch from a filter change to a white-filter check.
    if (p->filter_status.status == 3)
        ORBA3W_confirm_end(uid);
    else
        send_command(p, MSG_ORBA3W_WHITECHANGE);
}

void ORBA3W_spot_command(void *private_data, DWORD)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    if (p->head.name[0])
        send_command(p, MSG_ORBA3W_SPOTADVANCE);
}

/* Enable or disable the sample flow: the button's data holds both forms of its command. */
void ORBA3W_flow_set(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                     void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    ORBA3W_prv_data *p = by_uid(*static_cast<DWORD *>(dlg_user_data));
    const auto *c = static_cast<const OVERRIDE_command_pair *>(wd_user_data);
    if (p)
        send_command(p, OVERRIDE_command(c, p->override_locks));
}

void ORBA3W_flow_command(void *private_data, DWORD uid)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    if (!p->head.name[0])
        return;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Set Flow Status",
                                               0, &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    // In each pair the plain command comes first and the override form second. Both buttons share
    // one handler and differ just in the pair they carry.
    OVERRIDE_command_pair on = {MSG_ORBA3W_FLOW, MSG_ORBA3W_FLOWOVERRIDE};
    OVERRIDE_command_pair off = {MSG_ORBA3W_NOFLOW, MSG_ORBA3W_NOFLOWOVERRIDE};
    OVERRIDE_add_toggle(dlg, p, &p->override_locks);
    CURSDIALOG_add_button(dlg, 1, 2, 18, 0, 0, "Enable Flow", ORBA3W_flow_set, &on, sizeof on, 0);
    CURSDIALOG_add_button(dlg, 19, 2, 18, 0, 0, "Disable Flow", ORBA3W_flow_set, &off, sizeof off,
                          0);
    DIALOG_add_cancel(dlg, 19, 3, 0, 0, "Cancel");
}

/* ---- The display menu ---- */

void ORBA3W_button_view(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                        void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    if (ORBA3W_prv_data *p = by_uid(*static_cast<DWORD *>(dlg_user_data)))
        p->display_mode = *static_cast<int *>(wd_user_data);
}

void ORBA3W_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    // The three lists reuse the hot keys '2' and '3' with labels that fit the state; the commands
    // behind them check the state again for themselves.
    struct Entry {
        int hotkey;
        const char *label;
        DIALOG_display_command cmd;
    };
    const Entry filter_entries[] = {
        {'2', "2 Start filter change", ORBA3W_filter_command},
        {'3', "3 Start white filter check", ORBA3W_white_command},
        {'4', "4 Advance Spot", ORBA3W_spot_command},
    };
    const Entry change_entries[] = {
        {'2', "2 Stop filter change", ORBA3W_filter_command},
        {'3', "3 Switch to white filter check", ORBA3W_white_command},
    };
    const Entry white_entries[] = {{'2', "2 Stop white filter change", ORBA3W_filter_command}};
    const Entry flow_entry = {'5', "5 Set flow override", ORBA3W_flow_command};
    int s = p->filter_status.status;
    const Entry *first = s == 2 ? change_entries : s == 3 ? white_entries : filter_entries;
    // These counts must match the lengths of the lists chosen above. Adding an entry to a list
    // without raising its count leaves the entry out of the menu.
    size_t n = s == 2 ? 2 : s == 3 ? 1 : 3;
    int row = 2;
    // The loop runs once past the list to add the flow entry last. In state 3, n is 1: the stop
    // entry takes row 2, flow row 3 and the view button row 4. Outside states 2 and 3 the view
    // button lands on row 6.
    for (size_t i = 0; i <= n; i++) {
        const Entry &e = i < n ? first[i] : flow_entry;
        DIALOG_add_command_button(dlg, row++, e.hotkey, e.label, e.cmd);
    }
    // The next view is fixed when the menu opens, so the button leads to the view its label names
    // even if 'D' changes the current one meanwhile.
    int next = ORBA3W_next_mode(p->display_mode);
    CURSDIALOG_add_button(dlg, 1, row, 0, 2, 'D', ORBA3W_view_of(next).next_label,
                          ORBA3W_button_view, &next, sizeof next, 0);
}

BOOL ORBA3W_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<ORBA3W_prv_data *>(private_data);
    // The shared keys go first; 'D' is looked at when they leave the key alone and this window has
    // the focus. Returning FALSE reports the key as not taken.
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, ORBA3W_open_menu))
        return TRUE;
    if (!INSTDISP_focused(&p->head) || (kp->key != 'D' && kp->key != 'd'))
        return FALSE;
    p->display_mode = ORBA3W_next_mode(p->display_mode);
    return TRUE;
}

} // namespace

// The entries are positional, so they must keep the order of the fields in DISPLAY_DECL.
const DISPLAY_DECL DDCL_orba3w = {
    sizeof(ORBA3W_prv_data), ORBA3W_init,    ORBA3W_cleanup, ORBA3W_update, ORBA3W_msg_proc,
    ORBA3W_keypress,         nullptr,
};
