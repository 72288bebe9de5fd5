/* The CCN client's bus commands: the setpoint and scanning switch, calibration start and
 * stop, and the reference counter's instants for the calibration. */
#include "ccn.h"

namespace {

/* The reference counter: every counter tagged g_tag_cpc, or every counter when the tag is
 * empty. */
void subscribe_reference(INST_link *link)
{
    if (g_tag_cpc[0])
        KIVMSG_add_filter(link, 1, 0, 0, -1, 0, g_tag_cpc, nullptr);
    else
        KIVMSG_add_filter(link, 1, 0, 0, -1, 0, nullptr, "common,cnc,instant");
}

} // namespace

void ccn_subscribe(INST_link *link)
{
    subscribe_reference(link);
}

void ccn_message_proc(KIVMSG_proc_msg *pm, void *)
{
    switch (pm->msg->msg) {
    case MSG_CCN_SET_SCANNING:
        if (pm->pds)
            scan_command(static_cast<const NET_CCN_ScanningControl *>(pm->pds));
        break;
    case MSG_CCN_START_CALIBRATION:
        if (pm->pds)
            start_calibration(static_cast<const NET_CCN_StartCalibration *>(pm->pds)->cycles);
        break;
    case MSG_CCN_STOP_CALIBRATION:
        stop_calibration();
        break;
    case MSG_COMMON_CNC_INSTANT:
        if (pm->pds)
            calibration_reference(pm->src_name,
                                  static_cast<const NET_COMMON_CNC_Instant *>(pm->pds));
        break;
    default:
        break;
    }
}
