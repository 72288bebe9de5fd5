/* The recent errors window ("PERSISTENT_ERRORDISP"): the last four error texts of the
 * station's monitor messages, in a red full-width window above the status line that comes
 * up with each error for the configured time, or stays pinned after CTRL-E. */
#include "dispgen.h"

#include "mainmenu.h"
#include "net_ds/log.h"
#include "wins.h"

#include <cstring>

namespace {

// TEXT leaves out the terminator, hence the extra byte in each slot. ROWS is the four slots plus
// one frame row above and one below.
constexpr int SLOTS = 4, TEXT = 119, ROWS = 6, CTRL_E = 5;
// A marker compared by equality, not a time: while hide_time holds it, the expiry test in the
// update is skipped.
constexpr FTIME PINNED = -1.0;

// Init sets neither the texts nor buffer_next, so the record has to arrive zeroed: four empty
// strings and slot 0 next.
struct ERRORDISP_prv_data {
    WINS_window *win;
    char buffer[SLOTS][TEXT + 1];
    int buffer_next; /* the slot written next: the oldest */
    BOOL hidden;
    FTIME hide_time;
};

void bring_up(ERRORDISP_prv_data *p, FTIME now)
{
    p->hidden = FALSE;
    // An error that arrives while the window is pinned must not give it an expiry time; otherwise
    // each new error restarts the full display time.
    if (p->hide_time != PINNED)
        p->hide_time = now + g_errordisp_show_time;
    WINS_show_window(p->win);
}

void take_down(ERRORDISP_prv_data *p)
{
    p->hidden = TRUE;
    WINS_hide_window(p->win);
}

BOOL ERRORDISP_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    ERRORDISP_prv_data *p = static_cast<ERRORDISP_prv_data *>(private_data);
    p->win = WINS_create(nullptr, COLS, ROWS);
    if (!p->win)
        return FALSE;
    p->win->flags = WINS_FLAG_ON_TOP | WINS_FLAG_NO_FOCUS;
    p->hidden = TRUE;
    p->hide_time = 0.0;
    return TRUE;
}

void ERRORDISP_cleanup(void *private_data)
{
    WINS_delete(static_cast<ERRORDISP_prv_data *>(private_data)->win);
}

void ERRORDISP_msg_proc(void *private_data, DISPLAY_common_params *cps, DISPLAY_msg_params *mp,
                        void *)
{
    ERRORDISP_prv_data *p = static_cast<ERRORDISP_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->msg || pm->msg->msg != MSG_LOG_MONITOR || !pm->pds)
        return;
    const NET_LOG_MonitorMessage *m = static_cast<const NET_LOG_MonitorMessage *>(pm->pds);
    if (!(m->flags & 1))
        return;
    /* The text field is bounded by its size, whether or not the sender terminated it. */
    size_t n = strnlen(m->msg, sizeof m->msg);
    // Capped at 119, the terminator lands at index 119 at most, the last byte of the slot.
    if (n > TEXT)
        n = TEXT;
    memcpy(p->buffer[p->buffer_next], m->msg, n);
    p->buffer[p->buffer_next][n] = '\0';
    p->buffer_next = (p->buffer_next + 1) % SLOTS;
    // With a show time of zero or less the text is still stored, and CTRL-E brings it up later.
    if (g_errordisp_show_time > 0)
        bring_up(p, cps->curtime);
}

BOOL ERRORDISP_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                        void *)
{
    ERRORDISP_prv_data *p = static_cast<ERRORDISP_prv_data *>(private_data);
    if (kp->key != CTRL_E)
        return FALSE;
    if (p->hidden) {
        // Set before bring_up, which would otherwise write a timed expiry.
        p->hide_time = PINNED;
        bring_up(p, cps->curtime);
    } else {
        take_down(p);
    }
    return TRUE;
}

void ERRORDISP_update(void *private_data, DISPLAY_common_params *cps, void *)
{
    ERRORDISP_prv_data *p = static_cast<ERRORDISP_prv_data *>(private_data);
    if (p->hidden)
        return;
    if (p->hide_time != PINNED && cps->curtime > p->hide_time) {
        take_down(p);
        return;
    }
    WINS_set_size(p->win, COLS, ROWS);
    WINS_absolute_move(p->win, 0, LINES - ROWS);
    WINS_draw_frame(p->win, "Recent Errors", WINS_ATTR_ERRORS);
    // An 80-column terminal gives 78 characters between the frame's sides. Under two columns the
    // value is negative, so it becomes 0 below instead of wrapping to a huge size_t.
    int width = COLS - 2 < TEXT ? COLS - 2 : TEXT;
    // Starting at buffer_next puts the oldest text on top: with buffer_next 1 the slots come out
    // as 1, 2, 3, 0.
    for (int i = 0; i < SLOTS; i++)
        WINS_put_text(p->win, 1 + i, 1, p->buffer[(p->buffer_next + i) % SLOTS],
                      width > 0 ? size_t(width) : 0);
}

} // namespace

const DISPLAY_DECL DDCL_errordisp = {
    sizeof(ERRORDISP_prv_data), ERRORDISP_init,    ERRORDISP_cleanup, ERRORDISP_update,
    ERRORDISP_msg_proc,         ERRORDISP_keypress, nullptr,
};
