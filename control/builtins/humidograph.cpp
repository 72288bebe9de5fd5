/* HUMIDOGRAPH: drives the humidograph's two humidity setpoints (channels A and B), its pump's
 * control voltage and the pump-range output. It follows an hourly schedule ("scanning"),
 * holds an initial setpoint through a start-up period, holds the span-check setpoint while
 * any nephelometer runs a span check, and holds the idle setpoint while scanning is off. The
 * status names the setpoint on the outputs and the next scheduled one. */
#include "humidograph_prv.h"

#include "bgenerate.h"
#include "bmsg.h"
#include "io.h"
#include "report.h"
#include "schedule.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace control_humidograph {

namespace {

typedef HUMIDOGRAPH_prv_data Prv;

const char LOW_FLOW[] = "Low analyzer flow, setpoint scanning disabled";

/* The parameter of the schedule events; the owner first (schedule.h). */
typedef struct HUMIDOGRAPH_schedule_data {
    Prv *pd;
    HUMIDOGRAPH_setpoint sp;
} HUMIDOGRAPH_schedule_data;

void HUMIDOGRAPH_setpoint_schedule(const EVENTAT_event_params *, EVENTAT_event_action *, void *);

/* ---- Broadcasts ---- */

NET_HUMIDOGRAPH_Setpoint net_setpoint(const HUMIDOGRAPH_setpoint &sp)
{
    NET_HUMIDOGRAPH_Setpoint n = {};
    n.a = sp.a;
    n.b = sp.b;
    n.pump = sp.pump;
    n.range = sp.range;
    return n;
}

void broadcast_output_change(Prv *pd)
{
    NET_HUMIDOGRAPH_Status s = {};
    s.sp_cur = net_setpoint(pd->sp_output);
    s.time_cur = pd->output_change_time;
    s.sp_next = net_setpoint(HUMIDOGRAPH_setpoint_none());
    s.time_next = -1;
    if (pd->scanning)
        if (EVENTAT_event *e = SCHEDULE_next_event(HUMIDOGRAPH_setpoint_schedule, pd)) {
            auto *sd = static_cast<const HUMIDOGRAPH_schedule_data *>(EVENTAT_paramofevent(e));
            s.sp_next = net_setpoint(sd->sp);
            s.time_next = EVENTAT_timeofevent(e);
        }
    BMSG_broadcast(MSG_HUMIDOGRAPH_STATUS, 3, s, "NET_HUMIDOGRAPH_Status");
}

void broadcast_scanning(Prv *pd)
{
    NET_HUMIDOGRAPH_Scanning s = {};
    s.enable = pd->scanning ? TRUE : FALSE;
    BMSG_broadcast(MSG_HUMIDOGRAPH_SCANNING, 3, s, "NET_HUMIDOGRAPH_Scanning");
}

/* ---- The outputs ---- */

void set_analog(const char *chan, double value)
{
    if (chan[0])
        IO_set(&g_lnk, chan, value);
}

/* Drives every output of the `kinds` (BMSG_ANALOG, BMSG_DIGITAL) that `p` gives; the pump
 * takes its voltage. */
void drive_outputs(const Prv *pd, const HUMIDOGRAPH_setpoint &p, unsigned kinds)
{
    if (kinds & BMSG_ANALOG) {
        if (!UTIL_is_missing(p.a))
            set_analog(pd->chan_a, p.a);
        if (!UTIL_is_missing(p.b))
            set_analog(pd->chan_b, p.b);
        if (!UTIL_is_missing(p.pump))
            set_analog(pd->chan_pump, HUMIDOGRAPH_pump_voltage(p.pump));
    }
    if ((kinds & BMSG_DIGITAL) && p.range != -1 && pd->range_mask[0])
        IO_set_digital(&g_lnk, pd->range_mask, p.range ? 0xFFFFFFFFu : 0, 0xFFFFFFFFu);
}

/* Sets every part of `p` that is given; the status shows the pump's setting. */
void set_outputs(Prv *pd, const HUMIDOGRAPH_setpoint &p, FTIME now)
{
    pd->output_change_time = now;
    HUMIDOGRAPH_setpoint_merge(&pd->sp_output, &p);
    drive_outputs(pd, p, BMSG_ANALOG | BMSG_DIGITAL);
    broadcast_output_change(pd);
}

/* While starting up or not scanning a scheduled setpoint is only collected. */
void exec_setpoint(Prv *pd, const HUMIDOGRAPH_setpoint &p, FTIME now)
{
    HUMIDOGRAPH_setpoint_merge(&pd->sp_last, &p);
    if (pd->startup || !pd->scanning)
        broadcast_output_change(pd);
    else
        set_outputs(pd, pd->sp_last, now);
}

/* The end of the last span check, or of the last source in one: the scanning state saved
 * when the first began comes back. The scanning state is told when scanning resumes, and
 * also when it stays off if `tell_off`. */
void restore_scanning(Prv *pd, FTIME now, BOOL tell_off)
{
    pd->scanning = pd->spancheck_scanning;
    set_outputs(pd, pd->scanning ? pd->sp_last : pd->sp_idle, now);
    if (pd->scanning || tell_off)
        broadcast_scanning(pd);
}

/* ---- Timed events ---- */

void HUMIDOGRAPH_setpoint_schedule(const EVENTAT_event_params *ev, EVENTAT_event_action *action,
                                   void *param)
{
    auto *sd = static_cast<HUMIDOGRAPH_schedule_data *>(param);
    action->repeat_time = ev->time + 3600;
    exec_setpoint(sd->pd, sd->sp, ev->now);
}

/* A span check that began during the start-up keeps its setpoint: its end restores. */
void HUMIDOGRAPH_event_startupdone(const EVENTAT_event_params *ev, EVENTAT_event_action *,
                                   void *param)
{
    Prv *pd = static_cast<Prv *>(SCHEDULE_owner(param));
    if (!pd->startup)
        return;
    pd->startup = FALSE;
    if (pd->spancheck_locks.count == 0)
        set_outputs(pd, pd->scanning ? pd->sp_last : pd->sp_idle, ev->now);
}

const EVENTAT_callback g_event_callbacks[] = {HUMIDOGRAPH_setpoint_schedule,
                                              HUMIDOGRAPH_event_startupdone};

BOOL add_event(Prv *pd, FTIME t, EVENTAT_callback cb, const HUMIDOGRAPH_setpoint &sp)
{
    HUMIDOGRAPH_schedule_data sd = {pd, sp};
    if (EVENTAT_add(t, cb, &sd, sizeof sd))
        return TRUE;
    REPORT_assertion_errno(REPORT_HERE, "EVENTAT_add(t, cb, &sd, sizeof sd)", ENOMEM);
    return FALSE;
}

/* ---- Messages ---- */

/* A span-check phase of one source: the first source to begin holds the span-check setpoint;
 * the last to end restores. */
void spancheck_phase(Prv *pd, const NET_COMMON_Neph_SpancheckPhase *ph, const char *source,
                     FTIME now)
{
    if (ph->phase != NET_COMMON_NEPH_SC_NONE) {
        if (pd->spancheck_locks.count == 0) {
            pd->spancheck_scanning = pd->scanning;
            pd->scanning = FALSE;
            set_outputs(pd, pd->sp_spancheck, now);
            broadcast_scanning(pd);
        }
        if (!HUMIDOGRAPH_lock_hold(&pd->spancheck_locks, source))
            REPORT_assertion_errno(REPORT_HERE, "HUMIDOGRAPH_lock_hold(&pd->spancheck_locks, ...)",
                                   ENOMEM);
        return;
    }
    HUMIDOGRAPH_lock_release(&pd->spancheck_locks, source);
    if (pd->spancheck_locks.count == 0)
        restore_scanning(pd, now, FALSE);
}

/* A source that leaves the bus ends its span check; the console learns the scanning state
 * either way, as nothing else would tell it. */
void source_left(Prv *pd, const char *source, FTIME now)
{
    if (pd->spancheck_locks.count == 0)
        return;
    HUMIDOGRAPH_lock_release(&pd->spancheck_locks, source);
    if (pd->spancheck_locks.count == 0)
        restore_scanning(pd, now, TRUE);
}

/* The operator's setpoint holds until the next apply of any kind. Unusable fields are left
 * alone, and said once until a clean setpoint comes. */
void change_setpoint(Prv *pd, const NET_HUMIDOGRAPH_Setpoint *n, const char *source, FTIME now)
{
    HUMIDOGRAPH_setpoint in = {n->a, n->b, n->pump, int(n->range)}, p;
    char bad[32];
    BOOL clean = HUMIDOGRAPH_setpoint_check(&in, &p, bad);
    if (!clean && !pd->bad_reported)
        REPORT_message(REPORT_HERE, "HUMIDOGRAPH: setpoint from \"%s\" with unusable %s; "
                       "those outputs left alone", source, bad);
    pd->bad_reported = !clean;
    set_outputs(pd, p, now);
}

/* The scanning state changes first, so that the status sent with the apply names the next
 * setpoint exactly while scanning is on. */
void set_scanning(Prv *pd, BOOL enable, FTIME now)
{
    BOOL was = pd->scanning;
    pd->scanning = pd->spancheck_scanning = enable;
    if (enable && !was)
        set_outputs(pd, pd->sp_last, now);
    else if (!enable && was)
        set_outputs(pd, pd->sp_idle, now);
    broadcast_scanning(pd);
}

/* ---- Callbacks ---- */

void HUMIDOGRAPH_cleanup(void *prv, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    for (EVENTAT_callback cb : g_event_callbacks)
        SCHEDULE_delete_events(cb, pd);
    LL_clear(&pd->spancheck_locks);
    free(pd->range_mask);
    pd->range_mask = nullptr;
}

BOOL plan_schedule(Prv *pd, const std::vector<HUMIDOGRAPH_entry> &schedule, FTIME now)
{
    std::vector<double> offsets;
    for (const HUMIDOGRAPH_entry &entry : schedule)
        offsets.push_back(entry.offset);
    std::vector<FTIME> due(schedule.size());
    int chosen = SCHEDULE_plan(offsets.data(), offsets.size(), 0, std::floor(now), due.data());
    for (size_t i = 0; i < schedule.size(); ++i)
        if (!add_event(pd, due[i], HUMIDOGRAPH_setpoint_schedule, schedule[i].sp))
            return FALSE;
    if (chosen >= 0)
        exec_setpoint(pd, schedule[chosen].sp, now);
    return TRUE;
}

BOOL HUMIDOGRAPH_init(void *prv, BUILTIN_common_params *cp, CONF_node *, CONF_node *local,
                      BUILTIN_running *br)
{
    Prv *pd = static_cast<Prv *>(prv);
    FTIME now = cp->curtime;
    pd->output_change_time = -1;
    pd->sp_output = pd->sp_last = HUMIDOGRAPH_setpoint_none();
    std::vector<HUMIDOGRAPH_entry> schedule;
    if (!HUMIDOGRAPH_read_conf(pd, local, &schedule)) {
        HUMIDOGRAPH_cleanup(pd, br);
        return FALSE;
    }
    pd->flow_check_time = now + 10;
    pd->spancheck_scanning = pd->scanning;
    if (pd->scanning) {
        pd->startup = TRUE;
        if (!add_event(pd, now + pd->startup_time, HUMIDOGRAPH_event_startupdone,
                       HUMIDOGRAPH_setpoint_none())) {
            HUMIDOGRAPH_cleanup(pd, br);
            return FALSE;
        }
        set_outputs(pd, pd->sp_init, now);
    } else {
        set_outputs(pd, pd->sp_idle, now);
    }
    if (!plan_schedule(pd, schedule, now)) {
        HUMIDOGRAPH_cleanup(pd, br);
        return FALSE;
    }
    broadcast_scanning(pd);
    /* The low-flow check runs once a second where it is configured. */
    if (pd->flow_shutoff > 0 && pd->chan_flow[0])
        BUILTIN_schdule_think(br, 0);
    return TRUE;
}

/* Scanning stops for good (until the operator turns it on) when the analysers' flow falls
 * below its minimum. */
FTIME HUMIDOGRAPH_think(void *prv, BUILTIN_common_params *cp, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    FTIME now = cp->curtime;
    if (!pd->scanning || pd->startup || now <= pd->flow_check_time)
        return now + 1;
    double flow = IO_lookup(pd->chan_flow);
    if (UTIL_is_missing(flow) || !(flow < pd->flow_shutoff))
        return now + 1;
    pd->scanning = pd->spancheck_scanning = FALSE;
    set_outputs(pd, pd->sp_idle, now);
    broadcast_scanning(pd);
    KIVMSG_writemonitor(&g_lnk, 1, now, "%s", LOW_FLOW);
    return now + 1;
}

void HUMIDOGRAPH_msg_proc(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp,
                          BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    const KIVMSG_proc_msg *pm = mp->pm;
    FTIME now = cp->curtime;
    if (auto *ph = BMSG_data<NET_COMMON_Neph_SpancheckPhase>(pm, MSG_COMMON_NEPH_SPANCHECK_PHASE)) {
        if (pm->src_name[0])
            spancheck_phase(pd, ph, pm->src_name, now);
    } else if (auto *n = BMSG_data<NET_HUMIDOGRAPH_Setpoint>(pm, MSG_HUMIDOGRAPH_CHANGE_SETPOINT)) {
        change_setpoint(pd, n, pm->src_name, now);
    } else if (auto *s = BMSG_data<NET_HUMIDOGRAPH_Scanning>(pm, MSG_HUMIDOGRAPH_SET_SCANNING)) {
        set_scanning(pd, s->enable ? TRUE : FALSE, now);
    } else if (pm->msg && pm->msg->msg == MSG_NOTIFY_CLIENT_TERMINATE && pm->src_name[0]) {
        source_left(pd, pm->src_name, now);
    } else if (unsigned kinds = BMSG_outputs_asked(pm)) {
        /* An owner that starts again gets the outputs as the status shows them. */
        drive_outputs(pd, pd->sp_output, kinds);
    }
}

} // namespace

const BUILTIN_DECL BDCL_HUMIDOGRAPH = {
    .sz_private = sizeof(HUMIDOGRAPH_prv_data),
    .init = HUMIDOGRAPH_init,
    .post_init = nullptr,
    .cleanup = HUMIDOGRAPH_cleanup,
    .think = HUMIDOGRAPH_think,
    .msg_proc = HUMIDOGRAPH_msg_proc,
};

} // namespace control_humidograph
