/* The uMAC I/O module display ("umac"): internal temperature, supply voltage, the two analog
 * outputs and the digital bits, then the numbered input channels or the client's named
 * channel values page by page; behind the password the operator sets the analog outputs and
 * the digital output bits. */
#include "ainview.h"
#include "cursclient.h"
#include "dialog.h"
#include "dispgen.h"
#include "outsidedisp.h"
#include "rowtext.h"
#include "umac_logic.h"

#include <cstddef>
#include <cstdio>
#include <new>

namespace {

// With 15 rows the frame takes 0 and 14, the fixed rows 1 to 4, the channel page 5 to 12 and the
// state row 13. UMAC_update derives the last two from the window's height, so a change here moves
// them along.
constexpr int COLS_ = 50, ROWS_ = 15;
// Also the bound for both arrays in UMAC_setoutput_prv. UMAC_init and UMAC_rows name outputs 0 and
// 1 directly, so raising this alone does not add an output to the display.
constexpr int N_AO = 2;

struct UMAC_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_UMAC_Avg avg;
    NET_UMAC_Instant instant;
    NET_UMAC_Status status;
    NET_UMAC_ErrorStatus error;
    AINVIEW_state view; /* io_vars, ai_page, display_ch, am */
    BOOL is_logging;
};

/* The outputs dialog's data: the display's uid, its entries and the texts they opened with
 * (an analog entry left as it opened sends nothing). */
struct UMAC_setoutput_prv {
    // Kept in place of a pointer to the record: the display can end while the dialog is still
    // open, and "Apply" then gets null from the lookup and sends nothing.
    DWORD uid;
    CURSDIALOG_widget *ao_wds[N_AO];
    // Formatted with "%.3f", so it can differ from the true value: 1.2346 opens as "1.235".
    // Comparing texts keeps such an untouched entry from counting as a change.
    char ao_presets[N_AO][16];
    size_t n_ao_wds;
    CURSDIALOG_widget *do_wd; /* none without a digital port */
};

void clear_analog_in(NET_UMAC_AnalogIn &a)
{
    // Element by element: the packed structure's doubles may lie off their alignment.
    for (size_t i = 0; i < sizeof a.ch / sizeof a.ch[0]; i++)
        a.ch[i] = MISSING_VALUE;
    // With a count of zero no input channel is offered for drawing until a message brings a real
    // count.
    a.n_ch = 0;
    a.temp = a.psu_volts = MISSING_VALUE;
}

BOOL UMAC_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    // The record starts out as "nothing received": missing values instead of zeros, which would
    // pass for measurements, and no comms, so the bottom row blinks "NO COMMS" until a status
    // message arrives.
    p->avg.start_time = -1.0;
    clear_analog_in(p->avg.ain);
    p->instant.start_time = -1.0;
    clear_analog_in(p->instant.analog_in);
    clear_analog_in(p->instant.ra_analog_in);
    p->instant.analog_out.ch[0] = p->instant.analog_out.ch[1] = MISSING_VALUE;
    // Zero ports until the first instant: the "Dig: " row stays empty and the outputs dialog gets
    // no digital entry.
    p->instant.dio = {0, 0};
    p->status.have_comms = FALSE;
    p->error.last_error = 0;
    p->is_logging = TRUE;
    // The view comes first, so a failure of either call leaves just the view to release below.
    // AINVIEW_cleanup therefore also runs on a view whose own init failed.
    if (AINVIEW_init(&p->view) && INSTDISP_init(&p->head, mps, COLS_, ROWS_))
        return TRUE;
    AINVIEW_cleanup(&p->view);
    return FALSE;
}

void UMAC_cleanup(void *private_data)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    INSTDISP_cleanup(&p->head);
    AINVIEW_cleanup(&p->view);
}

void UMAC_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    int height = getmaxy(h->win->win);
    // The view picks the instant or the average set. The choice affects temperature, supply
    // voltage and channels; the analog outputs and digital bits are read from the instant either
    // way.
    const NET_UMAC_AnalogIn &s = AINVIEW_source(p->view, p->instant, p->avg);
    outsidedisp::put_rows(h, 1, UMAC_rows(p->instant, s));
    // Starts below the four fixed rows and leaves out the state row and the frame: a height of 15
    // gives 8 rows, 5 to 12. The page count it returns is needed for the bar text, so drawing has
    // to come before UMAC_bottom_row.
    int pages = AINVIEW_draw(h, &p->view, 5, height - 7, {s.ch, s.n_ch, UMAC_MAX_AI});
    UMAC_bottom b = UMAC_bottom_row(p->error.last_error, p->status.have_comms,
                                    AINVIEW_bar_text(p->view.am, pages));
    switch (b.kind) {
    case UMAC_BOTTOM_BLINK: INSTDISP_draw_blinking(h, height - 2, b.text.c_str()); break;
    case UMAC_BOTTOM_BAR: INSTDISP_draw_bar(h, height - 2, b.text.c_str()); break;
    case UMAC_BOTTOM_WARN:
        // The attribute stays set on the window until changed, hence the return to the normal text
        // attribute after the warning.
        wattrset(h->win->win, WINS_ATTR_WARN);
        WINS_center_string(h->win, b.text.c_str(), height - 2);
        wattrset(h->win->win, WINS_ATTR_TEXT);
        break;
    }
}

void UMAC_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // Messages of other clients stop here, and so do channel definitions, which the view consumes
    // itself.
    if (!INSTDISP_own_message(&p->head, pm) || AINVIEW_take_channels(&p->view, pm))
        return;
    // The || chain is used as control flow: each call tests the message against one type, and the
    // first to return true ends the search. Each size must be that of the record being filled,
    // since the data goes straight into it.
    INSTDISP_take(&p->head, pm, MSG_UMAC_AVERAGE, &p->avg, sizeof p->avg) ||
        INSTDISP_take(&p->head, pm, MSG_UMAC_ERROR_STATUS, &p->error, sizeof p->error) ||
        INSTDISP_take(&p->head, pm, MSG_UMAC_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_UMAC_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

/* The digital entry's check: only hexadecimal digits, cut to the ports' bits and written
 * back zero-filled; anything else puts the previous text back. */
void UMAC_setoutput_verify_hex(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *param,
                               const char *text, CURSDIALOG_entry_action *act)
{
    int ports = *static_cast<const int *>(param);
    uint32_t bits;
    // With one port "1FF" becomes "FF"; with two, "5" becomes "0005". An empty text is refused as
    // well, so the entry goes back to its earlier word.
    if (!UMAC_do_parse(text, ports, &bits)) {
        act->revert_value = TRUE;
        return;
    }
    CURSDIALOG_setvalue(wd, UMAC_do_text(bits, ports).c_str());
}

/* "Apply": compared with the outputs in force now, not those shown when the dialog opened. */
void UMAC_button_applyoutput_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                                   void *, CURSDIALOG_button_action *act)
{
    // Set before the checks, so the dialog closes even when the display is gone or has no client
    // name and nothing can be sent.
    act->close_dialog = TRUE;
    const auto *sp = static_cast<const UMAC_setoutput_prv *>(dlg_user_data);
    const auto *p = static_cast<const UMAC_prv_data *>(DISPLAY_privatedata_by_uid(sp->uid));
    if (!p || !p->head.name[0])
        return;
    std::vector<UMAC_ao_entry> entries;
    // The position in `entries` becomes the channel number of the command, so the widgets must be
    // read in the order in which they were added.
    for (size_t i = 0; i < sp->n_ao_wds; i++) {
        char text[32];
        CURSDIALOG_getvalue(sp->ao_wds[i], text, sizeof text);
        entries.push_back({text, sp->ao_presets[i], ROWTEXT_value(&p->instant.analog_out.ch[i])});
    }
    for (NET_UMAC_SetAO &cmd : UMAC_ao_commands(entries))
        KIVMSG_queue_message(&g_lnk, MSG_UMAC_SET_AO, 0, p->head.name, &cmd, sizeof cmd,
                             "NET_UMAC_SetAO");
    char text[32];
    NET_UMAC_SetDO cmd;
    // The ports are taken from the latest instant, not from the dialog's opening. If none are
    // reported by now, UMAC_do_command returns false and nothing is queued.
    if (sp->do_wd && UMAC_do_command(CURSDIALOG_getvalue(sp->do_wd, text, sizeof text),
                                     p->instant.dio, &cmd))
        KIVMSG_queue_message(&g_lnk, MSG_UMAC_SET_DO, 0, p->head.name, &cmd, sizeof cmd,
                             "NET_UMAC_SetDO");
}

void UMAC_setouput_prv_cleanup(CURSDIALOG_dialog *, void *dlg_user_data)
{
    delete static_cast<UMAC_setoutput_prv *>(dlg_user_data);
}

void UMAC_button_setoutput_passwd(void *private_data, DWORD uid)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    // The parentheses zero the structure, which leaves `do_wd` null when no digital entry is added
    // below; "Apply" relies on that null.
    auto *sp = new (std::nothrow) UMAC_setoutput_prv();
    if (!sp) {
        DISPLAY_ALLOC_FAILED("new UMAC_setoutput_prv");
        return;
    }
    sp->uid = uid;
    // From here the dialog owns `sp` and frees it through the cleanup callback. If creation fails
    // there is no dialog to do so, and `sp` is deleted here.
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(WINS_ATTR_TEXT, WINS_ATTR_FOCUS,
                                               "Change uMAC outputs", 0, sp, 0, nullptr,
                                               UMAC_setouput_prv_cleanup);
    if (!dlg) {
        delete sp;
        return;
    }
    // Limits and format for the numeric check of both analog entries. The format matches that of
    // the presets, so a value shows the same three decimals before and after editing.
    CURSDIALOG_DEFAULT_entry_numeric_param num = {-99.9, 99.9, "%.3f", nullptr};
    int row = 1;
    for (int i = 0; i < N_AO; i++, row++) {
        char label[16];
        snprintf(label, sizeof label, "AOT%02d: ", i);
        snprintf(sp->ao_presets[i], sizeof sp->ao_presets[i], "%.3f",
                 ROWTEXT_value(&p->instant.analog_out.ch[i]));
        sp->ao_wds[i] = CURSDIALOG_add_entry(dlg, 1, row, 0, 2, 0, label, sp->ao_presets[i], 10,
                                             CURSDIALOG_DEFAULT_entry_numeric, &num, sizeof num, 0);
    }
    sp->n_ao_wds = N_AO;
    int ports = UMAC_ports(p->instant.dio);
    // Each port takes two hexadecimal digits, so the length passed is 3 for one port and 9 for
    // four.
    if (ports >= 1) {
        sp->do_wd = CURSDIALOG_add_entry(dlg, 1, row++, 0, 2, 0, "DOT:   ",
                                         UMAC_do_text(p->instant.dio.bits, ports).c_str(),
                                         2 * ports + 1, UMAC_setoutput_verify_hex, &ports,
                                         sizeof ports, 0);
    }
    DIALOG_add_apply_cancel(dlg, row, 1, 10, 9, UMAC_button_applyoutput_close);
}

void UMAC_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    // Command 2 sits on row 2 and the view's entries follow from row 3. They are given the offset
    // of `view` within the record, so they can find it from the display's private data.
    DIALOG_add_command_button(dlg, 2, '2', "2 Change Outputs", UMAC_button_setoutput_passwd);
    AINVIEW_add_menu_entries(dlg, 3, &p->view, offsetof(UMAC_prv_data, view));
}

BOOL UMAC_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<UMAC_prv_data *>(private_data);
    if (!INSTDISP_focused(&p->head))
        return FALSE;
    // The shared keys go first; only a key they leave unused reaches the channel view, whose
    // result tells the caller whether it was consumed.
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, UMAC_open_menu))
        return TRUE;
    return AINVIEW_keypress(&p->view, kp->key);
}

} // namespace

// The last slot is the match function, which sees messages of any source; this display needs none.
const DISPLAY_DECL DDCL_umac = {
    sizeof(UMAC_prv_data), UMAC_init,     UMAC_cleanup, UMAC_update, UMAC_msg_proc,
    UMAC_keypress,         nullptr,
};
