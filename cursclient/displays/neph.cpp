/* The three-wavelength nephelometer display ("neph", and "neph_passive" for nephelometers the
 * operator only watches): scattering at blue, green and red with the zero background and its
 * shift, or the photon counts, from the latest reading, the running average or the last
 * average; the mode, flags, temperatures, humidities, pressure, exponents and lamp; the next
 * zero or the span-check phase. The "neph" display also zeroes the instrument, changes its
 * parameters and runs span checks, which it refuses while the station is bypassed. */
#include "cursclient.h"
#include "dialog.h"
#include "dispgen.h"
#include "neph3w.h"
#include "neph3w_logic.h"
#include "outsidedisp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// In a framed window of 18 rows, row 16 is the last one inside the border.
constexpr int COLS_ = 55, ROWS_ = 18, STATUS_ROW = 16;

// Holds the latest message of each kind. NEPH_msg_proc overwrites them, NEPH_update draws from
// them, and the parameter dialog takes its starting values from config.
struct NEPH_prv_data {
    NEPH3W_head head; /* first: the shared views and span-check workflow find it there */
    NET_NEPH_Avg avg;
    NET_NEPH_Instant instant;
    NET_NEPH_Zero zero;
    NET_NEPH_ZeroSchedule zero_schedule;
    NET_NEPH_Modes modes;
    NET_NEPH_Config config;
    NET_NEPH_Status status;
    BOOL is_logging;
};

// Dialogs keep the display's uid instead of a pointer and look it up here when a button is
// pressed. The result is null when no display is found or when it has no instrument name to send
// to, so callers test it before use.
NEPH_prv_data *neph_by_uid(DWORD uid)
{
    auto *p = static_cast<NEPH_prv_data *>(DISPLAY_privatedata_by_uid(uid));
    return p && p->head.sc.inst.name[0] ? p : nullptr;
}

/* ---- "Change paramters" ---- */

/* One numeric field of the parameters: its label and limits. */
struct ConfigField {
    const char *label;
    // A pointer to member lets one table drive both the loop that fills the entries and the loop
    // that reads them back, so a new 16-bit parameter needs only a new table line.
    int16_t NET_NEPH_Config::*field;
    // Both limits are inclusive and have to fit in 16 bits, since entry_value converts to int16_t
    // after checking them.
    int min, max;
};

/* The entries in the dialog's order. STP goes into a 16-bit field, so it stops at 32767. */
const ConfigField CONFIG_FIELDS[] = {
    {"SMZ - Number of autozero measurements to average: ", &NET_NEPH_Config::smz, 0, 24},
    {"STA - Length (sec) of averaging time: ", &NET_NEPH_Config::sta, 1, 9960},
    {"STB - Blanking time (sec): ", &NET_NEPH_Config::stb, 5, 999},
    {"STP - Time (sec) between autozeros: ", &NET_NEPH_Config::stp, 10, 32767},
    {"STZ - Duration (sec) of filter air zero check: ", &NET_NEPH_Config::stz, 1, 9999},
    {"SP - Lamp power (watts): ", &NET_NEPH_Config::sp, 0, 150},
    {"B - Blower (0-255): ", &NET_NEPH_Config::b, 0, 255},
    {"SVB - Blue PMT voltage (1-1200): ", &NET_NEPH_Config::svb, 1, 1200},
    {"SVG - Green PMT voltage (1-1200): ", &NET_NEPH_Config::svg, 1, 1200},
    {"SVR - Red PMT voltage (1-1200): ", &NET_NEPH_Config::svr, 1, 1200},
    {"SX - Analog out (mv): ", &NET_NEPH_Config::sx, 0, 10000},
};
constexpr size_t N_CONFIG = sizeof CONFIG_FIELDS / sizeof CONFIG_FIELDS[0];

/* One "Change paramters" dialog; the dialog carries a pointer to it. */
struct NEPH_config_wdptrs {
    // Indexed like CONFIG_FIELDS: entries[i] edits the field of table line i.
    CURSDIALOG_widget *entries[N_CONFIG];
    // Working copies that the toggle buttons change. The display's own config is not touched by
    // them, so Cancel has nothing to undo.
    BOOL l, smb;
    short v; /* the zero valve: -1 unchanged, 0 off, 1 on */
    DWORD uid;
};

NEPH_config_wdptrs *config_param(void *dlg_user_data)
{
    // The dialog was given the address of a pointer, so its user data is a pointer to a pointer
    // and needs one extra dereference.
    return *static_cast<NEPH_config_wdptrs **>(dlg_user_data);
}

const char *smb_label(BOOL smb) { return smb ? "Backscatter mode" : "Total mode"; }
const char *lamp_label(BOOL l) { return l ? "Lamp ON" : "Lamp OFF"; }
const char *valve_label(short v)
{
    return v < 0 ? "Zero valve unchanged" : v == 0 ? "Zero valve off" : "Zero valve on";
}

void NEPH_button_smb(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd, void *,
                     CURSDIALOG_button_action *)
{
    NEPH_config_wdptrs *cp = config_param(dlg_user_data);
    cp->smb = !cp->smb;
    CURSDIALOG_setlabel(wd, smb_label(cp->smb));
}

void NEPH_button_l(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd, void *,
                   CURSDIALOG_button_action *)
{
    NEPH_config_wdptrs *cp = config_param(dlg_user_data);
    cp->l = !cp->l;
    CURSDIALOG_setlabel(wd, lamp_label(cp->l));
}

void NEPH_button_v(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd, void *,
                   CURSDIALOG_button_action *)
{
    NEPH_config_wdptrs *cp = config_param(dlg_user_data);
    // Cycles from unchanged to off to on and back to unchanged, so the operator can withdraw a
    // choice before pressing Apply.
    cp->v = cp->v < 0 ? 0 : cp->v == 0 ? 1 : -1;
    CURSDIALOG_setlabel(wd, valve_label(cp->v));
}

/* The entry's whole number; `fallback` when its text is none within the field's limits
 * (the verifier refuses such texts, so this only guards the 16-bit field). */
int16_t entry_value(CURSDIALOG_widget *wd, const ConfigField &f, int16_t fallback)
{
    char buf[32];
    const char *t = CURSDIALOG_getvalue(wd, buf, sizeof buf);
    char *end = nullptr;
    double v = t ? strtod(t, &end) : 0;
    // The limits are tested before rounding, so for a maximum of 150 the text "150.4" is refused
    // while "149.6" becomes 150. Since the limits are whole numbers, rounding a value within them
    // cannot leave them. The null test comes first because end is only set when there was text to
    // parse.
    if (!t || end == t || !std::isfinite(v) || v < f.min || v > f.max)
        return fallback;
    return int16_t(std::lround(v));
}

void NEPH_button_applyconfig_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    // Set before the lookup, so the dialog closes even when the display is gone and nothing is
    // sent.
    act->close_dialog = TRUE;
    NEPH_config_wdptrs *cp = config_param(dlg_user_data);
    NEPH_prv_data *p = neph_by_uid(cp->uid);
    if (!p)
        return;
    // Starts from the config as it is now, not as it was when the dialog opened, so members
    // without a widget keep the latest reported values. Members with an entry are written from its
    // text, edited or not.
    NET_NEPH_Config c = p->config;
    for (size_t i = 0; i < N_CONFIG; i++) {
        const ConfigField &f = CONFIG_FIELDS[i];
        c.*f.field = entry_value(cp->entries[i], f, c.*f.field);
    }
    c.l = cp->l;
    c.smb = cp->smb;
    // The display's own config is left alone here; it changes when a MSG_NEPH_CONFIG reaches
    // NEPH_msg_proc.
    KIVMSG_queue_message(&g_lnk, MSG_NEPH_CONFIG, 0, p->head.sc.inst.name, &c, sizeof c,
                         "NET_NEPH_Config");
    // The valve is no part of the parameters and goes in a message of its own, queued after them.
    // At -1 no such message is sent, so applying other changes leaves the valve as it is.
    if (cp->v >= 0) {
        NET_NEPH_OverrideParams o = {cp->v};
        KIVMSG_queue_message(&g_lnk, MSG_NEPH_OVERRIDEPARAMS, 0, p->head.sc.inst.name, &o,
                             sizeof o, "NET_NEPH_OverrideParams");
    }
}

void NEPH_button_config_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    // Frees the block allocated in NEPH_button_config_passwd, which belongs to the dialog once
    // that has been created.
    delete config_param(dlg_user_data);
}

void NEPH_button_config_passwd(void *private_data, DWORD uid)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    // The block has to outlive this function, because the button callbacks use it for as long as
    // the dialog is open. The parentheses zero it, so the entry pointers start as null.
    auto *cp = new (std::nothrow) NEPH_config_wdptrs();
    if (!cp) {
        DISPLAY_ALLOC_FAILED("new NEPH_config_wdptrs");
        return;
    }
    cp->uid = uid;
    // Reduced to TRUE or FALSE so that the toggle buttons work on a plain flag whatever nonzero
    // value was reported.
    cp->l = p->config.l ? TRUE : FALSE;
    cp->smb = p->config.smb ? TRUE : FALSE;
    // The valve starts as unchanged, so an override is sent only if the operator presses its
    // button.
    cp->v = -1;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Change paramters", 0, &cp, sizeof cp, nullptr,
                                               NEPH_button_config_cleanup);
    // Without a dialog nobody else owns the block, so it is freed here.
    if (!dlg) {
        delete cp;
        return;
    }
    int row = 1;
    // The row follows the table: eleven entries take rows 1 to 11, the three toggle buttons rows
    // 12 to 14, and Apply and Cancel share row 15. A longer table moves the buttons down by
    // itself.
    for (size_t i = 0; i < N_CONFIG; i++, row++) {
        const ConfigField &f = CONFIG_FIELDS[i];
        // The entry's verifier gets the same limits that entry_value tests again on Apply, so the
        // two cannot drift apart.
        CURSDIALOG_DEFAULT_entry_numeric_param np = {double(f.min), double(f.max), "%.0f",
                                                     nullptr};
        char text[16];
        snprintf(text, sizeof text, "%hd", short(p->config.*f.field));
        cp->entries[i] = CURSDIALOG_add_entry(dlg, 1, row, 0, 2, 0, f.label, text, 8,
                                              CURSDIALOG_DEFAULT_entry_numeric, &np, sizeof np, 0);
    }
    CURSDIALOG_add_button(dlg, 1, row++, 0, 2, 0, smb_label(cp->smb), NEPH_button_smb, nullptr,
                          0, 0);
    CURSDIALOG_add_button(dlg, 1, row++, 0, 2, 0, lamp_label(cp->l), NEPH_button_l, nullptr, 0,
                          0);
    CURSDIALOG_add_button(dlg, 1, row++, 0, 2, 0, valve_label(cp->v), NEPH_button_v, nullptr, 0,
                          0);
    CURSDIALOG_add_button(dlg, 1, row, 26, CURSDIALOG_STYLE_ACTION, 0, "Apply",
                          NEPH_button_applyconfig_close, nullptr, 0, 0);
    DIALOG_add_cancel(dlg, 27, row, 25, CURSDIALOG_STYLE_ACTION, "Cancel");
}

/* ---- Menu ---- */

void NEPH_button_zero_passwd(void *private_data, DWORD)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    // The request is addressed by the instrument's name and carries no data; without a name there
    // is nobody to send it to.
    if (p->head.sc.inst.name[0])
        KIVMSG_queue_message(&g_lnk, MSG_NEPH_ISSUE_ZERO, 0, p->head.sc.inst.name, nullptr, 0,
                             nullptr);
}

void NEPH_open_menu(void *private_data, DWORD uid)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    CURSDIALOG_dialog *menu = NEPH3W_open_menu(&p->head, uid);
    if (!menu)
        return;
    // Row 2 already holds the view button from NEPH3W_open_menu, so the commands begin at row 3.
    DIALOG_add_command_button(menu, 3, '3', "3 Start zero now", NEPH_button_zero_passwd);
    DIALOG_add_command_button(menu, 4, '4', "4 Change parameters", NEPH_button_config_passwd);
    // NEPHVIEW_add_menu_entries starts at row 5 with key '5', and the row it returns is where the
    // counts entry goes. That entry therefore has no fixed row in this menu.
    NEPH3W_add_counts_entry(&p->head, menu, NEPHVIEW_add_menu_entries(&p->head.sc, menu, 5, '5'));
}

void NEPH_open_menu_passive(void *private_data, DWORD uid)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    // With no commands in between, the counts entry comes directly below the view button on row 2.
    if (CURSDIALOG_dialog *menu = NEPH3W_open_menu(&p->head, uid))
        NEPH3W_add_counts_entry(&p->head, menu, 3);
}

/* ---- Display ---- */

BOOL NEPH_init(void *private_data, DISPLAY_common_params *cps, DISPLAY_match_params *mps, void *)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    // Readings are marked missing first, so that the window does not show zeros as measurements
    // before the first messages arrive.
    NEPH3W_missing_avg(p->avg);
    NEPH3W_missing_instant(p->instant);
    outsidedisp::all_missing(p->zero);
    p->zero_schedule.time_next = -1;
    p->modes.flags = 0xFFFF;
    UTIL_strncpynt(p->modes.mode, "9999", sizeof p->modes.mode);
    // The values are given by position, so they depend on the member order of NET_NEPH_Config.
    // They fill the parameter dialog when it is opened before the first config message.
    p->config = {1, 1, 60, 3600, 300, TRUE, 75, TRUE, 0, 255, 0, 0, 0};
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return NEPH3W_init(&p->head, mps, COLS_, ROWS_, cps->uid);
}

void NEPH_update(void *private_data, DISPLAY_common_params *, void *)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    // The view chosen in the menu decides whether src is taken from the instant or the average
    // message. NEPH_rows also gets instant, zero and modes directly, whatever the view.
    NEPH_source src = NEPH_source_of(p->head.display_mode, p->instant, p->avg);
    NEPH3W_update(&p->head, NEPH_rows(src, p->instant, p->zero, p->modes, p->head.display_counts),
                  STATUS_ROW, p->status.have_comms, p->zero_schedule.time_next);
}

void NEPH_msg_proc(void *private_data, DISPLAY_common_params *cps, DISPLAY_msg_params *mp, void *)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // The shared handler sees the message first, and only what it does not take reaches the
    // switch. The bypass message type is passed in because the handler serves other displays too.
    if (NEPHVIEW_common_msg_proc(&p->head.sc, pm, cps->curtime, MSG_LOG_AVG_BYPASS,
                                 &p->is_logging))
        return;
    // Each case replaces the whole stored message of that kind. Nothing is drawn here; NEPH_update
    // picks the values up on its next call. Other types are dropped.
    switch (int(pm->msg->msg)) {
    case MSG_NEPH_AVERAGE: outsidedisp::take(p->avg, pm); break;
    case MSG_NEPH_CONFIG: outsidedisp::take(p->config, pm); break;
    case MSG_NEPH_INSTANT: outsidedisp::take(p->instant, pm); break;
    case MSG_NEPH_MODES: outsidedisp::take(p->modes, pm); break;
    case MSG_NEPH_STATUS: outsidedisp::take(p->status, pm); break;
    case MSG_NEPH_ZERO: outsidedisp::take(p->zero, pm); break;
    case MSG_NEPH_ZEROSCHEDULE: outsidedisp::take(p->zero_schedule, pm); break;
    default: break;
    }
}

BOOL NEPH_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    return NEPH3W_keypress(&p->head, p, kp->key, cps->uid, NEPH_open_menu);
}

/* The passive display offers no commands and no span check: only its main window's keys. */
BOOL NEPH_keypress_passive(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                           void *)
{
    NEPH_prv_data *p = static_cast<NEPH_prv_data *>(private_data);
    // Calls the plain instrument key handler where NEPH_keypress goes through NEPH3W_keypress,
    // which keeps the span-check keys out of this display.
    if (INSTDISP_keypress(&p->head.sc.inst, p, kp->key, cps->uid, NEPH_open_menu_passive))
        return TRUE;
    // The counts key is taken only while the main window has the focus; otherwise FALSE leaves the
    // key to others.
    return INSTDISP_focused(&p->head.sc.inst) && NEPH3W_toggle_counts(&p->head, kp->key);
}

} // namespace

const DISPLAY_DECL DDCL_neph = {
    sizeof(NEPH_prv_data), NEPH_init, NEPH3W_cleanup, NEPH_update, NEPH_msg_proc, NEPH_keypress,
    nullptr,
};

// Differs from DDCL_neph only in its key handler, and through that in its menu. Data, drawing and
// cleanup are shared, so a change to those functions affects both displays.
const DISPLAY_DECL DDCL_neph_passive = {
    sizeof(NEPH_prv_data), NEPH_init, NEPH3W_cleanup, NEPH_update, NEPH_msg_proc,
    NEPH_keypress_passive, nullptr,
};
