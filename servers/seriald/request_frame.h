/* A request as it comes off a connection's byte stream: header, data size and data, checked
 * against the sizes of its kind before anything is queued. Pure: no socket, no state. */
#ifndef SERIALD_REQUEST_FRAME_H
#define SERIALD_REQUEST_FRAME_H

#include "client.h"

#include <cstddef>

enum class Decoded { NeedMore, Request, Bad };

/* Decodes the request at the front of the `n` bytes at `bytes`, reading none beyond them.
 *   Request   `out` holds its kind, timeouts (never negative) and data; `used` the bytes
 *             it took
 *   NeedMore  the request is not whole yet; nothing was taken
 *   Bad       an unknown kind, a data size the kind does not take or a timeout that is no
 *             number: `why` says which, and the connection cannot go on
 * A bad header is found as soon as the header is at hand, before its data arrives. */
Decoded decode_request(const char *bytes, size_t n, Request &out, size_t &used,
                       const char *&why);

#endif
