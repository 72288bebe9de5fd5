/* The extinction monitor display ("caps"): the latest extinction, loss, temperature, pressure
 * and signal beside their running averages, the last zero, the time of the next scheduled
 * zero, and the command that starts a zero at once. */
#include "dispgen.h"

#include "caps_logic.h"
#include "cursclient.h"
#include "dialog.h"
#include "outsidedisp.h"

#include <cstddef>

namespace {

struct CAPS_prv_data {
    // Stays first because INSTDISP_head_cleanup is called with the address of the whole record.
    INSTDISP_head head;
    NET_CAPS_Reading avg;
    NET_CAPS_Instant instant;
    NET_CAPS_Zero zero;
    NET_CAPS_ZeroSchedule zero_schedule;
    NET_CAPS_Status status;
    BOOL is_logging;
};

// The value rows end at 10, so the state line sits directly below them.
const int COLS = 37, ROWS = 13, STATE_ROW = 11;

void CAPS_button_zero_passwd(void *private_data, DWORD)
{
    CAPS_prv_data *p = static_cast<CAPS_prv_data *>(private_data);
    // The head's name is the destination of the command. While it is empty there is nobody to
    // address, and the command is dropped. The message carries no data.
    if (p->head.name[0])
        KIVMSG_queue_message(&g_lnk, MSG_CAPS_ISSUE_ZERO, 0, p->head.name, nullptr, 0, nullptr);
}

void CAPS_open_menu(void *private_data, DWORD uid)
{
    CAPS_prv_data *p = static_cast<CAPS_prv_data *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (!dlg)
        return;
    DIALOG_add_command_button(dlg, 2, '2', "2 Start zero now", CAPS_button_zero_passwd);
}

void init_reading(NET_CAPS_Reading &r)
{
    // Fills the whole stretch from ext up to, but not including, flags with missing values. It
    // relies on that stretch holding nothing but doubles. The start time and flags lie outside it
    // and are set separately.
    outsidedisp::doubles_missing(&r, offsetof(NET_CAPS_Reading, ext),
                                 offsetof(NET_CAPS_Reading, flags));
    r.start_time = -1;
    r.flags = 0;
}

BOOL CAPS_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    CAPS_prv_data *p = static_cast<CAPS_prv_data *>(private_data);
    init_reading(p->avg);
    // The instant message carries two readings, the current one and its running average, and both
    // need the same starting state.
    init_reading(p->instant.in);
    init_reading(p->instant.ra);
    p->instant.start_time = -1;
    p->zero = {-1, MISSING_VALUE, MISSING_VALUE};
    p->zero_schedule.time_next = -1;
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, COLS, ROWS);
}

void CAPS_update(void *private_data, DISPLAY_common_params *, void *)
{
    CAPS_prv_data *p = static_cast<CAPS_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    // The frame is drawn first and the window tested afterwards, because there may still be no
    // window to write the rows into.
    if (!p->head.win)
        return;
    // Each text carries its own row number, so the gap at row 7 is left free for the rule drawn
    // next.
    for (const auto &[row, text] : CAPS_rows(p->instant, p->zero))
        WINS_put_text(p->head.win, row, 1, text.c_str(), text.size());
    outsidedisp::draw_rule(&p->head, 7, "");
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(&p->head, STATE_ROW);
        // Without this return the next zero line would be written over the no-communication notice
        // on the same row. The readings above remain the last ones received.
        return;
    }
    std::string next = CAPS_next_zero_line(p->zero_schedule);
    WINS_put_text(p->head.win, STATE_ROW, 1, next.c_str(), next.size());
}

void CAPS_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    CAPS_prv_data *p = static_cast<CAPS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    using outsidedisp::take;
    // A result of -1 means the message is not for this display and is ignored. Types without a
    // case of their own go to the logging handler.
    switch (outsidedisp::own_type(&p->head, pm)) {
    case -1: break;
    case MSG_CAPS_AVERAGE: take(p->avg, pm); break;
    // Replaces the current reading and its running average together, so the two columns belong to
    // the same message.
    case MSG_CAPS_INSTANT: take(p->instant, pm); break;
    case MSG_CAPS_STATUS: take(p->status, pm); break;
    case MSG_CAPS_ZERO: take(p->zero, pm); break;
    case MSG_CAPS_ZEROSCHEDULE: take(p->zero_schedule, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging); break;
    }
}

BOOL CAPS_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    CAPS_prv_data *p = static_cast<CAPS_prv_data *>(private_data);
    // Passes both the head and the full record: the head serves the common keys, and the record is
    // what CAPS_open_menu receives.
    return INSTDISP_keypress(&p->head, p, kp->key, cps->uid, CAPS_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_caps = {
    sizeof(CAPS_prv_data), CAPS_init, INSTDISP_head_cleanup, CAPS_update, CAPS_msg_proc,
    CAPS_keypress, nullptr,
};
