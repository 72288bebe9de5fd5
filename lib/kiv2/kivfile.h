/* KIVFILE: buffered, non-blocking file handles (pipes to child programs, the console's
 * stderr pipe) serviced beside the bus link, by a library thread or by the caller's own
 * dispatch loop ("multi" mode).
 *
 * A handle is the descriptor it was made from: after KIVFILE_associate_fh(fd, ...) every
 * call takes that same fd. The handle owns the descriptor; close it only with KIVFILE_close.
 *
 * Service. A handle made without KIVFILE_MULTI is serviced by a library thread that starts
 * with the first such handle and ends with the last (at exit it is stopped and joined, so it
 * never outlives the program's statics). A handle made with KIVFILE_MULTI is
 * serviced only by the caller's loop, which calls KIVFILE_dispatch_init once and then
 * KIVFILE_dispatch_pre_select, pselect, KIVFILE_dispatch_post_select (when descriptors are
 * ready) or KIVFILE_dispatch_loop_continue (timeout or error), all under one mutex of its
 * own. The library keeps a wake-up pipe of its own in the read set, so a write on the
 * caller's thread ends the caller's pselect at once; it needs no thread handle.
 * Every other call is made on the program's threads without that mutex: the library
 * guards its buffers itself. When input arrives the library calls UTIL_wake_yielders().
 *
 * Bounds. A read handle takes lines of up to KIVFILE_MAX_BUFFER bytes (without their line
 * end) and buffers at most KIVFILE_MAX_INPUT bytes, such a line and its end; while full, it
 * stops reading and the writer waits on its pipe. A longer line is dropped whole, up to its
 * end, and counted; it is never handed out in pieces. A write handle never blocks: when its
 * buffer would pass KIVFILE_MAX_BUFFER, the write is refused (-1), counted, and the first
 * refusal after accepted writes is reported once on stderr (unless the handle was made quiet
 * with KIVFILE_set_quiet). It then takes writes again once half the buffer is free and the
 * refused text ended a line, and the unfinished line at the end of its buffer, if none of it
 * went out yet, is dropped with the refused writes, so the reader never gets a line cut
 * short. Write handles carry lines.
 *
 * Peers that end. A write to a reader that has gone reports an error instead of raising
 * SIGPIPE. A read handle whose writer closed keeps every line it holds; a last line
 * without a line end is handed out as a line. Errors and the end are reported through
 * return values; KIVFILE_get_status gives the counters. */
#ifndef KIV2_KIVFILE_H
#define KIV2_KIVFILE_H

#include "consts.h"

#include <pthread.h>
#include <sys/select.h>

#define KIVFILE_READ 0x01  /* input is buffered for the readuntil calls */
#define KIVFILE_WRITE 0x02 /* output is buffered and pushed out */
#define KIVFILE_MULTI 0x04 /* serviced by the caller's dispatch loop (KIVFILE_multi_init) */

/* Largest number of bytes a write handle buffers, and the longest line a read handle takes. */
#define KIVFILE_MAX_BUFFER ((size_t)1 << 20)
/* Longest line end (read terminator) that a longest line may carry. */
#define KIVFILE_MAX_TERM ((size_t)8)
/* Largest number of bytes a read handle buffers: a longest line and its end. */
#define KIVFILE_MAX_INPUT (KIVFILE_MAX_BUFFER + KIVFILE_MAX_TERM)

typedef struct {
    size_t in_buffered;             /* bytes read and not yet taken */
    size_t out_buffered;            /* bytes written and not yet gone out */
    unsigned long overlong_lines;   /* lines dropped: longer than the buffer or the caller's */
    unsigned long dropped_writes;   /* writes refused because the peer does not read */
    unsigned long long dropped_bytes; /* their bytes, and those of the line they would cut */
    BOOL eof;                       /* the writer closed its end */
    int error;                      /* errno of the failure that stopped the handle, or 0 */
} KIVFILE_status;

/* Takes over `fd` (made non-blocking and close-on-exec). `mode` is KIVFILE_READ and/or
 * KIVFILE_WRITE, optionally with KIVFILE_MULTI. FALSE with errno: EBADF (no such
 * descriptor, or one select cannot watch), EBUSY (already a handle), EINVAL (bad mode, or
 * KIVFILE_MULTI before KIVFILE_multi_init). */
BOOL KIVFILE_associate_fh(int fd, int mode);

/* Queues text for a write handle. Returns the bytes queued, -1 when refused (errno ENOBUFS:
 * the peer does not read; EPIPE or the write error: the handle failed; EBADF). */
int KIVFILE_write(int h, const void *buf, size_t n);
int KIVFILE_printf(int h, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Write handle: its refusals are no longer reported on stderr, because the caller reports
 * them in its own words (KIVFILE_write still refuses with ENOBUFS). FALSE for an unknown
 * handle. */
BOOL KIVFILE_set_quiet(int h);

/* Write handle: pushes out at once what the descriptor takes without blocking (the service
 * sends the rest). Read handle: discards the buffered input and what the pipe holds now.
 * FALSE when the handle is unknown or has failed. */
BOOL KIVFILE_flush(int h);

/* Takes the next whole line, ended by the text `term`, into `buf` (NUL-terminated).
 * With `strip` nonzero the line end is left out, else it is kept. Never blocks.
 * Returns the length copied; 0 when no whole line is waiting (an empty stripped line is
 * taken and also gives 0: ask KIVFILE_read_offsetof first to tell them apart); -1 with
 * errno: EMSGSIZE (a line that did not fit `size`, taken out, its first size-1 bytes in
 * `buf`, or one longer than the buffer, dropped), ENODATA (the writer closed and every line
 * was taken), the read error, EBADF or EINVAL. */
int KIVFILE_readuntil_int(int h, char *buf, size_t size, const char *term, int strip);

/* Offset of the first `term` in the buffered input (the length of the next line), or -1
 * when no whole line is waiting. After the writer closed, a last line without `term`
 * counts as a whole line. */
int KIVFILE_read_offsetof(int h, const char *term);

/* Reads into the handle's buffer, now, what its descriptor holds (up to the bound).
 * Returns the bytes taken, or -1 when the handle is unknown. */
int KIVFILE_collect(int h);

/* Ends the handle: pushes out what the descriptor takes at once, drops the rest and the
 * buffered input; the service closes the descriptor at its next step. */
BOOL KIVFILE_close(int h);

BOOL KIVFILE_get_status(int h, KIVFILE_status *st);

/* Multi mode: the caller's dispatch loop services the KIVFILE_MULTI handles.
 * KIVFILE_multi_destroy is called after that loop has stopped; it closes every such handle. */
BOOL KIVFILE_multi_init(void);
void KIVFILE_multi_destroy(void);

/* The caller's dispatch steps. `maxfd` is the highest descriptor in either set, -1 for none;
 * the steps raise it to the highest descriptor they add. FALSE when multi mode is not
 * initialised. */
BOOL KIVFILE_dispatch_init(fd_set *rset, fd_set *wset, int *maxfd, pthread_t *thread);
BOOL KIVFILE_dispatch_pre_select(fd_set *rset, fd_set *wset, int *maxfd);
BOOL KIVFILE_dispatch_post_select(fd_set *rset, fd_set *wset, fd_set *rcopy, fd_set *wcopy,
                                  int *maxfd);
BOOL KIVFILE_dispatch_loop_continue(fd_set *rset, fd_set *wset, int *maxfd);

#endif
