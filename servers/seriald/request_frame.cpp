/* Decoding of one request from a connection's bytes (see request_frame.h). */
#include "request_frame.h"

#include "requests.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns the front of a byte buffer into one Request and remembers nothing between calls, so after
// NeedMore the same bytes must be offered again with more behind them. The fixed head, header plus
// size field, is judged first, and data is waited for only when the head is good. `out` is filled
// in the last steps, so NeedMore and Bad leave it as it was.
constexpr size_t REQUEST_HEAD = sizeof(SERIALD_request_header) + SERIALD_SIZE_FIELD;

} // namespace

Decoded decode_request(const char *bytes, size_t n, Request &out, size_t &used,
                       const char *&why)
{
    used = 0;
    if (n < REQUEST_HEAD)
        return Decoded::NeedMore;
    SERIALD_request_header h;
    DWORD size;
    memcpy(&h, bytes, sizeof h);
    memcpy(&size, bytes + sizeof h, sizeof size);
    const RequestKind *kind = request_kind(h.type);
    if (!kind || !std::isfinite(h.timeout) || !std::isfinite(h.burst_timeout) ||
        size < kind->min_size || size > kind->max_size) {
        why = kind ? "bad request size or timeout" : "unknown request kind";
        return Decoded::Bad;
    }
    // n is at least REQUEST_HEAD by now, so the subtraction cannot wrap.
    if (n - REQUEST_HEAD < size)
        return Decoded::NeedMore;
    out.kind = h.type;
    /* Copies first: the packed header's doubles are not aligned for a reference. */
    double timeout = h.timeout, burst = h.burst_timeout;
    out.timeout = std::max(0.0, timeout);
    out.burst = std::max(0.0, burst);
    out.data.assign(bytes + REQUEST_HEAD, size);
    used = REQUEST_HEAD + size;
    return Decoded::Request;
}
