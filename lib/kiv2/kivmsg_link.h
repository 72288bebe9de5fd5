/* The state behind a KIVMSG_link: the engine, the thread that may drive it, and what the
 * program side keeps (filters, the instrument table, the library's hooks). Internal to the
 * KIVMSG_ units. */
#ifndef KIV2_KIVMSG_LINK_H
#define KIV2_KIVMSG_LINK_H

#include "kivmsg.h"
#include "kivmsg_engine.h"
#include "kivmsg_filter.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct kivmsg_link_s {
    kivmsg_engine engine;
    std::string name;
    std::thread thread; /* runs the engine unless the link is in multi mode */
    std::atomic<bool> stop{false};
    std::atomic<bool> processing{false};

    std::mutex mtx; /* guards what follows */
    std::vector<KIVMSG_filter> filters;         /* the program's subscriptions */
    std::vector<KIVMSG_filter> library_filters; /* the library layers', for their hooks only */
    KIVMSG_instrument_table table;
    std::vector<std::pair<KIVMSG_hook_proc, void *>> hooks;
};

/* The link's state, or NULL for a link that is not connected. */
inline kivmsg_link_s *kivmsg_get(KIVMSG_link *link)
{
    return link ? link->lnk : nullptr;
}

/* One line on stderr after the program's title. */

/* Queues a message of the link's own protocol or one already checked. */
BOOL kivmsg_send(kivmsg_link_s *l, int type, uint32_t flags, const char *dest, const void *data,
                 size_t size);

#endif
