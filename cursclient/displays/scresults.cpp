/* The span-check results window ("PERSISTENT_SCRESULTS"): the results that the nephelometers
 * broadcast at the end of a span check, from all of them, side by side with their average
 * error. Results within 30 s of the first one kept belong to one check; a later one starts a
 * new list. It pops up with the focus on every result; Enter hides it. */
#include "dispgen.h"
#include "nephview.h"
#include "rowtext.h"
#include "util.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The rows inside the border hold three nephelometers: 1 heading, 3 rows each and 4 closing rows
// make 1 + 9 + 4 = 14, drawn on rows 1 to 14.
constexpr int COLS_ = 77, ROWS_ = 16;
constexpr double SAME_CHECK_SECONDS = 30;

struct SCRESULTS_entry {
    char name[32];
    NET_COMMON_Neph_SpancheckResults results;
    FTIME time;
};

// The list is held by pointer because the display's declaration gives just the record's size: init
// has to create the list and cleanup has to delete it.
struct SCRESULTS_prv_data {
    WINS_window *win;
    std::vector<SCRESULTS_entry> *results; /* sorted by name, one per name */
};

BOOL SCRESULTS_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    auto *p = static_cast<SCRESULTS_prv_data *>(private_data);
    p->results = new (std::nothrow) std::vector<SCRESULTS_entry>();
    if (!p->results) {
        DISPLAY_ALLOC_FAILED("new SCRESULTS list");
        return FALSE;
    }
    p->win = WINS_create("SCRESULTS", COLS_, ROWS_);
    if (!p->win) {
        // A failed init must not leave the list behind, so it is released before returning.
        delete p->results;
        p->results = nullptr;
        return FALSE;
    }
    WINS_hide_window(p->win);
    return TRUE;
}

void SCRESULTS_cleanup(void *private_data)
{
    auto *p = static_cast<SCRESULTS_prv_data *>(private_data);
    delete p->results;
    p->results = nullptr;
    WINS_delete(p->win);
    p->win = nullptr;
}

// Files one result under its sender's name: a repeat from the same nephelometer replaces its
// entry, a new name goes in at its sorted place, so the rows keep their order whichever instrument
// answers first.
void handle_results(SCRESULTS_prv_data *p, const KIVMSG_proc_msg *pm, FTIME now)
{
    std::vector<SCRESULTS_entry> &list = *p->results;
    SCRESULTS_entry e = {};
    UTIL_strncpynt(e.name, pm->src_name, sizeof e.name);
    memcpy(&e.results, pm->pds, sizeof e.results);
    e.time = now;
    // The age is measured against the front entry, the first by name. With that entry at 100 s, a
    // result at 125 s joins the list and one at 131 s clears it first; the absolute difference
    // also clears it when the clock has gone back by more than 30 s.
    if (!list.empty() && std::fabs(list.front().time - now) > SAME_CHECK_SECONDS)
        list.clear();
    auto at = list.begin();
    while (at != list.end() && strcmp(at->name, e.name) < 0)
        ++at;
    // Growing the vector may throw; the result is then dropped and the window is not brought up.
    try {
        if (at != list.end() && strcmp(at->name, e.name) == 0)
            *at = e;
        else
            list.insert(at, e);
    } catch (const std::bad_alloc &) {
        DISPLAY_ALLOC_FAILED("SCRESULTS entry");
        return;
    }
    WINS_focus_window(p->win);
}

void SCRESULTS_msg_proc(void *private_data, DISPLAY_common_params *cps, DISPLAY_msg_params *mp,
                        void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    if (pm->msg && pm->msg->msg == MSG_COMMON_NEPH_SPANCHECK_RESULTS && pm->pds &&
        pm->src_name[0])
        handle_results(static_cast<SCRESULTS_prv_data *>(private_data), pm, cps->curtime);
}

void SCRESULTS_update(void *private_data, DISPLAY_common_params *cps, void *)
{
    auto *p = static_cast<SCRESULTS_prv_data *>(private_data);
    if (!p->win->visible)
        return;
    WINS_draw_frame(p->win, "Spancheck Results", WINS_frame_attr(p->win));
    wattrset(p->win->win, WINS_ATTR_TEXT);
    if (p->results->empty())
        return;
    std::vector<std::string> rows = {NEPHVIEW_results_head};
    double sum = 0;
    int count = 0;
    for (const SCRESULTS_entry &e : *p->results) {
        // Without instrument information the name row is left out and the two result rows still
        // appear. strnlen bounds the copy by the array, so a display name that fills it needs no
        // terminator.
        const NET_SERVER_InstrumentInfo *ii = KIVMSG_instrument_info_by_name(cps->link, e.name);
        if (ii)
            rows.push_back(std::string(ii->display_name, strnlen(ii->display_name,
                                                                 sizeof ii->display_name)) +
                           ":");
        rows.push_back(NEPHVIEW_bsg_row(e.results));
        rows.push_back(NEPHVIEW_pcterr_row(e.results));
        // A missing error counts neither in the sum nor in the divisor: 1.0, missing and 3.0
        // average to 4.0 / 2 = 2.0. With no error present the missing value is shown instead of 0
        // / 0.
        if (!UTIL_is_missing(e.results.avgErr)) {
            sum += e.results.avgErr;
            count++;
        }
    }
    rows.push_back("");
    rows.push_back(ROWTEXT_alt("Average error of all nephs: *~2.2f",
                               count ? sum / count : MISSING_VALUE));
    rows.push_back("");
    rows.push_back("Press enter to close this window.");
    /* Rows beyond the window (more than three nephelometers) are not drawn over the border. */
    for (size_t i = 0; i < rows.size() && int(i) + 1 < ROWS_ - 1; i++)
        WINS_put_text(p->win, int(i) + 1, 1, rows[i].c_str(), size_t(COLS_ - 2));
}

BOOL SCRESULTS_keypress(void *private_data, DISPLAY_common_params *, DISPLAY_keypress *kp,
                        void *)
{
    auto *p = static_cast<SCRESULTS_prv_data *>(private_data);
    if (!p->win->focused)
        return FALSE;
    if (WINS_default_keyhandler(p->win, kp->key))
        return TRUE;
    // Enter can arrive as carriage return, newline or the curses keypad code.
    if (kp->key != '\r' && kp->key != '\n' && kp->key != KEY_ENTER)
        return FALSE;
    WINS_hide_window(p->win);
    return TRUE;
}

} // namespace

const DISPLAY_DECL DDCL_scresults = {
    sizeof(SCRESULTS_prv_data), SCRESULTS_init, SCRESULTS_cleanup, SCRESULTS_update,
    SCRESULTS_msg_proc, SCRESULTS_keypress, nullptr,
};
