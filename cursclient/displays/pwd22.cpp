/* The present-weather display ("pwd22"): the present-weather codes as text, the NWS code,
 * visibilities, precipitation and the sensor's alarms. It sends nothing. */
#include "dispgen.h"
#include "outsidedisp.h"
#include "outside_logic.h"

namespace {

struct PWD22_prv_data {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    NET_PWD22_Report report;
    NET_PWD22_Status status;
    BOOL is_logging;
};

BOOL PWD22_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    PWD22_prv_data *p = static_cast<PWD22_prv_data *>(private_data);
    NET_PWD22_Report &r = p->report;
    // Clears the whole report first; the lines below then mark the fields for which zero could
    // pass as a real reading. Times and weather codes use -1, measurements the missing value, and
    // the NWS code blanks.
    r = {};
    r.start_time = -1.0;
    r.vis_1min = r.vis_10min = MISSING_VALUE;
    r.water_intensity = r.cum_water = r.cum_snow = MISSING_VALUE;
    UTIL_strncpynt(r.nws_code, "   ", sizeof r.nws_code);
    r.pwc_instant = r.pwc_15min = r.pwc_1hour = -1;
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 45, 12);
}

// Row 10 serves both the no-comms notice and the alarms. Without comms the function returns early,
// so alarms from an old report are not shown, although the rows above still show that report.
void PWD22_update(void *private_data, DISPLAY_common_params *, void *)
{
    PWD22_prv_data *p = static_cast<PWD22_prv_data *>(private_data);
    INSTDISP_draw_frame(&p->head);
    if (!p->head.win)
        return;
    outsidedisp::put_rows(&p->head, 1, PWD22_rows(p->report));
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(&p->head, 10);
        return;
    }
    std::string alarms = PWD22_alarm_line(p->report);
    if (!alarms.empty())
        WINS_center_string(p->head.win, alarms.c_str(), 10);
}

void PWD22_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    PWD22_prv_data *p = static_cast<PWD22_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // Messages for another display, or without data or header, end here; the switch can then read
    // pm->msg.
    if (!INSTDISP_own_message(&p->head, pm) || !pm->pds || !pm->msg)
        return;
    switch (pm->msg->msg) {
    case MSG_PWD22_REPORT: outsidedisp::take(p->report, pm); break;
    case MSG_PWD22_STATUS: outsidedisp::take(p->status, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging);
    }
}

} // namespace

// With no commands of its own, the display uses the shared key handler directly, which works on
// the head at the start of the record.
const DISPLAY_DECL DDCL_pwd22 = {
    sizeof(PWD22_prv_data), PWD22_init, INSTDISP_head_cleanup, PWD22_update, PWD22_msg_proc,
    INSTDISP_head_keypress, nullptr,
};
