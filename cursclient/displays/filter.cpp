/* The filter sampler display ("filter"): the pressure drop over and the volume through each
 * of the eight filters, the bypass and rotation state, the rack heating and the sample
 * conditions; behind the password the operator starts and ends a manual filter change and
 * bypasses the rack. The sampler has no serial instrument, so there is no "NO COMMS". */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "filter_logic.h"
#include "instdisp.h"
#include "io.h"
#include "override_toggle.h"
#include "util.h"

#include <cstring>

namespace console {
namespace {

constexpr int COLS_ = 55, ROWS_ = 17;

// The dialogs don't keep a pointer to this record; their callbacks look it up again through
// record_of, because the display may be gone by the time a button is pressed.
struct FILTER_prv_data {
    // Stays first, since the shared menu code finds the head at the record's address.
    INSTDISP_head head;
    NET_FILTER_Status status;
    NET_FILTER_RackHeat rackheat;
    FILTER_channels chans;
    BOOL override_locks;
    BOOL is_logging;
};

FILTER_prv_data *record_of(const void *dlg_user_data)
{
    return static_cast<FILTER_prv_data *>(INSTDISP_record_of(dlg_user_data));
}

/* Commands go to the sampler alone, without data. */
void send_to_sampler(const FILTER_prv_data *p, int type)
{
    // A null record, from a dialog that outlived its display, sends nothing.
    if (p)
        INSTDISP_send(&p->head, type, nullptr, 0, nullptr);
}

/* The valve dialog's first button: the command follows the state at the moment of the
 * press, not the one the label was made from. */
void change_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *,
                  CURSDIALOG_button_action *act)
{
    // Set before the lookup, so the dialog closes even when its display no longer exists.
    act->close_dialog = TRUE;
    FILTER_prv_data *p = record_of(dlg_user_data);
    if (p)
        send_to_sampler(p, p->status.changing ? MSG_FILTER_CHANGE_END : MSG_FILTER_CHANGE_BEGIN);
}

// Offers both valve positions, but only the first button sends a command. While a change is
// running the valve counts as closed, so the first button reads "Open" and ends the change, and
// the second reads "Closed" and merely closes the dialog. With no change running the labels swap
// and the first button begins one.
void FILTER_button_change_passwd(void *private_data, DWORD uid)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Manual ball valve position", 0, &uid, sizeof uid,
                                               nullptr, nullptr);
    if (!dlg)
        return;
    BOOL closed = p->status.changing;
    CURSDIALOG_add_button(dlg, 1, 1, 18, CURSDIALOG_STYLE_ACTION, 0, closed ? "Open" : "Closed",
                          change_close, nullptr, 0, 0);
    CURSDIALOG_widget *keep = CURSDIALOG_add_button(dlg, 19, 1, 18, CURSDIALOG_STYLE_ACTION, 0,
                                                    closed ? "Closed" : "Open",
                                                    CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
    // Focus starts on the button that keeps the present position, so a hasty press does not move
    // the sampler into or out of a filter change.
    if (keep)
        CURSDIALOG_force_widget_focus(dlg, keep);
}

/* "Bypass" and "Unbypass": the tick is read now. */
void bypass_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                  void *wd_user_data, CURSDIALOG_button_action *act)
{
    // As in the valve dialog, closing does not depend on the display still being there.
    act->close_dialog = TRUE;
    FILTER_prv_data *p = record_of(dlg_user_data);
    const auto *c = static_cast<const OVERRIDE_command_pair *>(wd_user_data);
    if (p)
        send_to_sampler(p, OVERRIDE_command(c, p->override_locks));
}

void FILTER_button_bypass_passwd(void *private_data, DWORD uid)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Set bypass", 0,
                                               &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    // The plain command comes first in a pair and its override form second. The pair travels with
    // its button as user data, which lets one callback serve both buttons.
    OVERRIDE_command_pair bypass = {MSG_FILTER_BYPASS, MSG_FILTER_BYPASSOVERRIDE};
    OVERRIDE_command_pair unbypass = {MSG_FILTER_UNBYPASS, MSG_FILTER_UNBYPASSOVERRIDE};
    // The tick is kept in the display's record rather than in the dialog, and bypass_close reads
    // it from there.
    OVERRIDE_add_toggle(dlg, p, &p->override_locks);
    CURSDIALOG_add_button(dlg, 1, 2, 18, CURSDIALOG_STYLE_ACTION, 0, "Bypass", bypass_close,
                          &bypass, sizeof bypass, 0);
    CURSDIALOG_add_button(dlg, 19, 2, 18, CURSDIALOG_STYLE_ACTION, 0, "Unbypass", bypass_close,
                          &unbypass, sizeof unbypass, 0);
    DIALOG_add_cancel(dlg, 19, 3, 18, CURSDIALOG_STYLE_ACTION, "Cancel");
}

// Adds the sampler's own entries from row 2 on to the menu that the shared code opens. The label
// of entry 2 is fixed when the menu opens; the valve dialog reads the status again for its own
// labels.
void FILTER_open_menu(void *private_data, DWORD uid)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2',
                              p->status.changing ? "2 Filter start" : "2 Filter change",
                              FILTER_button_change_passwd);
    DIALOG_add_command_button(dlg, 3, '3', "3 Set bypass", FILTER_button_bypass_passwd);
}

BOOL FILTER_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    // Until the first status message replaces them, these values make the window read bypassed,
    // valve open and both filter rows "DONE", with the volumes missing.
    p->status.bypassed = TRUE;
    p->status.done = TRUE;
    p->status.changing = FALSE;
    p->status.current_filter = 0;
    p->status.time_started = -1;
    p->status.time_next = -1;
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (size_t i = 0; i < sizeof p->status.volumes / sizeof p->status.volumes[0]; i++)
        p->status.volumes[i] = MISSING_VALUE;
    p->status.V_bypass = MISSING_VALUE;
    p->rackheat.watts = MISSING_VALUE;
    p->is_logging = TRUE;
    // The names are worked out once, here, so a later change in the configuration reaches only a
    // display made after it. A null source becomes an empty string because the name parsing
    // searches it with strrchr.
    FILTER_make_channels(&p->chans, mps->src_name ? mps->src_name : "", g_conf);
    return INSTDISP_init(&p->head, mps, COLS_, ROWS_);
}

void FILTER_cleanup(void *private_data)
{
    INSTDISP_cleanup(&static_cast<FILTER_prv_data *>(private_data)->head);
}

void FILTER_update(void *private_data, DISPLAY_common_params *, void *)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    WINS_window *win = p->head.win;
    if (!win)
        return;
    INSTDISP_draw_frame(&p->head);
    // Each field is filled before FILTER_rows runs, which does no lookups of its own and only
    // formats what it is given.
    FILTER_values v;
    for (int i = 0; i < 8; i++)
        v.dp[i] = IO_lookup(p->chans.dp_channels[i]);
    v.Q_sample = IO_lookup(p->chans.Q_sample_chan);
    v.T_sample = IO_lookup(p->chans.T_sample_chan);
    v.T_rack = IO_lookup(p->chans.T_rack_chan);
    v.RH_sample = IO_lookup(p->chans.RH_sample_chan);
    INSTDISP_put_pieces(&p->head, FILTER_rows(p->status, p->rackheat.watts, v));
    // The rule takes the frame's current attribute so that its end pieces match the border they
    // join.
    wattrset(win->win, WINS_frame_attr(win));
    // Row 9 is the one that FILTER_rows leaves free between the eight filter rows and the state
    // rows. The left tee sits in column 0, the line fills columns 1 to 53 and the right tee sits
    // in column 54.
    mvwaddch(win->win, 9, 0, ACS_LTEE);
    mvwhline(win->win, 9, 1, ACS_HLINE, COLS_ - 2);
    mvwaddch(win->win, 9, COLS_ - 1, ACS_RTEE);
    // Puts the text attribute back, so that later output to this window does not take on the
    // frame's.
    wattrset(win->win, WINS_ATTR_TEXT);
}

void FILTER_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // Both pointers are checked before the message type is looked at, since the branches below
    // read the type through one and copy from the other.
    if (!INSTDISP_own_message(&p->head, pm) || !pm->msg || !pm->pds)
        return;
    if (pm->msg->msg == MSG_FILTER_STATUS)
        memcpy(&p->status, pm->pds, sizeof p->status);
    else if (pm->msg->msg == MSG_FILTER_RACK_HEAT)
        memcpy(&p->rackheat, pm->pds, sizeof p->rackheat);
    else
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

BOOL FILTER_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    FILTER_prv_data *p = static_cast<FILTER_prv_data *>(private_data);
    // The menu builder goes along as a callback; the shared key handling decides when to run it.
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, FILTER_open_menu);
}

} // namespace
} // namespace console

const DISPLAY_DECL DDCL_filter = {
    sizeof(console::FILTER_prv_data), console::FILTER_init,     console::FILTER_cleanup,
    console::FILTER_update,           console::FILTER_msg_proc, console::FILTER_keypress,
    nullptr,
};
