// The incremental search for frames in the bytes of one direction.
#include "framebuf.h"

#include <cstring>

namespace {

void make_room(FRAMEBUF *fb)
{
    if (fb->end - fb->start == FRAMEBUF_SIZE)
        fb->start++;
    if (fb->end < sizeof fb->bytes)
        return;
    size_t n = fb->end - fb->start;
    std::memmove(fb->bytes, fb->bytes + fb->start, n);
    std::memmove(fb->need, fb->need + fb->start, n * sizeof fb->need[0]);
    fb->start = 0;
    fb->end = n;
}

} // namespace

void FRAMEBUF_clear(FRAMEBUF *fb)
{
    fb->start = fb->end = 0;
    fb->has_context = FALSE;
}

void FRAMEBUF_accept(FRAMEBUF *fb, BYTE b, unsigned long context, const FRAMEBUF_reader &read)
{
    make_room(fb);
    fb->bytes[fb->end] = b;
    fb->need[fb->end] = 1; // the new place is read at once
    fb->end++;
    bool all = !fb->has_context || fb->context != context;
    fb->context = context;
    fb->has_context = TRUE;
    size_t p = fb->start;
    while (p < fb->end) {
        size_t avail = fb->end - p;
        if (!all && fb->need[p] != avail) {
            p++; // its verdict stands until it holds the bytes it asked for
            continue;
        }
        FRAMEBUF_verdict v = read(fb->bytes + p, avail);
        if (v.used > 0) {
            fb->start = p + v.used < fb->end ? p + v.used : fb->end;
            p = fb->start; // on from the first byte after the frame
            continue;
        }
        // A place that needs more than can be held loses its first byte before it is whole.
        fb->need[p] = (uint16_t)(v.need > avail && v.need <= FRAMEBUF_SIZE ? v.need : 0);
        p++;
    }
}
