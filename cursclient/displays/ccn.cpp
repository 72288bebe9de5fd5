/* The CCN counter display ("ccn"): the counter's 21 optical size bins as a graph or a table,
 * for the instantaneous counts, their running average or the last average, a housekeeping
 * page with the concentration, supersaturation, temperatures, flows and the state of setpoint
 * scanning and calibration, and, behind the operator password, the commands that switch the
 * client's setpoint scanning, change its dT setpoint and start or stop calibration scans. */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "sizedist.h"
#include "sizedist_rows.h"
#include "util.h"

#include <cstdio>

namespace {

struct CCN_prv_data {
    SIZEDIST_record sd;
    NET_CCN_Avg avg;
    NET_CCN_Instant instant;
    NET_CCN_Status status;
    NET_CCN_Scanning scanning;
    NET_CCN_DMTModelResults dmtmodel;
    double sp_set;  /* the dT setpoint being entered, degrees C */
    int cal_cycles; /* the calibration cycles being entered */
    BOOL is_logging;
};

struct CCN_family {
    static const int AVERAGE = MSG_CCN_AVERAGE, INSTANT = MSG_CCN_INSTANT, INFO = -1;
};

const int COLS = 41, ROWS = 23, BINS = 21;

const SIZEDIST_column ccn_tabular_cols[3] = {
    {1, "     D", "  (nm)", "*~4.1f"},
    {9, "     dN", "(cm^-3)", "*~5.1f"},
    {20, "cum N(D)", " (cm^-3)", " *~5.1f"},
};

CCN_prv_data *by_uid(const void *dlg_user_data)
{
    return static_cast<CCN_prv_data *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
}

void send_scanning(const CCN_prv_data *p, double sp, BOOL enable, BOOL set_enable)
{
    NET_CCN_ScanningControl sc = {sp, enable, set_enable};
    KIVMSG_queue_message(&g_lnk, MSG_CCN_SET_SCANNING, 0, p->sd.head.name, &sc, sizeof sc,
                         "NET_CCN_ScanningControl");
}

/* ---- Setpoint scanning ------------------------------------------------------------------ */

void CCN_button_scanning_passwd(void *private_data, DWORD)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(private_data);
    if (p->sd.head.name[0])
        send_scanning(p, MISSING_VALUE, !p->scanning.enabled, TRUE);
}

/* ---- The dialogs of one number: the setpoint and the calibration cycles ------------------ */

/* A dialog titled `title` for the display `uid`: the entry `label` with `initial`, checked by
 * the numeric verifier `np`, then the button `ok` (running `ok_cb`) and "Cancel", which has
 * the focus. */
void open_number_dialog(DWORD uid, const char *title, const char *label, const char *initial,
                        const CURSDIALOG_DEFAULT_entry_numeric_param &np, const char *ok,
                        CURSDIALOG_button_callback ok_cb)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, title, 0, &uid,
                                               sizeof uid, nullptr, nullptr);
    if (!dlg)
        return;
    CURSDIALOG_add_entry(dlg, 1, 1, 0, 2, 0, label, initial, 10, CURSDIALOG_DEFAULT_entry_numeric,
                         &np, sizeof np, 0);
    DIALOG_add_action_cancel(dlg, 3, 1, 19, 18, ok, ok_cb);
}

/* The setpoint entry's accepted text. */
void CCN_button_setpoint_set(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                             void *, const char *text, CURSDIALOG_entry_action *)
{
    if (CCN_prv_data *p = by_uid(dlg_user_data))
        p->sp_set = UTIL_atofv(text);
}

/* "Apply": a setpoint that was entered and differs from the one in force. */
void CCN_button_applysetpoint_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                    void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    CCN_prv_data *p = by_uid(dlg_user_data);
    if (!p || !p->sd.head.name[0] || UTIL_is_missing(p->sp_set) ||
        p->sp_set == p->scanning.last)
        return;
    send_scanning(p, p->sp_set, TRUE, FALSE);
}

void CCN_button_setpoint_passwd(void *private_data, DWORD uid)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(private_data);
    p->sp_set = p->scanning.last;
    char initial[64];
    snprintf(initial, sizeof initial, "%.2f", p->sp_set);
    CURSDIALOG_DEFAULT_entry_numeric_param np = {0.0, 99.99, "%.2f", CCN_button_setpoint_set};
    open_number_dialog(uid, "Change setpoint", "Setpoint: ", initial, np, "Apply",
                       CCN_button_applysetpoint_close);
}

/* The cycles entry's accepted text. */
void CCN_button_calibration_cycles_set(CURSDIALOG_dialog *, void *dlg_user_data,
                                       CURSDIALOG_widget *, void *, const char *text,
                                       CURSDIALOG_entry_action *)
{
    if (CCN_prv_data *p = by_uid(dlg_user_data))
        p->cal_cycles = int(UTIL_atofv(text));
}

/* "Start": calibration scans of at least one cycle. */
void CCN_button_startcalibration_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                       CURSDIALOG_widget *, void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    CCN_prv_data *p = by_uid(dlg_user_data);
    if (!p || !p->sd.head.name[0] || p->cal_cycles <= 0)
        return;
    NET_CCN_StartCalibration sc = {p->cal_cycles};
    KIVMSG_queue_message(&g_lnk, MSG_CCN_START_CALIBRATION, 0, p->sd.head.name, &sc, sizeof sc,
                         "NET_CCN_StartCalibration");
}

/* While the client calibrates the entry stops it at once; otherwise it asks for the cycles. */
void CCN_button_calibration_passwd(void *private_data, DWORD uid)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(private_data);
    if (!p->sd.head.name[0])
        return;
    if (p->status.in_calibration) {
        KIVMSG_queue_message(&g_lnk, MSG_CCN_STOP_CALIBRATION, 0, p->sd.head.name, nullptr, 0,
                             nullptr);
        return;
    }
    p->cal_cycles = 1;
    CURSDIALOG_DEFAULT_entry_numeric_param np = {0, 999, "%.0f", CCN_button_calibration_cycles_set};
    open_number_dialog(uid, "Start Calibration", "Cycles: ", "1", np, "Start",
                       CCN_button_startcalibration_close);
}

/* ---- The display ------------------------------------------------------------------------ */

/* The command entries, labelled by the client's state as last reported. */
int CCN_own_entries(void *pd, CURSDIALOG_dialog *dlg)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(pd);
    const struct {
        int hotkey;
        const char *label;
        DIALOG_display_command cmd;
    } entries[] = {
        {'2', p->scanning.enabled ? "2 Disable setpoint scanning" : "2 Enable setpoint scanning",
         CCN_button_scanning_passwd},
        {'3', "3 Change dT setpoint", CCN_button_setpoint_passwd},
        {'4', p->status.in_calibration ? "4 Stop calibration scans" : "4 Start calibration scans",
         CCN_button_calibration_passwd},
    };
    int row = 2;
    for (const auto &e : entries)
        DIALOG_add_command_button(dlg, row++, e.hotkey, e.label, e.cmd);
    return row;
}

/* The page follows the distribution chosen: the instant, its running average or the last
 * average. */
void CCN_status_mode(void *pd)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(pd);
    char title[64];
    snprintf(title, sizeof title, "Housekeeping - %s", g_sizedist_avg_mode_names[p->sd.view.am]);
    CCN_reading r = CCN_reading_of(p->instant, p->avg, p->sd.view.am);
    SIZEDIST_draw_status(&p->sd.head, title,
                         CCN_housekeeping_rows(r, p->scanning, p->status, p->dmtmodel));
}

const SIZEDIST_member CCN_member = {
    BINS,
    {8, 1, 5, 21, COLS},
    "*~.0f",
    "*~5.1f",
    {ccn_tabular_cols, 3, 2, 16},
    sizedist::update_bins<CCN_prv_data>,
    sizedist::have_comms<CCN_prv_data>,
    CCN_status_mode,
    CCN_own_entries,
};

/* Every value shown missing, no period started; counts and flags 0. */
void reading_missing(NET_CCN_Avg &a)
{
    outsidedisp::doubles_missing(&a, offsetof(NET_CCN_Avg, dN), offsetof(NET_CCN_Avg, bin_number));
    a.start_time = -1;
    a.ss_setting = MISSING_VALUE;
    outsidedisp::doubles_missing(&a, offsetof(NET_CCN_Avg, T1), sizeof a);
}

BOOL CCN_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(private_data);
    reading_missing(p->avg);
    reading_missing(p->instant.running);
    NET_CCN_Instant &in = p->instant;
    outsidedisp::doubles_missing(&in, offsetof(NET_CCN_Instant, dN),
                                 offsetof(NET_CCN_Instant, bin_number));
    outsidedisp::doubles_missing(&in, offsetof(NET_CCN_Instant, ss_setting), sizeof in);
    p->scanning = {MISSING_VALUE, -1, MISSING_VALUE, -1, FALSE};
    outsidedisp::doubles_missing(&p->dmtmodel, 0, sizeof p->dmtmodel);
    p->dmtmodel.start_time = -1;
    p->status = {FALSE, FALSE};
    p->sp_set = MISSING_VALUE;
    p->cal_cycles = 1;
    p->is_logging = TRUE;
    if (!SIZEDIST_init(&p->sd, &CCN_member, mps, COLS, ROWS))
        return FALSE;
    // The counter sends no sizes: the display fixes them.
    double D[BINS];
    for (int i = 0; i < BINS; i++)
        D[i] = i / double(BINS) * 10 + 0.5;
    SIZEDIST_update_D_from_ptr(&p->sd.dist, D);
    return TRUE;
}

void CCN_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    CCN_prv_data *p = static_cast<CCN_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    using outsidedisp::take;
    int type = outsidedisp::own_type(&p->sd.head, pm);
    if (type < 0 || sizedist::keep_distribution<CCN_family>(p, pm, type))
        return;
    switch (type) {
    case MSG_CCN_DMTMODELRESULTS: take(p->dmtmodel, pm); break;
    case MSG_CCN_SCANNING: take(p->scanning, pm); break;
    case MSG_CCN_STATUS: take(p->status, pm); break;
    default: INSTDISP_log_info(&p->sd.head, pm, &p->is_logging); break;
    }
}

} // namespace

const DISPLAY_DECL DDCL_ccn = {
    sizeof(CCN_prv_data),            CCN_init,
    sizedist::cleanup<CCN_prv_data>, sizedist::update<CCN_prv_data>,
    CCN_msg_proc,                    sizedist::keypress<CCN_prv_data>,
    nullptr,
};
