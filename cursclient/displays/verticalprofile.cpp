/* The vertical profile display ("verticalprofile"): the outside scheduler's home and site
 * waypoints with their bearing and distance, whether its scheduled tasks run, and its last
 * task. Behind the password it enables or disables the tasks, selects the site among the
 * waypoints a GPS client announced, and resets the tasks to their preflight state. */
#include "dispgen.h"
#include "outsidedisp.h"
#include "verticalprofile_logic.h"

#include "cursclient.h"
#include "dialog.h"

#include <string>

namespace {

struct VERTICALPROFILE_prv_data {
    INSTDISP_head head;
    NET_VERTICALPROFILE_All vpa;
    BOOL is_logging;
};

const int COLS = 29, ROWS = 9, STATE_ROW = 7;
const char TITLE[] = "Schedule";

/* The last waypoint definition of any GPS client, kept for the site choice of every
 * vertical profile display, also those made later. */
NET_GPS_AllWaypointInfo g_verticalprofile_waypoints;
BOOL g_verticalprofile_waypoints_valid = FALSE;

/* The display a dialog or continuation belongs to, while it still has a client to send to. */
VERTICALPROFILE_prv_data *with_client(void *private_data)
{
    auto *p = static_cast<VERTICALPROFILE_prv_data *>(private_data);
    return p && p->head.name[0] ? p : nullptr;
}

void send(const VERTICALPROFILE_prv_data *p, int type, const void *data, size_t size,
          const char *dsname)
{
    KIVMSG_queue_message(&g_lnk, type, 0, p->head.name, data, size, dsname);
}

BOOL VERTICALPROFILE_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps,
                          void *)
{
    auto *p = static_cast<VERTICALPROFILE_prv_data *>(private_data);
    constexpr double M = MISSING_VALUE;
    p->vpa.wp_home = {{0}, M, M};
    p->vpa.wp_site = {{0}, M, M};
    p->vpa.enabled = FALSE;
    UTIL_strncpynt(p->vpa.last_task, "NONE", sizeof p->vpa.last_task);
    p->vpa.last_task_time = -1;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS, ROWS);
}

void VERTICALPROFILE_update(void *private_data, DISPLAY_common_params *cps, void *)
{
    auto *p = static_cast<VERTICALPROFILE_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!h->win || !h->win->visible)
        return;
    WINS_draw_frame(h->win, TITLE, WINS_frame_attr(h->win));
    wattrset(h->win->win, WINS_ATTR_TEXT);
    outsidedisp::put_rows(h, 1, VERTICALPROFILE_rows(p->vpa, cps->curtime));
    if (VERTICALPROFILE_gps_invalid(p->vpa))
        INSTDISP_draw_blinking(h, STATE_ROW, "GPS INVALID");
}

void VERTICALPROFILE_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                              void *)
{
    auto *p = static_cast<VERTICALPROFILE_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    INSTDISP_take(&p->head, pm, MSG_VERTICALPROFILE_ALL, &p->vpa, sizeof p->vpa) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

/* Sees every message: keeps the waypoint definition of any source. It never makes or ends a
 * display. */
void *VERTICALPROFILE_match(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                            void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    if (pm && pm->msg && pm->msg->msg == MSG_GPS_WAYPOINT_DEF && pm->pds &&
        pm->ds_size == sizeof g_verticalprofile_waypoints) {
        memcpy(&g_verticalprofile_waypoints, pm->pds, sizeof g_verticalprofile_waypoints);
        g_verticalprofile_waypoints_valid = TRUE;
    }
    return private_data;
}

/* The opposite of the state the scheduler reports when the password is granted. */
void VERTICALPROFILE_button_enabled_passwd(void *private_data, DWORD)
{
    if (VERTICALPROFILE_prv_data *p = with_client(private_data)) {
        NET_VERTICALPROFILE_SetEnabled se = {BOOL(!p->vpa.enabled)};
        send(p, MSG_VERTICALPROFILE_SET_ENABLED, &se, sizeof se, "NET_VERTICALPROFILE_SetEnabled");
    }
}

void VERTICALPROFILE_button_reset_passwd(void *private_data, DWORD)
{
    if (VERTICALPROFILE_prv_data *p = with_client(private_data))
        send(p, MSG_VERTICALPROFILE_RESETTASKS, nullptr, 0, nullptr);
}

/* An entry of the site choice: the waypoint's name is the entry's data. */
void VERTICALPROFILE_button_swp_selected_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                               CURSDIALOG_widget *, void *wd_user_data,
                                               CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    VERTICALPROFILE_prv_data *p =
        with_client(DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (!p || !wd_user_data)
        return;
    NET_VERTICALPROFILE_SetWaypoint sw =
        VERTICALPROFILE_site_command(static_cast<const char *>(wd_user_data));
    send(p, MSG_VERTICALPROFILE_SET_SITE, &sw, sizeof sw, "NET_VERTICALPROFILE_SetWaypoint");
}

/* The site choice, once the password is granted, while waypoints are known. */
void VERTICALPROFILE_button_setwaypoint_passwd(void *private_data, DWORD uid)
{
    if (!with_client(private_data) || !g_verticalprofile_waypoints_valid ||
        g_verticalprofile_waypoints.n_waypoints == 0)
        return;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Select waypoint",
                                               0, &uid, sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    int row = 1;
    for (const std::string &name : VERTICALPROFILE_site_choices(g_verticalprofile_waypoints,
                                                                g_verticalprofile_waypoints_valid))
        CURSDIALOG_add_button(dlg, 1, row++, 0, 2, 0, name.c_str(),
                              VERTICALPROFILE_button_swp_selected_close, name.c_str(),
                              name.size() + 1, 0);
    DIALOG_add_cancel(dlg, 1, row, 0, 2, "Cancel");
}

void VERTICALPROFILE_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<VERTICALPROFILE_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = DIALOG_open_window_menu(p->head.win, TITLE, uid);
    if (!dlg)
        return;
    const struct {
        int key;
        const char *label;
        DIALOG_display_command cmd;
    } entries[] = {
        {'2', VERTICALPROFILE_enable_label(p->vpa.enabled), VERTICALPROFILE_button_enabled_passwd},
        {'3', "3 Select site waypoint", VERTICALPROFILE_button_setwaypoint_passwd},
        {'4', "4 Reset tasks to preflight state", VERTICALPROFILE_button_reset_passwd},
    };
    int row = 2;
    for (const auto &e : entries)
        DIALOG_add_command_button(dlg, row++, e.key, e.label, e.cmd);
}

BOOL VERTICALPROFILE_keypress(void *private_data, DISPLAY_common_params *cps,
                              DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<VERTICALPROFILE_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, VERTICALPROFILE_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_verticalprofile = {
    sizeof(VERTICALPROFILE_prv_data), VERTICALPROFILE_init,     INSTDISP_head_cleanup,
    VERTICALPROFILE_update,           VERTICALPROFILE_msg_proc, VERTICALPROFILE_keypress,
    VERTICALPROFILE_match,
};
