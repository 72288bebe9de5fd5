/* KIVMSG receiving: handing messages to the program, the instrument table that the
 * registrations and departures keep, and the hooks of the library's own layers. */
#include "kivmsg_link.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

/* Registrations enter the table before the program sees them, departures leave it after, so a
 * procedure can look up the instrument a message is about. */
void note_registration(kivmsg_link_s *l, const kivmsg_item &item)
{
    // The memcpy below fills a whole structure, so only an exact size is accepted. Other payloads
    // leave the table alone, but hand_out still goes on to deliver the message.
    if (item.type != MSG_SERVER_INSTRUMENTINFO || item.data.size() != sizeof(NET_SERVER_InstrumentInfo))
        return;
    NET_SERVER_InstrumentInfo info;
    memcpy(&info, item.data.data(), sizeof info);
    std::lock_guard<std::mutex> lock(l->mtx);
    l->table.set(item.source, info);
}

void note_departure(kivmsg_link_s *l, const kivmsg_item &item)
{
    if (item.type != MSG_NOTIFY_CLIENT_TERMINATE)
        return;
    std::lock_guard<std::mutex> lock(l->mtx);
    l->table.drop(item.source);
}

void hand_out(KIVMSG_link *link, kivmsg_link_s *l, kivmsg_item &item, KIVMSG_msg_proc proc,
              void *user)
{
    note_registration(l, item);
    // The hooks are copied so that they and the procedure run without the lock; they may then call
    // KIVMSG_add_hook or the table lookups, which take the same non-recursive mutex. A hook
    // removed during the loop still gets this message.
    std::vector<std::pair<KIVMSG_hook_proc, void *>> hooks;
    bool to_program, to_hooks;
    {
        std::lock_guard<std::mutex> lock(l->mtx);
        to_program = KIVMSG_delivers(l->name, l->filters, l->table, item.type, item.flags,
                                     item.source, item.dest);
        // Hooks see whatever the program gets. Once the program has filters, they also get what
        // only a library filter matches: if the program asked for type A and a layer for type B, a
        // B message reaches the hooks alone.
        to_hooks = to_program ||
                   (!l->filters.empty() && !l->library_filters.empty() &&
                    KIVMSG_filters_match(l->library_filters, item.type, item.source, l->table));
        if (to_hooks)
            hooks = l->hooks;
    }
    if (to_hooks) {
        KIVMSG_proc_msg pm;
        pm.msg = NETPACK_find_msg_by_type(item.type);
        pm.dsd = item.data.empty() ? nullptr : NETMSG_find_ds_of_type(item.type);
        pm.flags = item.flags;
        // The names and data point into the item, so a callee must copy what it wants to keep
        // after its call.
        pm.src_name = item.source.c_str();
        pm.dest_name = item.dest.c_str();
        pm.pds = item.data.empty() ? nullptr : item.data.data();
        pm.ds_size = item.data.size();
        // Hooks run first, in the order they were added, so the library layers have handled a
        // message before the program sees it.
        for (auto &hook : hooks)
            hook.first(link, &pm, hook.second);
        if (to_program && proc)
            proc(&pm, user);
    }
    note_departure(l, item);
}

} // namespace

void KIVMSG_process_messages(KIVMSG_link *link, KIVMSG_msg_proc proc, void *user)
{
    kivmsg_link_s *l = kivmsg_get(link);
    /* A procedure that processes again from inside its call would hand messages out of order. */
    if (!l || l->processing.exchange(true))
        return;
    std::deque<kivmsg_item> batch;
    // The queue is taken once per call, so the loop is not prolonged by messages that arrive while
    // callbacks run.
    l->engine.take(batch);
    for (kivmsg_item &item : batch)
        hand_out(link, l, item, proc, user);
    l->processing = false;
}

BOOL KIVMSG_filter_name_and_tag(KIVMSG_link *link, const char *source, const char *tag)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!source || !tag)
        return FALSE;
    // Without a link there is no table to look tags up in, so only an identical name matches.
    if (!l)
        return strcmp(source, tag) == 0;
    std::lock_guard<std::mutex> lock(l->mtx);
    return l->table.name_or_tag(source, tag);
}

NET_SERVER_InstrumentInfo *KIVMSG_instrument_info_by_name(KIVMSG_link *link, const char *name)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l || !name)
        return nullptr;
    std::lock_guard<std::mutex> lock(l->mtx);
    return l->table.find(name);
}

BOOL KIVMSG_add_hook(KIVMSG_link *link, KIVMSG_hook_proc proc, void *user)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l || !proc)
        return FALSE;
    std::lock_guard<std::mutex> lock(l->mtx);
    // Procedure and user pointer together identify a hook: the same pair is kept once and still
    // gives TRUE, while the same procedure with another pointer is a second hook.
    if (std::find(l->hooks.begin(), l->hooks.end(), std::make_pair(proc, user)) == l->hooks.end())
        l->hooks.emplace_back(proc, user);
    return TRUE;
}

void KIVMSG_remove_hook(KIVMSG_link *link, KIVMSG_hook_proc proc, void *user)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return;
    std::lock_guard<std::mutex> lock(l->mtx);
    std::erase(l->hooks, std::make_pair(proc, user));
}
