/* The GPS display ("gps"): the receiver client's latest fix and the distance and bearing to
 * one of its waypoints, chosen from the display's menu. The choice stays in the console; the
 * display sends nothing. */
#include "dispgen.h"
#include "gps_logic.h"
#include "outsidedisp.h"

#include "cursclient.h"
#include "dialog.h"

namespace {

// The message callback fills the four message structures, update turns them into rows, and the
// waypoint dialogs change only `i_activewaypoint`.
struct GPS_prv_data {
    // The head's cleanup function is registered directly and is given the pointer to this whole
    // record, so the head has to stay the first member.
    INSTDISP_head head;
    NET_GPS_Fixinfo instant;
    NET_GPS_Status status;
    NET_GPS_AllWaypointInfo wp_defs;
    NET_GPS_AllWaypointStatus wp_status;
    // An index into both waypoint arrays, or -1 for none. It is checked against the current count
    // wherever it is used.
    int i_activewaypoint;
    BOOL is_logging;
};

// GPS_rows gives nine rows, and the state text has row 10 to itself, just above the window's last
// row, 11.
const int COLS = 24, ROWS = 12, STATE_ROW = 10;

// Dialog data here begins with the display's uid. The result is null once the display has gone, so
// callers test it.
GPS_prv_data *by_uid(const void *dlg_user_data)
{
    return static_cast<GPS_prv_data *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
}

// With no waypoints and no choice, the window first shows missing values and a waypoint of NONE.
// The coordinates and waypoint figures are set to missing because 0 would look like a real
// position or distance.
BOOL GPS_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<GPS_prv_data *>(private_data);
    constexpr double M = MISSING_VALUE;
    p->instant = {M, M, M, M, M, M};
    // Both flags start false, so the no-communication text shows until a status message reports
    // otherwise.
    p->status = {FALSE, FALSE};
    p->wp_defs.n_waypoints = 0;
    for (NET_GPS_WaypointDef &w : p->wp_defs.wp)
        w = {{0}, M, M};
    for (NET_GPS_WaypointStatus &w : p->wp_status.wp)
        w = {M, M};
    p->i_activewaypoint = -1;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS, ROWS);
}

void GPS_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<GPS_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    outsidedisp::put_rows(h, 1, GPS_rows(p->instant, p->wp_defs, p->wp_status, p->i_activewaypoint));
    // Lost communication is tested first and hides the invalid fix text: both use the same row,
    // and without communication the fix flag is old news.
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(h, STATE_ROW);
    } else if (!p->status.valid_fix) {
        wattrset(h->win->win, WINS_ATTR_WARN);
        WINS_center_string(h->win, "INVALID FIX", STATE_ROW);
        // The warning attribute is taken back so that it does not colour what is drawn next.
        wattrset(h->win->win, WINS_ATTR_TEXT);
    }
}

void GPS_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<GPS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    INSTDISP_head *h = &p->head;
    // Tested once for all that follows, so another client's messages cannot reach the waypoint
    // choice or the log flag.
    if (!INSTDISP_own_message(h, pm))
        return;
    if (INSTDISP_take(h, pm, MSG_GPS_WAYPOINT_DEF, &p->wp_defs, sizeof p->wp_defs)) {
        // A new list may be shorter than the old one. A choice of 4 falls back to 0 when three
        // waypoints remain, and the first list to arrive selects waypoint 0 by itself.
        p->i_activewaypoint = GPS_active_after_definition(p->i_activewaypoint, p->wp_defs);
        return;
    }
    // The first call that accepts the message ends the chain.
    INSTDISP_take(h, pm, MSG_GPS_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(h, pm, MSG_GPS_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_take(h, pm, MSG_GPS_WAYPOINT_STATUS, &p->wp_status, sizeof p->wp_status) ||
        INSTDISP_log_info(h, pm, &p->is_logging);
}

/* An entry of the waypoint list: its index is the entry's data. */
void GPS_button_select_waypoint_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                      CURSDIALOG_widget *, void *wd_user_data,
                                      CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    GPS_prv_data *p = by_uid(dlg_user_data);
    // The list on screen may be older than the definitions held now, so the index is checked
    // again. One that no longer exists gives -1, and the window shows NONE.
    if (p && wd_user_data)
        p->i_activewaypoint =
            GPS_choose_waypoint(*static_cast<const int32_t *>(wd_user_data), p->wp_defs);
}

/* "2 Waypoints": the list of the waypoints the display knows now. */
void GPS_button_waypoints_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    DWORD uid = *static_cast<const DWORD *>(dlg_user_data);
    GPS_prv_data *p = by_uid(dlg_user_data);
    // A display that has gone counts as having no waypoints, so a single test covers both cases
    // and no empty list is opened.
    int n = p ? GPS_waypoint_count(p->wp_defs) : 0;
    if (n == 0)
        return;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Waypoints", 0,
                                               &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    // The hotkey and the label both start from '1' + i, so waypoint 0 is listed as 1 and chosen
    // with key 1. The index has to stay an int32_t, because the callback reads the button's data
    // as that type.
    for (int32_t i = 0; i < n; i++)
        CURSDIALOG_add_button(dlg, 1, 1 + i, 0, 2, '1' + i,
                              GPS_waypoint_label(i, p->wp_defs).c_str(),
                              GPS_button_select_waypoint_close, &i, sizeof i, 0);
}

void GPS_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<GPS_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    // The entry is offered only if waypoints are known when the menu opens; a list that arrives
    // later shows in the next menu.
    if (dlg && GPS_waypoint_count(p->wp_defs) > 0)
        CURSDIALOG_add_button(dlg, 1, 2, 0, 2, '2', "2 Waypoints", GPS_button_waypoints_close,
                              nullptr, 0, 0);
}

BOOL GPS_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<GPS_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, GPS_open_menu);
}

} // namespace

// The cleanup is the shared one for the head, as the rest of the record holds nothing that needs
// releasing.
const DISPLAY_DECL DDCL_gps = {
    sizeof(GPS_prv_data), GPS_init, INSTDISP_head_cleanup, GPS_update, GPS_msg_proc,
    GPS_keypress,         nullptr,
};
