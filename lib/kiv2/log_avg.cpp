/* LOG_avg_: the averaging control. It follows the station's bypass, contamination and flush
 * messages, says whether samples may enter averages now, and keeps the system flags word of
 * the running average period. */
#include "log.h"

#include "log_bus.h"
#include "netmsg.h"
#include "util.h"

#include <cmath>
#include <cstring>
#include <string>

// What holds now, as the last messages gave it; the bits gathered over a period live in
// systemflags instead. The initial values block nothing: no state is set, and flush ends of -1 lie
// before the current time.
struct LOG_avg_control_impl {
    bool during_bypass = false, during_contamination = false, ignore_flush = false;
    bool bypassed = false, contaminated = false;
    FTIME bypass_flush_until = -1, contam_flush_until = -1, flush_until = -1;
    WORD contam_flags = 0;
    // NAN equals no time, so the first average message is taken as new.
    FTIME last_avg = NAN;
};

namespace {

using kiv2_log::Message;

/* A key of the program's subtree, else the station-wide one at the root. */
bool setting(CONF_node *root, CONF_node *local, const char *key)
{
    // A key present in the program's subtree wins even when it says no; the root is asked only
    // when the subtree lacks it.
    std::string path = std::string("AvgControl;") + key;
    const char *text = CONF_lookup(local, path.c_str());
    if (!text)
        text = CONF_lookup(root, path.c_str());
    return CONF_bool(text, FALSE);
}

// The three ends are kept apart so that a bypass or contamination message replaces only its own.
// The comparison is strict: at the end time itself the flush is over.
bool flushing(const LOG_avg_control_impl *c, FTIME now)
{
    return now < c->flush_until || now < c->bypass_flush_until || now < c->contam_flush_until;
}

// ignore_flush lifts only the flush condition; a bypass or contamination still blocks unless its
// own setting allows it.
bool averaging(const LOG_avg_control_impl *c, FTIME now)
{
    if (c->bypassed && !c->during_bypass)
        return false;
    if (c->contaminated && !c->during_contamination)
        return false;
    return c->ignore_flush || !flushing(c, now);
}

WORD state_bits(const LOG_avg_control_impl *c, FTIME now)
{
    WORD bits = 0;
    if (c->bypassed)
        bits |= LOG_SF_BYPASSED;
    if (c->contaminated)
        bits |= LOG_SF_CONTAMINATED;
    if (flushing(c, now))
        bits |= LOG_SF_FLUSHING;
    // The message's bits 2 and 4 become 0x0010 and 0x0020. They only tell the criterion;
    // averaging() doesn't look at them.
    if (c->contam_flags & 2)
        bits |= LOG_SF_CONTAM_COUNT;
    if (c->contam_flags & 4)
        bits |= LOG_SF_CONTAM_WIND;
    if (!averaging(c, now))
        bits |= LOG_SF_NOT_AVERAGING;
    return bits;
}

/* A flush end that is no time counts as none. */
FTIME until(FTIME t)
{
    // An infinite end would otherwise keep the flush running for good.
    return std::isfinite(t) ? t : -1;
}

// Leaves `out` untouched unless the data has exactly the size of T.
template <class T> bool take(const Message &m, T &out)
{
    if (!kiv2_log::data_ok(m, sizeof out))
        return false;
    memcpy(&out, m.data, sizeof out);
    return true;
}

/* Applies one message; FALSE when it changes nothing. */
bool apply(LOG_avg_control *lac, const Message &m, FTIME now)
{
    LOG_avg_control_impl *c = lac->impl;
    switch (m.type) {
    case MSG_LOG_AVG_BYPASS: {
        NET_LOG_AVG_Bypass b;
        if (!take(m, b))
            return false;
        c->bypassed = b.bypassed != 0;
        // Assigned, not maximised: a newer bypass message may shorten or end its own flush.
        c->bypass_flush_until = until(b.flush_until);
        return true;
    }
    case MSG_LOG_AVG_CONTAMINATION: {
        NET_LOG_AVG_Contamination k;
        if (!take(m, k))
            return false;
        c->contaminated = k.contaminated != 0;
        c->contam_flush_until = until(k.flush_until);
        return true;
    }
    case MSG_LOG_AVG_CONTAM_FLAGS: {
        NET_LOG_AVG_ContamFlags f;
        if (!take(m, f))
            return false;
        c->contam_flags = f.flags;
        return true;
    }
    case MSG_LOG_AVG_FLUSH: {
        NET_LOG_AVG_Flush f;
        if (!take(m, f))
            return false;
        /* A later message never shortens a flush that is running. */
        c->flush_until = std::max(c->flush_until, until(f.flush_until));
        return true;
    }
    case MSG_LOG_NEW_AVERAGE: {
        NET_LOG_NewAverage a;
        // A repeated message must not reset the word again, which would drop bits gathered since
        // the first one.
        if (!take(m, a) || a.starttime == c->last_avg)
            return false;
        c->last_avg = a.starttime;
        /* The data files have written the ending period: the new one starts with the
         * states that hold now. */
        lac->systemflags = WORD((lac->systemflags & ~LOG_SF_LIBRARY_BITS) | state_bits(c, now));
        // The word is already up to date, so on_message() has nothing to add.
        return false;
    }
    default:
        return false;
    }
}

// Bits are only added here, so a state that ends within the period stays marked until the next
// average message. One `now` serves both steps, so they judge the flush ends alike.
void on_message(LOG_avg_control *lac, const Message &m)
{
    FTIME now = UTIL_ftime();
    if (apply(lac, m, now))
        lac->systemflags |= state_bits(lac->impl, now);
}

} // namespace

BOOL LOG_avg_control_init(LOG_avg_control *lac, CONF_node *root, CONF_node *local)
{
    if (!lac)
        return FALSE;
    try {
        lac->impl = new LOG_avg_control_impl;
        lac->impl->during_bypass = setting(root, local, "AverageDuringBypass");
        lac->impl->during_contamination = setting(root, local, "AverageDuringContamination");
        lac->impl->ignore_flush = setting(root, local, "IgnoreFlush");
        lac->systemflags = 0;
        return TRUE;
    } catch (const std::exception &) {
        // With a null impl the other calls still work: averaging is TRUE and the flags are 0.
        lac->impl = nullptr;
        return FALSE;
    }
}

void LOG_avg_register_link(LOG_avg_control *lac, KIVMSG_link *link)
{
    if (!lac || !lac->impl || !link)
        return;
    // The listener keeps `lac` itself, so the struct must stay at its address until
    // LOG_avg_control_delete. Registering again replaces the earlier link, since impl is the owner
    // key.
    kiv2_log::listen(link, lac->impl, kiv2_log::Order::controls,
                     [lac](const Message &m) { on_message(lac, m); });
}

BOOL LOG_avg_averaging(LOG_avg_control *lac)
{
    if (!lac || !lac->impl)
        return TRUE;
    FTIME now = UTIL_ftime();
    // Asking also marks the current states in the period's word.
    lac->systemflags |= state_bits(lac->impl, now);
    return averaging(lac->impl, now);
}

WORD LOG_avg_effective_flags(LOG_avg_control *lac)
{
    if (!lac || !lac->impl)
        return 0;
    FTIME now = UTIL_ftime();
    // Leaves systemflags unchanged and, unlike it, omits states that have already ended.
    return WORD((lac->systemflags & ~LOG_SF_LIBRARY_BITS) | state_bits(lac->impl, now));
}

void LOG_avg_control_delete(LOG_avg_control *lac)
{
    if (!lac || !lac->impl)
        return;
    // Unlisten first: the listener uses impl without checking it.
    kiv2_log::unlisten(lac->impl);
    delete lac->impl;
    lac->impl = nullptr;
}
