/* The ORBA client's bus commands: filter and white changes, spot advance, the flow locks of
 * the console and of the station's bypass, and the read-back of its own kept state. A lock is
 * keyed by its kind (flow or bypass), its number and the sender's bus name, so that a
 * console's flow stop and its bypass, both lock 0 of "CLIENT", are two locks; the sample
 * flow runs only while no lock of either kind is held. */
#include "orba3w.h"

#include "util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

enum LockKind { LOCK_FLOW, LOCK_BYPASS };

struct flow_lock {
    LockKind kind;
    int id;
    std::string name; /* the sender's bus name, at most 31 characters */
    bool operator==(const flow_lock &) const = default;
};
std::vector<flow_lock> g_flow_locks;

flow_lock lock_of(const KIVMSG_proc_msg *pm, LockKind kind)
{
    NET_IO_LockID lid = {0};
    if (pm->pds && pm->ds_size == sizeof lid)
        memcpy(&lid, pm->pds, sizeof lid);
    return {kind, lid.id, std::string(pm->src_name).substr(0, 31)};
}

void remove_equal(const flow_lock &l)
{
    std::erase(g_flow_locks, l);
}

void add_lock(const flow_lock &l)
{
    remove_equal(l);
    g_flow_locks.push_back(l);
    set_flow_disable(TRUE);
}

void remove_lock(const flow_lock &l)
{
    remove_equal(l);
    if (g_flow_locks.empty())
        set_flow_disable(FALSE);
}

void override_locks(BOOL disable)
{
    g_flow_locks.clear();
    set_flow_disable(disable);
}

/* The pause spot of a stop: the reported spot, or after a spot advance (none reported yet)
 * the spot last commanded, or spot 1 when that is 0. */
int pause_spot_of(int reported)
{
    if (reported >= 1 && reported <= ORBA_SPOTS)
        return reported;
    int commanded = g_filter_status.active_spot;
    return commanded >= 1 && commanded <= ORBA_SPOTS ? commanded : 1;
}

void spot_or_drop(int spot)
{
    if (!send_set_spot(spot))
        ORBA_drop_comms_now();
}

void filter_change_command(void)
{
    if (g_orba_state == ST_IN_FILTER_CHANGE || g_orba_state == ST_IN_WHITE_CHANGE) {
        send_filter_change(FALSE);
        filter_change_end(TRUE, "manual");
    } else {
        send_filter_change(TRUE);
        filter_change_start(FALSE, "manual");
    }
}

void white_change_command(void)
{
    if (g_orba_state == ST_IN_FILTER_CHANGE) {
        g_orba_state = ST_IN_WHITE_CHANGE;
        broadcast_filter_status();
        KIVMSG_writemonitor(&g_lnk.msg_lnk, 0, UTIL_ftime(), "%s: Changing to white filter", g_logname);
    } else {
        send_filter_change(TRUE);
        filter_change_start(TRUE, "manual");
    }
}

/* The next spot. In a pause the return goes to it, and it must be normalised first. */
void spot_advance_command(void)
{
    if (!g_have_comms)
        return;
    if (g_orba_state == ST_PAUSE_RUN || g_orba_state == ST_PAUSE_SPOT_WAIT_STABLITY) {
        if (g_pause_spot > 7)
            return;
        g_pause_spot++;
        g_pause_Qt = 0;
        g_orba_state = ST_PAUSE_SPOT_WAIT_STABLITY;
        broadcast_filter_status();
        return;
    }
    if ((g_orba_state == ST_RUN || g_orba_state == ST_WAIT_SPOT_STABLITY) && g_last_spot >= 0 &&
        g_last_spot <= 7) {
        g_pause_Qt = 0;
        send_set_spot(g_last_spot + 1);
        spot_advanced();
    }
}

/* Kept intensities broadcast by this client before a restart, or sent to it directly. */
void take_intensities(const KIVMSG_proc_msg *pm, NET_ORBA3W_Intensities *into)
{
    if (!pm->pds || pm->ds_size != sizeof *into)
        return;
    if ((pm->flags & 1) && pm->src_name[0] && strcmp(pm->src_name, g_logname) != 0)
        return;
    memcpy(into, pm->pds, sizeof *into);
}

void take_filter_status(const KIVMSG_proc_msg *pm)
{
    if (!g_need_filter_status || !pm->pds || pm->ds_size != sizeof g_filter_status ||
        strcmp(pm->src_name, g_logname) != 0)
        return;
    memcpy(&g_filter_status, pm->pds, sizeof g_filter_status);
    g_filter_status.serial_number[sizeof g_filter_status.serial_number - 1] = '\0';
    g_have_pending_filter_status = TRUE;
    g_need_filter_status = FALSE;
}

} // namespace

BOOL ORBA_flow_locked(void)
{
    return !g_flow_locks.empty();
}

void ORBA_clear_locks(void)
{
    g_flow_locks.clear();
}

void set_flow_disable(BOOL disable)
{
    int state = g_orba_state;
    if (disable) {
        if (state == ST_PAUSE_RUN || state == ST_PAUSE_SPOT_WAIT_STABLITY)
            return;
        if (state == ST_RUN && g_last_spot >= 1) {
            g_orba_state = ST_PAUSE_RUN;
            g_pause_spot = WORD(g_last_spot);
            g_pause_Qt = g_volume;
        } else if (state == ST_RUN || state == ST_WAIT_SPOT_STABLITY) {
            /* Without a spot sampled, the return goes to a spot still to be normalised. */
            g_orba_state = ST_PAUSE_SPOT_WAIT_STABLITY;
            g_pause_spot = WORD(pause_spot_of(g_last_spot));
            g_pause_Qt = 0;
        } else {
            g_pause_spot = 1;
            g_pause_Qt = 0;
            broadcast_filter_status();
            return;
        }
        spot_or_drop(0);
        broadcast_filter_status();
        return;
    }
    if (state == ST_PAUSE_RUN) {
        g_orba_state = ST_RUN;
        int spot = g_pause_spot;
        g_pause_spot = 0;
        spot_or_drop(spot);
        g_save_filter_status = TRUE;
        broadcast_filter_status();
        g_filter_check_time = ORBA_check_time();
        if (!UTIL_is_missing(g_cfg.pause_bypass_length) && g_cfg.pause_bypass_length > 0)
            g_pause_bypass_time = UTIL_ftime() + g_cfg.pause_bypass_length;
    } else if (state == ST_PAUSE_SPOT_WAIT_STABLITY) {
        int spot = g_pause_spot;
        g_pause_spot = 0;
        spot_advanced();
        spot_or_drop(spot);
        g_have_pending_filter_status = FALSE;
        g_filter_check_time = ORBA_check_time();
    } else {
        g_pause_spot = 0;
        broadcast_filter_status();
    }
}

void ORBA_message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (!pm->msg)
        return;
    bool bypass = g_cfg.flow_bypass;
    switch (pm->msg->msg) {
    case MSG_ORBA3W_FILTERCHANGE:
        filter_change_command();
        break;
    case MSG_ORBA3W_FILTERSTATUS:
        take_filter_status(pm);
        break;
    case MSG_ORBA3W_LASTSTABLITY:
        take_intensities(pm, &g_last_stablity);
        break;
    case MSG_ORBA3W_WHITEFILTER:
        take_intensities(pm, &g_last_white_filter);
        break;
    case MSG_ORBA3W_SPOTADVANCE:
        spot_advance_command();
        break;
    case MSG_ORBA3W_WHITECHANGE:
        white_change_command();
        break;
    case MSG_ORBA3W_NOFLOW:
    case MSG_ORBA3W_NOFLOWMULTI:
        add_lock(lock_of(pm, LOCK_FLOW));
        break;
    case MSG_ORBA3W_FLOW:
    case MSG_ORBA3W_FLOWMULTI:
        remove_lock(lock_of(pm, LOCK_FLOW));
        break;
    case MSG_ORBA3W_NOFLOWOVERRIDE:
        override_locks(TRUE);
        break;
    case MSG_ORBA3W_FLOWOVERRIDE:
        override_locks(FALSE);
        break;
    case MSG_CONTAMINATION_BYPASS:
    case MSG_CONTAMINATION_BYPASSMULTI:
        if (bypass)
            add_lock(lock_of(pm, LOCK_BYPASS));
        break;
    case MSG_CONTAMINATION_UNBYPASS:
    case MSG_CONTAMINATION_UNBYPASSMUTLI:
        if (bypass)
            remove_lock(lock_of(pm, LOCK_BYPASS));
        break;
    case MSG_CONTAMINATION_BYPASSOVERRIDE:
        if (bypass)
            override_locks(TRUE);
        break;
    case MSG_CONTAMINATION_UNBYPASSOVERRIDE:
        if (bypass)
            override_locks(FALSE);
        break;
    default:
        break;
    }
}
