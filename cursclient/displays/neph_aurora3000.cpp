/* The Aurora 3000 nephelometer display ("neph_aurora3000"): scattering at blue, green and red
 * as the client sends it, with the zero background and its shift, or the counts, from the
 * latest reading, the running average or the last average; flags, temperatures, humidity,
 * pressure and exponents; the next zero or the span-check phase. It zeroes the instrument
 * and runs span checks, which it refuses while the station is contaminated. */
#include "cursclient.h"
#include "dialog.h"
#include "dispgen.h"
#include "neph3w.h"
#include "neph3w_logic.h"
#include "outsidedisp.h"

#include <cstring>

namespace {

constexpr int COLS_ = 55, ROWS_ = 15, STATUS_ROW = 13;

struct NEPHAURORA3000_prv_data {
    NEPH3W_head head; /* first: the shared views and span-check workflow find it there */
    NET_NEPHAURORA3000_Avg avg;
    NET_NEPHAURORA3000_Instant instant;
    NET_NEPHAURORA3000_Zero zero;
    NET_NEPHAURORA3000_ZeroSchedule zero_schedule;
    NET_NEPHAURORA3000_Modes modes;
    NET_NEPHAURORA3000_Status status;
    BOOL is_logging;
};

void NEPHAURORA3000_button_zero_passwd(void *private_data, DWORD)
{
    auto *p = static_cast<NEPHAURORA3000_prv_data *>(private_data);
    if (p->head.sc.inst.name[0])
        KIVMSG_queue_message(&g_lnk, MSG_NEPHAURORA3000_ISSUE_ZERO, 0, p->head.sc.inst.name,
                             nullptr, 0, nullptr);
}

/* During a check the entry that shows the span-check window is '6', else '5'. */
void NEPHAURORA3000_open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<NEPHAURORA3000_prv_data *>(private_data);
    CURSDIALOG_dialog *menu = NEPH3W_open_menu(&p->head, uid);
    if (!menu)
        return;
    DIALOG_add_command_button(menu, 3, '3', "3 Start zero now", NEPHAURORA3000_button_zero_passwd);
    NEPH3W_add_counts_entry(&p->head, menu,
                            NEPHVIEW_add_menu_entries(&p->head.sc, menu, 4, '4', '6'));
}

BOOL NEPHAURORA3000_init(void *private_data, DISPLAY_common_params *cps,
                         DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<NEPHAURORA3000_prv_data *>(private_data);
    NEPH3W_missing_avg(p->avg);
    NEPH3W_missing_instant(p->instant);
    outsidedisp::all_missing(p->zero);
    p->zero_schedule.time_next = -1;
    p->modes.flags = 0xFFFF;
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return NEPH3W_init(&p->head, mps, COLS_, ROWS_, cps->uid);
}

void NEPHAURORA3000_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<NEPHAURORA3000_prv_data *>(private_data);
    NEPHAURORA3000_source src = NEPHAURORA3000_source_of(p->head.display_mode, p->instant, p->avg);
    NEPH3W_update(&p->head, NEPHAURORA3000_rows(src, p->zero, p->modes, p->head.display_counts),
                  STATUS_ROW, p->status.have_comms, p->zero_schedule.time_next);
}

void NEPHAURORA3000_msg_proc(void *private_data, DISPLAY_common_params *cps,
                             DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<NEPHAURORA3000_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (NEPHVIEW_common_msg_proc(&p->head.sc, pm, cps->curtime, MSG_LOG_AVG_CONTAMINATION,
                                 &p->is_logging))
        return;
    switch (int(pm->msg->msg)) {
    case MSG_NEPHAURORA3000_AVERAGE: outsidedisp::take(p->avg, pm); break;
    case MSG_NEPHAURORA3000_INSTANT: outsidedisp::take(p->instant, pm); break;
    case MSG_NEPHAURORA3000_MODES: outsidedisp::take(p->modes, pm); break;
    case MSG_NEPHAURORA3000_STATUS: outsidedisp::take(p->status, pm); break;
    case MSG_NEPHAURORA3000_ZERO: outsidedisp::take(p->zero, pm); break;
    case MSG_NEPHAURORA3000_ZEROSCHEDULE: outsidedisp::take(p->zero_schedule, pm); break;
    default: break;
    }
}

BOOL NEPHAURORA3000_keypress(void *private_data, DISPLAY_common_params *cps,
                             DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<NEPHAURORA3000_prv_data *>(private_data);
    return NEPH3W_keypress(&p->head, p, kp->key, cps->uid, NEPHAURORA3000_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_neph_aurora3000 = {
    sizeof(NEPHAURORA3000_prv_data), NEPHAURORA3000_init, NEPH3W_cleanup,
    NEPHAURORA3000_update, NEPHAURORA3000_msg_proc, NEPHAURORA3000_keypress, nullptr,
};
