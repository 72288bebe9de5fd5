/* The datalogger display ("cr1000"): the logger's internal temperature, supply voltage and
 * output bytes, and a page of its numbered analog inputs or of the named channels its client
 * publishes, as instants, running averages or last averages. Behind the password the
 * operator sets the output word. */
#include "dispgen.h"

#include "ainview.h"
#include "cr1000_logic.h"
#include "dialog.h"
#include "instdisp.h"
#include "umac_logic.h"
#include "netmsg.h"
#include "rowtext.h"
#include "util.h"

#include <cstddef>
#include <cstdlib>

namespace {

constexpr int COLS_ = 50, ROWS_ = 13;
// Taken from the message structure, so the limit follows the array's length. The division holds
// only while the channels are doubles.
constexpr int MAX_AI = int(sizeof(NET_CR1000_AnalogIn::ch) / sizeof(double));

struct CR1000_prv_data {
    INSTDISP_head head;
    NET_CR1000_Avg avg;
    NET_CR1000_Instant instant;
    NET_CR1000_Status status;
    NET_CR1000_ErrorStatus error;
    AINVIEW_state view; /* the named channels (sorted ignoring case), page, view and mode */
    BOOL is_logging;
};

/* What the outputs dialog carries: the display's uid and its hexadecimal entry. */
struct CR1000_setoutput_prv {
    // The uid is kept instead of a pointer because the display can go while the dialog is open.
    // Each callback looks it up again and must expect NULL.
    DWORD uid;
    // Stays NULL from calloc when the dialog was opened with no output bytes known, as before the
    // first instant.
    CURSDIALOG_widget *do_wd;
};

void clear_analog_in(NET_CR1000_AnalogIn &a)
{
    ROWTEXT_fill_missing(a.ch, MAX_AI);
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
    // Makes the mode line blink "NO COMMS" until a status message says otherwise.
    p->status.have_comms = FALSE;
    p->error.error[0] = '\0';
    p->is_logging = TRUE;
    // The head is initialised last, so on failure only the view can hold anything to release. The
    // cleanup also runs when AINVIEW_init itself failed, and must cope with that state.
    if (AINVIEW_init(&p->view) && INSTDISP_init(&p->head, mps, COLS_, ROWS_))
        return TRUE;
    AINVIEW_cleanup(&p->view);
    return FALSE;
}

void CR1000_cleanup(void *private_data)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    INSTDISP_cleanup(&p->head);
    AINVIEW_cleanup(&p->view);
}

void draw_mode_line(CR1000_prv_data *p, int row, int pages)
{
    // One byte longer than the field, so an error text that fills the whole array without a
    // terminator still fits with one.
    char error[sizeof p->error.error + 1];
    UTIL_strncpynt(error, p->error.error, sizeof error);
    CR1000_mode_line m =
        CR1000_mode(error, p->status.have_comms, AINVIEW_bar_text(p->view.am, pages));
    switch (m.kind) {
    case CR1000_MODE_BAR: INSTDISP_draw_bar(&p->head, row, m.text.c_str()); break;
    case CR1000_MODE_BLINK: INSTDISP_draw_blinking(&p->head, row, m.text.c_str()); break;
    case CR1000_MODE_WARNING:
        wattrset(p->head.win->win, WINS_ATTR_WARN);
        WINS_center_string(p->head.win, m.text.c_str(), row);
        // Puts the normal attribute back, or whatever is drawn next in this window would inherit
        // the warning colour.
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
    const NET_CR1000_AnalogIn &shown = AINVIEW_source(p->view, p->instant, p->avg);
    INSTDISP_put_pieces(h, CR1000_head_rows(shown, p->instant.dio));
    // The head rows take rows 1 to 3, so the channels start at row 4. With 13 rows, height - 6 is
    // 7 and the mode line sits on row 11, just above the border. The channels are drawn first
    // because the mode line needs the page count this call returns.
    int pages = AINVIEW_draw(h, &p->view, 4, height - 6, {shown.ch, shown.n_ch, MAX_AI});
    draw_mode_line(p, height - 2, pages);
}

void CR1000_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    // The size is tested before the payload is offered as a channel list. A message of that size
    // which the view declines still goes on to the tests below.
    if (pm->ds_size == sizeof(NET_IO_MultiReal) && AINVIEW_take_channels(&p->view, pm))
        return;
    // The chain is used for its short circuit: it stops at the first call that accepts the
    // message, and the final result is dropped. Each copy is passed with its own size and message
    // number, which must stay paired.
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
    return p ? CR1000_out_bytes(p->instant.dio) : 0;
}

/* The hexadecimal entry: any other character puts the previous text back; a number is cut
 * to the outputs there are and written back zero-filled. */
void CR1000_setoutput_verify_hex(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *wd,
                                 void *, const char *text, CURSDIALOG_entry_action *act)
{
    const auto *sp = static_cast<const CR1000_setoutput_prv *>(dlg_user_data);
    int n = out_bytes_of(static_cast<CR1000_prv_data *>(DISPLAY_privatedata_by_uid(sp->uid)));
    uint32_t bits;
    // The count is tested first, so the parser is not asked for zero bytes. A display that has
    // gone also counts as zero and reverts the entry.
    if (n < 1 || !UMAC_do_parse(text, n, &bits)) {
        act->revert_value = TRUE;
        return;
    }
    CURSDIALOG_setvalue(wd, UMAC_do_text(bits, n).c_str());
}

/* "Apply": only the outputs that change are sent. */
void CR1000_button_setoutput_apply(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    // Set before any test, so the dialog closes even when nothing is sent.
    act->close_dialog = TRUE;
    const auto *sp = static_cast<const CR1000_setoutput_prv *>(dlg_user_data);
    auto *p = static_cast<CR1000_prv_data *>(DISPLAY_privatedata_by_uid(sp->uid));
    int n = out_bytes_of(p);
    char text[32];
    NET_CR1000_SetDO set;
    // The order matters: n is 0 when p is NULL, so the first test protects the later uses of p.
    // The entry must exist before it is read, and the command is built against the word known now,
    // not the one shown when the dialog opened.
    if (n >= 1 && sp->do_wd && CURSDIALOG_getvalue(sp->do_wd, text, sizeof text) &&
        CR1000_set_do_from(text, p->instant.dio, &set))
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
        // Without a dialog the cleanup callback will not run, so sp is freed here. Once the dialog
        // exists, CR1000_setouput_prv_cleanup frees it.
        free(sp);
        return;
    }
    int n = out_bytes_of(p), row = 1;
    // The entry takes row 1 and pushes the buttons to row 2. With no output bytes the buttons stay
    // on row 1 and "Apply" only closes the dialog.
    if (n >= 1)
        sp->do_wd = CURSDIALOG_add_entry(dlg, 1, row++, 0, 2, 0, "DOT:   ",
                                         UMAC_do_text(p->instant.dio.bits, n).c_str(),
                                         2 * n + 1, CR1000_setoutput_verify_hex, nullptr, 0, 0);
    DIALOG_add_apply_cancel(dlg, row, 1, 10, 9, CR1000_button_setoutput_apply);
}

/* ---- Menu and keys ----------------------------------------------------------------------- */

void CR1000_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "2 Change Outputs", CR1000_button_setoutputs_passwd);
    // The view is passed with its offset inside the private data, so it must remain a direct
    // member of CR1000_prv_data.
    AINVIEW_add_menu_entries(dlg, 3, &p->view, offsetof(CR1000_prv_data, view));
}

BOOL CR1000_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<CR1000_prv_data *>(private_data);
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    // The common keys are tried before the view's, so a key that both know goes to the head.
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, CR1000_open_menu))
        return TRUE;
    return AINVIEW_keypress(&p->view, kp->key);
}

} // namespace

const DISPLAY_DECL DDCL_cr1000 = {
    sizeof(CR1000_prv_data), CR1000_init,     CR1000_cleanup, CR1000_update,
    CR1000_msg_proc,         CR1000_keypress, nullptr,
};
