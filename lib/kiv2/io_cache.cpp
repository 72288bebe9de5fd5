/* The channel cache, the hook of the channel layer on its links, and the requests a program
 * sends to the owners of channels. */
#include "io_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Keeps the last announced values of each analog channel by name, and queues the requests that go
// to channel owners. Messages enter through hook, which runs on each link given to io_hook_link:
// take_values stores announced values, forget_owner removes those of a departing program, and set
// and resend requests are passed on to the output and input sets. The lookups read the same map
// under the same mutex. Values are stored only between IO_init and IO_cleanup, while the request
// functions at the end use no cache state.
struct Channel {
    double instant = MISSING_VALUE;
    double running = MISSING_VALUE;
    double average = MISSING_VALUE;
    std::string owner; /* the bus name that announced it last */
};

// Guards both g_ready and g_channels.
std::mutex g_mutex;
bool g_ready = false;
std::map<std::string, Channel> g_channels;

// The member pointer picks which of the three values a message updates; the other two keep what
// they had.
void take_values(const KIVMSG_proc_msg *pm, double Channel::*field)
{
    // Requiring the exact size keeps the memcpy below within the payload.
    if (pm->ds_size != sizeof(NET_IO_MultiReal))
        return;
    NET_IO_MultiReal values;
    memcpy(&values, pm->pds, sizeof values);
    // The count comes from the sender, so it is capped at the array's length.
    size_t n = std::min<size_t>(values.n, sizeof values.chans / sizeof values.chans[0]);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Tested under the lock, so a message arriving after IO_cleanup cannot refill the emptied map.
    if (!g_ready)
        return;
    for (size_t i = 0; i < n; i++) {
        const NET_IO_Real &c = values.chans[i];
        if (!c.name[0])
            continue;
        // A new name starts with all three values missing, so a channel known only by its average
        // still gives MISSING_VALUE for its instant.
        Channel &ch = g_channels[c.name];
        ch.*field = c.val;
        // The last announcer owns the whole entry: if A and then B announce a name, A's leaving
        // keeps it and B's leaving removes all three values.
        ch.owner = pm->src_name;
    }
}

/* A program that leaves takes its channels along: nobody vouches for their values any more. */
void forget_owner(const std::string &owner)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::erase_if(g_channels, [&](const auto &entry) { return entry.second.owner == owner; });
}

/* The cache works between IO_init and IO_cleanup; set and resend requests reach the sets
 * whenever a link carries the hook. */
void hook(KIVMSG_link *link, KIVMSG_proc_msg *pm, void *)
{
    switch (pm->msg->msg) {
    case MSG_IO_INSTANT:
        take_values(pm, &Channel::instant);
        break;
    case MSG_IO_RUNNINGAVG:
        take_values(pm, &Channel::running);
        break;
    case MSG_IO_AVG:
        take_values(pm, &Channel::average);
        break;
    case MSG_NOTIFY_CLIENT_TERMINATE:
        forget_owner(pm->src_name);
        break;
    case MSG_IO_SET_REAL:
        if (pm->ds_size == sizeof(NET_IO_Real)) {
            NET_IO_Real request;
            memcpy(&request, pm->pds, sizeof request);
            // Called without g_mutex held, so a set callback may use the lookups without deadlock.
            io_output_request(request.name, request.val);
        }
        break;
    case MSG_IO_RESEND_REAL:
        io_input_resend(link);
        break;
    default:
        break;
    }
}

double lookup(const char *name, double Channel::*field)
{
    if (!name)
        return MISSING_VALUE;
    std::lock_guard<std::mutex> lock(g_mutex);
    // find, unlike operator[], adds no entry for an unknown name.
    auto it = g_channels.find(name);
    return it == g_channels.end() ? MISSING_VALUE : it->second.*field;
}

} // namespace

BOOL io_hook_link(KIVMSG_link *link, const int *types, size_t count)
{
    if (!KIVMSG_add_hook(link, hook, nullptr))
        return FALSE;
    for (size_t i = 0; i < count; i++)
        KIVMSG_want_type(link, types[i]);
    return TRUE;
}

BOOL io_name_fits(const char *name, const char *what)
{
    // Strictly less leaves room for the terminating null, which the copies in IO_set and
    // IO_set_digital rely on.
    if (name && strlen(name) < sizeof(NET_IO_Real::name))
        return TRUE;
    fprintf(stderr, "%s%s: channel name \"%s\" is longer than %zu characters\n", g_dbg_msg_title,
            what, name ? name : "", sizeof(NET_IO_Real::name) - 1);
    return FALSE;
}

BOOL IO_init(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ready = true;
    return TRUE;
}

void IO_cleanup(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ready = false;
    g_channels.clear();
}

BOOL IO_register_link(KIVMSG_link *link)
{
    static const int cache_types[] = {MSG_IO_INSTANT, MSG_IO_RUNNINGAVG, MSG_IO_AVG,
                                      MSG_NOTIFY_CLIENT_TERMINATE, MSG_IO_SET_REAL};
    return io_hook_link(link, cache_types, sizeof cache_types / sizeof cache_types[0]);
}

double IO_lookup(const char *name)
{
    return lookup(name, &Channel::instant);
}

double IO_lookup_runningavg(const char *name)
{
    return lookup(name, &Channel::running);
}

double IO_lookup_avg(const char *name)
{
    return lookup(name, &Channel::average);
}

BOOL IO_set(KIVMSG_link *link, const char *name, double value)
{
    if (!io_name_fits(name, "IO_set"))
        return FALSE;
    NET_IO_Real request = {};
    strcpy(request.name, name);
    request.val = value;
    return KIVMSG_queue_message(link, MSG_IO_SET_REAL, 1, nullptr, &request, sizeof request,
                                "NET_IO_Real");
}

BOOL IO_set_digital(KIVMSG_link *link, const char *names, DWORD bits, DWORD mask)
{
    NET_IO_DigitalOut request = {};
    const size_t slots = sizeof request.info / sizeof request.info[0];
    std::string list = names ? names : "";
    size_t slot = 0;
    // With <=, an empty last name still takes a slot. "a;;b" puts a in slot 0, leaves slot 1 empty
    // and puts b in slot 2; a trailing ';' uses up one more slot.
    for (size_t at = 0; at <= list.size(); slot++) {
        size_t end = std::min(list.find(';', at), list.size());
        std::string name = list.substr(at, end - at);
        at = end + 1;
        // Checked before the slot is written; a list that is too long is refused whole, not cut
        // short.
        if (slot == slots) {
            fprintf(stderr, "%sIO_set_digital: more than %zu channels in \"%s\"; not sent\n",
                    g_dbg_msg_title, slots, list.c_str());
            return FALSE;
        }
        if (!io_name_fits(name.c_str(), "IO_set_digital"))
            return FALSE;
        memcpy(request.info[slot].name, name.c_str(), name.size() + 1);
    }
    request.val = bits;
    request.mask = mask;
    return KIVMSG_queue_message(link, MSG_IO_SET_DIGITAL, 1, nullptr, &request, sizeof request,
                                "NET_IO_DigitalOut");
}

BOOL IO_request_resend_real(KIVMSG_link *link)
{
    return KIVMSG_queue_message(link, MSG_IO_RESEND_REAL, 1, nullptr, nullptr, 0, nullptr);
}

BOOL IO_request_resend_digital(KIVMSG_link *link)
{
    return KIVMSG_queue_message(link, MSG_IO_RESEND_DIGITAL, 1, nullptr, nullptr, 0, nullptr);
}
