/* KIVMSG sending: messages, monitor texts, subscriptions and the instrument's registration. */
#include "kivmsg_link.h"
#include "kivmsg_name.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

/* Types that only the link and the server exchange; a program never sends them itself. */
bool is_bus_own(int type)
{
    // Only message_ok asks this. The link's own requests go straight to kivmsg_send, which is how
    // send_filter can send NET_SERVER_ADDFILTER.
    switch (type) {
    case MSG_SERVER_CLIENTHANDSHAKE:
    case MSG_SERVER_HEARTBEAT:
    case MSG_SERVER_SERVERHANDSHAKE:
    case MSG_SERVER_TERMINATE:
    case NET_SERVER_ADDFILTER:
    case NET_SERVER_DELETFILTER:
    case MSG_NOTIFY_CLIENT_TERMINATE:
        return true;
    default:
        return false;
    }
}

/* The catalogue's word on a message a program wants to send; FALSE with the reason reported. */
bool message_ok(const NETMSG_entry *entry, int type, const void *data, size_t size,
                const char *ds_name)
{
    // This test has to come first, because the later reports read the entry's name.
    if (!entry) {
        LIBKIV_report("message of unknown type %d not sent", type);
        return false;
    }
    if (is_bus_own(type)) {
        LIBKIV_report("%s is the bus's own message; not sent", entry->name);
        return false;
    }
    if (size && !data) {
        LIBKIV_report("%s without its %zu data bytes; not sent", entry->name, size);
        return false;
    }
    if (!NETMSG_size_ok(type, size)) {
        const NETDSD_entry *ds = NETMSG_find_ds_of_type(type);
        if (ds)
            LIBKIV_report("%s with %zu data bytes, not the %zu of %s; not sent", entry->name,
                          size, ds->total_size, ds->name);
        else
            LIBKIV_report("%s with %zu data bytes, but it carries none; not sent", entry->name,
                          size);
        return false;
    }
    // The structure name is an optional cross-check: NULL, an empty name or a message without data
    // skips it.
    if (size && ds_name && *ds_name && strcmp(ds_name, entry->ds_tie) != 0) {
        LIBKIV_report("%s carries %s, not %s; not sent", entry->name, entry->ds_tie, ds_name);
        return false;
    }
    return true;
}

} // namespace

BOOL kivmsg_send(kivmsg_link_s *l, int type, uint32_t flags, const char *dest, const void *data,
                 size_t size)
{
    // The type must be in the catalogue, since the entry is used below without a test;
    // KIVMSG_queue_message makes sure of that through message_ok.
    const NETMSG_entry *entry = NETPACK_find_msg_by_type(type);
    std::string to = dest ? dest : "";
    if (to.size() >= KIVMSG_FRAME_NAME_SIZE) {
        LIBKIV_report("%s to \"%s\" not sent: a bus name has at most %d characters",
                      entry->name, to.c_str(), KIVMSG_FRAME_NAME_SIZE - 1);
        return FALSE;
    }
    std::string reason;
    // An empty destination is allowed here although KIVMSG_name_ok would refuse it; it means that
    // no single receiver is named.
    if (!to.empty() && !KIVMSG_name_ok(to, reason)) {
        LIBKIV_report("%s not sent: its destination is no bus name: %s", entry->name, reason.c_str());
        return FALSE;
    }
    // Bit 0 marks a message without a destination, whatever the caller passed: flags 0 becomes 1
    // and 4 becomes 5.
    if (to.empty())
        flags |= 1;
    // KIVMSG_name_ok writes a reason only when it refuses, so the text is still empty here. A
    // failed send that gives no reason returns FALSE without a log line.
    if (!l->engine.send(type, flags, to, data, size, size ? entry->ds_tie : "", reason)) {
        if (!reason.empty())
            LIBKIV_report("%s not sent: %s", entry->name, reason.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL KIVMSG_queue_message(KIVMSG_link *link, int type, DWORD flags, const char *dest,
                          const void *data, size_t size, const char *ds_name)
{
    const NETMSG_entry *entry = NETPACK_find_msg_by_type(type);
    // The message is checked before the link is looked up, so a malformed one is reported as such
    // even while disconnected.
    if (!message_ok(entry, type, data, size, ds_name))
        return FALSE;
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l) {
        LIBKIV_report("%s not sent: the bus link is not connected", entry->name);
        return FALSE;
    }
    return kivmsg_send(l, type, flags, dest, data, size);
}

BOOL KIVMSG_writemonitor(KIVMSG_link *link, int error, FTIME msgtime, const char *fmt, ...)
{
    // The whole structure goes out whatever the length of the text, so it is zeroed first to keep
    // stale stack bytes off the bus.
    NET_LOG_MonitorMessage m = {};
    m.flags = error ? 1 : 0;
    m.msgtime = msgtime;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(m.msg, sizeof m.msg, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs without its terminator, so a result equal
    // to the buffer size already means that one character was lost.
    if (n >= int(sizeof m.msg))
        LIBKIV_report("monitor text of %d characters cut to %zu", n, sizeof m.msg - 1);
    return KIVMSG_queue_message(link, MSG_LOG_MONITOR, 1, nullptr, &m, sizeof m,
                                "NET_LOG_MonitorMessage");
}

namespace {

BOOL send_filter(kivmsg_link_s *l, const KIVMSG_filter &filter)
{
    // Zero filling ends the tag and group after their last byte. The copies below check no bounds,
    // so the filter must come with texts that fit, as made by KIVMSG_filter_make.
    NET_SERVER_Filter wire = {};
    wire.msg = filter.type;
    memcpy(wire.tag, filter.tag.data(), filter.tag.size());
    memcpy(wire.group, filter.group.data(), filter.group.size());
    return kivmsg_send(l, NET_SERVER_ADDFILTER, 0, nullptr, &wire, sizeof wire);
}

} // namespace

BOOL KIVMSG_add_filter(KIVMSG_link *link, int a, int b, int c, int type, int d, const char *tag,
                       const char *group)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return FALSE;
    if (a != 1 || b != 0 || c != 0 || d != 0) {
        LIBKIV_report("bus filter with arguments %d, %d, %d, %d refused: only 1, 0, 0, 0 is known",
                      a, b, c, d);
        return FALSE;
    }
    KIVMSG_filter filter;
    std::string reason;
    if (!KIVMSG_filter_make(type, tag, group, filter, reason)) {
        LIBKIV_report("%s; not set", reason.c_str());
        return FALSE;
    }
    std::vector<KIVMSG_filter> library;
    {
        std::lock_guard<std::mutex> lock(l->mtx);
        /* Until now the link took everything; from now on the library's wants must be asked for. */
        if (l->filters.empty())
            library = l->library_filters;
        l->filters.push_back(filter);
    }
    // Sending waits until the lock is released. If the library wants two types, the program's
    // first filter sends three requests and its second sends one.
    BOOL ok = send_filter(l, filter);
    for (const KIVMSG_filter &f : library)
        ok = send_filter(l, f) && ok;
    return ok;
}

BOOL KIVMSG_want_type(KIVMSG_link *link, int type)
{
    kivmsg_link_s *l = kivmsg_get(link);
    KIVMSG_filter filter;
    std::string reason;
    if (!l || !KIVMSG_filter_make(type, nullptr, nullptr, filter, reason))
        return FALSE;
    bool send_now;
    {
        std::lock_guard<std::mutex> lock(l->mtx);
        // A type already wanted is neither stored nor sent again, so several layers can ask for
        // the same one.
        for (const KIVMSG_filter &f : l->library_filters)
            if (f.type == type)
                return TRUE;
        l->library_filters.push_back(filter);
        // Read under the same lock as the insertion, so a concurrent first KIVMSG_add_filter
        // either finds this filter in its copy or leaves it to be sent here, never both and never
        // neither.
        send_now = !l->filters.empty();
    }
    return send_now ? send_filter(l, filter) : TRUE;
}

BOOL KIVMSG_register_instrument(KIVMSG_link *link, NET_SERVER_InstrumentInfo *ii)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l || !ii)
        return FALSE;
    // Strings are terminated in a copy, which leaves the caller's structure untouched.
    NET_SERVER_InstrumentInfo copy = *ii;
    NETMSG_terminate_strings(NETMSG_find_ds_of_type(MSG_SERVER_INSTRUMENTINFO), &copy);
    return kivmsg_send(l, MSG_SERVER_INSTRUMENTINFO, 1, nullptr, &copy, sizeof copy);
}
