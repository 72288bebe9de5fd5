/* The request kinds of the serial server: one table row per kind, each with the data sizes it
 * accepts, what it needs of the port and the step that serves it. */
#ifndef SERIALD_REQUESTS_H
#define SERIALD_REQUESTS_H

#include "client.h"

#include <cstddef>

enum class Step { Wait, Done };

struct RequestKind {
    const char *name;
    size_t min_size, max_size; /* data sizes; any other closes the connection */
    bool needs_device;         /* the port must be open (a closed one is opened again first) */
    bool acts_on_device;       /* refused while another program holds exclusive use */
    bool immediate;            /* answered on arrival, ahead of the queue */
    /* Serves the request: replies and gives Done, or gives Wait (setting r.wake when it wants
     * to look again before new bytes or the deadline). Called again after every event. */
    Step (*step)(Client &c, Request &r, double now);
};

/* The row of a kind, nullptr for a number that is no kind. */
const RequestKind *request_kind(DWORD kind);

#endif
