/* The PID controller display ("genericpid"): the process value, output, setpoint and the
 * integral and derivative terms, and while tuning or after a tuning run its progress and
 * results; the window changes shape with that state. Behind the password the operator sets
 * the setpoint, the gains and their limits, resets the loop, and starts or stops tuning. */
#include "dispgen.h"

#include "dialog.h"
#include "genericpid_logic.h"
#include "instdisp.h"

#include <cstdlib>
#include <cstring>

namespace {

// Messages are stored in `v`, update draws the whole window from it, and the dialogs take their
// presets from it. No shape is kept here: it is worked out again from `v` at each draw. The value
// dialogs hold the display's uid and not a pointer to this record, so they may outlive the
// display.
struct GENERICPID_prv_data {
    INSTDISP_head head;
    GENERICPID_view v; /* the controller's latest messages */
    BOOL is_logging;
};

// Dialog callbacks look the record up again when a button is pressed, because the display may have
// gone while its dialog stayed open. The result is null then, and the callers return without
// sending.
GENERICPID_prv_data *record_of(DWORD uid)
{
    return static_cast<GENERICPID_prv_data *>(DISPLAY_privatedata_by_uid(uid));
}

// Missing is a value of its own and not 0, because 0 is an ordinary gain or limit and would be
// taken for one.
void set_missing(NET_GENERICPID_Params &g)
{
    g = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
}

// All readings start as missing, with tuning state 0 and no result gains, so GENERICPID_shape_of
// gives the plain shape until messages say otherwise. The 31 by 6 passed to INSTDISP_init is that
// shape's size and must agree with GENERICPID_size.
BOOL GENERICPID_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps,
                     void *)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    GENERICPID_view &v = p->v;
    v.instant = {-1.0, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    v.lastsp.sp = MISSING_VALUE;
    // Empty names let GENERICPID_rows copy them before the first information message has come.
    v.info.chan_pv[0] = v.info.chan_out[0] = '\0';
    set_missing(v.info.params.params);
    set_missing(v.info.params.min);
    set_missing(v.info.params.max);
    v.t_status = {0, 0, 0};
    v.t_instant.pv_stddev = MISSING_VALUE;
    set_missing(v.t_instant.current.params);
    set_missing(v.t_instant.current.stddev);
    set_missing(v.t_instant.last);
    // GENERICPID_shape_of tests these three gains. Left at 0 they would count as values, and the
    // window would open in the results shape.
    set_missing(v.t_results.params);
    set_missing(v.t_results.stddev);
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 31, 6);
}

void GENERICPID_cleanup(void *private_data)
{
    INSTDISP_cleanup(&static_cast<GENERICPID_prv_data *>(private_data)->head);
}

// Size, rows and rule come from one shape worked out once per draw, so they agree even when the
// tuning state has changed since the last draw.
void GENERICPID_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    WINS_window *win = p->head.win;
    // The resizing below uses the window before INSTDISP_begin_update is reached, so a missing
    // window has to be caught here.
    if (!win)
        return;
    GENERICPID_shape shape = GENERICPID_shape_of(p->v.t_status, p->v.t_results);
    int cols, rows;
    GENERICPID_size(shape, &cols, &rows);
    // The resize has to come before any drawing: going from plain to tuning takes the window from
    // 31 to 55 columns, and the wider rows and the rule need that room.
    WINS_set_size(win, cols, rows);
    if (!INSTDISP_begin_update(&p->head))
        return;
    INSTDISP_put_pieces(&p->head, GENERICPID_rows(shape, p->v));
    int rule = GENERICPID_rule_row(shape), width = getmaxx(win->win);
    // Rule row 0 stands for no rule, as in the plain shape, which is complete at this point.
    if (rule <= 0)
        return;
    wattrset(win->win, WINS_frame_attr(win));
    // The rule joins the frame at both edges. In a window 55 wide the tees stand at columns 0 and
    // 54, and the line between them covers the 53 columns from 1 to 53.
    mvwaddch(win->win, rule, 0, ACS_LTEE);
    mvwhline(win->win, rule, 1, ACS_HLINE, width - 2);
    mvwaddch(win->win, rule, width - 1, ACS_RTEE);
    // The frame attribute must not stay set, or later text in this window would be drawn with it.
    wattrset(win->win, WINS_ATTR_TEXT);
}

// Each message type has its own part of the view, and INSTDISP_take fills that part when the type
// matches. Nothing is drawn here; the next update reads what was stored.
void GENERICPID_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                         void *)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    GENERICPID_view &v = p->v;
    INSTDISP_head *h = &p->head;
    // This message is handled apart from the others because its channel names need work after they
    // are stored.
    if (INSTDISP_take(h, pm, MSG_GENERICPID_INFO, &v.info, sizeof v.info)) {
        // Ending both names at index 16 leaves at most 16 characters, the width the value rows
        // give a name, whatever the sender put there.
        v.info.chan_pv[16] = '\0';
        v.info.chan_out[16] = '\0';
        return;
    }
    // The chain stops at the first call that returns true, so a message fills one part of the view
    // at most. Log information is tried last, and only for a message of this display's own, since
    // INSTDISP_log_info stands behind that test.
    INSTDISP_take(h, pm, MSG_GENERICPID_INSTANT, &v.instant, sizeof v.instant) ||
        INSTDISP_take(h, pm, MSG_GENERICPID_SETPOINT, &v.lastsp, sizeof v.lastsp) ||
        INSTDISP_take(h, pm, MSG_GENERICPID_TUNING_INSTANT, &v.t_instant, sizeof v.t_instant) ||
        INSTDISP_take(h, pm, MSG_GENERICPID_TUNING_RESULTS, &v.t_results, sizeof v.t_results) ||
        INSTDISP_take(h, pm, MSG_GENERICPID_TUNING_STATUS, &v.t_status, sizeof v.t_status) ||
        (INSTDISP_own_message(h, pm) && INSTDISP_log_info(h, pm, &p->is_logging));
}

/* The entries of the value dialogs take any number, and leave it as typed. */
CURSDIALOG_widget *add_number(CURSDIALOG_dialog *dlg, int x, int y, const char *label,
                              double value, int maxlen)
{
    // The null parameter means that no range or format is given for the entry; add_limited is the
    // counterpart that gives both. The preset is written by GENERICPID_e, so 12.5 appears as
    // 1.250000e+01.
    return CURSDIALOG_add_entry(dlg, x, y, 0, 2, 0, label, GENERICPID_e(value).c_str(), maxlen,
                                CURSDIALOG_DEFAULT_entry_numeric, nullptr, 0, 0);
}

std::string text_of(CURSDIALOG_widget *wd)
{
    // The buffer is larger than the longest entry made here, which takes 16 characters. A value
    // that cannot be read becomes an empty text, which atof and atoi turn into 0.
    char buf[64];
    return CURSDIALOG_getvalue(wd, buf, sizeof buf) ? buf : "";
}

/* The display a value dialog's record (beginning with the uid) belongs to, NULL once it has
 * gone, and the texts of the dialog's entries. */
template <class Prv, size_t N>
GENERICPID_prv_data *dialog_texts(const Prv *prv, CURSDIALOG_widget *const (&entries)[N],
                                  std::string (&texts)[N])
{
    // The texts keep the order of the entries, and GENERICPID_params_from and
    // GENERICPID_tuning_request pick them by index. The array length is part of the type, so
    // entries and texts of different lengths do not compile.
    for (size_t k = 0; k < N; k++)
        texts[k] = text_of(entries[k]);
    return record_of(prv->uid);
}

/* ---- Setpoint ---------------------------------------------------------------------------- */

struct GENERICPID_setsp_prv {
    // The uid is set by open_value_dialog through the record type, so a record used with that
    // template needs a member of this name.
    DWORD uid;
    CURSDIALOG_widget *entry;
};

// Only for dialogs whose data came from calloc. The reset confirmation passes a uid and its size
// instead, and has no free callback.
void GENERICPID_free_prv(CURSDIALOG_dialog *, void *dlg_user_data)
{
    free(dlg_user_data);
}

/* A value dialog whose data is an allocated record beginning with the display's uid, freed
 * with the dialog. NULL (nothing left behind) when either cannot be made. */
template <class Prv> CURSDIALOG_dialog *open_value_dialog(const char *title, DWORD uid, Prv **out,
                                                          CURSDIALOG_dialog_callback close_cb)
{
    // The zeroed memory is relied on: in the tuning record it means method 0 and no open method
    // dialog, and in the parameters record all ticks clear.
    Prv *prv = static_cast<Prv *>(calloc(1, sizeof(Prv)));
    if (!prv) {
        DISPLAY_ALLOC_FAILED(title);
        return nullptr;
    }
    prv->uid = uid;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS, title, 0, prv, 0,
                                               close_cb, GENERICPID_free_prv);
    // Without a dialog there is nobody to call the free callback, so the record is freed here.
    // Once the dialog exists it owns the record, and callers must not free it.
    if (!dlg)
        free(prv);
    *out = dlg ? prv : nullptr;
    return dlg;
}

void GENERICPID_button_setsp_apply(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    // Set before the early return, so the dialog closes even when its display has gone and nothing
    // is sent.
    act->close_dialog = TRUE;
    const auto *sp = static_cast<const GENERICPID_setsp_prv *>(dlg_user_data);
    GENERICPID_prv_data *p = record_of(sp->uid);
    if (!p)
        return;
    // The text goes through atof, so "2.5e1" sends 25 and a text that does not begin with a number
    // sends 0.
    NET_GENERICPID_Setpoint set = {atof(text_of(sp->entry).c_str())};
    INSTDISP_send(&p->head, MSG_GENERICPID_SET, &set, sizeof set, "NET_GENERICPID_Setpoint");
}

void GENERICPID_button_setsp_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    GENERICPID_setsp_prv *sp;
    CURSDIALOG_dialog *dlg = open_value_dialog("Change setpoint", uid, &sp, nullptr);
    if (!dlg)
        return;
    // The preset is the setpoint last received, not one typed earlier, so applying it unchanged
    // asks for the value shown in the window, to the digits of the preset.
    sp->entry = add_number(dlg, 1, 1, "Setpoint:", p->v.lastsp.sp, 16);
    DIALOG_add_apply_cancel(dlg, 2, 1, 21, 20, GENERICPID_button_setsp_apply);
}

/* ---- Reset ------------------------------------------------------------------------------- */

void GENERICPID_button_reset_passwd(void *private_data, DWORD)
{
    // The command carries no data; its message type says everything.
    INSTDISP_send(&static_cast<GENERICPID_prv_data *>(private_data)->head, MSG_GENERICPID_RESET,
                  nullptr, 0, nullptr);
}

// Unlike the other menu entries, this one first opens a second dialog, and the reset is sent from
// that dialog's button. The menu's data begins with the display's uid, which is handed on so that
// the command button can find the display.
void GENERICPID_button_reset_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    /* The gate comes only after the confirmation. */
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Confirm PID Reset", 0, dlg_user_data,
                                               sizeof(DWORD), nullptr, nullptr);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 1, 0, "Reset PID control", GENERICPID_button_reset_passwd);
    DIALOG_add_cancel(dlg, 1, 2, 0, 2, "Cancel");
}

/* ---- Gains and limits -------------------------------------------------------------------- */

struct GENERICPID_setparams_prv {
    DWORD uid;
    CURSDIALOG_widget *entries[9]; /* P, I, D, then the minimum and maximum of each */
    // One tick covers both limits of a gain.
    bool ticks[3];
};

// The button's data is the gain number given when it was made. The press changes only the tick and
// the label; the texts of the limit entries stay, so ticking again brings the typed limits back
// into use.
void GENERPICPID_button_setparams_dolimit(CURSDIALOG_dialog *, void *dlg_user_data,
                                          CURSDIALOG_widget *wd, void *wd_user_data,
                                          CURSDIALOG_button_action *)
{
    auto *sp = static_cast<GENERICPID_setparams_prv *>(dlg_user_data);
    int gain = *static_cast<const int *>(wd_user_data);
    sp->ticks[gain] = !sp->ticks[gain];
    CURSDIALOG_setlabel(wd, GENERICPID_limit_label(gain, sp->ticks[gain]).c_str());
}

void GENERICPID_button_setparams_apply(CURSDIALOG_dialog *, void *dlg_user_data,
                                       CURSDIALOG_widget *, void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    const auto *sp = static_cast<const GENERICPID_setparams_prv *>(dlg_user_data);
    std::string texts[9];
    // The texts are read while the dialog still exists, and the ticks come from the record, which
    // the limit buttons have kept up to date.
    GENERICPID_prv_data *p = dialog_texts(sp, sp->entries, texts);
    if (!p)
        return;
    NET_GENERICPID_ControllerParams c = GENERICPID_params_from(texts, sp->ticks);
    INSTDISP_send(&p->head, MSG_GENERICPID_SET_PARMS, &c, sizeof c,
                  "NET_GENERICPID_ControllerParams");
}

// All presets come from the latest information message. Gains fill rows 1 to 3 and limits rows 4
// to 6, with the buttons on row 7.
void GENERICPID_button_setparams_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    GENERICPID_setparams_prv *sp;
    CURSDIALOG_dialog *dlg = open_value_dialog("Change PID Parameters", uid, &sp, nullptr);
    if (!dlg)
        return;
    const NET_GENERICPID_ControllerParams &c = p->v.info.params;
    const double gains[3] = {c.params.p, c.params.i, c.params.d};
    const double mins[3] = {c.min.p, c.min.i, c.min.d}, maxs[3] = {c.max.p, c.max.i, c.max.d};
    const char *labels[3] = {"P: ", "I: ", "D: "};
    for (int g = 0; g < 3; g++)
        sp->entries[g] = add_number(dlg, 1, 1 + g, labels[g], gains[g], 16);
    for (int g = 0; g < 3; g++) {
        // A gain counts as limited when either limit has a value. With both missing the tick
        // starts clear, and applying sends both as missing whatever the entries show.
        sp->ticks[g] = !UTIL_is_missing(mins[g]) || !UTIL_is_missing(maxs[g]);
        std::string label = GENERICPID_limit_label(g, sp->ticks[g]);
        // The label and the tick are set from the same value here, and the callback keeps them in
        // step afterwards. The gain number goes along as the button's data, so one callback serves
        // all three buttons.
        CURSDIALOG_add_button(dlg, 1, 4 + g, 12, 2, 0, label.c_str(),
                              GENERPICPID_button_setparams_dolimit, &g, sizeof g, 0);
        sp->entries[3 + 2 * g] = add_number(dlg, 14, 4 + g, "Min:", mins[g], 12);
        sp->entries[4 + 2 * g] = add_number(dlg, 31, 4 + g, "Max:", maxs[g], 12);
    }
    DIALOG_add_apply_cancel(dlg, 7, 1, 24, 23, GENERICPID_button_setparams_apply);
}

/* ---- Tuning ------------------------------------------------------------------------------ */

struct GENERICPID_starttune_prv;
/* The method dialog's tie to the tuning dialog: cut when the tuning dialog closes first, so
 * that neither ever reaches into the other's freed record. */
struct GENERICPID_method_link {
    // Null once the tuning dialog has closed, which the method dialog's callbacks must test before
    // using it.
    GENERICPID_starttune_prv *tune;
};

// While the method dialog is open, `method_dlg` and `method_link` are both set; otherwise both are
// null. Whichever dialog closes first has to clear the pair and leave the other with nothing that
// points to freed memory.
struct GENERICPID_starttune_prv {
    DWORD uid;
    CURSDIALOG_widget *entries[6];
    // Kept so that a choice in the method dialog can change the label of this button.
    CURSDIALOG_widget *method_wd;
    CURSDIALOG_dialog *method_dlg; /* the open method dialog, or NULL */
    GENERICPID_method_link *method_link;
    // An index into g_genericpidtuningtypes, sent to the controller as it is.
    int method;
};

// The index is not checked: it is 0 or one of the numbers given to the method buttons, 0 to 4.
std::string method_label(int method)
{
    return std::string("Calculation method: ") + g_genericpidtuningtypes[method];
}

void GENERICPID_method_choose(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                              void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    GENERICPID_starttune_prv *tp = static_cast<GENERICPID_method_link *>(dlg_user_data)->tune;
    // The tuning dialog may have closed meanwhile; the choice then has nowhere to go and is
    // dropped.
    if (!tp)
        return;
    tp->method = *static_cast<const int *>(wd_user_data);
    CURSDIALOG_setlabel(tp->method_wd, method_label(tp->method).c_str());
}

// Runs for each way the method dialog closes, and tells the tuning dialog that it may open
// another. The link itself is left to GENERICPID_free_prv, which must not free it before this has
// read it.
void GENERICPID_method_close(CURSDIALOG_dialog *, void *dlg_user_data)
{
    auto *link = static_cast<GENERICPID_method_link *>(dlg_user_data);
    if (link->tune) {
        link->tune->method_dlg = nullptr;
        link->tune->method_link = nullptr;
    }
}

void GENERICPID_button_method(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                              void *, CURSDIALOG_button_action *)
{
    auto *tp = static_cast<GENERICPID_starttune_prv *>(dlg_user_data);
    // One method dialog at a time: a second would overwrite the stored pointers, and the first
    // could then no longer be cut off when the tuning dialog closes.
    if (tp->method_dlg)
        return;
    // The link is an allocation of its own, because the method dialog needs data that stays valid
    // after the tuning record has been freed.
    auto *link = static_cast<GENERICPID_method_link *>(calloc(1, sizeof(GENERICPID_method_link)));
    if (!link) {
        DISPLAY_ALLOC_FAILED("calloc(GENERICPID_method_link)");
        return;
    }
    link->tune = tp;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Calculation method", 0, link, 0,
                                               GENERICPID_method_close, GENERICPID_free_prv);
    if (!dlg) {
        free(link);
        return;
    }
    // The pair is stored only after the dialog exists, so both failures above leave the tuning
    // record as it was and the button can be pressed again.
    tp->method_dlg = dlg;
    tp->method_link = link;
    // The bound has to match the number of names in g_genericpidtuningtypes, since m indexes that
    // table.
    for (int m = 0; m < 5; m++) {
        CURSDIALOG_widget *wd = CURSDIALOG_add_button(dlg, 1, 1 + m, 0, 2, 0,
                                                      g_genericpidtuningtypes[m],
                                                      GENERICPID_method_choose, &m, sizeof m, 0);
        // The focus starts on the method now in force, so confirming at once changes nothing.
        if (wd && m == tp->method)
            CURSDIALOG_force_widget_focus(dlg, wd);
    }
}

void GENERICPID_starttune_close(CURSDIALOG_dialog *, void *dlg_user_data)
{
    auto *tp = static_cast<GENERICPID_starttune_prv *>(dlg_user_data);
    // The link is cut before the method dialog is closed. GENERICPID_method_close then finds a
    // null `tune` and does not write into this record, which is freed with its own dialog.
    if (tp->method_link)
        tp->method_link->tune = nullptr;
    if (tp->method_dlg)
        CURSDIALOG_close(tp->method_dlg);
    tp->method_dlg = nullptr;
    tp->method_link = nullptr;
}

void GENERICPID_button_starttune_begin(CURSDIALOG_dialog *, void *dlg_user_data,
                                       CURSDIALOG_widget *, void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    const auto *tp = static_cast<const GENERICPID_starttune_prv *>(dlg_user_data);
    std::string texts[6];
    // The record is looked up at the moment of the press; the request is built only if the display
    // is still there.
    GENERICPID_prv_data *p = dialog_texts(tp, tp->entries, texts);
    if (!p)
        return;
    NET_GENERICPID_TuningRequest rq = GENERICPID_tuning_request(texts, tp->method);
    INSTDISP_send(&p->head, MSG_GENERICPID_TUNING_START, &rq, sizeof rq,
                  "NET_GENERICPID_TuningRequest");
}

CURSDIALOG_widget *add_limited(CURSDIALOG_dialog *dlg, int row, const char *label,
                               const std::string &preset, double min, double max,
                               const char *fmt, int maxlen)
{
    // The range and the number format travel in this structure with its size. The format is copied
    // with a bound, so a longer one would be cut to fit the field.
    CURSDIALOG_DEFAULT_entry_numeric_param np = {min, max, "", nullptr};
    UTIL_strncpynt(np.fmt, fmt, sizeof np.fmt);
    return CURSDIALOG_add_entry(dlg, 1, row, 0, 2, 0, label, preset.c_str(), maxlen,
                                CURSDIALOG_DEFAULT_entry_numeric, &np, sizeof np, 0);
}

void GENERICPID_button_starttune_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    GENERICPID_starttune_prv *tp;
    CURSDIALOG_dialog *dlg = open_value_dialog("Start tuning sequence", uid, &tp,
                                               GENERICPID_starttune_close);
    if (!dlg)
        return;
    // The output the controller last reported is the starting point, so the suggested amplitude
    // and deviation scale with it.
    GENERICPID_tune_presets pre = GENERICPID_tuning_presets(p->v.instant.out);
    // The entry indexes are fixed by GENERICPID_tuning_request: 0 runs, 1 priming cycles, 2 start
    // output, 3 amplitude, 4 samples, 5 deviation. Moving a row on the screen is harmless, but
    // changing an index sends the number in another field.
    tp->entries[0] = add_limited(dlg, 1, "Number of runs: ", "8", 1, 9999, "%.0f", 8);
    tp->entries[1] = add_limited(dlg, 2, "Number of priming cycles: ", "2", 1, 9999, "%.0f", 8);
    // The start output is given no range, unlike its neighbours, so 0 and negative values are not
    // ruled out here.
    tp->entries[2] = CURSDIALOG_add_entry(dlg, 1, 3, 0, 2, 0, "Start output: ",
                                          pre.start_out.c_str(), 16,
                                          CURSDIALOG_DEFAULT_entry_numeric, nullptr, 0, 0);
    tp->entries[3] = add_limited(dlg, 4, "Output oscillation amplitude: ", pre.amplitude, 1e-99,
                                 9.999e99, "%e", 16);
    tp->entries[4] = add_limited(dlg, 5, "PV samples for stablity: ", "120", 1, 999999, "%.0f", 8);
    tp->entries[5] = add_limited(dlg, 6, "PV StdDev for stablity: ", pre.stddev, 1e-99, 9.999e99,
                                 "%e", 16);
    // Label 0 agrees with the zeroed `method` of the new record, so what is shown is what Begin
    // sends if no other method is chosen.
    tp->method_wd = CURSDIALOG_add_button(dlg, 1, 7, 0, 2, 0, method_label(0).c_str(),
                                          GENERICPID_button_method, nullptr, 0, 0);
    DIALOG_add_action_cancel(dlg, 8, 1, 23, 22, "Begin", GENERICPID_button_starttune_begin);
}

void GENERICPID_button_stoptune_passwd(void *private_data, DWORD)
{
    INSTDISP_send(&static_cast<GENERICPID_prv_data *>(private_data)->head,
                  MSG_GENERICPID_TUNING_STOP, nullptr, 0, nullptr);
}

/* ---- Menu and keys ----------------------------------------------------------------------- */

void GENERICPID_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    // The same test as in GENERICPID_shape_of, made once when the menu opens. Key 5 therefore
    // stops tuning while the window has its tuning shape and starts it otherwise, and an open menu
    // does not follow later changes.
    bool tuning = p->v.t_status.state != GENERICPID_NOTTUNING;
    DIALOG_add_command_button(dlg, 2, '2', "2 Change setpoint", GENERICPID_button_setsp_passwd);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, '3', "3 Reset PID control",
                          GENERICPID_button_reset_close, nullptr, 0, 0);
    DIALOG_add_command_button(dlg, 4, '4', "4 Change PID parameters",
                              GENERICPID_button_setparams_passwd);
    if (tuning)
        DIALOG_add_command_button(dlg, 5, '5', "5 Stop tuning sequence",
                                  GENERICPID_button_stoptune_passwd);
    else
        DIALOG_add_command_button(dlg, 5, '5', "5 Start tuning sequence",
                                  GENERICPID_button_starttune_passwd);
}

// INSTDISP_keypress decides what the key means and its result is passed on unchanged; the menu
// above is handed to it as a callback.
BOOL GENERICPID_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                         void *)
{
    auto *p = static_cast<GENERICPID_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, GENERICPID_open_menu);
}

} // namespace

// The size given first is that of the record which the callbacks cast their private pointer to, so
// both must name the same type.
const DISPLAY_DECL DDCL_genericpid = {
    sizeof(GENERICPID_prv_data), GENERICPID_init,     GENERICPID_cleanup, GENERICPID_update,
    GENERICPID_msg_proc,         GENERICPID_keypress, nullptr,
};
