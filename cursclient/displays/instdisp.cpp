/* The instrument display pattern shared by every instrument display. */
#include "instdisp.h"

#include "cursclient.h"
#include "dialog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Builds, redraws and releases the head shared by the instrument displays, and moves message data
// into their records. Init stores the client's name, then makes the window, the status entry and
// the menu entry in that order; cleanup releases them in reverse. INSTDISP_take checks the stored
// name against the sender before it copies, and the drawing helpers quietly do nothing without a
// window. The record must arrive zeroed, since a failed window leaves the two entries unassigned
// though they are still tested and passed to cleanup.
BOOL INSTDISP_init(INSTDISP_head *h, const DISPLAY_match_params *mps, int cols, int rows)
{
    UTIL_strncpynt(h->name, mps->src_name ? mps->src_name : "", sizeof h->name);
    UTIL_strncpynt(h->display_name, mps->display_name ? mps->display_name : "",
                   sizeof h->display_name);
    h->id_ch = mps->id_ch;
    SFMT_init(&h->sbfr);
    char ident[64];
    snprintf(ident, sizeof ident, "%s:%s", mps->type ? mps->type : "", h->name);
    h->win = WINS_create(ident, cols, rows);
    if (h->win && h->id_ch)
        h->se = STATUS_addentry(h->id_ch, TRUE);
    // A missing status entry counts as a failure only when an identifier character was asked for;
    // with a NUL id_ch the menu entry is made without one.
    if (h->win && (h->se || !h->id_ch))
        h->mme = MAINMENU_addentry(h->id_ch, h->display_name, MAINMENU_default_focus_window,
                                   h->win);
    if (h->mme)
        return TRUE;
    INSTDISP_cleanup(h);
    return FALSE;
}

void INSTDISP_cleanup(INSTDISP_head *h)
{
    SFMT_destroy(&h->sbfr);
    // The menu entry goes before the window because it carries the window pointer as its data.
    // Clearing the pointers makes later drawing calls return early.
    MAINMENU_deleteentry(h->mme);
    h->mme = nullptr;
    STATUS_deleteentry(h->se);
    h->se = nullptr;
    WINS_delete(h->win);
    h->win = nullptr;
}

BOOL INSTDISP_own_message(const INSTDISP_head *h, const KIVMSG_proc_msg *pm)
{
    // An empty stored name matches no message, not even one whose sender name is also empty.
    return h->name[0] && strcmp(pm->src_name, h->name) == 0;
}

BOOL INSTDISP_log_info(INSTDISP_head *h, const KIVMSG_proc_msg *pm, BOOL *is_logging)
{
    // The sender is not checked here; callers must first pass the message through
    // INSTDISP_own_message.
    if (!pm->msg || pm->msg->msg != MSG_LOG_INFO || !pm->pds)
        return FALSE;
    *is_logging = static_cast<const NET_LOG_Info *>(pm->pds)->enabled ? TRUE : FALSE;
    STATUS_setlogging(h->se, *is_logging);
    return TRUE;
}

void INSTDISP_draw_frame(INSTDISP_head *h)
{
    if (!h->win)
        return;
    WINS_draw_frame(h->win, h->display_name, WINS_frame_attr(h->win));
    wattrset(h->win->win, WINS_ATTR_TEXT);
}

void INSTDISP_print(INSTDISP_head *h, int row, int col, const char *fmt, ...)
{
    if (!h->win)
        return;
    va_list ap;
    va_start(ap, fmt);
    // The scratch text is emptied first because the formatting call appends to it; otherwise each
    // row would carry the rows before it.
    SFMT_copy(&h->sbfr, "");
    BOOL ok = SFMT_valtprintfcat(&h->sbfr, fmt, ap);
    va_end(ap);
    // The last column belongs to the border. In a window 27 wide, text at column 1 gets 27 - 1 - 1
    // = 25 characters, columns 1 to 25.
    int room = getmaxx(h->win->win) - 1 - col;
    if (ok && room > 0)
        WINS_put_text(h->win, row, col, SFMT_get_buffer(&h->sbfr), size_t(room));
}

void INSTDISP_put_pieces(INSTDISP_head *h, const std::vector<ROWTEXT_piece> &pieces)
{
    if (!h->win)
        return;
    int inside = getmaxx(h->win->win) - 1;
    for (const ROWTEXT_piece &r : pieces)
        if (inside > r.col)
            WINS_put_text(h->win, r.row, r.col, r.text.c_str(), size_t(inside - r.col));
}

BOOL INSTDISP_take(const INSTDISP_head *h, const KIVMSG_proc_msg *pm, int type, void *dst,
                   size_t size)
{
    // The size must match exactly, so a payload of another layout is refused and dst keeps its
    // former values.
    if (!pm->msg || int(pm->msg->msg) != type || !pm->pds || pm->ds_size != size ||
        !INSTDISP_own_message(h, pm))
        return FALSE;
    memcpy(dst, pm->pds, size);
    return TRUE;
}

BOOL INSTDISP_begin_update(INSTDISP_head *h)
{
    // A hidden window is not drawn, but the message hooks still fill the record, so it shows
    // current values when it reappears.
    if (!h->win || !h->win->visible)
        return FALSE;
    INSTDISP_draw_frame(h);
    return TRUE;
}

int INSTDISP_blink_attr(void)
{
    // The cycle is four ticks long: remainders 0 and 1 are bright, 2 and 3 plain. Tick 6 gives 6 &
    // 3 = 2, so plain.
    return (g_tick & 3) <= 1 ? WINS_ATTR_WARN_BRIGHT : WINS_ATTR_WARN;
}

void INSTDISP_draw_blinking(INSTDISP_head *h, int row, const char *text)
{
    if (!h->win)
        return;
    wattrset(h->win->win, INSTDISP_blink_attr());
    WINS_center_string(h->win, text, row);
    // Rows written after this one rely on the text attribute being back in force.
    wattrset(h->win->win, WINS_ATTR_TEXT);
}

void INSTDISP_draw_bar(INSTDISP_head *h, int row, const char *text)
{
    if (!h->win)
        return;
    WINDOW *w = h->win->win;
    wattrset(w, WINS_ATTR_TEXT | A_REVERSE);
    if (getmaxx(w) > 2)
        mvwhline(w, row, 1, ' ' | (WINS_ATTR_TEXT | A_REVERSE), getmaxx(w) - 2);
    WINS_center_string(h->win, text, row);
    wattrset(w, WINS_ATTR_TEXT);
}

void INSTDISP_draw_nocomms(INSTDISP_head *h, int row)
{
    INSTDISP_draw_blinking(h, row, "NO COMMS");
}

BOOL INSTDISP_focused(const INSTDISP_head *h)
{
    return h->win && h->win->focused;
}

BOOL INSTDISP_keypress(INSTDISP_head *h, void *private_data, int key, DWORD uid,
                       INSTDISP_open_menu_fn open_menu)
{
    return DIALOG_window_keypress(h->win, key, private_data, uid, open_menu);
}

CURSDIALOG_dialog *INSTDISP_open_menu(INSTDISP_head *h, DWORD uid)
{
    return h ? DIALOG_open_window_menu(h->win, h->display_name, uid) : nullptr;
}

void *INSTDISP_record_of(const void *dlg_user_data)
{
    return DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data));
}

void INSTDISP_send(const INSTDISP_head *h, int type, const void *data, size_t size,
                   const char *ds_name)
{
    if (h && h->name[0])
        KIVMSG_queue_message(&g_lnk, type, 0, h->name, data, size, ds_name);
}

namespace {

void open_head_menu(void *private_data, DWORD uid)
{
    INSTDISP_open_menu(static_cast<INSTDISP_head *>(private_data), uid);
}

} // namespace

void INSTDISP_head_cleanup(void *private_data)
{
    INSTDISP_cleanup(static_cast<INSTDISP_head *>(private_data));
}

BOOL INSTDISP_head_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                            void *)
{
    // The same address is passed twice, as the head and as the record for the menu callback, which
    // casts it back to the head.
    return INSTDISP_keypress(static_cast<INSTDISP_head *>(private_data), private_data, kp->key,
                             cps->uid, open_head_menu);
}
