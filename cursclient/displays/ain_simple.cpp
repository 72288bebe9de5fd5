/* The analog-input display ("ain_simple"): the parser client's numbered channels, or the
 * named channel variables it publishes, as instants, running averages or last averages, page
 * by page. */
#include "ainall_logic.h"
#include "dispgen.h"
#include "instdisp.h"

#include "dialog.h"
#include "netmsg.h"

#include <string>

namespace {

typedef enum AINSIMPLE_AverageMode {
    AINSIMPLE_AM_INSTANT = AINALL_AM_INSTANT,
    AINSIMPLE_AM_RUNNING_AVG = AINALL_AM_RUNNING_AVG,
    AINSIMPLE_AM_AVG = AINALL_AM_AVG,
} AINSIMPLE_AverageMode;
constexpr int N_MODES = 3;

const char *const MODE_TEXT[N_MODES] = {"INSTANT", "RUNNING AVG", "LAST AVG"};
const char *const MODE_SCROLL_TEXT[N_MODES] = {"INSTANT: PRESS PGUP/PGDN TO SCROLL",
                                               "R. AVG: PRESS PGUP/PGDN TO SCROLL",
                                               "LAST AVG: PRESS PGUP/PGDN TO SCROLL"};
/* The menu offers the mode after the current one. */
const char *const MODE_LABEL[N_MODES] = {"A Display instantanous", "A Display running average",
                                         "A Display last average"};
const int CHANNEL_COLS[3] = {1, 18, 35};
const int VARIABLE_COLS[2] = {1, 25};

struct AINSIMPLE_prv_data {
    INSTDISP_head head;
    NET_AINSIMPLE_Avg avg;
    NET_AINSIMPLE_Instant instant;
    NET_AINSIMPLE_Status status;
    AINALL_vars *io_vars;
    int ai_page;
    BOOL display_ch; /* TRUE: the named variables */
    AINSIMPLE_AverageMode am;
    BOOL is_logging;
};

AINSIMPLE_AverageMode next_mode(AINSIMPLE_AverageMode am)
{
    return AINSIMPLE_AverageMode((int(am) + 1) % N_MODES);
}

void clear_analog_in(NET_AINSIMPLE_AnalogIn &a)
{
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (size_t i = 0; i < sizeof a.ch / sizeof a.ch[0]; i++)
        a.ch[i] = MISSING_VALUE;
    a.n_ch = 0;
}

BOOL AINSIMPLE_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    p->avg.start_time = -1.0;
    clear_analog_in(p->avg.ain);
    p->instant.start_time = -1.0;
    clear_analog_in(p->instant.analog_in);
    clear_analog_in(p->instant.ra_analog_in);
    p->status = {FALSE};
    p->ai_page = 0;
    p->display_ch = TRUE;
    p->am = AINSIMPLE_AM_INSTANT;
    p->is_logging = TRUE;
    p->io_vars = new (std::nothrow) AINALL_vars;
    if (p->io_vars && INSTDISP_init(&p->head, mps, 50, 10))
        return TRUE;
    delete p->io_vars;
    p->io_vars = nullptr;
    return FALSE;
}

void AINSIMPLE_cleanup(void *private_data)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    INSTDISP_cleanup(&p->head);
    delete p->io_vars;
    p->io_vars = nullptr;
}

const NET_AINSIMPLE_AnalogIn &source_of(const AINSIMPLE_prv_data *p)
{
    switch (p->am) {
    case AINSIMPLE_AM_RUNNING_AVG: return p->instant.ra_analog_in;
    case AINSIMPLE_AM_AVG: return p->avg.ain;
    default: return p->instant.analog_in;
    }
}

/* Draws the page of the current view; gives the number of pages. */
int draw_view(AINSIMPLE_prv_data *p, int rows)
{
    INSTDISP_head *h = &p->head;
    if (rows <= 0)
        return 0;
    int per_row = p->display_ch ? 2 : 3;
    int per_page = rows * per_row;
    size_t count;
    if (p->display_ch) {
        count = p->io_vars->size();
    } else {
        int n = source_of(p).n_ch;
        count = size_t(n < 0 ? 0 : n > 64 ? 64 : n);
    }
    int pages = AINALL_page_count(count, per_page);
    p->ai_page = AINALL_clamp_page(p->ai_page, pages);
    for (int k = 0; k < per_page; ++k) {
        size_t i = size_t(p->ai_page) * size_t(per_page) + size_t(k);
        if (i >= count)
            break;
        int row = 1 + k / per_row;
        if (p->display_ch) {
            const AINALL_IO_var &v = (*p->io_vars)[i];
            INSTDISP_print(h, row, VARIABLE_COLS[k % 2], "%14s: * ~3.3f", v.name, v.vals[p->am]);
        } else {
            INSTDISP_print(h, row, CHANNEL_COLS[k % 3], "I%02d: *~3.4f", int(i), source_of(p).ch[i]);
        }
    }
    return pages;
}

void AINSIMPLE_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    int height = getmaxy(h->win->win);
    int pages = draw_view(p, height - 3);
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(h, height - 2);
    else
        INSTDISP_draw_bar(h, height - 2, pages >= 2 ? MODE_SCROLL_TEXT[p->am] : MODE_TEXT[p->am]);
}

/* The slot of a channel message's kind: instant, running average or last average. */
int channel_slot(int type)
{
    const int types[N_MODES] = {MSG_IO_INSTANT, MSG_IO_RUNNINGAVG, MSG_IO_AVG};
    for (int m = 0; m < N_MODES; ++m)
        if (types[m] == type)
            return m;
    return -1;
}

void AINSIMPLE_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    int slot = channel_slot(pm->msg ? int(pm->msg->msg) : -1);
    if (slot >= 0 && pm->pds) {
        AINALL_store(*p->io_vars, *static_cast<const NET_IO_MultiReal *>(pm->pds),
                     AINALL_AverageMode(slot));
        return;
    }
    INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_AINSIMPLE_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

/* A menu button's choice: the other view, or the next average mode. */
struct Choice {
    bool view;
    int value;
};

void AINSIMPLE_button_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                            void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    auto *p = static_cast<AINSIMPLE_prv_data *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (!p)
        return;
    const Choice *c = static_cast<const Choice *>(wd_user_data);
    if (c->view)
        p->display_ch = c->value ? TRUE : FALSE;
    else
        p->am = AINSIMPLE_AverageMode(c->value);
}

void AINSIMPLE_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    Choice view = {true, p->display_ch ? 0 : 1}, mode = {false, int(next_mode(p->am))};
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 'V',
                          p->display_ch ? "V Display channels" : "V Display variables",
                          AINSIMPLE_button_close, &view, sizeof view, 0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, 'A', MODE_LABEL[mode.value], AINSIMPLE_button_close,
                          &mode, sizeof mode, 0);
}

BOOL AINSIMPLE_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<AINSIMPLE_prv_data *>(private_data);
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, AINSIMPLE_open_menu))
        return TRUE;
    switch (kp->key) {
    case 'a':
    case 'A': p->am = next_mode(p->am); return TRUE;
    case 'v':
    case 'V': p->display_ch = !p->display_ch; return TRUE;
    /* Paging leaves the key to later takers. */
    case KEY_NPAGE: p->ai_page++; return FALSE;
    case KEY_PPAGE: p->ai_page--; return FALSE;
    default: return FALSE;
    }
}

} // namespace

const DISPLAY_DECL DDCL_ain_simple = {
    sizeof(AINSIMPLE_prv_data), AINSIMPLE_init,     AINSIMPLE_cleanup, AINSIMPLE_update,
    AINSIMPLE_msg_proc,         AINSIMPLE_keypress, nullptr,
};
