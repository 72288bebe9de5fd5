/* CUTPOINTS: switches the impactor in front of the analysers between the coarse and the fine
 * cut through a digital output, on an hourly schedule ("scanning") or on the operator's
 * command. Each switch that changes the cut opens a flush period for every client's
 * averaging control; the status names the current and the next cut and repeats every 15 s.
 * An owner of digital outputs that starts again gets the cut again. */
#include "cutpoints_prv.h"

#include "bgenerate.h"
#include "bmsg.h"
#include "io.h"
#include "report.h"
#include "schedule.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace control_cutpoints {

namespace {

typedef CUTPOINTS_prv_data Prv;

/* The parameter of the schedule events; the owner first (schedule.h). */
typedef struct CUTPOINTS_schedule_data {
    Prv *pd;
    CUTPOINTS_cutpoint cp;
} CUTPOINTS_schedule_data;

void CUTPOINTS_cutpoint_schedule(const EVENTAT_event_params *, EVENTAT_event_action *, void *);

/* ---- Broadcasts ---- */

/* The next cut is that of the instance's next displayed schedule event; the follow-up events
 * of fine switches are never shown. */
void broadcast_output_change(Prv *pd)
{
    NET_CUTPOINTS_Status s = {};
    s.cp_cur.val = pd->cp_output.val;
    s.time_cur = pd->output_change_time;
    s.cp_next.val = CUTPOINTS_NONE;
    s.time_next = -1;
    if (pd->scanning)
        if (EVENTAT_event *e = SCHEDULE_next_event(CUTPOINTS_cutpoint_schedule, pd)) {
            const auto *sd = static_cast<const CUTPOINTS_schedule_data *>(EVENTAT_paramofevent(e));
            s.cp_next.val = sd->cp.val;
            s.time_next = EVENTAT_timeofevent(e) + CUTPOINTS_LEAD;
        }
    BMSG_broadcast(MSG_CUTPOINTS_STATUS, 3, s, "NET_CUTPOINTS_Status");
}

void broadcast_scanning(Prv *pd)
{
    NET_CUTPOINTS_Scanning s = {};
    s.enable = pd->scanning ? TRUE : FALSE;
    BMSG_broadcast(MSG_CUTPOINTS_SCANNING, 3, s, "NET_CUTPOINTS_Scanning");
}

/* ---- The output ---- */

/* The cut on the output: the impactor's channels all on for fine, all off for coarse. */
void drive_output(const Prv *pd)
{
    if (pd->val_mask[0])
        IO_set_digital(&g_lnk, pd->val_mask, CUTPOINTS_output_bits(pd->cp_output), 0xFFFFFFFFu);
}

/* A cut of none changes nothing but the time and the status. */
void set_outputs(Prv *pd, CUTPOINTS_cutpoint c, FTIME now)
{
    pd->output_change_time = now;
    if (c.val != CUTPOINTS_NONE) {
        if (c.val != pd->cp_output.val && pd->flush_time > 0) {
            NET_LOG_AVG_Flush f = {};
            f.flush_until = now + pd->flush_time;
            BMSG_broadcast(MSG_LOG_AVG_FLUSH, 1, f, "NET_LOG_AVG_Flush");
        }
        pd->cp_output = c;
        pd->output_driven = TRUE;
        drive_output(pd);
    }
    broadcast_output_change(pd);
}

void exec_cutpoint(Prv *pd, CUTPOINTS_cutpoint c, FTIME now)
{
    if (c.val != CUTPOINTS_NONE)
        pd->cp_last = c;
    if (pd->scanning)
        set_outputs(pd, pd->cp_last, now);
    else
        broadcast_output_change(pd);
}

/* ---- Timed events ---- */

/* A schedule event takes its cut and comes again an hour later. */
void run_schedule(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    auto *sd = static_cast<CUTPOINTS_schedule_data *>(param);
    action->repeat_time = ev->time + 3600;
    exec_cutpoint(sd->pd, sd->cp, ev->now);
}

void CUTPOINTS_cutpoint_schedule(const EVENTAT_event_params *ev, EVENTAT_event_action *action,
                                 void *param)
{
    run_schedule(ev, action, param);
}

/* The second half of a switch to fine: the same, but never shown as the next cut. */
void CUTPOINTS_cutpoint_schedule_nodisplay(const EVENTAT_event_params *ev,
                                           EVENTAT_event_action *action, void *param)
{
    run_schedule(ev, action, param);
}

void CUTPOINTS_broadcast_schedule(const EVENTAT_event_params *ev, EVENTAT_event_action *action,
                                  void *param)
{
    Prv *pd = static_cast<Prv *>(SCHEDULE_owner(param));
    action->repeat_time = ev->time + 15;
    broadcast_output_change(pd);
    broadcast_scanning(pd);
}

const EVENTAT_callback g_event_callbacks[] = {
    CUTPOINTS_cutpoint_schedule, CUTPOINTS_cutpoint_schedule_nodisplay,
    CUTPOINTS_broadcast_schedule};

BOOL add_event(Prv *pd, FTIME t, EVENTAT_callback cb, int cut)
{
    CUTPOINTS_schedule_data sd = {pd, {cut}};
    if (EVENTAT_add(t, cb, &sd, sizeof sd))
        return TRUE;
    REPORT_assertion_errno(REPORT_HERE, "EVENTAT_add(t, cb, &sd, sizeof sd)", ENOMEM);
    return FALSE;
}

/* A fine entry switches to "fine just switched" and 2.2 s later to fine; a coarse one once. */
BOOL add_entry_events(Prv *pd, const CUTPOINTS_entry &entry, FTIME t)
{
    if (entry.cp.val != CUTPOINTS_FINE)
        return add_event(pd, t, CUTPOINTS_cutpoint_schedule, CUTPOINTS_COARSE);
    return add_event(pd, t, CUTPOINTS_cutpoint_schedule, CUTPOINTS_FINE_SWITCH) &&
           add_event(pd, t + CUTPOINTS_SWITCH_TIME, CUTPOINTS_cutpoint_schedule_nodisplay,
                     CUTPOINTS_FINE);
}

/* ---- Callbacks ---- */

void CUTPOINTS_cleanup(void *prv, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    for (EVENTAT_callback cb : g_event_callbacks)
        SCHEDULE_delete_events(cb, pd);
    free(pd->val_mask);
    pd->val_mask = nullptr;
}

BOOL CUTPOINTS_init(void *prv, BUILTIN_common_params *cp, CONF_node *, CONF_node *local,
                    BUILTIN_running *br)
{
    Prv *pd = static_cast<Prv *>(prv);
    pd->output_change_time = -1;
    pd->cp_output.val = CUTPOINTS_COARSE;
    pd->cp_idle.val = pd->cp_last.val = CUTPOINTS_NONE;
    std::vector<CUTPOINTS_entry> schedule;
    if (!CUTPOINTS_read_conf(pd, local, &schedule)) {
        CUTPOINTS_cleanup(pd, br);
        return FALSE;
    }
    set_outputs(pd, pd->cp_idle, cp->curtime);

    FTIME now = std::floor(cp->curtime);
    std::vector<double> offsets;
    for (const CUTPOINTS_entry &entry : schedule)
        offsets.push_back(entry.offset);
    std::vector<FTIME> due(schedule.size());
    int chosen = SCHEDULE_plan(offsets.data(), offsets.size(), CUTPOINTS_LEAD, now, due.data());
    for (size_t i = 0; i < schedule.size(); ++i)
        if (!add_entry_events(pd, schedule[i], due[i])) {
            CUTPOINTS_cleanup(pd, br);
            return FALSE;
        }
    if (chosen >= 0)
        exec_cutpoint(pd, schedule[chosen].cp, cp->curtime);

    broadcast_scanning(pd);
    if (!add_event(pd, now + 10, CUTPOINTS_broadcast_schedule, CUTPOINTS_NONE)) {
        CUTPOINTS_cleanup(pd, br);
        return FALSE;
    }
    return TRUE;
}

/* The operator's cut holds until the next schedule event while scanning. */
void change_cutpoint(Prv *pd, const NET_CUTPOINTS_Cutpoint *c, const char *source, FTIME now)
{
    if (!CUTPOINTS_valid(c->val)) {
        REPORT_message(REPORT_HERE, "CUTPOINTS: cut %d from \"%s\" is none of -1 to 2; "
                       "ignored", int(c->val), source);
        return;
    }
    set_outputs(pd, CUTPOINTS_cutpoint{c->val}, now);
}

/* The scanning state changes first, so that the status sent with the apply names the next
 * cut exactly while scanning is on. */
void set_scanning(Prv *pd, BOOL enable, FTIME now)
{
    if (enable && !pd->scanning) {
        pd->scanning = TRUE;
        set_outputs(pd, pd->cp_last, now);
    } else if (!enable && pd->scanning) {
        pd->scanning = FALSE;
        set_outputs(pd, pd->cp_idle, now);
    }
    broadcast_scanning(pd);
}

void CUTPOINTS_msg_proc(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp,
                        BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (auto *c = BMSG_data<NET_CUTPOINTS_Cutpoint>(pm, MSG_CUTPOINTS_CHANGE_CUTPOINT))
        change_cutpoint(pd, c, pm->src_name, cp->curtime);
    else if (auto *s = BMSG_data<NET_CUTPOINTS_Scanning>(pm, MSG_CUTPOINTS_SET_SCANNING))
        set_scanning(pd, s->enable ? TRUE : FALSE, cp->curtime);
    else if ((BMSG_outputs_asked(pm) & BMSG_DIGITAL) && pd->output_driven)
        drive_output(pd);
}

} // namespace

const BUILTIN_DECL BDCL_CUTPOINTS = {
    .sz_private = sizeof(CUTPOINTS_prv_data),
    .init = CUTPOINTS_init,
    .post_init = nullptr,
    .cleanup = CUTPOINTS_cleanup,
    .think = nullptr,
    .msg_proc = CUTPOINTS_msg_proc,
};

} // namespace control_cutpoints
