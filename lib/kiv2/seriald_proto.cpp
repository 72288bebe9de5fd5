/* Facts both ends of the serial server's socket agree on: where the socket is, and where a
 * read's segment ends for a terminator set. */
#include "seriald_proto.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Works out the server's socket path from the environment and finds segment ends in received
// bytes. The socket path is built on the runtime directory, and text that does not fit is reported
// as failure, not passed on cut short. The segment search keeps no state between calls: it only
// reports offsets, and dropping the used bytes is left to the caller.
BOOL SERIALD_runtime_dir(char *out, size_t size)
{
    if (!out || size == 0)
        return FALSE;
    const char *rundir = getenv("KIV2_RUNDIR");
    const char *kiv = getenv("KIV");
    int n;
    if (rundir && *rundir)
        n = snprintf(out, size, "%s", rundir);
    else if (kiv && *kiv)
        n = snprintf(out, size, "%s/var/run", kiv);
    else
        n = snprintf(out, size, "/tmp/kiv2-%u/run", (unsigned)getuid());
    // snprintf returns the length the full text needs, so a result equal to size already means the
    // terminator displaced a character.
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

BOOL SERIALD_socket_path(char *out, size_t size)
{
    char dir[512];
    if (!SERIALD_runtime_dir(dir, sizeof dir))
        return FALSE;
    int n = snprintf(out, size, "%s/%s", dir, SERIALD_SOCKET_NAME);
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

static bool is_term(BYTE b, const BYTE *terms, size_t nterms)
{
    return memchr(terms, b, nterms) != nullptr;
}

// With terminators CR and LF and skip_empty, "\n\rAB\r\nCD" gives skip 2, length 2 and used 6,
// leaving "CD". Without skip_empty the same data gives an empty segment with used 1.
BOOL SERIALD_find_segment(const BYTE *data, size_t size, const BYTE *terms, size_t nterms,
                          BOOL skip_empty, size_t *skip, size_t *length, size_t *used)
{
    size_t start = 0;
    if (skip_empty)
        while (start < size && is_term(data[start], terms, nterms))
            ++start;
    *skip = start;
    size_t end = start;
    while (end < size && !is_term(data[end], terms, nterms))
        ++end;
    *length = end - start;
    // No terminator yet: used covers just the leading terminators, so the partial segment stays
    // and is scanned again on the next call.
    if (end == size) {
        *used = start;
        return FALSE;
    }
    size_t next = end + 1;
    if (skip_empty)
        while (next < size && is_term(data[next], terms, nterms))
            ++next;
    *used = next;
    return TRUE;
}
