/* The cut-point control ("CUTPOINTS"): a root-menu entry, without a window, that offers the
 * two commands of the control program's cut-point builtin behind the password: the hourly
 * schedule on or off, and the other cut size at once. It keeps the builtin's last status and
 * scanning state for the labels and values; it is bound to the first source of either and
 * goes when that source leaves. */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "mainmenu.h"
#include "util.h"
#include "wins.h"

#include "net_ds/cutpoints.h"

#include <cstdlib>
#include <cstring>

BOOL g_cutpoints_active = FALSE;

namespace console {

struct CUTPOINTS_prv_data {
    MAINMENU_entry *mme;
    char name[32];
    DWORD uid;
    NET_CUTPOINTS_Scanning scanning;
    NET_CUTPOINTS_Status status;
};

/* The cut size that the command switches to: fine from coarse, else coarse. */
int other_cut(const CUTPOINTS_prv_data *p)
{
    return p->status.cp_cur.val == 0 ? 1 : 0;
}

void CUTPOINTS_cleanup(void *private_data)
{
    CUTPOINTS_prv_data *p = static_cast<CUTPOINTS_prv_data *>(private_data);
    MAINMENU_deleteentry(p->mme);
    p->mme = nullptr;
}

void CUTPOINTS_button_scanning_passwd(void *private_data, DWORD)
{
    CUTPOINTS_prv_data *p = static_cast<CUTPOINTS_prv_data *>(private_data);
    if (!p->name[0])
        return;
    NET_CUTPOINTS_Scanning s = {BOOL(!p->scanning.enable)};
    KIVMSG_queue_message(&g_lnk, MSG_CUTPOINTS_SET_SCANNING, 0, p->name, &s, sizeof s,
                         "NET_CUTPOINTS_Scanning");
}

void CUTPOINTS_button_setcutpoint_passwd(void *private_data, DWORD)
{
    CUTPOINTS_prv_data *p = static_cast<CUTPOINTS_prv_data *>(private_data);
    if (!p->name[0])
        return;
    NET_CUTPOINTS_Cutpoint c = {other_cut(p)};
    KIVMSG_queue_message(&g_lnk, MSG_CUTPOINTS_CHANGE_CUTPOINT, 0, p->name, &c, sizeof c,
                         "NET_CUTPOINTS_Cutpoint");
}

/* The root menu's entry. Until the bound source has spoken the display knows neither its
 * uid nor a state to offer, so the menu does not open. */
void CUTPOINTS_open_menu(void *user_ptr)
{
    CUTPOINTS_prv_data *p = static_cast<CUTPOINTS_prv_data *>(user_ptr);
    if (!p->uid)
        return;
    DWORD uid = p->uid;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Cutpoint control", 0, &uid, sizeof uid, nullptr,
                                               nullptr);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 1, '1',
                              p->scanning.enable ? "1 Disable cutpoint scanning"
                                                 : "1 Enable cutpoint scaninng",
                              CUTPOINTS_button_scanning_passwd);
    DIALOG_add_command_button(dlg, 2, '2',
                              other_cut(p) == 0 ? "2 Set coarse (10 um) cut"
                                                : "2 Set fine (1 um) cut",
                              CUTPOINTS_button_setcutpoint_passwd);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, '3', "3 Cancel", CURSDIALOG_DEFAULT_button_close,
                          nullptr, 0, 0);
}

CUTPOINTS_prv_data *CUTPOINTS_init_pd(const char *source)
{
    auto *p = static_cast<CUTPOINTS_prv_data *>(calloc(1, sizeof(CUTPOINTS_prv_data)));
    if (!p) {
        DISPLAY_ALLOC_FAILED("calloc(CUTPOINTS_prv_data)");
        return nullptr;
    }
    UTIL_strncpynt(p->name, source, sizeof p->name);
    /* Until a status arrives the cut is unknown: the command then offers coarse. */
    p->status.cp_cur.val = p->status.cp_next.val = -1;
    p->status.time_cur = p->status.time_next = -1;
    p->mme = MAINMENU_addentry(DIALOG_NO_SHORTCUT, "Cutpoint control", CUTPOINTS_open_menu, p);
    if (p->mme)
        return p;
    free(p);
    return nullptr;
}

void *CUTPOINTS_match(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = pm->msg ? int(pm->msg->msg) : -1;
    if (!private_data) {
        if (g_cutpoints_active || !pm->pds ||
            (type != MSG_CUTPOINTS_STATUS && type != MSG_CUTPOINTS_SCANNING))
            return nullptr;
        CUTPOINTS_prv_data *p = CUTPOINTS_init_pd(pm->src_name);
        g_cutpoints_active = p ? TRUE : FALSE;
        return p;
    }
    CUTPOINTS_prv_data *p = static_cast<CUTPOINTS_prv_data *>(private_data);
    if (type == MSG_NOTIFY_CLIENT_TERMINATE && strcmp(pm->src_name, p->name) == 0) {
        g_cutpoints_active = FALSE;
        return nullptr;
    }
    return p;
}

void CUTPOINTS_msg_proc(void *private_data, DISPLAY_common_params *cps, DISPLAY_msg_params *mp,
                        void *)
{
    CUTPOINTS_prv_data *p = static_cast<CUTPOINTS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->pds || !pm->msg || strcmp(pm->src_name, p->name) != 0)
        return;
    if (pm->msg->msg == MSG_CUTPOINTS_SCANNING) {
        p->uid = cps->uid;
        memcpy(&p->scanning, pm->pds, sizeof p->scanning);
    } else if (pm->msg->msg == MSG_CUTPOINTS_STATUS) {
        p->uid = cps->uid;
        memcpy(&p->status, pm->pds, sizeof p->status);
    }
}

} // namespace console

const DISPLAY_DECL DDCL_cutpoints = {
    0,
    nullptr,
    console::CUTPOINTS_cleanup,
    nullptr,
    console::CUTPOINTS_msg_proc,
    nullptr,
    console::CUTPOINTS_match,
};
