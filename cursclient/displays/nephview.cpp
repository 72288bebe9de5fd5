/* The span-check workflow and window that every nephelometer display shares. */
#include "nephview.h"

#include "net_ds/log.h"

#include "cursclient.h"
#include "daytime.h"
#include "dialog.h"
#include "rowtext.h"
#include "util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Uids of the live nephelometer displays, in the order they started. NEPHVIEW_init adds a uid once
// both windows exist and NEPHVIEW_cleanup removes it; the dialogs look here before they touch a
// display's record.
std::vector<DWORD> g_running_nephs;
// Fills the entries of the configure dialog and replaces an entry that can't be used. Beginning a
// check sends the entered durations but does not store them here.
NET_COMMON_Neph_SpancheckDuration g_spancheck_duration = {180, 600, 600, 300};

// The names end at characters 19, 30, 41, 52, 63 and 74. A nine-character row label followed by a
// ten-character value such as "+1.234e+01" ends at 19 as well, so labels, values and heads must be
// changed together.
const char *const NEPHVIEW_results_head =
    "            TS_blue   TS_green     TS_red    BS_blue   BS_green     BS_red";

namespace {

// Inside the frame this leaves 75 characters and rows 1 to 8, which the results of a finished
// check fill to the last row.
constexpr int SC_COLS = 77, SC_ROWS = 10;

/* One "Configure spancheck" dialog; the dialog carries a pointer to it. */
struct NEPH_spancheck_begin_dlg_param {
    CURSDIALOG_widget *wd_air_flush_time, *wd_air_measure_time;
    CURSDIALOG_widget *wd_co2_flush_time, *wd_co2_measure_time;
    // NULL while the selection dialog is closed; its close callback resets it.
    CURSDIALOG_dialog *dlg_neph_select;
    // Empty with selection_opened false means that no choice was made, and the check then goes to
    // all.
    std::vector<DWORD> nephs_for; /* the chosen uids */
    bool selection_opened;        /* once opened, an empty choice means none */
    // The display whose menu opened the dialog; looked up again on "Begin", since it may have gone
    // by then.
    DWORD uid;
};

/* The record of a live nephelometer display, NULL when it is gone or has no source. */
NEPHVIEW_head *neph_by_uid(DWORD uid)
{
    // The list is checked before the cast, because the record of another kind of display need not
    // begin with a NEPHVIEW_head.
    if (std::find(g_running_nephs.begin(), g_running_nephs.end(), uid) == g_running_nephs.end())
        return nullptr;
    auto *h = static_cast<NEPHVIEW_head *>(DISPLAY_privatedata_by_uid(uid));
    return h && h->inst.name[0] ? h : nullptr;
}

NEPH_spancheck_begin_dlg_param *begin_param(void *dlg_user_data)
{
    // The dialogs are created with the address and size of the pointer, not of the record, so the
    // user data is a pointer to a pointer. That lets the configure and selection dialogs work on
    // one shared record.
    return *static_cast<NEPH_spancheck_begin_dlg_param **>(dlg_user_data);
}

std::string neph_label(bool chosen, const char *display_name)
{
    char label[64];
    // Gives "[*] name" or "[ ] name"; a long name is cut to fit the buffer.
    snprintf(label, sizeof label, "%s %s", chosen ? "[*]" : "[ ]", display_name);
    return label;
}

void NEPH_sc_button_toggleneph(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd,
                               void *wd_user_data, CURSDIALOG_button_action *)
{
    NEPH_spancheck_begin_dlg_param *bp = begin_param(dlg_user_data);
    // Each button carries the uid of its display, not a pointer to the record, so a press after
    // the display has gone is noticed and ignored.
    DWORD uid = *static_cast<DWORD *>(wd_user_data);
    NEPHVIEW_head *h = neph_by_uid(uid);
    if (!h)
        return;
    auto &v = bp->nephs_for;
    bool found = std::find(v.begin(), v.end(), uid) != v.end();
    if (found)
        v.erase(std::remove(v.begin(), v.end(), uid), v.end());
    else
        v.push_back(uid);
    // `found` is the state before the press, so the new tick is its opposite.
    CURSDIALOG_setlabel(wd, neph_label(!found, h->inst.display_name).c_str());
}

void NEPH_sc_begin_setnephs_close(CURSDIALOG_dialog *, void *dlg_user_data)
{
    // Allows the selection to be opened again and keeps NEPH_sc_begin_close from closing a dialog
    // that is already gone.
    begin_param(dlg_user_data)->dlg_neph_select = nullptr;
}

void NEPH_sc_button_setnephs(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                             void *, CURSDIALOG_button_action *)
{
    NEPH_spancheck_begin_dlg_param *bp = begin_param(dlg_user_data);
    // Only one selection dialog may be open at a time. The count is tested again because displays
    // can go away while the configure dialog stays open.
    if (bp->dlg_neph_select || g_running_nephs.size() < 2)
        return;
    // No cleanup callback is given: the record belongs to the configure dialog, and freeing it
    // here would leave that one with a dangling pointer.
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Select nephelometers", 0, &bp, sizeof bp,
                                               NEPH_sc_begin_setnephs_close, nullptr);
    if (!dlg)
        return;
    bp->dlg_neph_select = dlg;
    // Set only once the dialog exists, so a failed creation still leaves the meaning "all".
    bp->selection_opened = true;
    // Must be read before the loop, which fills the list. The first opening ticks all the listed
    // displays that have a source; reopening after unticking them all does the same again.
    bool add_all = bp->nephs_for.empty();
    int cy = 1;
    for (DWORD uid : g_running_nephs) {
        NEPHVIEW_head *h = neph_by_uid(uid);
        if (!h)
            continue;
        auto &v = bp->nephs_for;
        bool chosen = add_all || std::find(v.begin(), v.end(), uid) != v.end();
        if (add_all)
            v.push_back(uid);
        // `cy` moves on only when a button is added, so skipped displays leave no gap and "Close"
        // lands right under the last name.
        CURSDIALOG_add_button(dlg, 1, cy++, 0, 2, 0,
                              neph_label(chosen, h->inst.display_name).c_str(),
                              NEPH_sc_button_toggleneph, &uid, sizeof uid, 0);
    }
    CURSDIALOG_widget *close = CURSDIALOG_add_button(dlg, 0, cy, 0, 3, 0, "Close",
                                                     CURSDIALOG_DEFAULT_button_close, nullptr,
                                                     0, 0);
    if (close)
        CURSDIALOG_force_widget_focus(dlg, close);
}

void NEPH_sc_begin_close(CURSDIALOG_dialog *, void *dlg_user_data)
{
    NEPH_spancheck_begin_dlg_param *bp = begin_param(dlg_user_data);
    // The selection dialog uses the record that the cleanup callback deletes, so it must not
    // outlive this dialog.
    if (bp->dlg_neph_select)
        CURSDIALOG_close(bp->dlg_neph_select);
}

void NEPH_sc_begin_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    // The one place that frees the record once the dialog has been created.
    delete begin_param(dlg_user_data);
}

double entry_seconds(CURSDIALOG_widget *wd, double fallback)
{
    char buf[64];
    const char *t = CURSDIALOG_getvalue(wd, buf, sizeof buf);
    char *end = nullptr;
    double v = t ? strtod(t, &end) : 0;
    // strtod reads the leading number, so "300s" gives 300 and "2.5" stays 2.5. An empty entry,
    // "abc", "nan", "0" and "10000" give the fallback, so with a valid fallback the result lies
    // between 1 and 9999.
    return t && end != t && std::isfinite(v) && v >= 1 && v <= 9999 ? v : fallback;
}

void NEPH_sc_issue_trv(DWORD uid, const NET_COMMON_Neph_SpancheckIssue &issue)
{
    NEPHVIEW_head *h = neph_by_uid(uid);
    // The message is addressed to one source by name; a chosen display that has since gone is
    // passed over.
    if (h)
        KIVMSG_queue_message(&g_lnk, MSG_COMMON_NEPH_SPANCHECK_ISSUE, 0, h->inst.name, &issue,
                             sizeof issue, "NET_COMMON_Neph_SpancheckIssue");
}

void NEPH_sc_button_begin_startnow_close(CURSDIALOG_dialog *, void *dlg_user_data,
                                         CURSDIALOG_widget *, void *,
                                         CURSDIALOG_button_action *act)
{
    // Set before the checks, so the dialog closes even when nothing is sent.
    act->close_dialog = TRUE;
    NEPH_spancheck_begin_dlg_param *bp = begin_param(dlg_user_data);
    /* A dialog whose display has gone sends nothing; nor does a choice that was opened and
     * emptied: every nephelometer was unticked. */
    NEPHVIEW_head *h = neph_by_uid(bp->uid);
    if (!h || (bp->selection_opened && bp->nephs_for.empty()))
        return;
    const NET_COMMON_Neph_SpancheckDuration &def = g_spancheck_duration;
    NET_COMMON_Neph_SpancheckDuration d;
    // Each entry falls back on its own, so one bad number does not discard the other three.
    d.air_flush = entry_seconds(bp->wd_air_flush_time, def.air_flush);
    d.air_sample = entry_seconds(bp->wd_air_measure_time, def.air_sample);
    d.co2_flush = entry_seconds(bp->wd_co2_flush_time, def.co2_flush);
    d.co2_sample = entry_seconds(bp->wd_co2_measure_time, def.co2_sample);
    // Worked out once, so that the chosen nephelometers get the same end times and run their
    // phases together.
    NET_COMMON_Neph_SpancheckIssue issue = NEPHVIEW_issue(UTIL_ftime(), d);
    if (bp->nephs_for.empty()) {
        /* Never chosen: every nephelometer. */
        KIVMSG_queue_message(&g_lnk, MSG_COMMON_NEPH_SPANCHECK_ISSUE, 1, nullptr, &issue,
                             sizeof issue, "NET_COMMON_Neph_SpancheckIssue");
    } else {
        for (DWORD uid : bp->nephs_for)
            NEPH_sc_issue_trv(uid, issue);
    }
    KIVMSG_queue_message(&g_lnk, MSG_COMMON_NEPH_SPANCHECK_DURATION, 7, nullptr, &d, sizeof d,
                         "NET_COMMON_Neph_SpancheckDuration");
    // `h` was found at the top of this function, so the display still has its window to bring
    // forward.
    WINS_focus_window(h->scwin);
}

CURSDIALOG_widget *duration_entry(CURSDIALOG_dialog *dlg, int row, const char *label, double v)
{
    // The same limits as in entry_seconds and NEPHVIEW_durations_valid; the three have to be
    // changed together.
    CURSDIALOG_DEFAULT_entry_numeric_param np = {1, 9999, "%.0f", nullptr};
    char text[32];
    // Whole seconds only: a default of 90.6 is shown as "91", and 91 is what "Begin" reads back if
    // the entry is left alone.
    snprintf(text, sizeof text, "%.0f", v);
    return CURSDIALOG_add_entry(dlg, 1, row, 0, 2, 0, label, text, 8,
                                CURSDIALOG_DEFAULT_entry_numeric, &np, sizeof np, 0);
}

void open_error_dialog()
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Spancheck Error", 0, nullptr, 0, nullptr,
                                               nullptr);
    if (!dlg)
        return;
    CURSDIALOG_add_label(dlg, 1, 1, 0, 0, "Can't initiate a spancheck while bypassed/contaminated.");
    DIALOG_add_cancel(dlg, 0, 2, 0, 3, "Cancel");
}

void open_configure_dialog(DWORD uid)
{
    // The nothrow form turns a lack of memory into a NULL that can be reported, instead of an
    // exception passing through the menu's callback.
    auto *bp = new (std::nothrow) NEPH_spancheck_begin_dlg_param();
    if (!bp) {
        DISPLAY_ALLOC_FAILED("new NEPH_spancheck_begin_dlg_param");
        return;
    }
    bp->uid = uid;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Configure spancheck", 0, &bp, sizeof bp,
                                               NEPH_sc_begin_close, NEPH_sc_begin_cleanup);
    if (!dlg) {
        // Without a dialog the cleanup callback has nothing to run for, so the record is freed
        // here.
        delete bp;
        return;
    }
    const NET_COMMON_Neph_SpancheckDuration &d = g_spancheck_duration;
    bp->wd_air_flush_time = duration_entry(dlg, 1, "Air flush time (sec):", d.air_flush);
    bp->wd_air_measure_time = duration_entry(dlg, 2, "Air measure time (sec):", d.air_sample);
    bp->wd_co2_flush_time = duration_entry(dlg, 3, "CO2 flush time (sec):", d.co2_flush);
    bp->wd_co2_measure_time = duration_entry(dlg, 4, "CO2 measure time (sec):", d.co2_sample);
    // The selection button takes row 5 only when there is a choice to make; "Begin" and its cancel
    // button then move to row 6.
    int row = 5;
    if (g_running_nephs.size() > 1)
        CURSDIALOG_add_button(dlg, 1, row++, 0, 2, 0, "Select nephelometers to spancheck...",
                              NEPH_sc_button_setnephs, nullptr, 0, 0);
    DIALOG_add_action_cancel(dlg, row, 1, 21, 20, "Begin", NEPH_sc_button_begin_startnow_close);
}

void NEPH_sc_button_begin_passwd(void *private_data, DWORD uid)
{
    auto *h = static_cast<NEPHVIEW_head *>(private_data);
    if (!h->inst.name[0])
        return;
    // Tested when the command runs, not when the menu was opened, so a contamination that began in
    // between still blocks the check.
    if (h->is_bypassed)
        open_error_dialog();
    else
        open_configure_dialog(uid);
}

void NEPH_sc_button_abort_passwd(void *private_data, DWORD)
{
    // Unlike the start of a check for chosen nephelometers, the abort carries no source name and
    // so does not single out this display's instrument.
    if (static_cast<NEPHVIEW_head *>(private_data)->inst.name[0])
        KIVMSG_queue_message(&g_lnk, MSG_COMMON_NEPH_SPANCHECK_ABORT, 1, nullptr, nullptr, 0,
                             nullptr);
}

void NEPH_button_show_sc_win_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // The user data is read as a uid and looked up, since the display may have gone while its menu
    // was open.
    NEPHVIEW_head *h = neph_by_uid(*static_cast<DWORD *>(dlg_user_data));
    if (h)
        WINS_focus_window(h->scwin);
}

bool is_enter(int key)
{
    // Terminals and curses modes report Enter as carriage return, line feed or KEY_ENTER.
    return key == '\r' || key == '\n' || key == KEY_ENTER;
}

} // namespace

std::string NEPHVIEW_hms(FTIME t)
{
    return DAYTIME_hms(t);
}

// The same four numbers as the starting value of g_spancheck_duration; a change to one needs the
// same change in the other.
void NEPHVIEW_default_durations(NET_COMMON_Neph_SpancheckDuration *d)
{
    *d = {180, 600, 600, 300};
}

BOOL NEPHVIEW_durations_valid(const NET_COMMON_Neph_SpancheckDuration &d)
{
    for (double v : {d.air_flush, d.air_sample, d.co2_flush, d.co2_sample})
        if (!std::isfinite(v) || v < 1 || v > 9999)
            return FALSE;
    return TRUE;
}

NET_COMMON_Neph_SpancheckIssue NEPHVIEW_issue(FTIME now, const NET_COMMON_Neph_SpancheckDuration &d)
{
    NET_COMMON_Neph_SpancheckIssue i;
    // Each end time is the one before plus the next duration, and air_flush counts twice, before
    // the CO2 and after it. With now 1000, air_flush 180, co2_flush 600, co2_sample 300 and
    // air_sample 600 the ends are 1180, 1780, 2080, 2260 and 2860.
    i.end_init_air_flush = now + d.air_flush;
    i.end_init_co2_flush = i.end_init_air_flush + d.co2_flush;
    i.end_co2_sample = i.end_init_co2_flush + d.co2_sample;
    i.end_sample_air_flush = i.end_co2_sample + d.air_flush;
    i.end_air_sample = i.end_sample_air_flush + d.air_sample;
    return i;
}

BOOL NEPHVIEW_init(NEPHVIEW_head *h, const DISPLAY_match_params *mps, int cols, int rows,
                   DWORD uid)
{
    h->sc_phase.phase = NET_COMMON_NEPH_SC_NONE;
    h->sc_phase.next_time = -1;
    // -1 means no results yet. sc_results is not filled here, so this mark is what keeps it from
    // being shown before a results message arrives.
    h->sc_last_time = -1;
    h->is_bypassed = FALSE;
    h->uid = uid;
    if (!INSTDISP_init(&h->inst, mps, cols, rows))
        return FALSE;
    char ident[80];
    // Gives for example "nephM903:n1.sc" for a source n1, so the span-check windows of different
    // instruments have different identifiers.
    snprintf(ident, sizeof ident, "%s:%s.sc", mps->type ? mps->type : "", h->inst.name);
    h->scwin = WINS_create(ident, SC_COLS, SC_ROWS);
    bool listed = false;
    if (h->scwin) {
        try {
            // Listed last, so a uid in the list stands for a display whose windows both exist.
            // Growing the vector can throw, and the exception is caught here so that the start
            // fails in the ordinary way.
            g_running_nephs.push_back(uid);
            listed = true;
        } catch (const std::bad_alloc &) {
            DISPLAY_ALLOC_FAILED("g_running_nephs");
        }
    }
    if (listed)
        return TRUE;
    // Reached when the window or the list entry failed; undoes the steps in reverse order so that
    // a failed start leaves nothing behind.
    WINS_delete(h->scwin);
    h->scwin = nullptr;
    INSTDISP_cleanup(&h->inst);
    return FALSE;
}

void NEPHVIEW_cleanup(NEPHVIEW_head *h)
{
    // Taken off the list first, so neph_by_uid stops finding the record before its windows go.
    // Does nothing if the uid is not listed.
    g_running_nephs.erase(std::remove(g_running_nephs.begin(), g_running_nephs.end(), h->uid),
                          g_running_nephs.end());
    WINS_delete(h->scwin);
    h->scwin = nullptr;
    INSTDISP_cleanup(&h->inst);
}

BOOL NEPHVIEW_msg_proc(NEPHVIEW_head *h, const KIVMSG_proc_msg *pm, FTIME curtime)
{
    if (!pm->msg || !pm->pds || !INSTDISP_own_message(&h->inst, pm))
        return FALSE;
    switch (int(pm->msg->msg)) {
    case MSG_COMMON_NEPH_SPANCHECK_PHASE:
        memcpy(&h->sc_phase, pm->pds, sizeof h->sc_phase);
        return TRUE;
    case MSG_COMMON_NEPH_SPANCHECK_RESULTS:
        memcpy(&h->sc_results, pm->pds, sizeof h->sc_results);
        // The time of arrival here, not one from the message; the window later shows it as the end
        // of the air check.
        h->sc_last_time = curtime;
        return TRUE;
    default: return FALSE;
    }
}

BOOL NEPHVIEW_common_msg_proc(NEPHVIEW_head *h, const KIVMSG_proc_msg *pm, FTIME curtime,
                              int state_type, BOOL *is_logging)
{
    // TRUE tells the caller to stop, so displays never look into a message without header or
    // payload.
    if (!pm->msg || !pm->pds)
        return TRUE;
    int type = int(pm->msg->msg);
    // The bypass or contamination state is looked for among messages that are not the instrument's
    // own. Only the type named by `state_type` counts: a display that asks for contamination
    // ignores bypass messages.
    if (!INSTDISP_own_message(&h->inst, pm)) {
        if (type != state_type)
            return TRUE;
        // The size is compared before the cast; a payload of another size leaves the flag as it
        // was.
        if (type == MSG_LOG_AVG_BYPASS && pm->ds_size == sizeof(NET_LOG_AVG_Bypass))
            h->is_bypassed = static_cast<const NET_LOG_AVG_Bypass *>(pm->pds)->bypassed;
        else if (type == MSG_LOG_AVG_CONTAMINATION &&
                 pm->ds_size == sizeof(NET_LOG_AVG_Contamination))
            h->is_bypassed =
                static_cast<const NET_LOG_AVG_Contamination *>(pm->pds)->contaminated;
        // Reduces a nonzero flag from the message to plain TRUE.
        h->is_bypassed = h->is_bypassed ? TRUE : FALSE;
        return TRUE;
    }
    if (NEPHVIEW_msg_proc(h, pm, curtime))
        return TRUE;
    if (type == MSG_LOG_INFO) {
        // The message counts as handled even when there is no `se` and nothing is read from it.
        if (h->inst.se)
            INSTDISP_log_info(&h->inst, pm, is_logging);
        return TRUE;
    }
    // Own messages that are not common to the nephelometers go back to the display's switch.
    return FALSE;
}

BOOL NEPHVIEW_check_running(const NEPHVIEW_head *h)
{
    // A phase number outside the known ones also counts as running, so the menu then offers the
    // abort.
    return h->sc_phase.phase != NET_COMMON_NEPH_SC_NONE;
}

int NEPHVIEW_add_menu_entries(NEPHVIEW_head *h, CURSDIALOG_dialog *menu, int row, char key,
                              char show_key_running)
{
    bool running = NEPHVIEW_check_running(h);
    // Begin and abort share one key and row, and which of them it is depends on the phase when the
    // menu is built.
    DIALOG_display_command cmd = running ? NEPH_sc_button_abort_passwd : NEPH_sc_button_begin_passwd;
    char label[40];
    snprintf(label, sizeof label, "%c %s", key, running ? "Abort spancheck" : "Begin spancheck");
    DIALOG_add_command_button(menu, row, key, label, cmd);
    // With no check running and no results the window has nothing to show, so its entry is left
    // out and the next free row is one lower.
    if (!running && h->sc_last_time == -1)
        return row + 1;
    // With key '4' and show_key_running '6' the entry is '6' during a check and '5' after one; a
    // zero show_key_running gives '5' in both cases.
    char show = running && show_key_running ? show_key_running : char(key + 1);
    snprintf(label, sizeof label, "%c Show spancheck window", show);
    CURSDIALOG_add_button(menu, 1, row + 1, 0, 2, show, label, NEPH_button_show_sc_win_close,
                          nullptr, 0, 0);
    return row + 2;
}

BOOL NEPHVIEW_focused(const NEPHVIEW_head *h)
{
    return INSTDISP_focused(&h->inst) || (h->scwin && h->scwin->focused);
}

BOOL NEPHVIEW_keypress(NEPHVIEW_head *h, void *private_data, int key, DWORD uid,
                       INSTDISP_open_menu_fn open_menu)
{
    // The windows' own keys are tried first, the main window before the span-check window; a key
    // taken there never reaches the menu.
    if (WINS_default_keyhandler(h->inst.win, key) || WINS_default_keyhandler(h->scwin, key))
        return TRUE;
    bool sc_focused = h->scwin && h->scwin->focused;
    if (!NEPHVIEW_focused(h))
        return FALSE;
    if (key == 'M' || key == 'm') {
        open_menu(private_data, uid);
        return TRUE;
    }
    // Enter dismisses the span-check window only when no check runs, so the instructions can't be
    // closed by accident in the middle of one. During a check the key is reported as unused.
    if (is_enter(key) && sc_focused && !NEPHVIEW_check_running(h)) {
        WINS_hide_window(h->scwin);
        return TRUE;
    }
    return FALSE;
}

const char *NEPHVIEW_short_phase(int phase)
{
    static const char *const names[] = {"NONE",   "F. AIR (INIT)", "F. CO2",
                                        "S. CO2", "F. AIR (SMPL)", "S. AIR"};
    // The names stand in the order in which a check runs its phases. Numbers outside 0 to 5 take
    // the nearest end, so 7 gives "S. AIR".
    return names[phase < 0 ? 0 : phase > 5 ? 5 : phase];
}

std::string NEPHVIEW_bsg_row(const NET_COMMON_Neph_SpancheckResults &r)
{
    // The first three values stand under the TS heads and the last three, from bbsgCO2, under the
    // BS heads, blue to red as in NEPHVIEW_results_head.
    return ROWTEXT_alt("  BsgCO2:*~+01.03.02e *~+01.03.02e *~+01.03.02e *~+01.03.02e "
                       "*~+01.03.02e *~+01.03.02e",
                       r.bsgCO2[0], r.bsgCO2[1], r.bsgCO2[2], r.bbsgCO2[0], r.bbsgCO2[1],
                       r.bbsgCO2[2]);
}

std::string NEPHVIEW_pcterr_row(const NET_COMMON_Neph_SpancheckResults &r)
{
    return ROWTEXT_alt("PctError:*~+01.03.02e *~+01.03.02e *~+01.03.02e *~+01.03.02e "
                       "*~+01.03.02e *~+01.03.02e",
                       r.pcterrTS[0], r.pcterrTS[1], r.pcterrTS[2], r.pcterrBS[0],
                       r.pcterrBS[1], r.pcterrBS[2]);
}

// Each pair is a window row and its text; rows not named are left blank as spacing. Building the
// text apart from the window keeps it free of terminal calls.
std::vector<std::pair<int, std::string>>
NEPHVIEW_spancheck_rows(const NET_COMMON_Neph_SpancheckPhase &ph,
                        const NET_COMMON_Neph_SpancheckResults &r, FTIME last_time)
{
    static const char *const co2_flowing[] = {
        "CO2 is now flowing through the nephelometer.  Please set the regulator",
        "output to 25 psi, and verify the flow is 4-5 lpm (8-10 lpm for two neph",
        "systems).  Please make a log entry with the CO2 flowrate and pressure."};
    static const char *const co2_done[] = {
        "The CO2 span check is finished.  Please turn off the main valve on the CO2",
        "tank.  The nephelometer is now flushing with filtered air."};
    std::vector<std::pair<int, std::string>> rows;
    // Past this point phase NONE implies that results have arrived, so the first case below can
    // print them.
    if (last_time == -1 && ph.phase == NET_COMMON_NEPH_SC_NONE) {
        rows.emplace_back(1, "No spancheck done or in progress.");
        return rows;
    }
    std::string until = NEPHVIEW_hms(ph.next_time);
    switch (ph.phase) {
    case NET_COMMON_NEPH_SC_NONE:
        rows.emplace_back(1, "The air check finished at " + NEPHVIEW_hms(last_time) +
                                 ".  The nephelometer will return to normal");
        rows.emplace_back(2, "sampling after a zero check.");
        rows.emplace_back(4, "Results:");
        rows.emplace_back(5, NEPHVIEW_results_head);
        rows.emplace_back(6, NEPHVIEW_bsg_row(r));
        rows.emplace_back(7, NEPHVIEW_pcterr_row(r));
        rows.emplace_back(8, ROWTEXT_alt("Average error: *~2.2f", r.avgErr));
        break;
    case NET_COMMON_NEPH_SC_FLUSH_AIR_INIT:
        rows.emplace_back(1, "The nephelometer is now being flushed with filtered air.  If you haven't");
        rows.emplace_back(2, "already opened the CO2 tank valve, please do so NOW. Please make a log");
        rows.emplace_back(3, "entry with the tank pressure.");
        rows.emplace_back(5, "The CO2 span check will begin at " + until);
        break;
    case NET_COMMON_NEPH_SC_FLUSH_CO2:
    case NET_COMMON_NEPH_SC_SAMPLE_CO2:
        for (int i = 0; i < 3; i++)
            rows.emplace_back(i + 1, co2_flowing[i]);
        // Both CO2 phases keep the same instructions on rows 1 to 3, and only the lines from row 5
        // on tell flushing from sampling.
        if (ph.phase == NET_COMMON_NEPH_SC_FLUSH_CO2) {
            rows.emplace_back(5, "CO2 will be flushed until " + until);
        } else {
            rows.emplace_back(5, "CO2 flush finished");
            rows.emplace_back(6, "CO2 will be sampled until " + until);
        }
        break;
    case NET_COMMON_NEPH_SC_FLUSH_AIR_SAMPLE:
    case NET_COMMON_NEPH_SC_SAMPLE_AIR:
        rows.emplace_back(1, co2_done[0]);
        rows.emplace_back(2, co2_done[1]);
        if (ph.phase == NET_COMMON_NEPH_SC_FLUSH_AIR_SAMPLE) {
            rows.emplace_back(4, "Air will be flushed until " + until);
        } else {
            rows.emplace_back(4, "Air flush finished.");
            rows.emplace_back(5, "Air will be sampled until " + until);
        }
        break;
    // An unknown phase yields no rows, and the window then shows only its frame.
    default: break;
    }
    return rows;
}

void NEPHVIEW_update_spancheck(NEPHVIEW_head *h)
{
    WINS_window *w = h->scwin;
    // Skips the work while the window is hidden; the rows are built afresh from the record at each
    // redraw, so nothing is lost.
    if (!w || !w->visible)
        return;
    char title[48];
    snprintf(title, sizeof title, "%s spancheck", h->inst.display_name);
    WINS_draw_frame(w, title, WINS_frame_attr(w));
    wattrset(w->win, WINS_ATTR_TEXT);
    for (const auto &row : NEPHVIEW_spancheck_rows(h->sc_phase, h->sc_results, h->sc_last_time))
        if (row.first < SC_ROWS - 1)
            WINS_put_text(w, row.first, 1, row.second.c_str(), size_t(SC_COLS - 2));
}
