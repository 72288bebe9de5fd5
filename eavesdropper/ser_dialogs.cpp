// The port selector with its port list and manual entry, and the port options with the flow
// control dialog.
#include "ser.h"
#include "datafilter.h"
#include "eavesdropper.h"
#include "ser_internal.h"
#include "toggle.h"

#include "cursdialog.h"

#include <cstring>
#include <string>

namespace {

// Lets the user choose a port, a filter mode and line settings through nested dialogs. The
// selector opens a port list or a text entry, which put their result in g_last_port and relabel
// the selector's button; no connection is made until the selector closes and calls
// SER_connect_chosen. The options dialog and its menus work on the shared g_port_params, which
// APPLY sends over the open link. Callbacks reach their widgets through the dialog's user data or
// through globals that are cleared when the dialog goes.
struct SER_portsel_portsetdata {
    CURSDIALOG_widget *wd_portbutton;
};

/* The open selector's port button; the lists above it relabel it. */
SER_portsel_portsetdata g_portsel = {nullptr};

std::string port_label()
{
    // The label is built from the chosen port, which differs from the connected one until the
    // selector closes.
    return std::string(" -> Port: ") + g_last_port;
}

std::string mode_label()
{
    return std::string(" -> Mode: ") + DATAFILTER_getselectedname();
}

void SER_portsel_setport(const SER_portsel_portsetdata *psd, const char *text)
{
    // An empty text keeps the earlier choice, so an entry confirmed without input cannot clear the
    // port. The same port needs no new label.
    if (!text[0] || std::strcmp(text, g_last_port) == 0)
        return;
    UTIL_strncpynt(g_last_port, text, sizeof g_last_port);
    CURSDIALOG_setlabel(psd->wd_portbutton, port_label().c_str());
}

void manual_entered(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *,
                    const char *text, CURSDIALOG_entry_action *act)
{
    // The entry closes even when SER_portsel_setport ignores the text.
    act->close_dialog = TRUE;
    SER_portsel_setport(static_cast<SER_portsel_portsetdata *>(dlg_user_data), text);
}

void show_manual_entry(const SER_portsel_portsetdata *psd)
{
    // The entry dialog gets the selector's port button as its own user data, so manual_entered can
    // relabel a button that belongs to the dialog below it.
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "", COLS / 3,
                                               psd, sizeof *psd, nullptr, nullptr);
    if (!dlg)
        return;
    // The field starts with the current port and takes at most SER_PORT_MAX characters, which
    // leaves room for the terminator in g_last_port.
    CURSDIALOG_widget *e = CURSDIALOG_add_entry(dlg, 1, 1, 0, EAVES_STYLE_OPTION, 0, "Port: ",
                                                g_last_port, SER_PORT_MAX, manual_entered,
                                                nullptr, 0, 0);
    CURSDIALOG_force_entry_input(dlg, e);
}

void list_chosen(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *user,
                 CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    auto *psd = static_cast<SER_portsel_portsetdata *>(dlg_user_data);
    // A row from the instrument list carries its port text; "Other" carries none and leads on to
    // the manual entry.
    if (user)
        SER_portsel_setport(psd, static_cast<const char *>(user));
    else
        show_manual_entry(psd);
}

void show_port_list(const SER_portsel_portsetdata *psd)
{
    // The layout is computed from the current terminal size each time the list opens.
    SER_list_layout lay = SER_portlist_layout(g_ser_inst_defs, LINES, COLS);
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "", 0, psd,
                                               sizeof *psd, nullptr, nullptr);
    if (!dlg)
        return;
    int x = 1, y = 1;
    // Moves to the next cell, down a column and then to the top of the one to its right. With 10
    // rows, the eleventh button lands at y = 1 and x = 1 + lay.width.
    auto next = [&] {
        if (++y > lay.rows) {
            y = 1;
            x += lay.width;
        }
    };
    for (const SER_instrument_def &d : g_ser_inst_defs) {
        char label[SER_NAME_MAX + SER_PORT_MAX + 32];
        snprintf(label, sizeof label, "%20s: %s", d.name.c_str(), d.port_name.c_str());
        /* The button carries its port text, copied with its terminator. */
        CURSDIALOG_add_button(dlg, x, y, lay.width, EAVES_STYLE_LIST, 0, label, list_chosen,
                              d.port_name.c_str(), d.port_name.size() + 1, 0);
        next();
    }
    // "Other" takes the cell after the last instrument, since next() has already moved on. Its
    // null user data is what list_chosen tests for.
    CURSDIALOG_add_button(dlg, x, y, lay.width, EAVES_STYLE_LIST_LAST, 0, "Other",
                          list_chosen, nullptr, 0, 0);
}

void port_pressed(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *,
                  CURSDIALOG_button_action *)
{
    auto *psd = static_cast<SER_portsel_portsetdata *>(dlg_user_data);
    // Without configured instruments the list would hold just "Other", so the manual entry opens
    // directly.
    if (g_ser_inst_defs.empty())
        show_manual_entry(psd);
    else
        show_port_list(psd);
}

void mode_changed(void *cb_data)
{
    // cb_data is the mode button that mode_pressed handed over, and the label is read afresh from
    // DATAFILTER.
    CURSDIALOG_setlabel(static_cast<CURSDIALOG_widget *>(cb_data), mode_label().c_str());
}

void mode_pressed(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *wd, void *,
                  CURSDIALOG_button_action *)
{
    DATAFILTER_showselection(mode_changed, wd);
}

void exclusive_changed(void)
{
    // The flag makes the next SER_think pass on a connected link send the exclusive setting again;
    // nothing is sent from here.
    g_lnk_configured = FALSE;
}

void SER_portsel_dialog_close(CURSDIALOG_dialog *, void *)
{
    // Clearing the button first marks the selector as closed, so that SER_show_port_selector can
    // open it again. TRUE then keeps a link that is already open to the chosen port.
    g_portsel.wd_portbutton = nullptr;
    SER_connect_chosen(TRUE);
}

/* ---- Port options ---------------------------------------------------------------------- */

/* One pick-list row of the options dialog: its button, relabelled from the value. */
struct OptionRow {
    // Null while the options dialog is closed; option_changed tests it before relabelling.
    CURSDIALOG_widget *wd;
    // Builds the row's text from g_port_params at the time of the call.
    std::string (*label)(void);
};

std::string baud_label()
{
    return " -> Baud rate: " + std::to_string(g_port_params.baud);
}
std::string bits_label()
{
    return " -> Data bits: " + std::to_string(g_port_params.bits);
}
std::string stop_label()
{
    return " -> Stop bits: " + std::to_string(g_port_params.stop_bits);
}
std::string parity_label()
{
    static const char *const names[] = {"None", "Odd", "Even"};
    // The parity value serves as the index, so the names must stand in the order of the values;
    // anything from 3 on shows as BAD instead of reading past the table.
    return std::string(" -> Parity: ") +
           (g_port_params.parity < 3 ? names[g_port_params.parity] : "BAD");
}

// Each row ties its label function to a button that SER_show_port_options fills in.
OptionRow g_opt_baud = {nullptr, baud_label}, g_opt_bits = {nullptr, bits_label},
          g_opt_stop = {nullptr, stop_label}, g_opt_parity = {nullptr, parity_label};
OptionRow *const g_opt_rows[] = {&g_opt_baud, &g_opt_bits, &g_opt_stop, &g_opt_parity};

void option_changed(void *, void *user_data)
{
    auto *row = static_cast<OptionRow *>(user_data);
    // The row may have lost its button if the options dialog closed before the menu reported a
    // change; the new value then shows when the dialog is next opened.
    if (row->wd)
        CURSDIALOG_setlabel(row->wd, row->label().c_str());
}

void pick_baud(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
               CURSDIALOG_button_action *)
{
    static const DWORD values[] = {1200, 2400, 4800, 9600, 19200, 38400, 115200};
    static const char *const names[] = {"1200", "2400", "4800", "9600", "19200", "38400",
                                        "115200"};
    // The menu works on the field itself, so the element size passed must match the field's width
    // and the count must match both tables. The tables are static because the menu can still need
    // them after this function returns.
    MENUVALUE_create(values, names, &g_port_params.baud, sizeof values[0], 7, option_changed,
                     &g_opt_baud, "Baud rate");
}

void pick_bits(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
               CURSDIALOG_button_action *)
{
    static const BYTE values[] = {5, 6, 7, 8};
    static const char *const names[] = {"5", "6", "7", "8"};
    // Values are single bytes here, hence the element size 1, unlike the baud rates.
    MENUVALUE_create(values, names, &g_port_params.bits, 1, 4, option_changed, &g_opt_bits,
                     "Data bits");
}

void pick_stop(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
               CURSDIALOG_button_action *)
{
    static const BYTE values[] = {1, 2};
    static const char *const names[] = {"1", "2"};
    MENUVALUE_create(values, names, &g_port_params.stop_bits, 1, 2, option_changed,
                     &g_opt_stop, "Stop bits");
}

void pick_parity(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                 CURSDIALOG_button_action *)
{
    static const BYTE values[] = {SERIALD_PARITY_NONE, SERIALD_PARITY_ODD, SERIALD_PARITY_EVEN};
    static const char *const names[] = {"None", "Odd", "Even"};
    // names must pair with values entry by entry; parity_label keeps its own list of the same
    // words.
    MENUVALUE_create(values, names, &g_port_params.parity, 1, 3, option_changed,
                     &g_opt_parity, "Parity");
}

/* The flow control bits, in the order of their buttons. */
struct FlowBit {
    BYTE bit;
    const char *text;
};
const FlowBit g_flow_bits[] = {
    {SERIALD_FLOW_XONXOFF, "XON,XOFF,XANY Software "},
    {SERIALD_FLOW_RTSCTS, "Full traditional RTS/CTS "},
    {SERIALD_FLOW_RTS_SEND, "Raise RTS on transmit "},
    {SERIALD_FLOW_CTS_GATE, "Ignore incoming unless CTS high "},
    {SERIALD_FLOW_DTR_DCD, "Internal DTR/DCD "},
};
// Must equal the number of entries in g_flow_bits, since it sizes the widget array and bounds the
// loops over both.
constexpr int N_FLOW = 5;

struct SER_portparams_flowcont_param {
    CURSDIALOG_widget *wd[N_FLOW];
};
SER_portparams_flowcont_param g_flowcont;

std::string flow_label(int i)
{
    return TOGGLE_label(g_port_params.flow_cont & g_flow_bits[i].bit, g_flow_bits[i].text);
}

void flow_pressed(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *, void *user,
                  CURSDIALOG_button_action *)
{
    // The button's user data is one byte, the bit taken from its g_flow_bits entry.
    BYTE bit = *static_cast<BYTE *>(user);
    BYTE &fc = g_port_params.flow_cont;
    // The press changes g_port_params at once, while the link hears of it when options_apply runs.
    // Example: with RTS on transmit and the CTS gate both set, pressing full RTS/CTS sets its bit
    // and clears those two. Switching a bit off leaves the others as they are.
    fc ^= bit;
    /* Full RTS/CTS and the two single-line uses of RTS and CTS exclude each other. */
    if (bit == SERIALD_FLOW_RTSCTS && (fc & bit))
        fc &= (BYTE) ~(SERIALD_FLOW_RTS_SEND | SERIALD_FLOW_CTS_GATE);
    else if ((bit == SERIALD_FLOW_RTS_SEND || bit == SERIALD_FLOW_CTS_GATE) && (fc & bit))
        fc &= (BYTE)~SERIALD_FLOW_RTSCTS;
    // The user data holds a pointer to g_flowcont, hence the extra dereference.
    auto *p = *static_cast<SER_portparams_flowcont_param **>(dlg_user_data);
    // One press can change three bits, so the whole set of buttons is relabelled.
    for (int i = 0; i < N_FLOW; i++)
        CURSDIALOG_setlabel(p->wd[i], flow_label(i).c_str());
}

void show_flow_control(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                       CURSDIALOG_button_action *)
{
    SER_portparams_flowcont_param *p = &g_flowcont;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Flow control",
                                               0, &p, sizeof p, nullptr, nullptr);
    if (!dlg)
        return;
    for (int i = 0; i < N_FLOW; i++)
        p->wd[i] = CURSDIALOG_add_button(dlg, 1, i + 1, 0, EAVES_STYLE_OPTION, 0,
                                         flow_label(i).c_str(), flow_pressed,
                                         &g_flow_bits[i].bit, 1, 0);
    // The bits fill rows 1 to 5, and row 6 stays blank above the button.
    CURSDIALOG_add_button(dlg, 1, 7, 0, EAVES_STYLE_CLOSE, 0, "CLOSE",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}

void options_apply(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                   CURSDIALOG_button_action *act)
{
    // The dialog closes whether or not a link is open to receive the settings.
    act->close_dialog = TRUE;
    SER_apply_port_params();
}

/* The option rows' buttons go with their dialog. */
void options_closed(CURSDIALOG_dialog *, void *)
{
    for (OptionRow *row : g_opt_rows)
        row->wd = nullptr;
}

} // namespace

void SER_show_port_selector(void)
{
    /* One selector at a time: while it is open it takes every key, CTRL-P included. */
    if (g_portsel.wd_portbutton)
        return;
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Select port",
                                               32, &g_portsel, 0, SER_portsel_dialog_close,
                                               nullptr);
    if (!dlg)
        return;
    // The button is stored after the dialog has been created, and port_pressed reads it from the
    // dialog's user data, so that data must be g_portsel itself, not an earlier copy of it. A
    // non-null button is also the sign that a selector is open.
    g_portsel.wd_portbutton = CURSDIALOG_add_button(dlg, 1, 1, 0, EAVES_STYLE_OPTION, 0,
                                                    port_label().c_str(), port_pressed,
                                                    nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 2, 0, EAVES_STYLE_OPTION, 0, mode_label().c_str(),
                          mode_pressed, nullptr, 0, 0);
    TOGGLE_add(dlg, 1, 3, &g_set_exclusive, "Exclusive Mode", exclusive_changed);
    CURSDIALOG_add_button(dlg, 1, 5, 0, EAVES_STYLE_CLOSE, 0, "OK",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}

void SER_show_port_options(void)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Port options",
                                               32, nullptr, 0, nullptr, options_closed);
    if (!dlg)
        return;
    // picks must follow the order of g_opt_rows, as one index selects both the row and its menu.
    CURSDIALOG_button_callback picks[] = {pick_baud, pick_bits, pick_stop, pick_parity};
    for (int i = 0; i < 4; i++)
        g_opt_rows[i]->wd = CURSDIALOG_add_button(dlg, 1, i + 1, 0, EAVES_STYLE_OPTION, 0,
                                                  g_opt_rows[i]->label().c_str(), picks[i],
                                                  nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 5, 0, EAVES_STYLE_OPTION, 0, " -> Set flow control",
                          show_flow_control, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 7, 0, EAVES_STYLE_CLOSE, 0, "APPLY", options_apply, nullptr,
                          0, 0);
    CURSDIALOG_add_button(dlg, 1, 8, 0, EAVES_STYLE_CLOSE, 0, "CLOSE",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
}
