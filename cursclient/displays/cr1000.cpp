/* The datalogger display ("cr1000"): the logger's internal temperature, supply voltage and
 * output bytes, and a page of its numbered analog inputs or of the named channels its client
 * publishes, as instants, running averages or last averages. Behind the password the
 * operator sets the output word. */
#include "dispgen.h"

#include "ainpage_logic.h"
#include "cr1000_logic.h"
#include "dialog.h"
#include "instdisp.h"
#include "netmsg.h"
#include "util.h"

#include <cstdlib>
#include <new>

namespace {

constexpr int COLS_ = 50, ROWS_ = 13;
constexpr int MAX_AI = int(sizeof(NET_CR1000_AnalogIn::ch) / sizeof(double));

struct CR1000_prv_data {
    INSTDISP_head head;
    NET_CR1000_Avg avg;
    NET_CR1000_Instant instant;
    NET_CR1000_Status status;
    NET_CR1000_ErrorStatus error;
    AINALL_vars *io_vars; /* sorted by name, letter case ignored */
    AINPAGE_state view;   /* page, view (TRUE: the named variables) and average mode */
    BOOL is_logging;
};

/* What the outputs dialog carries: the display's uid and its hexadecimal entry. */
struct CR1000_setoutput_prv {
    DWORD uid;
    CURSDIALOG_widget *do_wd;
};

CR1000_prv_data *record_of(const void *dlg_user_data)
{
    return static_cast<CR1000_prv_data *>(INSTDISP_record_of(dlg_user_data));
}

void clear_analog_in(NET_CR1000_AnalogIn &a)
{
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (int i = 0; i < MAX_AI; i++)
        a.ch[i] = MISSING_VALUE;
    a.n_ch = 0;
    a.temp = MISSING_VALUE;
    a.psu_volts = MISSING_VALUE;
}

BOOL CR1000_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    p->avg.start_time = -1.0;
    clear_analog_in(p->avg.ain);
    p->instant.start_time = -1.0;
    clear_analog_in(p->instant.analog_in);
    clear_analog_in(p->instant.ra_analog_in);
    p->instant.dio = {0, 0};
    p->status.have_comms = FALSE;
    p->error.error[0] = '\0';
    p->view = {0, TRUE, AINALL_AM_INSTANT};
    p->is_logging = TRUE;
    p->io_vars = new (std::nothrow) AINALL_vars;
    if (p->io_vars && INSTDISP_init(&p->head, mps, COLS_, ROWS_))
        return TRUE;
    delete p->io_vars;
    p->io_vars = nullptr;
    return FALSE;
}

void CR1000_cleanup(void *private_data)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    INSTDISP_cleanup(&p->head);
    delete p->io_vars;
    p->io_vars = nullptr;
}

const NET_CR1000_AnalogIn &shown_of(const CR1000_prv_data *p)
{
    switch (p->view.am) {
    case AINALL_AM_RUNNING_AVG: return p->instant.ra_analog_in;
    case AINALL_AM_AVG: return p->avg.ain;
    default: return p->instant.analog_in;
    }
}

void draw_mode_line(CR1000_prv_data *p, int row, int pages)
{
    char error[sizeof p->error.error + 1];
    UTIL_strncpynt(error, p->error.error, sizeof error);
    CR1000_mode_line m =
        CR1000_mode(error, p->status.have_comms, AINPAGE_mode_text(p->view.am, pages));
    switch (m.kind) {
    case CR1000_MODE_BAR: INSTDISP_draw_bar(&p->head, row, m.text.c_str()); break;
    case CR1000_MODE_BLINK: INSTDISP_draw_blinking(&p->head, row, m.text.c_str()); break;
    case CR1000_MODE_WARNING:
        wattrset(p->head.win->win, WINS_ATTR_WARN);
        WINS_center_string(p->head.win, m.text.c_str(), row);
        wattrset(p->head.win->win, WINS_ATTR_TEXT);
        break;
    }
}

void CR1000_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    int height = getmaxy(h->win->win);
    const NET_CR1000_AnalogIn &shown = shown_of(p);
    INSTDISP_put_pieces(h, CR1000_head_rows(shown, p->instant.dio));
    AINPAGE_page pg =
        AINPAGE_view(&p->view, shown.ch, shown.n_ch, MAX_AI, *p->io_vars, 4, height - 6);
    INSTDISP_put_pieces(h, pg.pieces);
    draw_mode_line(p, height - 2, pg.pages);
}

void CR1000_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    int slot = AINPAGE_channel_slot(pm->msg ? int(pm->msg->msg) : -1);
    if (slot >= 0 && pm->pds && pm->ds_size == sizeof(NET_IO_MultiReal)) {
        AINALL_store(*p->io_vars, *static_cast<const NET_IO_MultiReal *>(pm->pds),
                     AINALL_AverageMode(slot));
        return;
    }
    INSTDISP_take(&p->head, pm, MSG_CR1000_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_CR1000_ERROR_STATUS, &p->error, sizeof p->error) ||
        INSTDISP_take(&p->head, pm, MSG_CR1000_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_CR1000_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

/* ---- The outputs dialog ------------------------------------------------------------------ */

/* The number of output bytes the display knows now; 0 once it has gone. */
int out_bytes_of(const CR1000_prv_data *p)
{
    return p ? CR1000_out_bytes(p->instant.dio.n_ch) : 0;
}

/* The hexadecimal entry: any other character puts the previous text back; a number is cut
 * to the outputs there are and written back zero-filled. */
void CR1000_setoutput_verify_hex(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd,
                                 void *, const char *text, CURSDIALOG_entry_action *act)
{
    const auto *sp = static_cast<const CR1000_setoutput_prv *>(dlg_user_data);
    int n = out_bytes_of(static_cast<CR1000_prv_data *>(DISPLAY_privatedata_by_uid(sp->uid)));
    uint32_t bits;
    if (n < 1 || !CR1000_parse_hex(text, n, &bits)) {
        act->revert_value = TRUE;
        return;
    }
    CURSDIALOG_setvalue(wd, CR1000_hex_text(bits, n).c_str());
}

/* "Apply": only the outputs that change are sent. */
void CR1000_button_setoutput_apply(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    const auto *sp = static_cast<const CR1000_setoutput_prv *>(dlg_user_data);
    auto *p = static_cast<CR1000_prv_data *>(DISPLAY_privatedata_by_uid(sp->uid));
    int n = out_bytes_of(p);
    char text[32];
    NET_CR1000_SetDO set;
    if (n >= 1 && sp->do_wd && CURSDIALOG_getvalue(sp->do_wd, text, sizeof text) &&
        CR1000_set_do_from(text, n, p->instant.dio.bits, &set))
        INSTDISP_send(&p->head, MSG_CR1000_SET_DO, &set, sizeof set, "NET_CR1000_SetDO");
}

void CR1000_setouput_prv_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    free(dlg_user_data);
}

void CR1000_button_setoutputs_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    auto *sp = static_cast<CR1000_setoutput_prv *>(calloc(1, sizeof(CR1000_setoutput_prv)));
    if (!sp) {
        DISPLAY_ALLOC_FAILED("calloc(CR1000_setoutput_prv)");
        return;
    }
    sp->uid = uid;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Change uMAC outputs", 0, sp, 0, nullptr,
                                               CR1000_setouput_prv_cleanup);
    if (!dlg) {
        free(sp);
        return;
    }
    int n = out_bytes_of(p), row = 1;
    if (n >= 1)
        sp->do_wd = CURSDIALOG_add_entry(dlg, 1, row++, 0, 2, 0, "DOT:   ",
                                         CR1000_hex_text(p->instant.dio.bits, n).c_str(),
                                         2 * n + 1, CR1000_setoutput_verify_hex, nullptr, 0, 0);
    INSTDISP_add_confirm(dlg, row, 9, "Apply", CR1000_button_setoutput_apply);
}

/* ---- Menu and keys ----------------------------------------------------------------------- */

/* The other view, or the next average mode. */
void CR1000_button_view_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                              void *wd_user_data, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    CR1000_prv_data *p = record_of(dlg_user_data);
    if (p)
        AINPAGE_choose(&p->view, *static_cast<const AINPAGE_choice *>(wd_user_data));
}

void CR1000_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_display_command outputs = CR1000_button_setoutputs_passwd;
    AINPAGE_choice view = AINPAGE_view_choice(&p->view), mode = AINPAGE_mode_choice(&p->view);
    CURSDIALOG_add_button(dlg, 1, 2, 0, 2, '2', "2 Change Outputs", DIALOG_button_checkpass_close,
                          &outputs, sizeof outputs, 0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, 2, 'V', AINPAGE_view_label(p->view.display_ch),
                          CR1000_button_view_close, &view, sizeof view, 0);
    CURSDIALOG_add_button(dlg, 1, 4, 0, 2, 'A', AINPAGE_next_mode_label(p->view.am),
                          CR1000_button_view_close, &mode, sizeof mode, 0);
}

BOOL CR1000_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, CR1000_open_menu))
        return TRUE;
    return AINPAGE_keypress(&p->view, kp->key);
}

} // namespace

const DISPLAY_DECL DDCL_cr1000 = {
    sizeof(CR1000_prv_data), CR1000_init,     CR1000_cleanup, CR1000_update,
    CR1000_msg_proc,         CR1000_keypress, nullptr,
};
