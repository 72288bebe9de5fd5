/* The ORBA client's filter and spot life cycle: the per-report step of each state, the
 * stability, normalisation and change tests, the white filter, the run state's spot advance
 * and transmittance flags, and the resume of a saved position after a restart. */
#include "orba3w.h"

#include "sfmt.h"
#include "util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool missing(double v)
{
    return UTIL_is_missing(v);
}

// Spot 0 fails this test, and so does the number after the last spot, so callers can compute "spot
// + 1" first and test the result afterwards.
bool is_spot(int spot)
{
    return spot >= 1 && spot <= ORBA_SPOTS;
}

// g_flags is derived, so each change to g_persist_flags has to be followed by this call or the
// combined word keeps the old bits.
void update_flags(void)
{
    g_flags = g_avg_flags | g_persist_flags;
}

void clear_normalize(void)
{
    for (AVG_fixed &f : g_normalize_In)
        AVG_fixed_clear(&f);
}

void clear_stablity(void)
{
    // The windows are reached through the shared visitor, which applies the given function to
    // them; the same clear routine serves the normalisation windows above.
    ORBA_each_stablity_window(AVG_fixed_clear);
}

/* A new spot or filter has no transmittance yet: the instant absorption stays missing until
 * the run state computes one, instead of ln(tr / tr) = 0 of the old spot. */
void forget_transmittance(void)
{
    for (int c = 0; c < 3; c++)
        g_current_tr[c] = g_last_instant_tr[c] = MISSING_VALUE;
}

// For callers that have already settled their state: a spot command that cannot be sent ends the
// communication, so the client does not go on believing the instrument moved.
void spot_zero_or_drop(void)
{
    if (!send_set_spot(0))
        ORBA_drop_comms_now();
}

/* The instrument's change flag raised by the client: "stop", then the change. */
void change_start_from_intensities(WORD *flags)
{
    // The test is made here, so callers such as the normalisation and pause steps can call this
    // unconditionally; without a detected change it leaves both state and flags alone.
    if (!check_autochange_start())
        return;
    send_filter_change(TRUE);
    filter_change_start(FALSE, "autodetect");
    *flags |= ORBA_FLAG_CHANGING;
}

// Waits until the three colour windows are full and quiet enough, then takes their averages as the
// spot's reference and enters the run state. While waiting it still watches for a filter being
// removed, since a spot that is not yet normalised would otherwise miss it.
void normalisation_step(WORD *flags)
{
    double worst = MISSING_VALUE;
    bool enough = true;
    for (AVG_fixed &f : g_normalize_In) {
        if (AVG_fixed_n_full(&f) < g_cfg.normalize_n_min) {
            enough = false;
            break;
        }
        // The noisiest colour decides. With deviations of 0.0004, 0.0012 and 0.0006, worst becomes
        // 0.0012, and a limit of 0.001 keeps the spot waiting.
        double rsd = AVG_fixed_rsd(&f);
        if (!missing(rsd) && (missing(worst) || rsd > worst))
            worst = rsd;
    }
    // With a limit set, a deviation that cannot be computed counts as not stable, and a value
    // equal to the limit also waits. A limit of zero or less leaves the number of points as the
    // sole condition.
    if (!enough || (g_cfg.normalize_rsd > 0 && (missing(worst) || worst >= g_cfg.normalize_rsd))) {
        change_start_from_intensities(flags);
        return;
    }
    // run_step divides the sample to reference ratio by these averages, so transmittance starts
    // near 1 on the new spot. They have to be read before the windows are cleared.
    for (int c = 0; c < 3; c++)
        g_filter_In[c] = AVG_fixed_avg(&g_normalize_In[c]);
    clear_normalize();
    g_orba_state = ST_RUN;
    g_save_filter_status = TRUE;
    // Missing values here make run_step take its starting volume and transmittances from the first
    // reports on the new spot, not from the spot before.
    g_last_volume = g_volume = MISSING_VALUE;
    for (double &tr : g_last_tr)
        tr = MISSING_VALUE;
    g_filter_check_time = ORBA_check_time();
    LOG_write(&g_logfile, &g_lnk, "n", UTIL_ftime());
}

/* The run state (1.112): transmittance, the advance to the next spot, transmittance flags. */
void run_step(const ORBA_report &r, WORD *flags)
{
    /* Spot 0 right after a spot command is the instrument still moving, not a new filter. */
    if (ORBA_held_spot(r))
        return;
    // Zero means stay. is_spot further down rejects it, so no separate flag for "advance wanted"
    // is needed.
    int target = 0;
    if (is_spot(r.spot)) {
        for (int c = 0; c < 3; c++) {
            double In = g_filter_In[c], Is = g_current_Isam[c], Ir = g_current_Iref[c];
            /* No light through the spot is a bad reading, not a loaded spot to leave. */
            if (missing(In) || In <= 0 || missing(Is) || Is <= 0 || missing(Ir) || Ir <= 0)
                continue;
            // The ratio is scaled by the clean spot's ratio: with In 0.5, Is 300 and Ir 1000 the
            // transmittance is 0.3 / 0.5 = 0.6. An advance limit of 0.7 for that colour then asks
            // for the next spot; one colour below its limit is enough.
            g_current_tr[c] = g_report_tr[c] = Is / Ir / In;
            if (ORBA_check_time_passed() && g_cfg.advance_spot_tr[c] > 0 &&
                g_current_tr[c] < g_cfg.advance_spot_tr[c])
                target = r.spot + 1;
        }
        // The volume and transmittances are captured as a pair, so both describe the same point on
        // the spot. While the volume is still missing, the capture is repeated on the next report.
        if (missing(g_last_volume)) {
            g_last_volume = g_volume;
            for (int c = 0; c < 3; c++)
                g_last_tr[c] = g_current_tr[c];
        }
    } else {
        // No usable spot and no spot command awaited: sampling starts again at spot 1.
        target = 1;
    }
    // On the last spot the target lies one past the range, so the test fails and the step goes on
    // to the change detection and the flags. When an advance does happen, the volume carried over
    // from a pause is zeroed first because it belongs to the spot being left.
    if (is_spot(target)) {
        g_pause_Qt = 0;
        set_active_spot(target);
        return;
    }
    if (check_autochange_start()) {
        change_start_from_intensities(flags);
        return;
    }
    // Two bits for each colour, and the stronger warning includes the weaker one. For the first
    // colour a transmittance of 0.6 sets 0x0004 and 0.4 sets 0x000C; exactly 0.7 sets neither.
    const WORD low[3] = {0x0004, 0x0010, 0x0040}, lower[3] = {0x000C, 0x0030, 0x00C0};
    for (int c = 0; c < 3; c++) {
        double tr = g_current_tr[c];
        if (missing(tr))
            continue;
        if (tr < 0.5)
            *flags |= lower[c];
        else if (tr < 0.7)
            *flags |= low[c];
    }
    // Reached when this step neither advanced nor began a filter change. A negative time means no
    // bypass period is set.
    if (g_pause_bypass_time >= 0 && UTIL_ftime() < g_pause_bypass_time)
        g_pause_bypassd = TRUE;
}

// During a pause the instrument is expected on spot 0. There a filter change can still be
// detected; on any other spot it is sent back to zero.
void pause_step(const ORBA_report &r, WORD *flags)
{
    if (r.spot == 0) {
        change_start_from_intensities(flags);
        return;
    }
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 1, std::floor(UTIL_ftime()),
                        "%s: Instrument moved out of flow bypass mode, restoring", g_logname);
    spot_zero_or_drop();
}

void white_timeout_step(WORD *flags)
{
    // A negative start time means no change is being timed; filter_change_end sets it so. A
    // timeout of zero or less turns this ending off.
    if (g_filter_change_start_time < 0 || g_cfg.change_end_timeout <= 0 ||
        UTIL_ftime() <= g_filter_change_start_time + g_cfg.change_end_timeout)
        return;
    send_filter_change(FALSE);
    // The state is still the white change at this point, so the current window averages are stored
    // as the white filter without waiting for stability. The flag is then cleared in the caller's
    // word because ORBA_flag_edges takes a set bit outside a change as a new start.
    filter_change_end(FALSE, "timeout");
    *flags &= WORD(~ORBA_FLAG_CHANGING);
}

/* A window of enough points whose average, with the white filter's value, lies in the band. */
bool near_white(const AVG_fixed *f, double white)
{
    // Too few points fail, while a missing average or a missing white value passes: there is
    // nothing to compare, and one dead channel must not hold up the end of a change.
    if (AVG_fixed_n_full(f) < g_cfg.stablity_n_min)
        return false;
    double avg = AVG_fixed_avg(f);
    return missing(avg) || missing(white) || in_relative_band(avg, white, g_cfg.change_end_band);
}

/* The saved position cannot be resumed on its spot: the next spot, or a filter change. */
void filter_status_advance(const char *reason, ...) __attribute__((format(printf, 1, 2)));
void filter_status_advance(const char *reason, ...)
{
    g_filter_check_time = ORBA_check_time();
    SFMT_buffer text;
    SFMT_init(&text);
    int spot = g_filter_status.active_spot;
    // From spot 3 the saved position moves to 4; from spot 8 there is no next one, so the
    // instrument goes to zero and a new filter is required.
    if (spot > 7) {
        send_set_spot(0);
        g_orba_state = ST_REQUIRE_CHANGE;
        SFMT_printf(&text, "%s: Filter change required because ", g_logname);
    } else {
        int n = spot + 1;
        SFMT_printf(&text, "%s: Advancing to spot %d because ", g_logname, n);
        g_pause_Qt = 0;
        // With the flow locked, the new spot cannot be used yet. It is kept in g_pause_spot while
        // the instrument waits on spot 0, and its normalisation is still to be done.
        if (ORBA_flow_locked()) {
            g_pause_spot = WORD(n);
            g_orba_state = ST_PAUSE_SPOT_WAIT_STABLITY;
            spot_zero_or_drop();
        } else {
            set_active_spot(n);
        }
        g_filter_status.active_spot = WORD(n);
    }
    va_list ap;
    va_start(ap, reason);
    // The caller's reason completes the sentence begun above, as in "Advancing to spot 4 because
    // the ORBA time decreased".
    SFMT_valtprintfcat(&text, reason, ap);
    va_end(ap);
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 1, UTIL_ftime(), "%s", SFMT_get_buffer(&text));
    SFMT_destroy(&text);
}

/* A saved status that no state of this client can take: a white filter check from scratch.
 * `why` (printf-style) names the value refused. */
int refuse_saved(const ORBA_report &r, const char *why, ...) __attribute__((format(printf, 2, 3)));
int refuse_saved(const ORBA_report &r, const char *why, ...)
{
    // Clearing this also stops ORBA_keep_spot from steering the instrument towards the refused
    // position.
    g_have_filter_status = FALSE;
    g_orba_state = ST_REQUIRE_WHITE;
    char reason[128];
    va_list ap;
    va_start(ap, why);
    vsnprintf(reason, sizeof reason, why, ap);
    va_end(ap);
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 1, UTIL_ftime(),
                        "%s: Saved filter status refused (%s); white filter check required", g_logname,
                        reason);
    if (r.spot != 0)
        send_set_spot(0);
    return ORBA_END_TRUE;
}

/* The first number of a saved position that is not finite (the missing value is finite), as
 * "name value"; empty when every one is. Taken back, such a number would become the spot's
 * normalisation, volume or down time. */
std::string non_finite_number(const NET_ORBA3W_FilterStatus &fs)
{
    const struct { const char *name; double v; } numbers[] = {
        {"normalisation", fs.In[0]}, {"normalisation", fs.In[1]}, {"normalisation", fs.In[2]},
        {"pause volume", fs.pause_Qt}, {"volume", fs.Qt}, {"time", fs.real_time},
    };
    for (const auto &n : numbers)
        if (!std::isfinite(n.v))
            return std::string(n.name) + (std::isnan(n.v) ? " nan" : n.v > 0 ? " inf" : " -inf");
    return "";
}

int resume_position(const ORBA_report &r, const NET_ORBA3W_FilterStatus &fs)
{
    // The position was saved while sampling. The instrument must show that it is still on the same
    // filter, and if it is on a spot, the same spot with a clock that has not gone back. Failing
    // any of these, the old normalisation no longer applies and the next spot is taken.
    if (fs.paused == 0) {
        if (r.spot != 0 && r.etime < fs.orba_time) {
            filter_status_advance("the ORBA time decreased");
            return ORBA_END_TRUE;
        }
        if (r.spot != 0 && r.spot != fs.active_spot) {
            filter_status_advance("the ORBA spot changed unexpected to %d", r.spot);
            return ORBA_END_TRUE;
        }
        if (r.filter_id != fs.orba_filter_number) {
            filter_status_advance("the ORBA filter ID changed from %d to %d", fs.orba_filter_number,
                                  r.filter_id);
            return ORBA_END_TRUE;
        }
        g_orba_state = fs.status;
        g_save_filter_status = TRUE;
        for (int c = 0; c < 3; c++) {
            g_filter_In[c] = fs.In[c];
            g_last_tr[c] = MISSING_VALUE;
        }
        g_last_spot = fs.active_spot;
        g_last_filter_id = fs.orba_filter_number;
        if (r.spot != 0) {
            g_pause_Qt = fs.pause_Qt;
            // The instrument's own volume is added to what the spot had collected before a pause:
            // 0.12 now and 0.30 carried give 0.42. A missing carried volume counts as zero, but a
            // missing reading leaves the sum missing.
            g_last_volume = missing(r.Qt) ? MISSING_VALUE : r.Qt + (missing(fs.pause_Qt) ? 0 : fs.pause_Qt);
            return ORBA_GO_ON;
        }
        // The instrument has dropped to spot 0, so the whole saved volume becomes the carried part
        // before the old spot is selected again.
        g_pause_Qt = fs.Qt;
        g_last_volume = fs.Qt;
        if (!send_set_spot(fs.active_spot))
            return ORBA_END_FALSE;
        KIVMSG_writemonitor(&g_lnk.msg_lnk, 0, UTIL_ftime(), "%s: Restored active spot to %d", g_logname,
                            fs.active_spot);
        g_filter_check_time = ORBA_check_time();
        return ORBA_END_TRUE;
    }
    // The position was saved during a pause. Any spot other than zero means the spot may have been
    // loaded unseen, so it is given up.
    if (r.spot != 0) {
        filter_status_advance("the ORBA did not stay on spot zero");
        return ORBA_END_TRUE;
    }
    g_pause_spot = fs.active_spot;
    for (int c = 0; c < 3; c++)
        g_filter_In[c] = fs.In[c];
    // A value of 1 is a pause of a spot already normalised, which keeps its volume. Other nonzero
    // values mean the spot still needs normalisation, so its volume starts at zero.
    if (fs.paused == 1) {
        g_pause_Qt = fs.pause_Qt;
        g_volume = fs.pause_Qt; /* the spot's volume so far, as the pause had it */
        g_orba_state = ST_PAUSE_RUN;
    } else {
        g_pause_Qt = 0;
        g_orba_state = ST_PAUSE_SPOT_WAIT_STABLITY;
    }
    // The lock may be gone by the time the position is resumed. The pause state, spot and volume
    // are set before the flow is enabled again.
    if (!ORBA_flow_locked())
        set_flow_disable(FALSE);
    return ORBA_GO_ON;
}

} // namespace

// Gives the time until which reports may still show the instrument as it was before a command.
// With a delay of 5 at time 1000 the result is 1005; without a delay it is -1, which
// ORBA_check_time_passed reads as already over.
FTIME ORBA_check_time(void)
{
    return g_cfg.state_propagate_delay > 0 ? UTIL_ftime() + g_cfg.state_propagate_delay : -1;
}

BOOL ORBA_check_time_passed(void)
{
    return g_filter_check_time < 0 || g_filter_check_time <= UTIL_ftime();
}

// Resets what belongs to the old spot and starts the wait for normalisation. It sends no command,
// so the caller has to select the spot itself, as set_active_spot does.
void spot_advanced(void)
{
    g_filter_check_time = ORBA_check_time();
    g_spot_start_accumulate_time =
        g_cfg.spot_advance_add_delay > 0 ? UTIL_ftime() + g_cfg.spot_advance_add_delay : -1;
    clear_normalize();
    clear_stablity();
    g_orba_state = ST_WAIT_SPOT_STABLITY;
    g_save_filter_status = TRUE;
    broadcast_filter_status();
    g_last_spot = -1;
    g_volume = g_average_pause_start_volume = g_average_pause_end_volume = MISSING_VALUE;
    // A move made now overrides a saved position not yet taken back; left pending, it would be
    // resumed over the new spot.
    g_have_pending_filter_status = FALSE;
    forget_transmittance();
}

void set_active_spot(int spot)
{
    spot_advanced();
    if (!send_set_spot(spot))
        ORBA_drop_comms_now();
}

// Changes the client's own state and sends nothing to the instrument. Callers that detect the
// change themselves send the command first, whereas for one reported by the instrument none is
// needed.
void filter_change_start(BOOL white, const char *source)
{
    g_last_spot = g_last_filter_id = -1;
    g_average_pause_start_volume = g_average_pause_end_volume = MISSING_VALUE;
    g_orba_state = white ? ST_IN_WHITE_CHANGE : ST_IN_FILTER_CHANGE;
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 0, UTIL_ftime(),
                        white ? "%s: White filter change start (%s)" : "%s: Filter change start (%s)",
                        g_logname, source);
    clear_stablity();
    // run_step skips a colour without a reference, so the removed filter's values cannot yield a
    // transmittance for the next one.
    for (double &in : g_filter_In)
        in = MISSING_VALUE;
    clear_normalize();
    // A "not white" verdict belongs to the filter being taken out, so it goes as the changing bit
    // comes on.
    g_persist_flags = WORD((g_persist_flags | ORBA_FLAG_CHANGING) & ~ORBA_FLAG_NOT_WHITE);
    update_flags();
    forget_transmittance();
    broadcast_filter_status();
    g_filter_check_time = ORBA_check_time();
    g_filter_change_start_time = UTIL_ftime();
    g_have_pending_filter_status = FALSE;
}

// With wait set, the windows are emptied and the new filter has to become stable first. Without
// it, the averages already in the windows are accepted at once, which suits callers that have just
// tested them or have run out of time.
void filter_change_end(BOOL wait, const char *source)
{
    g_persist_flags &= WORD(~(ORBA_FLAG_CHANGING | ORBA_FLAG_NOT_WHITE));
    update_flags();
    g_last_spot = g_last_filter_id = -1;
    g_average_pause_start_volume = g_average_pause_end_volume = MISSING_VALUE;
    g_save_filter_status = TRUE;
    // Read before the state is replaced below, because the state is what tells a white filter
    // change from an ordinary one.
    bool white = g_orba_state == ST_IN_WHITE_CHANGE;
    KIVMSG_writemonitor(&g_lnk.msg_lnk, 0, UTIL_ftime(),
                        white ? "%s: White filter change end (%s)" : "%s: Filter change end (%s)",
                        g_logname, source);
    if (wait) {
        g_orba_state = white ? ST_WHITE_END_WAIT_STABLITY : ST_FILTER_END_WAIT_STABLITY;
        broadcast_filter_status();
        clear_normalize();
        clear_stablity();
    } else {
        filter_have_stablity();
    }
    g_last_filter_id = -1;
    g_filter_check_time = ORBA_check_time();
    g_filter_change_start_time = -1;
    g_have_pending_filter_status = FALSE;
}

// Takes the window averages as the new filter's starting intensities, then stores them as the
// white reference or compares them with it, and finally moves to spot 1. The state on entry
// selects between storing and comparing, so callers must not change it beforehand.
void filter_have_stablity(void)
{
    NET_ORBA3W_Intensities &s = g_last_stablity;
    for (int ch = 0; ch < ORBA_CHANNELS; ch++) {
        s.IB[ch] = AVG_fixed_avg(&g_stablity_IB[ch]);
        s.IG[ch] = AVG_fixed_avg(&g_stablity_IG[ch]);
        s.IR[ch] = AVG_fixed_avg(&g_stablity_IR[ch]);
        s.ID[ch] = AVG_fixed_avg(&g_stablity_ID[ch]);
    }
    for (int k = 0; k < ORBA_SPOTS; k++) {
        s.InB[k] = AVG_fixed_avg(&g_stablity_InB[k]);
        s.InG[k] = AVG_fixed_avg(&g_stablity_InG[k]);
        s.InR[k] = AVG_fixed_avg(&g_stablity_InR[k]);
    }
    clear_normalize();
    g_persist_flags &= WORD(~ORBA_FLAG_NOT_WHITE);
    update_flags();
    KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_ORBA3W_LASTSTABLITY, 7, nullptr, &s, sizeof s,
                         "NET_ORBA3W_Intensities");
    if (g_orba_state == ST_IN_WHITE_CHANGE || g_orba_state == ST_WHITE_END_WAIT_STABLITY) {
        g_last_white_filter = s;
        LOG_write(&g_logfile, &g_lnk, "w", UTIL_ftime());
        KIVMSG_queue_message(&g_lnk.msg_lnk, MSG_ORBA3W_WHITEFILTER, 7, nullptr, &g_last_white_filter,
                             sizeof g_last_white_filter, "NET_ORBA3W_Intensities");
    } else if (g_cfg.verify_white_band > 0) {
        const double *white[3] = {g_last_white_filter.InB, g_last_white_filter.InG, g_last_white_filter.InR};
        const double *now[3] = {s.InB, s.InG, s.InR};
        bool is_white = true;
        // One spot and colour outside the band is enough for the verdict. Pairs with a missing
        // value on either side are skipped, so without any white reference the filter passes. The
        // result is a warning flag and a message; sampling starts regardless.
        for (int k = 0; k < ORBA_SPOTS && is_white; k++)
            for (int c = 0; c < 3 && is_white; c++)
                if (double w = ORBA_get(&white[c][k]), n = ORBA_get(&now[c][k]);
                    !missing(w) && !missing(n) && !in_relative_band(n, w, g_cfg.verify_white_band))
                    is_white = false;
        if (!is_white) {
            KIVMSG_writemonitor(&g_lnk.msg_lnk, 1, UTIL_ftime(), "%s: New filter does not appear to be white",
                                g_logname);
            g_persist_flags |= ORBA_FLAG_NOT_WHITE;
            update_flags();
        }
    }
    g_save_filter_status = TRUE;
    // A pause is in force or still remembered, so spot 1 is noted for later and the instrument is
    // held on zero. Otherwise sampling starts on spot 1 directly.
    if (ORBA_flow_locked() || g_pause_spot != 0) {
        g_orba_state = ST_PAUSE_SPOT_WAIT_STABLITY;
        g_pause_spot = 1;
        g_pause_Qt = 0;
        spot_zero_or_drop();
        broadcast_filter_status();
        return;
    }
    g_pause_Qt = 0;
    spot_advanced();
    if (!send_set_spot(1))
        ORBA_drop_comms_now();
    g_filter_check_time = ORBA_check_time();
}

// Each spot and colour window must hold enough points, and the largest deviation among them must
// not exceed the limit.
BOOL check_filter_stablity(void)
{
    double worst = MISSING_VALUE;
    for (int k = 0; k < ORBA_SPOTS; k++)
        for (AVG_fixed *f : {&g_stablity_InB[k], &g_stablity_InG[k], &g_stablity_InR[k]}) {
            if (AVG_fixed_n_full(f) < g_cfg.stablity_n_min)
                return FALSE;
            double rsd = AVG_fixed_rsd(f);
            if (!missing(rsd) && (missing(worst) || rsd > worst))
                worst = rsd;
        }
    // Unlike the normalisation test, a deviation equal to the limit passes here, and so does one
    // that cannot be computed.
    return !(g_cfg.stablity_rsd > 0 && !missing(worst) && worst > g_cfg.stablity_rsd);
}

// Looks for an opened filter holder in the last instant readings: a dark signal too large, or a
// lit signal too small. Modes 1 and 3 enable it. One channel is enough, missing readings are
// ignored, and a limit of zero turns its half off. With a sample limit of 500, a reading of 120
// reports a change.
BOOL check_autochange_start(void)
{
    if (g_cfg.filter_change_detect != 1 && g_cfg.filter_change_detect != 3)
        return FALSE;
    const NET_ORBA3W_Intensities &in = g_last_instant.in;
    for (int ch = 0; ch < ORBA_CHANNELS; ch++) {
        double dark = in.ID[ch];
        if (g_cfg.change_start_dark_limit > 0 && !missing(dark) &&
            std::fabs(dark) > g_cfg.change_start_dark_limit)
            return TRUE;
        if (g_cfg.change_start_sample_limit <= 0)
            continue;
        for (double v : {in.IB[ch], in.IG[ch], in.IR[ch]})
            if (!missing(v) && std::fabs(v) < g_cfg.change_start_sample_limit)
                return TRUE;
    }
    return FALSE;
}

// Modes 2 and 3 enable this. The readings must be stable and, when a band is set, also close to
// the last white filter, since an empty or half-closed holder can be stable too.
BOOL check_autochange_end(void)
{
    if (g_cfg.filter_change_detect != 2 && g_cfg.filter_change_detect != 3)
        return FALSE;
    if (!check_filter_stablity())
        return FALSE;
    if (g_cfg.change_end_band == 0)
        return TRUE;
    // If the signs of a change are still there, ending it now would let the start test open
    // another one on a following step.
    if (g_cfg.filter_change_detect == 3 && check_autochange_start())
        return FALSE;
    const NET_ORBA3W_Intensities &w = g_last_white_filter;
    for (int ch = 0; ch < ORBA_CHANNELS; ch++)
        if (!near_white(&g_stablity_IB[ch], w.IB[ch]) || !near_white(&g_stablity_IG[ch], w.IG[ch]) ||
            !near_white(&g_stablity_IR[ch], w.IR[ch]))
            return FALSE;
    for (int k = 0; k < ORBA_SPOTS; k++)
        if (!near_white(&g_stablity_InB[k], w.InB[k]) || !near_white(&g_stablity_InG[k], w.InG[k]) ||
            !near_white(&g_stablity_InR[k], w.InR[k]))
            return FALSE;
    return TRUE;
}

// Compares the instrument's flag with the client's state and acts when they disagree. The states
// waiting for stability count as not changing, so a flag raised again during that wait starts a
// new change. Nothing is done during the delay after a command, when the flag may still be the old
// one.
void ORBA_flag_edges(WORD flags)
{
    if (!g_have_comms || !ORBA_check_time_passed())
        return;
    bool changing = g_orba_state == ST_IN_FILTER_CHANGE || g_orba_state == ST_IN_WHITE_CHANGE;
    if (!changing && (flags & ORBA_FLAG_CHANGING))
        filter_change_start(FALSE, "instrument");
    else if (changing && !(flags & ORBA_FLAG_CHANGING))
        filter_change_end(TRUE, "instrument");
}

// The wait for a commanded spot ends when the instrument reports any spot or the time allowed runs
// out. After that, spot 0 is taken at its word.
void ORBA_await_spot_update(const ORBA_report &r)
{
    if (r.spot != 0 || UTIL_ftime() > g_awaited_spot_until)
        g_awaited_spot = 0;
}

// Returns the commanded spot while the instrument still reports zero, and 0 when nothing is being
// waited for.
int ORBA_held_spot(const ORBA_report &r)
{
    return r.spot == 0 && is_spot(g_awaited_spot) ? g_awaited_spot : 0;
}

// Runs once for each pending saved status. Saved change states are replayed and "required" states
// are restored. States tied to a spot must pass the checks on serial number, down time and
// position before their normalisation is used again.
int ORBA_resume(const ORBA_report &r, WORD *flags)
{
    if (!g_have_pending_filter_status)
        return ORBA_GO_ON;
    g_have_pending_filter_status = FALSE;
    g_have_filter_status = TRUE;
    g_save_filter_status = TRUE;
    g_need_filter_status = FALSE;
    // A copy, because filter_status_advance writes the new spot into g_filter_status.
    const NET_ORBA3W_FilterStatus fs = g_filter_status;
    // A filter change already under way outranks the saved position. This test and the one on the
    // saved state rely on the numeric order of the state constants.
    if (g_orba_state >= ST_IN_FILTER_CHANGE && g_orba_state <= ST_WHITE_END_WAIT_STABLITY) {
        g_have_filter_status = FALSE;
        return ORBA_GO_ON;
    }
    int s = fs.status;
    if (s < ST_RUN || s > ST_REQUIRE_WHITE)
        return refuse_saved(r, "unknown state %d", s);
    bool on_spot = s == ST_RUN || s == ST_WAIT_SPOT_STABLITY || s == ST_PAUSE_RUN ||
                   s == ST_PAUSE_SPOT_WAIT_STABLITY;
    if (on_spot && fs.active_spot > ORBA_SPOTS)
        return refuse_saved(r, "spot %d", fs.active_spot);
    // Must come before the down time test: a comparison with a NaN time is false, so such a status
    // would pass as recent.
    if (std::string bad = on_spot ? non_finite_number(fs) : ""; !bad.empty())
        return refuse_saved(r, "%s", bad.c_str());
    switch (s) {
    case ST_REQUIRE_CHANGE:
    case ST_REQUIRE_WHITE:
        g_orba_state = s;
        if (r.spot != 0)
            return send_set_spot(0) ? ORBA_END_TRUE : ORBA_END_FALSE;
        return ORBA_GO_ON;
    case ST_IN_FILTER_CHANGE:
    case ST_IN_WHITE_CHANGE:
        if (!(*flags & ORBA_FLAG_CHANGING)) {
            send_filter_change(TRUE);
            *flags |= ORBA_FLAG_CHANGING;
        }
        filter_change_start(s == ST_IN_WHITE_CHANGE, "resume");
        return ORBA_END_TRUE;
    case ST_FILTER_END_WAIT_STABLITY:
    case ST_WHITE_END_WAIT_STABLITY:
        if (*flags & ORBA_FLAG_CHANGING) {
            send_filter_change(FALSE);
            *flags &= WORD(~ORBA_FLAG_CHANGING);
        }
        // filter_change_end works out the kind of change from the current state, so the matching
        // change state is put back before the call. The stability wait then starts over with empty
        // windows.
        g_orba_state = s == ST_FILTER_END_WAIT_STABLITY ? ST_IN_FILTER_CHANGE : ST_IN_WHITE_CHANGE;
        filter_change_end(TRUE, "resume");
        return ORBA_END_TRUE;
    default:
        break;
    }
    // Intensities and normalisation were measured by another instrument, so neither the spot nor
    // the white reference is relied on.
    if (strcmp(fs.serial_number, g_serial_number) != 0) {
        g_orba_state = ST_REQUIRE_WHITE;
        g_have_filter_status = FALSE;
        send_set_spot(0);
        KIVMSG_writemonitor(&g_lnk.msg_lnk, 0, UTIL_ftime(),
                            "%s: White filter check required because ORBA serial number changed from %s to %s",
                            g_logname, fs.serial_number, g_serial_number);
        g_filter_check_time = ORBA_check_time();
        return ORBA_END_TRUE;
    }
    // A saved time of -1 skips this test. With a maximum of 3600, a position saved at 1000 and
    // resumed at 5000 is 4000 old and moves to the next spot.
    if (fs.real_time != -1 && UTIL_ftime() - fs.real_time > g_cfg.resume_maximum_time) {
        filter_status_advance("the system was down for too long");
        return ORBA_END_TRUE;
    }
    return resume_position(r, fs);
}

// Repeats the spot command when the instrument is not where the state needs it: on the active spot
// while sampling, on zero during a pause. With active spot 3 and a report of 0, spot 3 is sent
// again.
int ORBA_keep_spot(const ORBA_report &r)
{
    if (!g_have_filter_status || !ORBA_check_time_passed())
        return ORBA_GO_ON;
    int target;
    if ((g_orba_state == ST_RUN || g_orba_state == ST_WAIT_SPOT_STABLITY) &&
        r.spot != g_filter_status.active_spot)
        target = g_filter_status.active_spot;
    else if ((g_orba_state == ST_PAUSE_RUN || g_orba_state == ST_PAUSE_SPOT_WAIT_STABLITY) && r.spot != 0)
        target = 0;
    else
        return ORBA_GO_ON;
    if (!send_set_spot(target))
        return ORBA_END_FALSE;
    // Leaves the instrument time to move before it is judged again; otherwise the next report,
    // still showing the old spot, would trigger another command.
    g_filter_check_time = UTIL_ftime() + g_cfg.state_propagate_delay;
    return ORBA_END_TRUE;
}

void ORBA_state_step(const ORBA_report &r, WORD *flags)
{
    switch (g_orba_state) {
    case ST_RUN:
        run_step(r, flags);
        break;
    case ST_WAIT_SPOT_STABLITY:
        normalisation_step(flags);
        break;
    case ST_IN_FILTER_CHANGE:
        if (check_autochange_end()) {
            // The windows have just passed the test, so the change ends without a further wait and
            // their averages are used directly.
            send_filter_change(FALSE);
            filter_change_end(FALSE, "autodetect");
            *flags &= WORD(~ORBA_FLAG_CHANGING);
        }
        break;
    case ST_IN_WHITE_CHANGE:
        // Stable readings do not end a white filter change, since they would be judged against the
        // very reference being replaced. In this step it ends by the timeout alone; the
        // instrument's flag is handled in ORBA_flag_edges.
        white_timeout_step(flags);
        break;
    case ST_FILTER_END_WAIT_STABLITY:
    case ST_WHITE_END_WAIT_STABLITY:
        if (check_filter_stablity())
            filter_have_stablity();
        break;
    case ST_PAUSE_RUN:
    case ST_PAUSE_SPOT_WAIT_STABLITY:
        pause_step(r, flags);
        break;
    case ST_REQUIRE_CHANGE:
        if (check_autochange_start())
            change_start_from_intensities(flags);
        else
            g_last_filter_id = g_last_spot = 0;
        break;
    // The intensity test is not consulted here, so a detected change of an ordinary filter cannot
    // stand in for the white filter check.
    case ST_REQUIRE_WHITE:
        g_last_filter_id = g_last_spot = 0;
        break;
    }
}
