/* FRAMEBUF_: bytes waiting to be read as frames. The search is incremental: a place where a
 * frame may start is read when its first byte arrives and again only once it holds as many
 * bytes as its reader asked for, so a check sum is computed once per place, not once per
 * byte that arrives. The frames taken are those that reading every place again at every byte
 * would take. Pure. */
#ifndef EAVES_FRAMEBUF_H
#define EAVES_FRAMEBUF_H

#include "consts.h"

#include <cstddef>
#include <cstdint>
#include <functional>

/* At most this many bytes are held; the oldest goes first. */
#define FRAMEBUF_SIZE 512

/* What a reader finds at a place: a frame of `used` bytes; or, with `used` 0, no frame
 * before the place holds `need` bytes. A `need` no larger than the bytes it was given means
 * that no frame starts there, whatever follows. */
typedef struct {
    size_t used;
    size_t need;
} FRAMEBUF_verdict;

typedef std::function<FRAMEBUF_verdict(const BYTE *at, size_t avail)> FRAMEBUF_reader;

typedef struct {
    BYTE bytes[2 * FRAMEBUF_SIZE]; /* the held bytes are [start, end); moved to the front
                                    * when the end reaches the array's end */
    uint16_t need[2 * FRAMEBUF_SIZE]; /* per held place: the bytes it must hold before it is
                                       * read again; 0 when no frame starts there */
    size_t start, end;
    unsigned long context; /* what the verdicts held were found under */
    BOOL has_context;
} FRAMEBUF;

void FRAMEBUF_clear(FRAMEBUF *fb);
/* Appends the byte, then takes frames: the first place from the front where `read` finds a
 * frame gives it, and the buffer drops the frame and every byte before it. `context` stands
 * for whatever the reader's verdicts depend on besides the bytes (a module address, the last
 * command): when it differs from the last call's, every held place is read again. */
void FRAMEBUF_accept(FRAMEBUF *fb, BYTE b, unsigned long context, const FRAMEBUF_reader &read);

#endif
