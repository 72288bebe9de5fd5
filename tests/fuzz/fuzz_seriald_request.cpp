/* Fuzzes the serial server's request decoding as a connection sees it: the bytes arrive in
 * pieces of every size (the first byte chooses it) and are decoded from the front of what is
 * at hand, each time from a buffer of exactly that many bytes, so a read past them fails.
 * A decoded request takes exactly its header, size and data, its data size is one its kind
 * takes and its timeouts are numbers that are not negative; an incomplete one takes nothing;
 * a bad header ends the stream, as it ends the connection. */
#include "request_frame.h"
#include "requests.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t HEAD = sizeof(SERIALD_request_header) + SERIALD_SIZE_FIELD;

DWORD size_field(const char *bytes)
{
    DWORD size;
    memcpy(&size, bytes + sizeof(SERIALD_request_header), sizeof size);
    return size;
}

void check_request(const char *bytes, size_t n, const Request &r, size_t used)
{
    const RequestKind *kind = request_kind(r.kind);
    if (!kind || used != HEAD + r.data.size() || used > n)
        abort();
    if (r.data.size() < kind->min_size || r.data.size() > kind->max_size)
        abort();
    if (memcmp(r.data.data(), bytes + HEAD, r.data.size()) != 0)
        abort();
    if (!std::isfinite(r.timeout) || !std::isfinite(r.burst) || r.timeout < 0 || r.burst < 0)
        abort();
}

/* Decodes what `in` holds from its front; false once the stream is broken. */
bool drain(std::string &in)
{
    for (;;) {
        size_t n = in.size();
        std::unique_ptr<char[]> exact(new char[n]);
        memcpy(exact.get(), in.data(), n);
        Request r;
        size_t used = 99;
        const char *why = nullptr;
        Decoded d = decode_request(exact.get(), n, r, used, why);
        if (d == Decoded::Bad) {
            if (n < HEAD || !why || !*why)
                abort();
            return false;
        }
        if (d == Decoded::NeedMore) {
            if (used != 0 || (n >= HEAD && n >= HEAD + size_field(exact.get())))
                abort();
            return true;
        }
        check_request(exact.get(), n, r, used);
        in.erase(0, used);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t piece = size_t(data[0]) * 5 + 1;
    data++;
    size--;
    std::string in;
    while (size > 0) {
        size_t n = piece < size ? piece : size;
        in.append((const char *)data, n);
        if (!drain(in))
            return 0;
        data += n;
        size -= n;
    }
    return 0;
}
