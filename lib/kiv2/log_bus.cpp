/* The data file layer's and the averaging control's side of the bus: one hook per link
 * hands its messages to the layers in a fixed order, and their reports go out as monitor
 * messages and MSG_LOG_INFO. */
#include "log_bus.h"

#include "kivmsg.h"
#include "util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace kiv2_log {

namespace {

struct Entry {
    unsigned long id;
    KIVMSG_link *link;
    const void *owner;
    Order order;
    Listener fn;
};

std::mutex g_mutex;
std::vector<Entry> g_entries; /* by order, then by registration */
std::set<KIVMSG_link *> g_hooked;
unsigned long g_next_id = 1;
std::set<int> g_bad_types; /* types whose last message was refused and reported */

void hook(KIVMSG_link *, KIVMSG_proc_msg *pm, void *user)
{
    Message m{int(pm->msg ? pm->msg->msg : -1), int(pm->flags), pm->src_name ? pm->src_name : "",
              pm->dest_name ? pm->dest_name : "", pm->pds, pm->pds ? pm->ds_size : 0};
    deliver(static_cast<KIVMSG_link *>(user), m);
}

bool linked(KIVMSG_link *link)
{
    for (const Entry &e : g_entries)
        if (e.link == link)
            return true;
    return false;
}

/* Keeps the bus hook of a link while the link has listeners. Called with the lock held. */
void update_hook(KIVMSG_link *link)
{
    bool want = linked(link), have = g_hooked.count(link) != 0;
    if (want && !have && KIVMSG_add_hook(link, hook, link))
        g_hooked.insert(link);
    if (!want && have) {
        KIVMSG_remove_hook(link, hook, link);
        g_hooked.erase(link);
    }
}

void remove_locked(const void *owner)
{
    for (auto it = g_entries.begin(); it != g_entries.end(); ++it)
        if (it->owner == owner) {
            KIVMSG_link *link = it->link;
            g_entries.erase(it);
            update_hook(link);
            return;
        }
}

std::string type_name(int type)
{
    const NETMSG_entry *e = NETPACK_find_msg_by_type(type);
    return e ? e->name : "message " + std::to_string(type);
}

} // namespace

void listen(KIVMSG_link *link, const void *owner, Order order, Listener fn)
{
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        remove_locked(owner);
        auto at = std::find_if(g_entries.begin(), g_entries.end(),
                               [order](const Entry &e) { return e.order > order; });
        g_entries.insert(at, Entry{g_next_id++, link, owner, order, std::move(fn)});
        update_hook(link);
    } catch (const std::exception &e) {
        fprintf(stderr, "%scannot follow the logging messages: %s\n", g_dbg_msg_title, e.what());
    }
}

void unlisten(const void *owner)
{
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        remove_locked(owner);
    } catch (const std::exception &) {
        /* the entry is gone or never came; nothing is left to undo */
    }
}

void deliver(KIVMSG_link *link, const Message &msg)
{
    std::vector<unsigned long> ids;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Entry &e : g_entries)
            if (e.link == link)
                ids.push_back(e.id);
    }
    /* A listener may end another (a callback closing its file): each is looked up again
     * just before its turn. */
    for (unsigned long id : ids) {
        Listener fn;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = std::find_if(g_entries.begin(), g_entries.end(),
                                   [id](const Entry &e) { return e.id == id; });
            if (it == g_entries.end())
                continue;
            fn = it->fn;
        }
        try {
            fn(msg);
        } catch (const std::exception &e) {
            fprintf(stderr, "%slogging message %d not handled: %s\n", g_dbg_msg_title, msg.type,
                    e.what());
        }
    }
}

std::string bus_name(KIVMSG_link *link)
{
    return link ? KIVMSG_link_name(link) : "";
}

void send_monitor(KIVMSG_link *link, bool error, const std::string &prefix,
                  const std::string &text)
{
    fprintf(stderr, "%s%s\n", g_dbg_msg_title, text.c_str());
    if (!bus_name(link).empty()) /* a link that never connected carries nothing */
        KIVMSG_writemonitor(link, error ? 1 : 0, floor(UTIL_ftime()), "%s: %s", prefix.c_str(),
                            text.c_str());
}

void send_info(KIVMSG_link *link, bool enabled)
{
    if (bus_name(link).empty())
        return;
    NET_LOG_Info info;
    info.enabled = enabled ? TRUE : FALSE;
    KIVMSG_queue_message(link, MSG_LOG_INFO, 3, nullptr, &info, sizeof info, "NET_LOG_Info");
}

bool data_ok(const Message &msg, size_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (msg.data && msg.size == size) {
        g_bad_types.erase(msg.type);
        return true;
    }
    if (g_bad_types.insert(msg.type).second) {
        std::string why = msg.data ? std::to_string(msg.size) + " bytes of data, not " +
                                         std::to_string(size)
                                   : std::string("no data");
        fprintf(stderr, "%signored %s from \"%s\": %s\n", g_dbg_msg_title,
                type_name(msg.type).c_str(), msg.src, why.c_str());
    }
    return false;
}

} // namespace kiv2_log
