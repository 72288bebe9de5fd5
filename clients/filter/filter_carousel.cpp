/*
 * Steps a sampler through eight filter positions with a timed event that re-arms itself, and
 * credits the sampled flow to whichever target, filter or bypass, is in use. Samples gather in a
 * running segment; whoever switches the target must first store the segment's volume under the old
 * one and then open a new segment. Locks from other programs and from this code hold the bypass,
 * and the last one removed lifts it. FILTER_start begins a new rotation, which FILTER_restore may
 * replace with an earlier status until the first status has been sent.
 */
#include "filter_carousel.h"
#include "filter_heaters.h"

#include "frame/frame.h"

#include "eventat.h"
#include "io.h"
#include "util.h"

#include <cmath>
#include <cstring>
#include <vector>

FILTER_conf g_filter_conf;

namespace {

struct bypass_lock {
    int id;
    char name[32];
};

int g_current_filter = 0; /* position 0 to 7 */
// g_got_state turns TRUE with the first status sent or restored. Until then set_bypass sends no
// status and FILTER_restore still accepts one.
BOOL g_bypassed = FALSE, g_changing = FALSE, g_done = FALSE, g_got_state = FALSE;
short g_filter_id = 0; /* "Fn": 0 bypass, -1 changing, 1 to 8 the filter */
FTIME g_filter_start = 0, g_filter_next = MISSING_VALUE;
EVENTAT_event *g_eva_advance_filter = nullptr;
double g_filter_volumes[8], g_bypass_volume;
/* The running segment of the current target (a filter, or the bypass). */
double g_filter_oldvolume, g_filter_starttime, g_filter_lasttime, g_filter_lpmsum;
int64_t g_filter_nsamples;
std::vector<bypass_lock> g_bypass_locks;
/* The carousel word last set; sent again with every status so that an owner that restarted
 * takes it back (an owner ignores a state it already has). */
DWORD g_carousel_word = 0;

constexpr int OWN_LOCK_DONE = 0;   /* after filter 8 */
constexpr int OWN_LOCK_CHANGE = 1; /* during a filter change */

// Bits follow the order of carousel_list: bit 0 is the bypass channel, bits 1 to 8 the filters.
// Word 0, everything off, is the bypass position.
void set_carousel(DWORD word)
{
    g_carousel_word = word;
    IO_set_digital(&g_lnk, g_filter_conf.carousel_list.c_str(), word, 0xFFFFFFFFu);
}

/* The bypass channel and the current filter's channel on. */
void set_carousel_filter(void)
{
    // Position 2 gives (1 << 3) | 1 = 9, that is, the third filter's channel and the bypass
    // channel.
    set_carousel((1u << (g_current_filter + 1)) | 1u);
}

// Mean flow times duration, added to the volume held when the segment began. Litres per minute and
// seconds become cubic metres through 60 * 1000: 600 s at a mean of 10 adds 0.1. An empty segment
// returns the old volume and avoids a division by zero.
double calc_accum(void)
{
    double d = g_filter_lasttime - g_filter_starttime;
    if (d <= 0 || g_filter_nsamples == 0)
        return g_filter_oldvolume;
    return g_filter_oldvolume + d * (g_filter_lpmsum / double(g_filter_nsamples)) / 60000.0;
}

double &target_volume(void)
{
    return g_bypassed ? g_bypass_volume : g_filter_volumes[g_current_filter];
}

void update_volumes(void)
{
    // Assigns rather than adds, so repeated calls within a segment do not count any flow twice.
    target_volume() = calc_accum();
}

void new_segment(double old_volume)
{
    // Starts at the last sample, not at the present time, so the interval up to the next sample is
    // credited to the new target instead of being lost.
    g_filter_starttime = g_filter_lasttime;
    g_filter_lpmsum = 0;
    g_filter_nsamples = 0;
    g_filter_oldvolume = old_volume;
}

void reset_accumulators(void)
{
    memset(g_filter_volumes, 0, sizeof g_filter_volumes);
    g_bypass_volume = g_filter_oldvolume = 0;
    g_filter_starttime = g_filter_lasttime = UTIL_ftime();
    g_filter_lpmsum = 0;
    g_filter_nsamples = 0;
}

void send_state(BOOL save)
{
    update_volumes();
    NET_FILTER_Status s = {};
    s.bypassed = g_bypassed;
    s.done = g_done;
    s.changing = g_changing;
    s.current_filter = g_current_filter;
    s.time_started = g_filter_start;
    s.time_next = g_filter_next;
    memcpy(s.volumes, g_filter_volumes, sizeof s.volumes);
    s.V_bypass = g_bypass_volume;
    KIVMSG_queue_message(&g_lnk, MSG_FILTER_STATUS, save ? 15 : 7, nullptr, &s, sizeof s,
                         "NET_FILTER_Status");
    g_got_state = TRUE;
}

void set_bypass(BOOL enable)
{
    if (g_bypassed == enable)
        return;
    if (enable) {
        // The running segment still belongs to the target being left, so its volume is stored
        // before g_filter_oldvolume is loaded for the new one.
        g_filter_volumes[g_current_filter] = calc_accum();
        g_filter_oldvolume = g_bypass_volume;
        g_filter_id = g_changing ? -1 : 0;
        set_carousel(0);
    } else {
        g_bypass_volume = calc_accum();
        g_filter_oldvolume = g_filter_volumes[g_current_filter];
        if (g_changing) {
            g_filter_id = -1;
            set_carousel(0);
        } else {
            g_filter_id = short(g_current_filter + 1);
            set_carousel_filter();
        }
    }
    new_segment(g_filter_oldvolume);
    // Must change before send_state, whose update_volumes picks its target by this flag and would
    // otherwise write the new segment's volume into the old target.
    g_bypassed = enable;
    FILTER_state_change();
    if (g_got_state)
        send_state(TRUE);
}

/* Removes the lock without a change of the bypass; TRUE when any was held. */
BOOL drop_lock(int id, const char *name)
{
    size_t before = g_bypass_locks.size();
    // Both id and name must match, so two programs can use the same id. The comparison stops at 31
    // characters, the most a stored name holds.
    std::erase_if(g_bypass_locks, [&](const bypass_lock &l) {
        return l.id == id && strncmp(l.name, name, sizeof l.name - 1) == 0;
    });
    return g_bypass_locks.size() != before;
}

void add_own_lock(int id)
{
    FILTER_add_lock(id, g_logname);
}

void delete_advance(void)
{
    EVENTAT_delete(g_eva_advance_filter);
    g_eva_advance_filter = nullptr;
}

void advance_filter(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *param)
{
    if (g_current_filter == 7) {
        g_eva_advance_filter = nullptr; /* not re-armed: the rotation is over */
        // Adding the lock enters the bypass, which stores the last volume under g_current_filter.
        // Position 7 must therefore still be set here; resetting it first would credit that volume
        // to filter 1.
        add_own_lock(OWN_LOCK_DONE);
        g_filter_next = MISSING_VALUE;
        g_current_filter = 0;
        g_done = TRUE;
        send_state(TRUE);
        return;
    }
    BYTE *align = static_cast<BYTE *>(param);
    FTIME next;
    // The first advance of a rotation is put on the time grid and clears the byte; later ones just
    // add the period. An event armed by FILTER_restore has no byte and adds the period from the
    // start.
    if (align && *align) {
        next = FILTER_align_next_time(g_filter_conf.grid, ev->time);
        *align = 0;
    } else {
        next = ev->time + FILTER_period(g_filter_conf.grid);
    }
    action->repeat_time = next;
    // During a bypass the running segment belongs to the bypass volume, so the position moves on
    // without touching it. The index + 1 below is at most 7, because position 7 returned above.
    if (!g_bypassed) {
        g_filter_volumes[g_current_filter] = calc_accum();
        new_segment(g_filter_volumes[g_current_filter + 1]);
    }
    ++g_current_filter;
    g_filter_id = short(g_current_filter + 1);
    g_filter_start = ev->time;
    g_filter_next = next;
    if (!g_bypassed) {
        set_carousel_filter();
        FILTER_state_change();
    }
    send_state(TRUE);
}

void begin_rotation(void)
{
    reset_accumulators();
    drop_lock(OWN_LOCK_DONE, g_logname);
    g_done = g_changing = FALSE;
    // Other programs' locks outlive a new rotation and keep the bypass on.
    if (g_bypass_locks.empty())
        g_bypassed = FALSE;
    FTIME now = UTIL_ftime(), first;
    // Position 0 is used for blanktime seconds only when there is a blank period and no bypass.
    // Otherwise the rotation starts at position 1 and its first advance already falls on the grid.
    if (g_filter_conf.blanktime > 0 && !g_bypassed) {
        g_current_filter = 0;
        first = now + g_filter_conf.blanktime;
    } else {
        g_current_filter = 1;
        first = FILTER_align_next_time(g_filter_conf.grid, now);
    }
    if (!g_bypassed) {
        g_filter_id = short(g_current_filter + 1);
        set_carousel_filter();
    }
    g_filter_start = now;
    g_filter_next = first;
    delete_advance();
    BYTE align = 1;
    g_eva_advance_filter = EVENTAT_add(first, advance_filter, &align, sizeof align);
}

/* A volume of a replayed status; missing (or not a number at all) counts as none. */
double kept_volume(double v)
{
    return UTIL_is_missing(v) || !std::isfinite(v) ? 0 : v;
}

void broadcast_state(const EVENTAT_event_params *ev, EVENTAT_event_action *action, void *)
{
    send_state(FALSE);
    IO_set_digital(&g_lnk, g_filter_conf.carousel_list.c_str(), g_carousel_word, 0xFFFFFFFFu);
    FILTER_heaters_resend();
    // Counted from the present time, so a late call is not followed by a burst of catching up.
    action->repeat_time = ev->now + 1.0;
}

} // namespace

const LOG_map_defn g_filter_lmd[] = {
    {"Fn", "%hd", "-9", LVT_WORD, &g_filter_id, nullptr, nullptr, nullptr,
     "Filter ID (0 bypass, -1 changing 1-8 filters)"},
    {"Qt0", "*01.3.02E", nullptr, LVT_DOUBLE, &g_bypass_volume, nullptr, nullptr, nullptr,
     "Bypass volume (m3)"},
    {"Qt1", "*01.3.02E", nullptr, LVT_DOUBLE, &g_filter_volumes[0], nullptr, nullptr, nullptr,
     "Filter 1 (blank) volume (m3)"},
#define FILTER_QT(n) \
    {"Qt" #n, "*01.3.02E", nullptr, LVT_DOUBLE, &g_filter_volumes[n - 1], nullptr, nullptr, \
     nullptr, "Filter " #n " volume (m3)"}
    FILTER_QT(2), FILTER_QT(3), FILTER_QT(4), FILTER_QT(5), FILTER_QT(6), FILTER_QT(7),
    FILTER_QT(8),
#undef FILTER_QT
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void FILTER_state_change(void)
{
    // The record reads the volume variables directly, so callers that need current figures must
    // update them first.
    LOG_write(&g_logfile, &g_lnk, "s", UTIL_ftime());
}

void FILTER_start(void)
{
    g_current_filter = 0;
    g_filter_id = 0;
    g_bypassed = g_changing = g_done = g_got_state = FALSE;
    g_bypass_locks.clear();
    begin_rotation();
    // The delay leaves time for an earlier status to arrive; the first broadcast sets g_got_state,
    // after which FILTER_restore does nothing.
    EVENTAT_add(UTIL_ftime() + 10.0, broadcast_state, nullptr, 0);
}

void FILTER_accumulate_volume(void)
{
    double flow = IO_lookup(g_filter_conf.flow_channel.c_str());
    // Unusable flow counts as a sample of 0, so it lowers the mean: 10 followed by a missing value
    // averages 5.
    if (UTIL_is_missing(flow) || !std::isfinite(flow) || flow < 0)
        flow = 0;
    g_filter_lpmsum += flow;
    ++g_filter_nsamples;
    g_filter_lasttime = UTIL_ftime();
}

void FILTER_add_lock(int id, const char *name)
{
    // A repeated request replaces its own lock, so one removal is enough. FILTER_remove_lock would
    // not do here, as it could lift the bypass in between.
    drop_lock(id, name);
    bypass_lock l = {id, {}};
    UTIL_strncpynt(l.name, name, sizeof l.name);
    g_bypass_locks.push_back(l);
    set_bypass(TRUE);
}

void FILTER_remove_lock(int id, const char *name)
{
    drop_lock(id, name);
    if (g_bypass_locks.empty())
        set_bypass(FALSE);
}

void FILTER_override(BOOL bypass)
{
    g_bypass_locks.clear();
    set_bypass(bypass);
}

void FILTER_change_begin(void)
{
    if (g_changing)
        return;
    BOOL was_bypassed = g_bypassed;
    // Both this flag and g_filter_next are set before the lock is added, because set_bypass
    // chooses the id by g_changing and may send a status at once.
    g_changing = TRUE;
    g_filter_id = -1;
    g_filter_next = MISSING_VALUE; /* no advance is due during a change */
    add_own_lock(OWN_LOCK_CHANGE);
    delete_advance();
    if (was_bypassed) { /* entering the bypass has not recorded the change */
        FILTER_state_change();
        send_state(TRUE);
    }
}

void FILTER_change_end(void)
{
    if (!g_changing)
        return;
    // Leaves the bypass on for now; begin_rotation lifts it after the volumes are zeroed, if no
    // other lock remains.
    drop_lock(OWN_LOCK_CHANGE, g_logname);
    // The final volumes have to be logged before begin_rotation clears them.
    update_volumes();
    FILTER_state_change();
    begin_rotation();
    send_state(TRUE);
    FILTER_state_change();
}

void FILTER_restore(const NET_FILTER_Status &s, const char *source)
{
    if (g_got_state || strcmp(source, g_logname) != 0)
        return;
    reset_accumulators();
    g_bypass_volume = kept_volume(s.V_bypass);
    for (int i = 0; i < 8; ++i)
        g_filter_volumes[i] = kept_volume(s.volumes[i]);
    // The position is used as an array index, so a value outside 0 to 7 becomes 0.
    g_current_filter = s.current_filter >= 0 && s.current_filter <= 7 ? s.current_filter : 0;
    g_done = s.done != 0;
    g_bypassed = s.bypassed != 0;
    g_changing = s.changing != 0;
    /* No advance due means the rotation is over, except during a change, which has none. */
    if (!g_changing &&
        (UTIL_is_missing(s.time_next) || !std::isfinite(s.time_next) || s.time_next <= 0))
        g_done = TRUE;
    // With the bypass already on, the locks added below find nothing to switch and leave the
    // restored volumes alone.
    if (g_done || g_changing)
        g_bypassed = TRUE;
    // The next segment continues from the restored volume of the current target.
    g_filter_oldvolume = g_bypassed ? g_bypass_volume : g_filter_volumes[g_current_filter];
    g_filter_id = g_bypassed ? 0 : short(g_current_filter + 1);
    if (g_changing)
        g_filter_id = -1;
    delete_advance();
    if (g_done || g_changing) {
        g_filter_next = MISSING_VALUE;
    } else {
        g_eva_advance_filter = EVENTAT_add(s.time_next, advance_filter, nullptr, 0);
        g_filter_next = s.time_next;
    }
    if (g_done) {
        add_own_lock(OWN_LOCK_DONE);
        g_current_filter = 0;
    }
    if (g_changing)
        add_own_lock(OWN_LOCK_CHANGE);
    if (g_bypassed)
        set_carousel(0);
    else
        set_carousel_filter();
    g_got_state = TRUE;
    send_state(FALSE);
    FILTER_state_change();
}

void FILTER_cleanup(void)
{
    // Brings the volumes up to the last sample for the closing record.
    update_volumes();
    FILTER_state_change();
    g_bypass_locks.clear();
    set_carousel(0);
}
