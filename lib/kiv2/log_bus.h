/* What the data file layer and the averaging control need of the bus: the logging messages
 * of a link, handed to them on the program's thread, and the texts they send. Library-
 * internal; programs use the LOG_ calls of log.h. */
#ifndef KIV2_LOG_BUS_H
#define KIV2_LOG_BUS_H

#include "log.h"

#include <cstddef>
#include <functional>
#include <string>

namespace kiv2_log {

/* A received message as the layers see it; valid during the call only. */
struct Message {
    int type;
    int flags;
    const char *src;  /* "" when none */
    const char *dest; /* "" when none */
    const void *data; /* NULL when none */
    size_t size;
};

/* Who sees a link's messages first: the data files write the records of an average period
 * before the averaging controls start the next one. */
enum class Order { files = 0, controls = 1 };

using Listener = std::function<void(const Message &)>;

/* `owner` sees every message that `link` delivers, in KIVMSG_process_messages on the
 * caller's thread, before the program's own message procedure. One listener per owner: a
 * second call moves it. */
void listen(KIVMSG_link *link, const void *owner, Order order, Listener fn);
void unlisten(const void *owner);
/* Hands one message to the listeners of `link` (the bus hook calls it). */
void deliver(KIVMSG_link *link, const Message &msg);

/* The link's bus name ("" when it has none). */
std::string bus_name(KIVMSG_link *link);
/* A monitor message "<prefix>: <text>" (error or not) on `link`, and the text on stderr;
 * without a connected link: stderr only. */
void send_monitor(KIVMSG_link *link, bool error, const std::string &prefix,
                  const std::string &text);
/* MSG_LOG_INFO with the logging state (nothing without a connected link). */
void send_info(KIVMSG_link *link, bool enabled);

/* Checks that a message carries exactly `size` bytes; otherwise reports why on stderr, once
 * until a good message of that type arrives, and gives FALSE. */
bool data_ok(const Message &msg, size_t size);

} // namespace kiv2_log

#endif
