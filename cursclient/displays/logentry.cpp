/* The online log entry ("PERSISTENT_LOGENTRY"): F12 or its root-menu entry opens a small
 * window in which the operator types a line for the station's event log; ENTER sends it as
 * an operator monitor message, ESC or CTRL-W drops it. */
#include "dispgen.h"

#include "mainmenu.h"
#include "net_ds/log.h"
#include "util.h"
#include "wins.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int COLS_ = 60, ROWS_ = 7, TEXT_ROWS = 4, TEXT_COLS = 58, BAR_ROW = 5, DEL = 127;
constexpr size_t FIRST_SIZE = 32;
constexpr char PREFIX[] = "USER: ";
/* The longest text that goes out whole after the prefix; the window takes no more, so
 * nothing typed is ever cut. */
constexpr size_t TEXT_MAX = sizeof(NET_LOG_MonitorMessage::msg) - 1 - (sizeof PREFIX - 1);

struct LOGENTRY_prv_data {
    WINS_window *win;
    MAINMENU_entry *mme;
    char *buffer; /* NULL until the first character */
    size_t sz_buffer;
};

size_t text_length(const LOGENTRY_prv_data *p)
{
    return p->buffer ? strlen(p->buffer) : 0;
}

void open_window(void *user)
{
    LOGENTRY_prv_data *p = static_cast<LOGENTRY_prv_data *>(user);
    if (!p->win->visible) {
        if (p->buffer)
            p->buffer[0] = '\0';
        WINS_center(p->win);
    }
    WINS_focus_window(p->win);
}

/* Room for a text of `len` characters and its terminator; FALSE when it cannot be had. */
bool reserve(LOGENTRY_prv_data *p, size_t len)
{
    if (p->buffer && len + 1 <= p->sz_buffer)
        return true;
    size_t size = p->buffer ? UTIL_roundup_p2(len + 2) : FIRST_SIZE;
    char *grown = static_cast<char *>(realloc(p->buffer, size));
    if (!grown) {
        DISPLAY_ALLOC_FAILED("realloc(buffer)");
        return false;
    }
    if (!p->buffer)
        grown[0] = '\0';
    p->buffer = grown;
    p->sz_buffer = size;
    return true;
}

bool blank(const char *text)
{
    for (; *text; text++)
        if (!isspace((unsigned char)*text))
            return false;
    return true;
}

void make_entry(LOGENTRY_prv_data *p, DISPLAY_common_params *cps)
{
    if (!p->buffer || blank(p->buffer))
        return;
    NET_LOG_MonitorMessage *m =
        static_cast<NET_LOG_MonitorMessage *>(calloc(1, sizeof(NET_LOG_MonitorMessage)));
    if (!m) {
        DISPLAY_ALLOC_FAILED("calloc(NET_LOG_MonitorMessage)");
        return;
    }
    m->flags = 2;
    m->msgtime = std::floor(cps->curtime);
    snprintf(m->msg, sizeof m->msg, "%s%s", PREFIX, p->buffer);
    KIVMSG_queue_message(cps->link, MSG_LOG_MONITOR, 1, nullptr, m, sizeof *m,
                         "NET_LOG_MonitorMessage");
    free(m);
    p->buffer[0] = '\0';
}

/* The keys of the focused window; TRUE for those it takes. */
BOOL typing(LOGENTRY_prv_data *p, DISPLAY_common_params *cps, int key)
{
    if (key == '\r' || key == '\n' || key == KEY_ENTER) {
        make_entry(p, cps);
        WINS_hide_window(p->win);
        return TRUE;
    }
    if (key == KEY_BACKSPACE || key == KEY_DC || key == DEL) {
        if (size_t n = text_length(p))
            p->buffer[n - 1] = '\0';
        return TRUE;
    }
    size_t n = text_length(p);
    if (key < 1 || key > 254 || !isprint(key) || n >= TEXT_MAX)
        return FALSE;
    if (!reserve(p, n + 1))
        return FALSE;
    p->buffer[n] = char(key);
    p->buffer[n + 1] = '\0';
    return TRUE;
}

BOOL LOGENTRY_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *, void *)
{
    LOGENTRY_prv_data *p = static_cast<LOGENTRY_prv_data *>(private_data);
    p->win = WINS_create(nullptr, COLS_, ROWS_);
    if (!p->win)
        return FALSE;
    p->mme = MAINMENU_addentry(MAINMENU_SC_TOP, "Online log entry", open_window, p);
    if (p->mme)
        return TRUE;
    WINS_delete(p->win);
    return FALSE;
}

void LOGENTRY_cleanup(void *private_data)
{
    LOGENTRY_prv_data *p = static_cast<LOGENTRY_prv_data *>(private_data);
    MAINMENU_deleteentry(p->mme);
    WINS_delete(p->win);
    free(p->buffer);
}

BOOL LOGENTRY_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                       void *)
{
    LOGENTRY_prv_data *p = static_cast<LOGENTRY_prv_data *>(private_data);
    if (kp->key == KEY_F(12))
        open_window(p);
    if (WINS_default_keyhandler(p->win, kp->key))
        return TRUE;
    return p->win->focused ? typing(p, cps, kp->key) : FALSE;
}

void LOGENTRY_update(void *private_data, DISPLAY_common_params *, void *)
{
    LOGENTRY_prv_data *p = static_cast<LOGENTRY_prv_data *>(private_data);
    if (!p->win->visible)
        return;
    WINDOW *w = p->win->win;
    WINS_draw_frame(p->win, "Online Log Entry", WINS_frame_attr(p->win));
    wattrset(w, WINS_ATTR_TEXT | A_REVERSE);
    mvwhline(w, BAR_ROW, 1, ' ' | (WINS_ATTR_TEXT | A_REVERSE), TEXT_COLS);
    WINS_center_string(p->win, "Press ENTER to make entry, ESC/CTRL-W to abort", BAR_ROW);
    wattrset(w, WINS_ATTR_TEXT);
    /* A long text shows its end, so what is being typed stays in view. */
    size_t n = text_length(p), shown = TEXT_ROWS * TEXT_COLS;
    const char *text = p->buffer ? p->buffer + (n < shown ? 0 : n - shown) : "";
    for (int row = 0; row < TEXT_ROWS && *text; row++, text += strnlen(text, TEXT_COLS))
        WINS_put_text(p->win, 1 + row, 1, text, TEXT_COLS);
}

} // namespace

const DISPLAY_DECL DDCL_logentry = {
    sizeof(LOGENTRY_prv_data), LOGENTRY_init,     LOGENTRY_cleanup, LOGENTRY_update,
    nullptr,                   LOGENTRY_keypress, nullptr,
};
