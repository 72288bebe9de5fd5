/* CONTAMINATION (also BYPASS): decides for the whole station whether the sampled air is
 * contaminated and whether the analysers are bypassed. Each state is on while a lock holds
 * it; locks come from the bus (the console, external programs) and from the builtin's own
 * criteria (wind speed and direction, particle counts, impactor pressure drop, the count's
 * start-up and the spin-up after a start). Every change drives the bypass output, tells the
 * filter sampler and every client's averaging control; an active state (bypassed,
 * contaminated) is told again at most once a second, so that a program that starts later
 * learns it. At start the filter sampler hears the decision on each of its locks, and an
 * owner of the bypass output that starts again gets the output again. */
#include "contamination_prv.h"

#include "bgenerate.h"
#include "bmsg.h"
#include "io.h"
#include "iomux.h"
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

typedef CONTAMINATION_prv_data Prv;

const char IMPACTOR_HIGH[] =
    "Neph impactor dP too high, analyzers bypassed.  Check the manual ball valve";
const char IMPACTOR_RELEASED[] =
    "Neph impactor dP contam lock released, manual override requried for complete unbypass";

/* ---- Broadcasts ---- */

/* The filter sampler's locks of this program: 1 for the bypass, 0 for a contamination with
 * "BypassFiltersOnContam". */
enum { FILTER_LOCK_CONTAM = 0, FILTER_LOCK_BYPASS = 1, FILTER_LOCKS };

/* The filter sampler's bypass lock `id`: held (95) or released (102). */
void send_filter_lock(int id, BOOL hold, FTIME *sent, FTIME now)
{
    NET_IO_LockID lid = {id};
    BMSG_broadcast(hold ? MSG_FILTER_BYPASSMULTI : MSG_FILTER_UNBYPASSMUTLI, 1, lid,
                   "NET_IO_LockID");
    *sent = now;
}

/* The sampler keeps the locks of an earlier control program (killed, or restarted) under the
 * same bus name, and nothing else would ever release them: at start the program tells its
 * decision on each lock it uses once. A lock is held when any entry holds it, which that
 * entry's start has told already (95); the others are released (102) once every entry has
 * started, so that one entry's release never undoes another's hold. */
struct FilterLocksAtStart {
    BOOL used[FILTER_LOCKS];
    BOOL held[FILTER_LOCKS];
    BOOL told;
};
FilterLocksAtStart g_filter_locks_at_start;

void note_filter_locks(const Prv *pd)
{
    FilterLocksAtStart &s = g_filter_locks_at_start;
    s.used[FILTER_LOCK_BYPASS] = TRUE;
    s.held[FILTER_LOCK_BYPASS] |= pd->bypassed;
    if (pd->bypass_filters_on_contam) {
        s.used[FILTER_LOCK_CONTAM] = TRUE;
        s.held[FILTER_LOCK_CONTAM] |= pd->contamed;
    }
}

void tell_filter_releases(Prv *pd, FTIME now)
{
    FilterLocksAtStart &s = g_filter_locks_at_start;
    if (s.told)
        return;
    s.told = TRUE;
    FTIME *sent[FILTER_LOCKS] = {&pd->sent.filter_contam, &pd->sent.filter_bypass};
    for (int id = 0; id < FILTER_LOCKS; ++id)
        if (s.used[id] && !s.held[id])
            send_filter_lock(id, FALSE, sent[id], now);
}

void send_bypass_state(Prv *pd, FTIME now)
{
    NET_LOG_AVG_Bypass b = {};
    b.bypassed = pd->bypassed;
    b.flush_until = pd->bypass_flush_until;
    BMSG_broadcast(MSG_LOG_AVG_BYPASS, 3, b, "NET_LOG_AVG_Bypass");
    pd->sent.bypass = now;
}

void send_contam_state(Prv *pd, FTIME now)
{
    NET_LOG_AVG_Contamination c = {};
    c.contaminated = pd->contamed;
    c.flush_until = pd->contam_flush_until;
    BMSG_broadcast(MSG_LOG_AVG_CONTAMINATION, 3, c, "NET_LOG_AVG_Contamination");
    pd->sent.contam = now;
}

void send_flags_word(Prv *pd, FTIME now)
{
    NET_LOG_AVG_ContamFlags f = {};
    f.flags = pd->contam_flags;
    BMSG_broadcast(MSG_LOG_AVG_CONTAM_FLAGS, 3, f, "NET_LOG_AVG_ContamFlags");
    pd->sent.flags = now;
}

/* A flags word was sent and it reports a contamination lock. */
BOOL flags_active(const Prv *pd)
{
    return pd->contam_flags != 0xFFFF && pd->contam_flags != 0;
}

/* The flags word goes out when it differs from the one sent last. */
void update_flags(Prv *pd, FTIME now)
{
    unsigned short flags = CONTAMINATION_flags(&pd->contam_locks);
    if (flags == pd->contam_flags)
        return;
    pd->contam_flags = flags;
    send_flags_word(pd, now);
}

/* Once a second since it went out last (or the clock went back). */
BOOL repeat_due(FTIME sent, FTIME now)
{
    return now - sent >= 1.0 || now < sent;
}

/* Only an active state is told again: bypassed, contaminated, a flags word that is not 0.
 * Each entry repeats what it holds itself, so two entries (one with the wind criteria, one
 * with the impactor limit) never undo each other's state by repeating an idle one; the end
 * of a state goes out once, on the change. */
void repeat_states(Prv *pd, FTIME now)
{
    if (pd->bypassed && repeat_due(pd->sent.bypass, now))
        send_bypass_state(pd, now);
    if (pd->contamed && repeat_due(pd->sent.contam, now))
        send_contam_state(pd, now);
    if (flags_active(pd) && repeat_due(pd->sent.flags, now))
        send_flags_word(pd, now);
    if (pd->bypassed && repeat_due(pd->sent.filter_bypass, now))
        send_filter_lock(FILTER_LOCK_BYPASS, TRUE, &pd->sent.filter_bypass, now);
    if (pd->bypass_filters_on_contam && pd->contamed && repeat_due(pd->sent.filter_contam, now))
        send_filter_lock(FILTER_LOCK_CONTAM, TRUE, &pd->sent.filter_contam, now);
}

/* ---- The two states ---- */

/* The named digital channels are all off while the analysers are bypassed, all on otherwise. */
void set_bypass_dig(Prv *pd, BOOL bypassed)
{
    if (pd->bypass_mask && *pd->bypass_mask)
        IO_set_digital(&g_lnk, pd->bypass_mask, bypassed ? 0 : 0xFFFFFFFFu, 0xFFFFFFFFu);
}

/* The end of a state opens a flush period. */
FTIME flush_until(const Prv *pd, BOOL on, FTIME now)
{
    return !on && pd->flush_time > 0 ? now + pd->flush_time : -1;
}

void set_bypass(Prv *pd, BOOL e, FTIME now)
{
    if (pd->bypassed == e)
        return;
    pd->bypassed = e;
    pd->bypass_flush_until = flush_until(pd, e, now);
    /* Before post-init the output waits: post-init drives it from the state then held. */
    if (pd->started)
        set_bypass_dig(pd, e);
    send_filter_lock(FILTER_LOCK_BYPASS, e, &pd->sent.filter_bypass, now);
    send_bypass_state(pd, now);
}

void bypass_lock(Prv *pd, int id, BOOL hold, FTIME now);

void set_contam(Prv *pd, BOOL e, FTIME now)
{
    if (pd->contamed == e)
        return;
    pd->contamed = e;
    pd->contam_flush_until = flush_until(pd, e, now);
    if (pd->bypass_on_contam)
        bypass_lock(pd, CONTAM_BYPASS_ON_CONTAM, e, now);
    if (pd->bypass_filters_on_contam)
        send_filter_lock(FILTER_LOCK_CONTAM, e, &pd->sent.filter_contam, now);
    send_contam_state(pd, now);
}

/* ---- Locks ----
 * Adding a lock sets its state; a removal that leaves its list empty clears it, whoever sent
 * it and whether or not it named a lock held. So an override's state lasts until the next
 * release of any lock, the criteria's own included. */

void add_bypass(Prv *pd, const CONTAMINATION_lock *l, FTIME now)
{
    CONTAMINATION_lock_add(&pd->bypass_locks, l);
    set_bypass(pd, TRUE, now);
}

void remove_bypass(Prv *pd, const CONTAMINATION_lock *l, FTIME now)
{
    CONTAMINATION_lock_remove(&pd->bypass_locks, l);
    if (pd->bypass_locks.count == 0)
        set_bypass(pd, FALSE, now);
}

void add_contam(Prv *pd, const CONTAMINATION_lock *l, FTIME now)
{
    CONTAMINATION_lock_add(&pd->contam_locks, l);
    set_contam(pd, TRUE, now);
    update_flags(pd, now);
}

void remove_contam(Prv *pd, const CONTAMINATION_lock *l, FTIME now)
{
    CONTAMINATION_lock_remove(&pd->contam_locks, l);
    if (pd->contam_locks.count == 0)
        set_contam(pd, FALSE, now);
    update_flags(pd, now);
}

void bypass_lock(Prv *pd, int id, BOOL hold, FTIME now)
{
    CONTAMINATION_lock l = CONTAMINATION_internal_lock(id);
    (hold ? add_bypass : remove_bypass)(pd, &l, now);
}

void contam_lock(Prv *pd, int id, BOOL hold, FTIME now)
{
    CONTAMINATION_lock l = CONTAMINATION_internal_lock(id);
    (hold ? add_contam : remove_contam)(pd, &l, now);
}

void apply(Prv *pd, int id, CONTAMINATION_action a, FTIME now)
{
    if (a != CONTAM_KEEP)
        contam_lock(pd, id, a == CONTAM_ADD, now);
}

/* ---- The bus's lock commands ---- */

enum Command { ADD, REMOVE, OVERRIDE_ON, OVERRIDE_OFF };

struct LockCommand {
    int type;
    BOOL bypass; /* the bypass list, else the contamination list */
    Command what;
};

const LockCommand LOCK_COMMANDS[] = {
    {MSG_CONTAMINATION_BYPASS, TRUE, ADD},
    {MSG_CONTAMINATION_BYPASSMULTI, TRUE, ADD},
    {MSG_CONTAMINATION_BYPASSOVERRIDE, TRUE, OVERRIDE_ON},
    {MSG_CONTAMINATION_CONTAMINATE, FALSE, ADD},
    {MSG_CONTAMINATION_CONTAMINATEMULTI, FALSE, ADD},
    {MSG_CONTAMINATION_CONTAMINATEOVERRIDE, FALSE, OVERRIDE_ON},
    {MSG_CONTAMINATION_UNBYPASS, TRUE, REMOVE},
    {MSG_CONTAMINATION_UNBYPASSMUTLI, TRUE, REMOVE},
    {MSG_CONTAMINATION_UNBYPASSOVERRIDE, TRUE, OVERRIDE_OFF},
    {MSG_CONTAMINATION_UNCONTAMINATE, FALSE, REMOVE},
    {MSG_CONTAMINATION_UNCONTAMINATEMUTLI, FALSE, REMOVE},
    {MSG_CONTAMINATION_UNCONTAMINATEOVERRIDE, FALSE, OVERRIDE_OFF},
};

const LockCommand *find_command(int type)
{
    for (const LockCommand &c : LOCK_COMMANDS)
        if (c.type == type)
            return &c;
    return nullptr;
}

/* An override empties the list, the builtin's own locks included, and sets the state. */
void override(Prv *pd, BOOL bypass, BOOL on, FTIME now)
{
    if (bypass) {
        LL_clear(&pd->bypass_locks);
        set_bypass(pd, on, now);
        return;
    }
    LL_clear(&pd->contam_locks);
    set_contam(pd, on, now);
    update_flags(pd, now);
}

void lock_command(Prv *pd, const LockCommand *c, const KIVMSG_proc_msg *pm, FTIME now)
{
    if (c->what == OVERRIDE_ON || c->what == OVERRIDE_OFF) {
        override(pd, c->bypass, c->what == OVERRIDE_ON, now);
        return;
    }
    /* A command without data is lock number 0. */
    NET_IO_LockID lid = {0};
    if (pm->pds && pm->ds_size == sizeof lid)
        memcpy(&lid, pm->pds, sizeof lid);
    CONTAMINATION_lock l = CONTAMINATION_bus_lock(&lid, pm->src_name);
    if (c->bypass)
        (c->what == ADD ? add_bypass : remove_bypass)(pd, &l, now);
    else
        (c->what == ADD ? add_contam : remove_contam)(pd, &l, now);
}

/* ---- Criteria ---- */

void count_sample(Prv *pd, double in, FTIME now)
{
    if (!CONTAMINATION_usable(in) || (pd->cnc_startup >= 0 && pd->cnc_startup > now))
        return;
    AVG_fixed_add(&pd->cnc_avg, in);
    if (pd->cnc_firstavg >= 0 && pd->cnc_firstavg > now)
        return;
    BOOL dirty = CONTAMINATION_count_dirty(in, AVG_fixed_avg(&pd->cnc_avg), pd->cnc_dirty,
                                           pd->cnc_risk, pd->cnc_clean);
    apply(pd, CONTAM_LOCK_COUNT, CONTAMINATION_hold_step(&pd->cnc, dirty, now), now);
}

BOOL count_source(Prv *pd, BUILTIN_common_params *cp, const KIVMSG_proc_msg *pm)
{
    if (!pd->cnc_tag_src)
        return TRUE;
    return pm->src_name[0] && KIVMSG_filter_name_and_tag(cp->link, pm->src_name, pd->cnc_tag_src);
}

/* Locks 0 and 1 above the limit; below 0.9 of it lock 0 goes, and lock 1 stays until an
 * override. */
void think_impactor(Prv *pd, FTIME now)
{
    if (pd->max_dp_neph_imp <= 0)
        return;
    double x = IO_lookup(pd->chan_dp_neph_imp);
    if (!CONTAMINATION_usable(x))
        return;
    if (!pd->impactor_bypass && x > pd->max_dp_neph_imp) {
        pd->impactor_bypass = TRUE;
        bypass_lock(pd, CONTAM_BYPASS_IMPACTOR, TRUE, now);
        bypass_lock(pd, CONTAM_BYPASS_IMPACTOR_MANUAL, TRUE, now);
        KIVMSG_writemonitor(&g_lnk, 1, now, "%s", IMPACTOR_HIGH);
    } else if (pd->impactor_bypass && x < 0.9 * pd->max_dp_neph_imp) {
        pd->impactor_bypass = FALSE;
        bypass_lock(pd, CONTAM_BYPASS_IMPACTOR, FALSE, now);
        KIVMSG_writemonitor(&g_lnk, 1, now, "%s", IMPACTOR_RELEASED);
    }
}

void think_wind_speed(Prv *pd, FTIME now)
{
    if (UTIL_is_missing(pd->min_wind_s) || pd->min_wind_s < 0)
        return;
    double s = IO_lookup(pd->chan_wind_s);
    if (CONTAMINATION_usable(s))
        apply(pd, CONTAM_LOCK_WIND_SPEED,
              CONTAMINATION_hold_step(&pd->wind_s, s < pd->min_wind_s, now), now);
    apply(pd, CONTAM_LOCK_WIND_SPEED, CONTAMINATION_hold_due(&pd->wind_s, now), now);
}

BOOL in_sectors(Prv *pd, double d)
{
    for (LL_NODE *n = pd->contam_sectors.head; n; n = n->next)
        if (CONTAMINATION_in_sector(static_cast<CONTAMINATION_sector *>(n->data), d))
            return TRUE;
    return FALSE;
}

void think_sectors(Prv *pd, FTIME now)
{
    if (pd->contam_sectors.count == 0)
        return;
    double d = IO_lookup(pd->chan_wind_d);
    if (CONTAMINATION_usable(d)) {
        BOOL inside = in_sectors(pd, UTIL_wrap(d, 0, 360));
        apply(pd, CONTAM_LOCK_SECTOR, CONTAMINATION_hold_step(&pd->sector, inside, now), now);
    }
    apply(pd, CONTAM_LOCK_SECTOR, CONTAMINATION_hold_due(&pd->sector, now), now);
}

/* The count's start-up lock goes once both its times have passed, and only once: later
 * passes must not undo an override. */
void think_counts(Prv *pd, FTIME now)
{
    if (!pd->cnc_startup_done) {
        if (pd->cnc_startup >= 0 && pd->cnc_startup <= now)
            pd->cnc_startup = -1;
        if (pd->cnc_firstavg >= 0 && pd->cnc_firstavg <= now)
            pd->cnc_firstavg = -1;
        if (pd->cnc_startup < 0 && pd->cnc_firstavg < 0) {
            pd->cnc_startup_done = TRUE;
            contam_lock(pd, CONTAM_LOCK_COUNT_STARTUP, FALSE, now);
        }
    }
    apply(pd, CONTAM_LOCK_COUNT, CONTAMINATION_hold_due(&pd->cnc, now), now);
}

/* The spin-up's bypass lock goes at its end. */
void spinup_over(const EVENTAT_event_params *ev, EVENTAT_event_action *, void *param)
{
    Prv *pd = *static_cast<Prv **>(param);
    pd->spinup = -1;
    pd->spinup_event = nullptr;
    bypass_lock(pd, CONTAM_BYPASS_SPINUP, FALSE, ev->now);
}

/* ---- Callbacks ---- */

/* Also after a failed init: the registry drops such an entry without calling it. */
void CONTAMINATION_cleanup(void *prv, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    EVENTAT_delete(pd->spinup_event);
    pd->spinup_event = nullptr;
    AVG_fixed_delete(&pd->cnc_avg);
    free(pd->bypass_mask);
    free(pd->cnc_tag_src);
    pd->bypass_mask = pd->cnc_tag_src = nullptr;
    LL_clear(&pd->contam_sectors);
    LL_clear(&pd->contam_locks);
    LL_clear(&pd->bypass_locks);
}

BOOL CONTAMINATION_init(void *prv, BUILTIN_common_params *cp, CONF_node *root, CONF_node *local,
                        BUILTIN_running *br)
{
    Prv *pd = static_cast<Prv *>(prv);
    FTIME now = cp->curtime;
    pd->contam_flags = 0xFFFF;
    pd->bypass_flush_until = pd->contam_flush_until = -1;
    if (!CONTAMINATION_read_conf(pd, root, local, now)) {
        CONTAMINATION_cleanup(pd, br);
        return FALSE;
    }
    if (pd->spinup >= 0) {
        Prv *self = pd;
        pd->spinup_event = EVENTAT_add(pd->spinup, spinup_over, &self, sizeof self);
        if (!pd->spinup_event) {
            REPORT_assertion_errno(REPORT_HERE, "EVENTAT_add(pd->spinup, spinup_over, ...)", ENOMEM);
            CONTAMINATION_cleanup(pd, br);
            return FALSE;
        }
    }
    /* Every instance thinks: besides its criteria, it repeats the states that hold. */
    BUILTIN_schdule_think(br, 0);
    send_bypass_state(pd, now);
    send_contam_state(pd, now);
    if (pd->spinup_event)
        bypass_lock(pd, CONTAM_BYPASS_SPINUP, TRUE, now);
    if (!pd->cnc_startup_done)
        contam_lock(pd, CONTAM_LOCK_COUNT_STARTUP, TRUE, now);
    note_filter_locks(pd);
    return TRUE;
}

/* From now on the output follows the bypass state; it starts from the state held. */
void CONTAMINATION_post_init(void *prv, BUILTIN_common_params *cp, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    pd->started = TRUE;
    set_bypass_dig(pd, pd->bypassed);
    tell_filter_releases(pd, cp->curtime);
}

/* The earliest of `t` and `pending` when that is set (not negative). */
FTIME earliest(FTIME t, FTIME pending)
{
    return pending >= 0 && pending < t ? pending : t;
}

/* The decisions depend on the channel values, which msg_proc follows, and on the time: the
 * next think falls due at the first pending release, start-up time or repeat, and within a
 * second whatever the clock does. */
FTIME next_think(const Prv *pd, FTIME now)
{
    const CONTAMINATION_sent &s = pd->sent;
    FTIME t = now + 1.0;
    if (pd->bypassed)
        t = std::min({t, s.bypass + 1.0, s.filter_bypass + 1.0});
    if (pd->contamed)
        t = std::min(t, s.contam + 1.0);
    if (flags_active(pd))
        t = std::min(t, s.flags + 1.0);
    if (pd->bypass_filters_on_contam && pd->contamed)
        t = std::min(t, s.filter_contam + 1.0);
    for (FTIME pending : {pd->wind_s.cleanup_done, pd->sector.cleanup_done, pd->cnc.cleanup_done,
                          pd->cnc_startup, pd->cnc_firstavg})
        t = earliest(t, pending);
    return t;
}

/* The broadcasts of unchanged states go out at most once a second. */
FTIME CONTAMINATION_think(void *prv, BUILTIN_common_params *cp, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    FTIME now = cp->curtime;
    think_impactor(pd, now);
    think_wind_speed(pd, now);
    think_sectors(pd, now);
    think_counts(pd, now);
    repeat_states(pd, now);
    return next_think(pd, now);
}

void CONTAMINATION_msg_proc(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp,
                            BUILTIN_running *br)
{
    Prv *pd = static_cast<Prv *>(prv);
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = pm->msg->msg;
    if (type == MSG_COMMON_CNC_INSTANT) {
        if (!pd->cnc_enable || !pm->pds || pm->ds_size != sizeof(NET_COMMON_CNC_Instant) ||
            !count_source(pd, cp, pm))
            return;
        NET_COMMON_CNC_Instant in;
        memcpy(&in, pm->pds, sizeof in);
        count_sample(pd, in.in, cp->curtime);
        BUILTIN_schdule_think(br, 0); /* a release may now be pending */
        return;
    }
    if (const LockCommand *c = find_command(type)) {
        lock_command(pd, c, pm, cp->curtime);
        return;
    }
    /* New channel values: the criteria decide at once, in this pass. */
    if (type == MSG_IO_INSTANT)
        BUILTIN_schdule_think(br, 0);
    /* An owner of the output that starts again gets the state held. */
    if ((BMSG_outputs_asked(pm) & BMSG_DIGITAL) && pd->started)
        set_bypass_dig(pd, pd->bypassed);
}

constexpr BUILTIN_DECL DECL = {
    .sz_private = sizeof(CONTAMINATION_prv_data),
    .init = CONTAMINATION_init,
    .post_init = CONTAMINATION_post_init,
    .cleanup = CONTAMINATION_cleanup,
    .think = CONTAMINATION_think,
    .msg_proc = CONTAMINATION_msg_proc,
};

} // namespace

/* One builtin under two names. */
const BUILTIN_DECL BDCL_CONTAMINATION = DECL;
const BUILTIN_DECL BDCL_BYPASS = DECL;
