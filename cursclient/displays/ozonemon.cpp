/* The ozone monitor display ("ozonemon"): the outside client's latest reading, running
 * average and last average side by side, its last zero, its flags or zero and calibration
 * phase, and the commands that start a zero or a calibration. */
#include "dispgen.h"

#include "cursclient.h"
#include "dialog.h"
#include "outsidedisp.h"
#include "ozonemon_logic.h"

#include <cstddef>

namespace {

// head stays the first member: DDCL_ozonemon names INSTDISP_head_cleanup directly, with no wrapper
// here that could turn the record's address into that of head.
struct OZONEMON_prv_data {
    INSTDISP_head head;
    NET_OZONEMON_Reading avg;
    NET_OZONEMON_Instant instant;
    NET_OZONEMON_Status status;
    NET_OZONEMON_Zero zero;
    BOOL is_logging;
};

// Of rows 0 to 16 the frame takes the first and last, and the readings and rules take 1 to 14,
// which leaves 15 for the state.
const int COLS = 50, ROWS = 17, STATE_ROW = 15;

void send_command(void *private_data, int type)
{
    OZONEMON_prv_data *p = static_cast<OZONEMON_prv_data *>(private_data);
    // An empty name means there is no client to address, so nothing is queued. The command itself
    // carries no data.
    if (p->head.name[0])
        KIVMSG_queue_message(&g_lnk, type, 0, p->head.name, nullptr, 0, nullptr);
}

void OZONEMON_button_zero_passwd(void *private_data, DWORD)
{
    send_command(private_data, MSG_OZONEMON_STARTZERO);
}

void OZONEMON_button_calibrate_passwd(void *private_data, DWORD)
{
    send_command(private_data, MSG_OZONEMON_STARTCALIBRATE);
}

void OZONEMON_open_menu(void *private_data, DWORD uid)
{
    OZONEMON_prv_data *p = static_cast<OZONEMON_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    // Without a dialog there is nothing to add to. The shared part of the menu is already in
    // place, so the entries here start at 2.
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "2 Start zero now", OZONEMON_button_zero_passwd);
    DIALOG_add_command_button(dlg, 3, '3', "3 Start calibration now",
                              OZONEMON_button_calibrate_passwd);
}

void init_reading(NET_OZONEMON_Reading &r)
{
    // Fills from ozone up to, but not including, flags. This holds only while doubles alone lie
    // between the two; a field of another type put there would be overwritten with part of a
    // double.
    outsidedisp::doubles_missing(&r, offsetof(NET_OZONEMON_Reading, ozone),
                                 offsetof(NET_OZONEMON_Reading, flags));
    r.start_time = -1;
    r.flags = 0;
}

BOOL OZONEMON_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps,
                   void *)
{
    OZONEMON_prv_data *p = static_cast<OZONEMON_prv_data *>(private_data);
    init_reading(p->avg);
    init_reading(p->instant.in);
    init_reading(p->instant.ra);
    p->instant.start_time = -1;
    p->instant.state = 0;
    // Keeps the state line at the no-contact text until a status message says otherwise.
    p->status.have_comms = FALSE;
    p->zero = {-1, MISSING_VALUE, MISSING_VALUE, 0};
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS, ROWS);
}

void OZONEMON_update(void *private_data, DISPLAY_common_params *, void *)
{
    OZONEMON_prv_data *p = static_cast<OZONEMON_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    // draw_rule uses the window without a check of its own, so this test has to come before it.
    if (!p->head.win)
        return;
    for (const auto &[row, text] : OZONEMON_rows(p->instant, p->avg, p->zero))
        WINS_put_text(p->head.win, row, 1, text.c_str(), text.size());
    outsidedisp::draw_rule(&p->head, 7, "CELL A");
    outsidedisp::draw_rule(&p->head, 10, "CELL B");
    outsidedisp::draw_rule(&p->head, 13, "ZERO");
    // Returns early so that flags or a phase from the last instant message are not shown as
    // current. The readings above stay on screen with their last values.
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(&p->head, STATE_ROW);
        return;
    }
    OZONEMON_state st = OZONEMON_state_line(p->instant);
    outsidedisp::draw_state(&p->head, STATE_ROW, st.text, st.warn);
}

void OZONEMON_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp,
                       void *)
{
    OZONEMON_prv_data *p = static_cast<OZONEMON_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    using outsidedisp::take;
    switch (outsidedisp::own_type(&p->head, pm)) {
    // Foreign messages and those without data end here; without this case they would fall to
    // default and be handled as log information. A message of the wrong size is dropped by take,
    // which leaves the earlier record as it was.
    case -1: break;
    case MSG_OZONEMON_AVERAGE: take(p->avg, pm); break;
    case MSG_OZONEMON_INSTANT: take(p->instant, pm); break;
    case MSG_OZONEMON_STATUS: take(p->status, pm); break;
    case MSG_OZONEMON_ZERO: take(p->zero, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging); break;
    }
}

BOOL OZONEMON_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                       void *)
{
    OZONEMON_prv_data *p = static_cast<OZONEMON_prv_data *>(private_data);
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, OZONEMON_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_ozonemon = {
    sizeof(OZONEMON_prv_data), OZONEMON_init, INSTDISP_head_cleanup, OZONEMON_update,
    OZONEMON_msg_proc, OZONEMON_keypress, nullptr,
};
