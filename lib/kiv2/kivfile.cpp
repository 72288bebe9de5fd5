/* KIVFILE calls made on the program's threads: associating descriptors, queueing output,
 * taking lines, flushing and closing. The services that move the bytes are in
 * kivfile_dispatch.cpp. */
#include "kivfile_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

using namespace kivfile;

namespace kivfile {

// Gives the program's threads their side of the buffered handles. A registry maps each descriptor
// to its handle and holds two engines, one for the library thread and one for the caller's loop.
// The calls lock the registry, look the handle up, work on its buffers and wake its engine when
// the descriptors it should watch may have changed. Closing only queues the descriptor, and the
// engine closes it later. The registry is created on first use and never destroyed, so the
// detached library thread can still reach it while the program exits.
registry &reg()
{
    static registry *r = new registry;
    return *r;
}

handle *registry::find(int fd)
{
    auto it = handles.find(fd);
    return it == handles.end() ? nullptr : it->second.get();
}

} // namespace kivfile

namespace {

/* Runs `f`, turning an allocation failure into `fail` with errno ENOMEM. */
template <typename R, typename F> R no_throw(R fail, F &&f)
{
    try {
        return f();
    } catch (...) {
        errno = ENOMEM;
        return fail;
    }
}

// A closed handle is gone from the map while its descriptor is still open and waiting for the
// engine. Taking that descriptor on again now would let the pending close hit the new handle.
bool is_closing(const registry &r, int fd)
{
    for (const engine *e : {&r.lib, &r.multi})
        for (int c : e->closing)
            if (c == fd)
                return true;
    return false;
}

// O_NONBLOCK belongs to the open file description, so duplicates of the descriptor become
// non-blocking too; FD_CLOEXEC affects this descriptor alone.
bool make_nonblocking(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0)
        return false;
    int fdfl = fcntl(fd, F_GETFD);
    return fdfl >= 0 && fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) == 0;
}

BOOL associate(int fd, int mode)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    if (r.find(fd) || is_closing(r, fd)) {
        errno = EBUSY;
        return FALSE;
    }
    if ((mode & KIVFILE_MULTI) && !r.multi.active) {
        errno = EINVAL;
        return FALSE;
    }
    if (!make_nonblocking(fd))
        return FALSE;
    // The new thread's first step needs the mutex held here, so it waits until the handle is in
    // the map. Without that it could find no handles and end at once.
    if (!(mode & KIVFILE_MULTI) && !start_library_thread())
        return FALSE;
    auto h = std::make_unique<handle>();
    h->fd = fd;
    h->mode = mode;
    engine &e = r.engine_of(*h);
    r.handles.emplace(fd, std::move(h));
    // The engine may already be waiting in select on sets that lack this descriptor.
    wake(e);
    return TRUE;
}

/* The handle `h` if it exists and was made with `mode`; else errno EBADF. */
handle *lookup(registry &r, int h, int mode)
{
    handle *p = r.find(h);
    // One shared bit is enough: KIVFILE_READ | KIVFILE_WRITE accepts a handle made for either
    // direction.
    if (p && (p->mode & mode))
        return p;
    errno = EBADF;
    return nullptr;
}

int write_locked(int h, const char *p, size_t n, bool *report)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_WRITE);
    if (!hp)
        return -1;
    if (hp->error) {
        errno = hp->error;
        return -1;
    }
    bool was_empty = hp->out.empty();
    if (!queue_output(*hp, p, n, report)) {
        *report = *report && !hp->quiet;
        errno = ENOBUFS;
        return -1;
    }
    // Only the first bytes in an empty buffer need a wake-up; a buffer that already held output
    // was announced by the write that started it.
    if (was_empty && n > 0)
        wake(r.engine_of(*hp));
    return (int)n;
}

/* Wakes the service of a read handle whose full buffer just got room again. */
void wake_if_room(registry &r, handle &h, bool was_full)
{
    // `was_full` must be taken before the buffer is touched. From 1048584 bytes, taking an 80-byte
    // line and its newline leaves 1048503, so the service is woken to read again.
    if (was_full && h.in.size() < KIVFILE_MAX_INPUT)
        wake(r.engine_of(h));
}

/* Copies the line `f` out of `h` into `buf` and takes it out of the buffer. */
int take_line(handle &h, const line_find &f, char *buf, size_t size, int strip)
{
    // For "abc" plus newline and a `size` of 4, stripping wants 3 bytes and fits. Keeping the end
    // wants 4, so "abc" is copied, the whole line is still consumed and the result is -1. `size`
    // must be at least 1, or size - 1 wraps around.
    size_t want = f.len + (strip ? 0 : f.end_len);
    size_t copy = std::min(want, size - 1);
    memcpy(buf, h.in.view().data(), copy);
    buf[copy] = '\0';
    h.in.consume(f.len + f.end_len);
    if (copy < want) {
        ++h.overlong_lines;
        errno = EMSGSIZE;
        return -1;
    }
    return (int)want;
}

/* printf into `text`; FALSE for a bad format or no memory. */
bool format_text(std::string &text, const char *fmt, va_list ap)
{
    va_list again;
    // The measuring pass uses up `ap`, so the second pass needs its own copy.
    va_copy(again, ap);
    int len = vsnprintf(nullptr, 0, fmt, ap);
    bool made = len >= 0 && no_throw(false, [&] {
                    // The extra byte is for the NUL that vsnprintf writes; it is trimmed
                    // afterwards and never sent.
                    text.resize((size_t)len + 1);
                    return true;
                });
    if (made) {
        vsnprintf(text.data(), text.size(), fmt, again);
        text.resize((size_t)len);
    }
    va_end(again);
    return made;
}

} // namespace

BOOL KIVFILE_associate_fh(int fd, int mode)
{
    const int known = KIVFILE_READ | KIVFILE_WRITE | KIVFILE_MULTI;
    if (fd < 0 || fd >= FD_SETSIZE) {
        errno = EBADF;
        return FALSE;
    }
    if (!(mode & (KIVFILE_READ | KIVFILE_WRITE)) || (mode & ~known)) {
        errno = EINVAL;
        return FALSE;
    }
    return no_throw<BOOL>(FALSE, [&] { return associate(fd, mode); });
}

int KIVFILE_write(int h, const void *buf, size_t n)
{
    // The result is an int, so a larger count could not be returned.
    if ((!buf && n) || n > INT_MAX) {
        errno = EINVAL;
        return -1;
    }
    bool report = false;
    int result = no_throw(-1, [&] { return write_locked(h, (const char *)buf, n, &report); });
    // Printed after the lock is released, since stderr may block and the services need the lock to
    // move bytes.
    if (report)
        fprintf(stderr,
                "%sOutput to descriptor %d is not read fast enough; writes are dropped until it "
                "catches up\n",
                g_dbg_msg_title, h);
    return result;
}

int KIVFILE_printf(int h, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    bool made = format_text(text, fmt, ap);
    va_end(ap);
    return made ? KIVFILE_write(h, text.data(), text.size()) : -1;
}

BOOL KIVFILE_set_quiet(int h)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_WRITE);
    if (!hp)
        return FALSE;
    hp->quiet = true;
    return TRUE;
}

BOOL KIVFILE_flush(int h)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_READ | KIVFILE_WRITE);
    if (!hp)
        return FALSE;
    if (hp->writes()) {
        push_output(*hp);
        if (hp->wants_output())
            wake(r.engine_of(*hp));
    }
    if (hp->reads()) {
        bool was_full = hp->in.size() >= KIVFILE_MAX_INPUT;
        /* What the pipe holds now is as unasked-for as what was buffered. */
        hp->in.clear();
        // The first clear makes room, as a full buffer could take nothing from the pipe; the
        // second discards what was just read.
        collect_input(*hp);
        hp->in.clear();
        wake_if_room(r, *hp, was_full);
    }
    if (hp->error) {
        errno = hp->error;
        return FALSE;
    }
    return TRUE;
}

int KIVFILE_readuntil_int(int h, char *buf, size_t size, const char *term, int strip)
{
    if (!buf || size == 0 || !term || !*term) {
        errno = EINVAL;
        return -1;
    }
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_READ);
    if (!hp)
        return -1;
    bool was_full = hp->in.size() >= KIVFILE_MAX_INPUT;
    line_find f = no_throw(line_find{}, [&] { return find_line(*hp, term); });
    int result = 0;
    // Lines come before the error and end checks, so what was buffered before a failure is still
    // handed out. If no case applies, the result stays 0: nothing is waiting yet.
    if (f.kind == line_find::whole || f.kind == line_find::last) {
        result = take_line(*hp, f, buf, size, strip);
    } else if (f.kind == line_find::overlong) {
        errno = EMSGSIZE;
        result = -1;
    } else if (hp->error) {
        errno = hp->error;
        result = -1;
    } else if (hp->eof) {
        errno = ENODATA;
        result = -1;
    }
    wake_if_room(r, *hp, was_full);
    return result;
}

int KIVFILE_read_offsetof(int h, const char *term)
{
    if (!term || !*term) {
        errno = EINVAL;
        return -1;
    }
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_READ);
    if (!hp)
        return -1;
    bool was_full = hp->in.size() >= KIVFILE_MAX_INPUT;
    line_find f = no_throw(line_find{}, [&] { return find_line(*hp, term); });
    // Nothing is taken here, but if the search itself shrinks a full buffer, the service must
    // resume reading.
    wake_if_room(r, *hp, was_full);
    if (f.kind == line_find::whole || f.kind == line_find::last)
        return (int)f.len;
    return -1;
}

int KIVFILE_collect(int h)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_READ);
    if (!hp)
        return -1;
    // Running out of memory gives 0 with errno ENOMEM; -1 is kept for an unknown handle.
    return (int)no_throw<size_t>(0, [&] { return collect_input(*hp); });
}

BOOL KIVFILE_close(int h)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    handle *hp = lookup(r, h, KIVFILE_READ | KIVFILE_WRITE);
    if (!hp)
        return FALSE;
    push_output(*hp);
    engine &e = r.engine_of(*hp);
    // Queued before the handle is erased, so that if memory runs out the handle stays usable and
    // the close can be tried again. The engine closes the descriptor itself because it may be
    // waiting on it in select.
    if (!no_throw(false, [&] { e.closing.push_back(h); return true; }))
        return FALSE;
    r.handles.erase(h);
    wake(e);
    return TRUE;
}

BOOL KIVFILE_get_status(int h, KIVFILE_status *st)
{
    if (!st) {
        errno = EINVAL;
        return FALSE;
    }
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    // The handle's error is not checked, so the counters of a failed handle can still be read
    // until it is closed.
    handle *hp = lookup(r, h, KIVFILE_READ | KIVFILE_WRITE);
    if (!hp)
        return FALSE;
    st->in_buffered = hp->in.size();
    st->out_buffered = hp->out.size();
    st->overlong_lines = hp->overlong_lines;
    st->dropped_writes = hp->dropped_writes;
    st->dropped_bytes = hp->dropped_bytes;
    st->eof = hp->eof ? TRUE : FALSE;
    st->error = hp->error;
    return TRUE;
}
