/* The humidograph display ("HUMIDOGRAPH"): the sample line's humidity sensors, the scattering
 * of the dry reference and the humidified nephelometer with their ratio f(RH), and the
 * current and next setpoint of the control program's humidograph builtin; behind the
 * password its menu switches the setpoint schedule and applies a setpoint at once. The
 * builtin's first status or scanning message creates it, bound to that source; it goes when
 * that source leaves. */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "humidograph_logic.h"
#include "io.h"
#include "mainmenu.h"
#include "util.h"
#include "wins.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Set while a humidograph window exists, so that a second source cannot open another one.
// HUMIDOGRAPH_match sets and clears it; cleanup leaves it alone.
BOOL g_humidograph_active = FALSE;

namespace console {

namespace {

// Row ROWS_ - 1 and column COLS_ - 1 belong to the border, so the drawing helpers below stop short
// of them.
constexpr int COLS_ = 46, ROWS_ = 23;

// The block comes from calloc and no constructor runs on it, which is why the sensors are held
// through a pointer and not as a vector member.
struct HUMIDOGRAPH_prv_data {
    WINS_window *win;
    MAINMENU_entry *mme;
    char name[32];
    NET_HUMIDOGRAPH_Scanning scanning;
    NET_HUMIDOGRAPH_Status status;
    char tag_ref[32], tag_wet[32];
    NET_COMMON_Neph_Instant ref, wet;
    std::vector<HUMIDOGRAPH_sens_defn> *sensors;
};

/* What the setpoint dialog carries; the dialog owns its copy. */
struct HUMIDOGRAPH_button_setpoint_param {
    CURSDIALOG_widget *wd_a, *wd_b, *wd_pump;
    int range;
    DWORD uid;
};

// Zero would show as a real reading, so the fields are set to the missing value until a
// nephelometer reports.
void missing_shared(NET_COMMON_Neph_Shared &s)
{
    for (int i = 0; i < 3; i++)
        s.bsp[i] = s.bbsp[i] = MISSING_VALUE;
    s.T_inlet = s.T_neph = s.RH_inlet = s.RH_neph = s.P_neph = MISSING_VALUE;
    s.alphaGR = s.alphabGR = MISSING_VALUE;
}

void missing_instant(NET_COMMON_Neph_Instant &n)
{
    n.start_time = MISSING_VALUE;
    missing_shared(n.in);
    missing_shared(n.ra);
}

// A range of -1 is the setpoint dialog's "unchanged" state, so a dialog opened before the first
// status does not ask for a pump range.
void missing_setpoint(NET_HUMIDOGRAPH_Setpoint &sp)
{
    sp.a = sp.b = sp.pump = MISSING_VALUE;
    sp.range = -1;
}

// Releases what the block holds, but not the block itself; the failure path of HUMIDOGRAPH_init_pd
// frees that separately. The pointers are cleared as they are released.
void HUMIDOGRAPH_cleanup(void *private_data)
{
    HUMIDOGRAPH_prv_data *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    delete p->sensors;
    p->sensors = nullptr;
    // The menu entry was given the window as its argument, so it goes before the window does.
    MAINMENU_deleteentry(p->mme);
    p->mme = nullptr;
    WINS_delete(p->win);
    p->win = nullptr;
}

// Builds the state for one source, or returns null with everything released. Each step runs only
// if the one before it succeeded, and calloc left the later pointers null, so the single test of
// mme at the end covers a failure at any step.
HUMIDOGRAPH_prv_data *HUMIDOGRAPH_init_pd(const char *source)
{
    auto *p = static_cast<HUMIDOGRAPH_prv_data *>(calloc(1, sizeof(HUMIDOGRAPH_prv_data)));
    if (!p) {
        DISPLAY_ALLOC_FAILED("calloc(HUMIDOGRAPH_prv_data)");
        return nullptr;
    }
    // Replaces the zeros from calloc, which would pass for real setpoints, times and readings in
    // the rows.
    missing_setpoint(p->status.sp_cur);
    missing_setpoint(p->status.sp_next);
    p->status.time_cur = p->status.time_next = -1;
    missing_instant(p->ref);
    missing_instant(p->wet);
    UTIL_strncpynt(p->tag_ref, "ref", sizeof p->tag_ref);
    UTIL_strncpynt(p->tag_wet, "wet", sizeof p->tag_wet);
    UTIL_strncpynt(p->name, source, sizeof p->name);
    p->sensors = new (std::nothrow) std::vector<HUMIDOGRAPH_sens_defn>(HUMIDOGRAPH_sensors(g_conf));
    if (!p->sensors)
        DISPLAY_ALLOC_FAILED("new HUMIDOGRAPH sensors");
    else
        p->win = WINS_create("", COLS_, ROWS_);
    if (p->win)
        p->mme = MAINMENU_addentry(DIALOG_NO_SHORTCUT, "Humidograph",
                                   MAINMENU_default_focus_window, p->win);
    if (p->mme)
        return p;
    HUMIDOGRAPH_cleanup(p);
    free(p);
    return nullptr;
}

// Gives back the private data to go on with, or null for none. Without private data it decides
// whether this message opens the display; with it, whether the display stays.
void *HUMIDOGRAPH_match(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                        void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = pm->msg ? int(pm->msg->msg) : -1;
    if (!private_data) {
        // A message without a payload does not open the display, nor does any message while one is
        // active.
        if (g_humidograph_active || !pm->pds ||
            (type != MSG_HUMIDOGRAPH_STATUS && type != MSG_HUMIDOGRAPH_SCANNING))
            return nullptr;
        HUMIDOGRAPH_prv_data *p = HUMIDOGRAPH_init_pd(pm->src_name);
        // If the set-up failed the flag stays clear, so the next status or scanning message tries
        // again.
        g_humidograph_active = p ? TRUE : FALSE;
        return p;
    }
    HUMIDOGRAPH_prv_data *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    // Only the bound source's termination ends the display. Clearing the flag lets a later source,
    // or the same one restarted, open a new one.
    if (type == MSG_NOTIFY_CLIENT_TERMINATE && strcmp(pm->src_name, p->name) == 0) {
        g_humidograph_active = FALSE;
        return nullptr;
    }
    return p;
}

// An empty tag accepts every source; otherwise the link's filter compares the source with the tag.
bool matches(KIVMSG_link *link, const char *source, const char *tag)
{
    return !tag[0] || KIVMSG_filter_name_and_tag(link, source, tag);
}

/* A nephelometer's temperature and humidity into the sensors that name it. */
void HUMIDOGRAPH_update_sens_neph_trv(HUMIDOGRAPH_prv_data *p, KIVMSG_link *link,
                                      const char *source, const NET_COMMON_Neph_Instant &n)
{
    for (HUMIDOGRAPH_sens_defn &s : *p->sensors) {
        if (s.type == HG_ST_IO)
            continue;
        bool inlet = s.type == HG_ST_NEPH_INLET;
        // Humidity and temperature are matched separately because a sensor may take them from
        // different instruments. The dew point is not set here: it stays missing, and
        // HUMIDOGRAPH_sensor_row computes it from these two.
        if (matches(link, source, s.ident_RH)) {
            s.RH = inlet ? n.in.RH_inlet : n.in.RH_neph;
            s.RH_avg = inlet ? n.ra.RH_inlet : n.ra.RH_neph;
        }
        if (matches(link, source, s.ident_T)) {
            s.T = inlet ? n.in.T_inlet : n.in.T_neph;
            s.T_avg = inlet ? n.ra.T_inlet : n.ra.T_neph;
        }
    }
}

// Stores what arrives and draws nothing; HUMIDOGRAPH_update reads the stored values. Scanning and
// status count only from the bound source, while nephelometer data is accepted from any source
// whose tag matches.
void HUMIDOGRAPH_msg_proc(void *private_data, DISPLAY_common_params *cps,
                          DISPLAY_msg_params *mp, void *)
{
    HUMIDOGRAPH_prv_data *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->pds || !pm->msg)
        return;
    bool bound = strcmp(pm->src_name, p->name) == 0;
    switch (int(pm->msg->msg)) {
    case MSG_HUMIDOGRAPH_SCANNING:
        if (bound)
            memcpy(&p->scanning, pm->pds, sizeof p->scanning);
        break;
    case MSG_HUMIDOGRAPH_STATUS:
        if (bound)
            memcpy(&p->status, pm->pds, sizeof p->status);
        break;
    case MSG_COMMON_NEPH_INSTANT: {
        // One message may serve several uses, so the tests are independent: it can fill ref, wet
        // and any number of sensors.
        NET_COMMON_Neph_Instant n;
        memcpy(&n, pm->pds, sizeof n);
        if (matches(cps->link, pm->src_name, p->tag_ref))
            p->ref = n;
        if (matches(cps->link, pm->src_name, p->tag_wet))
            p->wet = n;
        HUMIDOGRAPH_update_sens_neph_trv(p, cps->link, pm->src_name, n);
        break;
    }
    default: break;
    }
}

// Text that would fall on the bottom border or below it is dropped, so a long sensor list cannot
// overwrite the frame. The width of COLS_ - 2 keeps the side borders.
void put_row(HUMIDOGRAPH_prv_data *p, int row, const std::string &text)
{
    if (row < ROWS_ - 1)
        WINS_put_text(p->win, row, 1, text.c_str(), size_t(COLS_ - 2));
}

/* A divider joining the side borders, in the border's colour. */
void divider(HUMIDOGRAPH_prv_data *p, int row, int attr)
{
    if (row >= ROWS_ - 1)
        return;
    WINDOW *w = p->win->win;
    wattrset(w, attr);
    mvwaddch(w, row, 0, ACS_LTEE);
    mvwhline(w, row, 1, ACS_HLINE, COLS_ - 2);
    mvwaddch(w, row, COLS_ - 1, ACS_RTEE);
}

// Lays the window out from the top with a running row number, as the number of sensor rows varies.
// Seven sensor rows take 2 to 8, the divider 9, the scattering header 10, its values 11 to 16, the
// next divider 17 and the setpoints 18 and 19. Up to nine sensor rows leave room for everything.
void HUMIDOGRAPH_update(void *private_data, DISPLAY_common_params *, void *)
{
    HUMIDOGRAPH_prv_data *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    if (!p->win->visible)
        return;
    int frame = WINS_frame_attr(p->win);
    WINS_draw_frame(p->win, "Humidograph", frame);
    wattrset(p->win->win, WINS_ATTR_TEXT);
    int row = 2;
    for (HUMIDOGRAPH_sens_defn &s : *p->sensors) {
        // IO sensors are looked up afresh at each draw; the nephelometer sensors already hold the
        // values of their last message.
        if (s.type == HG_ST_IO) {
            s.RH = IO_lookup(s.ident_RH);
            s.RH_avg = IO_lookup_runningavg(s.ident_RH);
            s.T = IO_lookup(s.ident_T);
            s.T_avg = IO_lookup_runningavg(s.ident_T);
            s.Td = IO_lookup(s.ident_Td);
            s.Td_avg = IO_lookup_runningavg(s.ident_Td);
        }
        std::string r = HUMIDOGRAPH_sensor_row(s);
        // A sensor without data takes no row, so those below it move up.
        if (!r.empty())
            put_row(p, row++, r);
    }
    // The sensor header is written last, once it is known that a row stands under it. With no
    // sensor rows both header and divider are left out and the scattering part starts at row 1.
    if (row > 2) {
        put_row(p, 1, "Sensor     RH%      T    Td  RHavg  TDavg");
        divider(p, row++, frame);
        // The divider left the border's colour set, so the text attribute is restored for the rows
        // that follow.
        wattrset(p->win->win, WINS_ATTR_TEXT);
    } else {
        row = 1;
    }
    put_row(p, row++, "(1/Mm)        ref      wet    f(RH)");
    for (const std::string &r : HUMIDOGRAPH_scatter_rows(p->ref, p->wet))
        put_row(p, row++, r);
    divider(p, row, frame);
    // The column letters are written into the divider, so they need the same bottom limit as the
    // divider itself.
    if (row < ROWS_ - 1) {
        mvwaddstr(p->win->win, row, 22, "[A]");
        mvwaddstr(p->win->win, row, 29, "[B]");
        mvwaddstr(p->win->win, row, 36, "[C]");
        mvwaddstr(p->win->win, row, 42, "[D]");
    }
    row++;
    wattrset(p->win->win, WINS_ATTR_TEXT);
    put_row(p, row++, HUMIDOGRAPH_current_row(p->status));
    // Until a scanning message arrives, enable is 0 from calloc and the row reads NONE.
    put_row(p, row++, HUMIDOGRAPH_next_row(p->status, p->scanning.enable));
}

// Asks the bound source for the opposite of the last state it reported. The stored state is not
// touched: the window and the menu label change when the source's own scanning message comes back.
void HUMIDOGRAPH_button_scanning_passwd(void *private_data, DWORD)
{
    HUMIDOGRAPH_prv_data *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    if (!p->name[0])
        return;
    NET_HUMIDOGRAPH_Scanning s = {BOOL(!p->scanning.enable)};
    KIVMSG_queue_message(&g_lnk, MSG_HUMIDOGRAPH_SET_SCANNING, 0, p->name, &s, sizeof s,
                         "NET_HUMIDOGRAPH_Scanning");
}

// The dialog was given the address of a pointer and the pointer's size, so its user data is a
// pointer to the parameter block, hence the extra dereference. The block is shared, so widgets
// stored in it after the dialog was created are seen by the callbacks.
HUMIDOGRAPH_button_setpoint_param *setpoint_param(void *dlg_user_data)
{
    return *static_cast<HUMIDOGRAPH_button_setpoint_param **>(dlg_user_data);
}

// Frees the parameter block, which belongs to the dialog once that has been created.
void HUMIDOGRAPH_setpoint_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    free(setpoint_param(dlg_user_data));
}

// Each press moves on from high to low to unchanged and back to high, and rewrites the button's
// label. Nothing is sent until apply.
void HUMIDOGRAPH_setpoint_button_D(CURSDIALOG_dialog *, void *dlg_user_data,
                                   CURSDIALOG_widget *wd, void *, CURSDIALOG_button_action *)
{
    HUMIDOGRAPH_button_setpoint_param *sp = setpoint_param(dlg_user_data);
    sp->range = HUMIDOGRAPH_next_range(sp->range);
    CURSDIALOG_setlabel(wd, HUMIDOGRAPH_range_label(sp->range).c_str());
}

double entry_value(CURSDIALOG_widget *wd)
{
    char buf[64];
    return HUMIDOGRAPH_entry_value(CURSDIALOG_getvalue(wd, buf, sizeof buf));
}

// Sends the three entries and the range as one setpoint message to the bound source. An empty
// entry travels as the missing value.
void HUMIDOGRAPH_setpoint_button_apply(CURSDIALOG_dialog *, void *dlg_user_data,
                                       CURSDIALOG_widget *, void *,
                                       CURSDIALOG_button_action *act)
{
    // Set before the checks, so the dialog closes even when there is nothing left to send to.
    act->close_dialog = TRUE;
    HUMIDOGRAPH_button_setpoint_param *sp = setpoint_param(dlg_user_data);
    // The display may have gone while the dialog was open, so it is looked up by its uid and no
    // pointer to it is kept in the block.
    auto *p = static_cast<HUMIDOGRAPH_prv_data *>(DISPLAY_privatedata_by_uid(sp->uid));
    if (!p || !p->name[0])
        return;
    NET_HUMIDOGRAPH_Setpoint set = {};
    set.a = entry_value(sp->wd_a);
    set.b = entry_value(sp->wd_b);
    set.pump = entry_value(sp->wd_pump);
    set.range = HUMIDOGRAPH_range_state(sp->range);
    KIVMSG_queue_message(&g_lnk, MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 0, p->name, &set, sizeof set,
                         "NET_HUMIDOGRAPH_Setpoint");
}

// Adds one numeric field limited to min and max; the same format serves the starting text and the
// entry's own parameters.
CURSDIALOG_widget *numeric_entry(CURSDIALOG_dialog *dlg, int row, const char *label, double v,
                                 double min, double max, const char *fmt)
{
    CURSDIALOG_DEFAULT_entry_numeric_param np = {min, max, "", nullptr};
    UTIL_strncpynt(np.fmt, fmt, sizeof np.fmt);
    return CURSDIALOG_add_entry(dlg, 1, row, 0, 2, 0, label,
                                HUMIDOGRAPH_entry_text(v, fmt).c_str(), 8,
                                CURSDIALOG_DEFAULT_entry_numeric, &np, sizeof np, 0);
}

// Opens the dialog with the current setpoint of the last status as its starting values.
void HUMIDOGRAPH_button_setpoint_passwd(void *private_data, DWORD uid)
{
    HUMIDOGRAPH_prv_data *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    if (!p->name[0])
        return;
    auto *sp = static_cast<HUMIDOGRAPH_button_setpoint_param *>(
        calloc(1, sizeof(HUMIDOGRAPH_button_setpoint_param)));
    if (!sp) {
        DISPLAY_ALLOC_FAILED("calloc(HUMIDOGRAPH_button_setpoint_param)");
        return;
    }
    // The uid is what the apply button later uses to find this display again.
    sp->uid = uid;
    sp->range = HUMIDOGRAPH_range_state(p->status.sp_cur.range);
    CURSDIALOG_dialog *dlg =
        CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, "Change setpoint", 0, &sp,
                          sizeof sp, nullptr, HUMIDOGRAPH_setpoint_cleanup);
    // Without a dialog there is no cleanup callback to rely on, so the block is freed here.
    if (!dlg) {
        free(sp);
        return;
    }
    const NET_HUMIDOGRAPH_Setpoint &cur = p->status.sp_cur;
    sp->wd_a = numeric_entry(dlg, 1, "Setpoint channel A:", cur.a, 0, 100, "%.1f");
    sp->wd_b = numeric_entry(dlg, 2, "Setpoint channel B:", cur.b, 0, 100, "%.1f");
    // The pump entry runs from -100 to 100 and shows its sign; a value of 5 starts as " +5.0", and
    // the leading blank is skipped when the entry is read back.
    sp->wd_pump = numeric_entry(dlg, 3, "Setpoint channel C (pump):", cur.pump, -100, 100,
                                "%+5.1f");
    CURSDIALOG_add_button(dlg, 1, 4, 0, 2, 0, HUMIDOGRAPH_range_label(sp->range).c_str(),
                          HUMIDOGRAPH_setpoint_button_D, nullptr, 0, 0);
    DIALOG_add_apply_cancel(dlg, 5, 1, 26, 25, HUMIDOGRAPH_setpoint_button_apply);
}

// The uid passed in here reaches the command callbacks, which is how the setpoint dialog gets it.
void HUMIDOGRAPH_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = DIALOG_open_window_menu(p->win, "Humidograph", uid);
    if (!dlg)
        return;
    // The label names the action, so it is the reverse of the state last reported.
    DIALOG_add_command_button(dlg, 2, '2',
                              p->scanning.enable ? "2 Disable setpoint scanning"
                                                 : "2 Enable setpoint scanning",
                              HUMIDOGRAPH_button_scanning_passwd);
    DIALOG_add_command_button(dlg, 3, '3', "3 Change setpoint", HUMIDOGRAPH_button_setpoint_passwd);
}

BOOL HUMIDOGRAPH_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                          void *)
{
    auto *p = static_cast<HUMIDOGRAPH_prv_data *>(private_data);
    return DIALOG_window_keypress(p->win, kp->key, p, cps->uid, HUMIDOGRAPH_open_menu);
}

} // namespace

} // namespace console

// Size 0 and no init function, because HUMIDOGRAPH_match allocates and fills the private data when
// a fitting message arrives.
const DISPLAY_DECL DDCL_humidograph = {
    0,
    nullptr,
    console::HUMIDOGRAPH_cleanup,
    console::HUMIDOGRAPH_update,
    console::HUMIDOGRAPH_msg_proc,
    console::HUMIDOGRAPH_keypress,
    console::HUMIDOGRAPH_match,
};
