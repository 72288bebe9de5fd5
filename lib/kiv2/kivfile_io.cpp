/* KIVFILE per-handle input and output: non-blocking reads into the bounded input buffer,
 * line finding with overlong lines dropped whole, queued output that is refused instead of
 * growing without bound, and writes that turn a vanished reader into an error, not SIGPIPE. */
#include "kivfile_internal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kivfile {

namespace {

/* Largest single read; the buffer grows by what arrives, up to KIVFILE_MAX_INPUT. */
constexpr size_t READ_CHUNK = 64 * 1024;
/* A buffer emptied after a flood gives back its memory above this. */
constexpr size_t KEEP_CAPACITY = 64 * 1024;

/* Blocks SIGPIPE on this thread around writes; a SIGPIPE raised by them is taken back, so a
 * reader that went away gives EPIPE and the program's own SIGPIPE handling is untouched. */
class sigpipe_guard {
public:
    sigpipe_guard()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~sigpipe_guard()
    {
        if (raised_ && !was_pending_) {
            struct timespec zero = {0, 0};
            while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void raised() { raised_ = true; }
    sigpipe_guard(const sigpipe_guard &) = delete;
    sigpipe_guard &operator=(const sigpipe_guard &) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool was_pending_ = false;
    bool raised_ = false;
};

/* One read: bytes read, 0 at the end of input, -1 when nothing is there or it failed. */
ssize_t read_once(handle &h)
{
    char chunk[READ_CHUNK];
    size_t want = std::min(sizeof chunk, KIVFILE_MAX_INPUT - h.in.size());
    for (;;) {
        ssize_t n = read(h.fd, chunk, want);
        if (n > 0) {
            h.in.append(chunk, (size_t)n);
            skip_overlong(h);
            return n;
        }
        if (n == 0) {
            h.eof = true;
            skip_overlong(h);
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            h.error = errno;
        return -1;
    }
}

/* The output refused from here on; the unfinished line at the tail goes with it when none
 * of it went out yet, so the reader sees whole lines only. */
void start_dropping(handle &h)
{
    h.dropping = true;
    if (h.line_start >= h.queued_total || h.line_start < h.sent_total)
        return;
    size_t cut = (size_t)(h.queued_total - h.line_start);
    h.out.keep_first(h.out.size() - cut);
    h.queued_total = h.line_start;
    h.dropped_bytes += cut;
}

} // namespace

void byte_queue::consume(size_t n)
{
    head_ += std::min(n, size());
    if (head_ == data_.size()) {
        clear();
        if (data_.capacity() > KEEP_CAPACITY)
            std::string().swap(data_);
    } else if (head_ > KEEP_CAPACITY && head_ > data_.size() / 2) {
        data_.erase(0, head_);
        head_ = 0;
    }
}

bool fill_input(handle &h)
{
    if (!h.wants_input())
        return false;
    bool ended = h.eof || h.error;
    ssize_t n = read_once(h);
    return n > 0 || (!ended && (h.eof || h.error));
}

size_t collect_input(handle &h)
{
    size_t total = 0;
    while (h.wants_input()) {
        ssize_t n = read_once(h);
        if (n <= 0)
            break;
        total += (size_t)n;
    }
    return total;
}

void skip_overlong(handle &h)
{
    if (h.skip_term.empty())
        return;
    std::string_view v = h.in.view();
    size_t pos = v.find(h.skip_term);
    if (pos != std::string_view::npos) {
        h.in.consume(pos + h.skip_term.size());
        h.skip_term.clear();
        return;
    }
    if (h.eof || h.error) {
        h.in.clear();
        h.skip_term.clear();
        return;
    }
    /* Keep what could be the first bytes of a line end split across reads. */
    size_t keep = std::min(v.size(), h.skip_term.size() - 1);
    h.in.consume(v.size() - keep);
}

line_find find_line(handle &h, std::string_view term)
{
    line_find f;
    skip_overlong(h);
    std::string_view v = h.in.view();
    size_t pos = v.find(term);
    if (pos != std::string_view::npos && h.skip_term.empty() && pos > KIVFILE_MAX_BUFFER) {
        /* Whole, but longer than a line may be: dropped like one that did not fit. */
        ++h.overlong_lines;
        h.in.consume(pos + term.size());
        f.kind = line_find::overlong;
    } else if (pos != std::string_view::npos && h.skip_term.empty()) {
        f.kind = line_find::whole;
        f.len = pos;
        f.end_len = term.size();
    } else if (h.in.size() >= KIVFILE_MAX_INPUT) {
        ++h.overlong_lines;
        h.skip_term = term;
        skip_overlong(h);
        f.kind = line_find::overlong;
    } else if ((h.eof || h.error) && v.size() > KIVFILE_MAX_BUFFER && h.skip_term.empty()) {
        ++h.overlong_lines;
        h.in.clear();
        f.kind = line_find::overlong;
    } else if ((h.eof || h.error) && !v.empty() && h.skip_term.empty()) {
        f.kind = line_find::last;
        f.len = v.size();
    }
    return f;
}

void push_output(handle &h)
{
    if (!h.wants_output())
        return;
    sigpipe_guard guard;
    while (h.wants_output()) {
        std::string_view v = h.out.view();
        ssize_t n = write(h.fd, v.data(), v.size());
        if (n > 0) {
            h.out.consume((size_t)n);
            h.sent_total += (unsigned long long)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        h.error = n < 0 ? errno : EIO;
        if (h.error == EPIPE)
            guard.raised();
        h.out.clear();
    }
}

bool queue_output(handle &h, const char *p, size_t n, bool *report)
{
    *report = false;
    if (n == 0)
        return true;
    bool ends_line = p[n - 1] == '\n';
    if (h.dropping && h.caller_at_line_start && h.out.size() <= KIVFILE_MAX_BUFFER / 2)
        h.dropping = false;
    if (!h.dropping && h.out.size() + n > KIVFILE_MAX_BUFFER) {
        start_dropping(h);
        *report = true;
    }
    h.caller_at_line_start = ends_line;
    if (h.dropping) {
        ++h.dropped_writes;
        h.dropped_bytes += n;
        return false;
    }
    const void *nl = memrchr(p, '\n', n);
    if (nl)
        h.line_start = h.queued_total + (size_t)((const char *)nl - p) + 1;
    h.out.append(p, n);
    h.queued_total += n;
    return true;
}

} // namespace kivfile
