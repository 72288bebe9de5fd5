/* The channel and named-value pages of the analog-input module displays. */
#include "ainview.h"

#include "display.h"
#include "netmsg.h"

#include <cstring>
#include <new>

namespace {

// Draws and switches a paged list whose state sits inside a display's own record. AINVIEW_init
// must come before the other calls and AINVIEW_cleanup ends the list; in between, channel messages
// fill io_vars, keys and menu buttons change the view, mode or page, and AINVIEW_draw reads the
// result and clamps the page. A menu button finds the state through the display's uid and a byte
// offset, because the record may be gone by the time it is pressed.
constexpr int N_MODES = AINALL_N_AVERAGE_MODES;
const char *const MODE_TEXT[N_MODES] = {"INSTANT", "RUNNING AVG", "LAST AVG"};
const char *const MODE_SCROLL_TEXT[N_MODES] = {"INSTANT: PRESS PGUP/PGDN TO SCROLL",
                                               "R. AVG: PRESS PGUP/PGDN TO SCROLL",
                                               "LAST AVG: PRESS PGUP/PGDN TO SCROLL"};
/* The menu offers the mode after the current one. */
const char *const MODE_LABEL[N_MODES] = {"A Display instantanous", "A Display running average",
                                         "A Display last average"};
const int CHANNEL_COLS[3] = {1, 18, 35};
const int VARIABLE_COLS[2] = {1, 25};

AINALL_AverageMode next_mode(AINALL_AverageMode am)
{
    return AINALL_AverageMode((int(am) + 1) % N_MODES);
}

int clamp_count(int n, int max)
{
    return n < 0 ? 0 : n > max ? max : n;
}

double channel_value(const AINVIEW_channels &c, size_t i)
{
    double v;
    // The array is packed, so a double may lie at an address not aligned for it; copying the bytes
    // avoids reading it through a double pointer.
    memcpy(&v, static_cast<const char *>(c.ch) + i * sizeof v, sizeof v);
    return v;
}

/* A menu button's choice: the other view, or the next average mode. */
struct Choice {
    // Where the AINVIEW_state lies within the display's record, which lets one callback serve
    // records of different layouts.
    size_t state_offset;
    bool view;
    int value;
};

void button_choice_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                         void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    // The dialog's user data must begin with the display's uid. A null record ends the callback
    // with the dialog closed and nothing changed.
    char *rec = static_cast<char *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (!rec)
        return;
    const Choice *c = static_cast<const Choice *>(wd_user_data);
    AINVIEW_state *v = reinterpret_cast<AINVIEW_state *>(rec + c->state_offset);
    if (c->view)
        v->display_ch = c->value ? TRUE : FALSE;
    else
        v->am = AINALL_AverageMode(c->value);
}

} // namespace

BOOL AINVIEW_init(AINVIEW_state *v)
{
    v->ai_page = 0;
    v->display_ch = TRUE;
    v->am = AINALL_AM_INSTANT;
    v->io_vars = new (std::nothrow) AINALL_vars;
    return v->io_vars ? TRUE : FALSE;
}

void AINVIEW_cleanup(AINVIEW_state *v)
{
    delete v->io_vars;
    // AINVIEW_draw and AINVIEW_take_channels test for null, so they do nothing after this.
    v->io_vars = nullptr;
}

int AINVIEW_draw(INSTDISP_head *h, AINVIEW_state *v, int first_row, int rows,
                 const AINVIEW_channels &chans)
{
    if (rows <= 0 || !v->io_vars)
        return 0;
    // Must agree with the lengths of VARIABLE_COLS and CHANNEL_COLS, which are indexed by k % 2
    // and k % 3 below.
    int per_row = v->display_ch ? 2 : 3;
    int per_page = rows * per_row;
    size_t count = v->display_ch ? v->io_vars->size()
                                 : size_t(clamp_count(chans.n_ch, chans.max_ch));
    int pages = AINALL_page_count(count, per_page);
    // With 5 rows and 23 named values there are 10 a page and 3 pages; a stored page of 7 becomes
    // 2, which shows items 20 to 22.
    v->ai_page = AINALL_clamp_page(v->ai_page, pages);
    for (int k = 0; k < per_page; ++k) {
        size_t i = size_t(v->ai_page) * size_t(per_page) + size_t(k);
        if (i >= count)
            break;
        int row = first_row + k / per_row;
        if (v->display_ch) {
            const AINALL_IO_var &var = (*v->io_vars)[i];
            INSTDISP_print(h, row, VARIABLE_COLS[k % 2], "%14s: * ~3.3f", var.name,
                           var.vals[v->am]);
        } else {
            INSTDISP_print(h, row, CHANNEL_COLS[k % 3], "I%02d: *~3.4f", int(i),
                           channel_value(chans, i));
        }
    }
    return pages;
}

const char *AINVIEW_bar_text(AINALL_AverageMode am, int pages)
{
    // Too high a mode reads as the last average, a negative one as instants.
    int m = clamp_count(int(am), N_MODES - 1);
    return pages >= 2 ? MODE_SCROLL_TEXT[m] : MODE_TEXT[m];
}

BOOL AINVIEW_take_channels(AINVIEW_state *v, const KIVMSG_proc_msg *pm)
{
    // The order matches AINALL_AverageMode, since the index m becomes the storage slot.
    const int types[N_MODES] = {MSG_IO_INSTANT, MSG_IO_RUNNINGAVG, MSG_IO_AVG};
    if (!pm->msg || !pm->pds || !v->io_vars)
        return FALSE;
    for (int m = 0; m < N_MODES; ++m) {
        if (int(pm->msg->msg) != types[m])
            continue;
        v->io_vars->store(*static_cast<const NET_IO_MultiReal *>(pm->pds),
                          AINALL_AverageMode(m), pm->src_name);
        return TRUE;
    }
    return FALSE;
}

BOOL AINVIEW_keypress(AINVIEW_state *v, int key)
{
    switch (key) {
    case 'a':
    case 'A': v->am = next_mode(v->am); return TRUE;
    case 'v':
    case 'V': v->display_ch = !v->display_ch; return TRUE;
    /* Paging leaves the key to later takers. */
    case KEY_NPAGE: v->ai_page++; return FALSE;
    case KEY_PPAGE: v->ai_page--; return FALSE;
    default: return FALSE;
    }
}

void AINVIEW_add_menu_entries(CURSDIALOG_dialog *dlg, int row, const AINVIEW_state *v,
                              size_t state_offset)
{
    // Both targets are fixed as the menu is built, so a button does what its label says even if
    // the state has changed since.
    Choice view = {state_offset, true, v->display_ch ? 0 : 1};
    Choice mode = {state_offset, false, int(next_mode(v->am))};
    CURSDIALOG_add_button(dlg, 1, row, 0, 2, 'V',
                          v->display_ch ? "V Display channels" : "V Display variables",
                          button_choice_close, &view, sizeof view, 0);
    CURSDIALOG_add_button(dlg, 1, row + 1, 0, 2, 'A', MODE_LABEL[mode.value], button_choice_close,
                          &mode, sizeof mode, 0);
}
