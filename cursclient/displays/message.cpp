/* The operator messaging window ("PERSISTENT_MESSAGE"): the last twelve lines of the
 * conversation between the station's consoles, which pops up with the focus when a message
 * arrives, and a line on which the operator types a message and sends it with ENTER. Every
 * console, this one included, shows a message when its broadcast arrives. */
#include "dispgen.h"

#include "mainmenu.h"
#include "message_lines.h"
#include "net_ds/messaging.h"
#include "util.h"
#include "wins.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int COLS_ = 60, ROWS_ = 15, ENTRY_ROW = 13, ENTRY_MAX = 2047, DEL = 127;
constexpr size_t ENTRY_SHOWN = 58;

struct MESSAGE_prv_data {
    WINS_window *win;
    MAINMENU_entry *mme;
    MESSAGE_lines display_buffer;
    char entry_buffer[ENTRY_MAX + 1];
};

void send_entry(MESSAGE_prv_data *p, DISPLAY_common_params *cps)
{
    if (!p->entry_buffer[0])
        return;
    NETDS_MESSAGE_OneMessage m = {};
    m.time_sent = UTIL_ftime();
    UTIL_strncpynt(m.contents, p->entry_buffer, sizeof m.contents);
    KIVMSG_queue_message(cps->link, MSG_MESSAGING_MESSAGE, 1, nullptr, &m, sizeof m,
                         "NETDS_MESSAGE_OneMessage");
    p->entry_buffer[0] = '\0';
}

BOOL MESSAGE_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    MESSAGE_prv_data *p = static_cast<MESSAGE_prv_data *>(private_data);
    p->win = WINS_create("MESSAGING", COLS_, ROWS_);
    if (!p->win)
        return FALSE;
    /* Shortcut 1 is no character: the entry sorts after the console's own and no ALT key
     * reaches it. */
    p->mme = MAINMENU_addentry(1, "Messaging", MAINMENU_default_focus_window, p->win);
    if (p->mme)
        return TRUE;
    WINS_delete(p->win);
    return FALSE;
}

void MESSAGE_cleanup(void *private_data)
{
    MESSAGE_prv_data *p = static_cast<MESSAGE_prv_data *>(private_data);
    MAINMENU_deleteentry(p->mme);
    WINS_delete(p->win);
}

void MESSAGE_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    MESSAGE_prv_data *p = static_cast<MESSAGE_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->msg || pm->msg->msg != MSG_MESSAGING_MESSAGE || !pm->pds)
        return;
    const NETDS_MESSAGE_OneMessage *m = static_cast<const NETDS_MESSAGE_OneMessage *>(pm->pds);
    MESSAGE_add_lines(p->display_buffer, m->time_sent, m->contents, sizeof m->contents);
    WINS_focus_window(p->win);
}

BOOL MESSAGE_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                      void *)
{
    MESSAGE_prv_data *p = static_cast<MESSAGE_prv_data *>(private_data);
    int key = kp->key;
    if (!p->win->focused)
        return FALSE;
    if (WINS_default_keyhandler(p->win, key))
        return TRUE;
    size_t n = strlen(p->entry_buffer);
    if (key == '\r' || key == '\n' || key == KEY_ENTER) {
        send_entry(p, cps);
        return TRUE;
    }
    if ((key == KEY_BACKSPACE || key == KEY_DC || key == DEL) && n > 0) {
        p->entry_buffer[n - 1] = '\0';
        return TRUE;
    }
    /* Control characters would travel to every console; they are not taken. */
    if (key < 1 || key > 254 || !isprint(key) || n >= size_t(ENTRY_MAX))
        return FALSE;
    p->entry_buffer[n] = char(key);
    p->entry_buffer[n + 1] = '\0';
    return TRUE;
}

void MESSAGE_update(void *private_data, DISPLAY_common_params *, void *)
{
    MESSAGE_prv_data *p = static_cast<MESSAGE_prv_data *>(private_data);
    if (!p->win->visible)
        return;
    WINS_draw_frame(p->win, "Messaging", WINS_frame_attr(p->win));
    wattrset(p->win->win, WINS_ATTR_TEXT);
    for (int i = 0; i < MESSAGE_LINES; i++) {
        char row[MESSAGE_LINE_WIDTH + 1];
        const char *l = p->display_buffer + i * MESSAGE_LINE_WIDTH;
        for (int c = 0; c < MESSAGE_LINE_WIDTH; c++)
            row[c] = isspace((unsigned char)l[c]) || l[c] == '\0' ? ' ' : l[c];
        row[MESSAGE_LINE_WIDTH] = '\0';
        WINS_put_text(p->win, 1 + i, 1, row, MESSAGE_LINE_WIDTH);
    }
    size_t n = strlen(p->entry_buffer);
    wattrset(p->win->win, WINS_ATTR_TEXT | A_BOLD);
    WINS_put_text(p->win, ENTRY_ROW, 1, p->entry_buffer + (n <= 57 ? 0 : n - ENTRY_SHOWN),
                  ENTRY_SHOWN);
}

} // namespace

const DISPLAY_DECL DDCL_message = {
    sizeof(MESSAGE_prv_data), MESSAGE_init,     MESSAGE_cleanup, MESSAGE_update,
    MESSAGE_msg_proc,         MESSAGE_keypress, nullptr,
};
