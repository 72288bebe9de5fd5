/* KIVFILE internals shared by the caller's calls, the per-handle input and output, and the
 * two services (library thread and caller's dispatch loop). One library-wide mutex guards
 * all of it; descriptor I/O runs under it too, so a descriptor is never closed while
 * another thread reads it. Nothing here prints: stderr may itself be one of the handles. */
#ifndef KIV2_KIVFILE_INTERNAL_H
#define KIV2_KIVFILE_INTERNAL_H

#include "kivfile.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kivfile {

/* Bytes waiting in one direction: appended at the back, taken from the front. */
class byte_queue {
public:
    size_t size() const { return data_.size() - head_; }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return std::string_view(data_).substr(head_); }
    void append(const char *p, size_t n) { data_.append(p, n); }
    void consume(size_t n);
    void keep_first(size_t n) { data_.resize(head_ + n); }
    void clear() { data_.clear(), head_ = 0; }

private:
    std::string data_;
    size_t head_ = 0;
};

struct handle {
    int fd = -1;
    int mode = 0;
    byte_queue in;
    byte_queue out;
    bool eof = false;
    int error = 0;
    std::string skip_term; /* set while the rest of an overlong line is being dropped */
    /* Output stream positions, counted from the first byte ever queued. */
    unsigned long long queued_total = 0;  /* bytes queued */
    unsigned long long sent_total = 0;    /* bytes that went out */
    unsigned long long line_start = 0;    /* where the unfinished line at the tail begins */
    bool caller_at_line_start = true;     /* the caller's last write ended a line */
    bool dropping = false;
    bool quiet = false; /* its refusals are reported by the caller, not on stderr */
    unsigned long overlong_lines = 0;
    unsigned long dropped_writes = 0;
    unsigned long long dropped_bytes = 0;

    bool multi() const { return mode & KIVFILE_MULTI; }
    bool reads() const { return mode & KIVFILE_READ; }
    bool writes() const { return mode & KIVFILE_WRITE; }
    bool wants_input() const { return reads() && !eof && !error && in.size() < KIVFILE_MAX_INPUT; }
    bool wants_output() const { return writes() && !error && !out.empty(); }
};

/* One way of servicing handles: the library thread's, or the caller's dispatch loop's. */
struct engine {
    explicit engine(bool serves_multi) : multi(serves_multi) {}
    const bool multi;             /* serves the KIVFILE_MULTI handles */
    bool active = false;          /* multi: between multi_init and multi_destroy */
    bool thread_running = false;  /* library engine: its thread is serving */
    bool stopping = false;        /* library engine: the program is exiting */
    std::thread thread;           /* library engine: joined at exit or before a restart */
    int wake[2] = {-1, -1};       /* a byte written here ends the service's select */
    std::vector<int> closing;     /* descriptors of closed handles, closed at the next step */
};

struct registry {
    std::mutex mtx;
    std::map<int, std::unique_ptr<handle>> handles;
    engine lib{false};
    engine multi{true};

    engine &engine_of(const handle &h) { return h.multi() ? multi : lib; }
    handle *find(int fd);
};

/* The one registry; never destroyed, so a service thread may outlive static destruction. */
registry &reg();

/* ---- Per-handle input and output (kivfile_io.cpp), called with reg().mtx held ---- */

/* One non-blocking read into the input buffer; TRUE when input came or ended. */
bool fill_input(handle &h);
/* Reads until the descriptor has nothing more or the buffer is full; bytes read. */
size_t collect_input(handle &h);
/* Drops input while the rest of an overlong line is being skipped. */
void skip_overlong(handle &h);
/* Writes out of the output buffer until the descriptor takes no more or fails. */
void push_output(handle &h);

/* Where the next line of `h` ends. */
struct line_find {
    enum { none, whole, last, overlong } kind = none;
    size_t len = 0;      /* line length without its end */
    size_t end_len = 0;  /* length of the line end found (0 for the last line) */
};
line_find find_line(handle &h, std::string_view term);

/* Queues a write; FALSE when it is refused because the peer does not read. `*report` is set
 * for the first refusal after accepted writes (the caller reports it, outside the lock). */
bool queue_output(handle &h, const char *p, size_t n, bool *report);

/* ---- Services (kivfile_dispatch.cpp) ---- */

/* Ends the select of `e` at once; with reg().mtx held or not. */
void wake(const engine &e);
/* Starts the library thread if it is not running; reg().mtx held. FALSE (errno set) when
 * it cannot, or once the program is exiting. */
bool start_library_thread();

} // namespace kivfile

#endif
