/* The link engine: framing, handshake, heartbeats and the checks of what arrives. */
#include "kivmsg_engine.h"

#include "kivmsg_addr.h"
#include "netmsg.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/* Received messages held for the program before the engine stops reading, so that a program
 * that no longer takes its messages pushes back on the server instead of filling memory. */
const size_t INBOX_MAX_BYTES = 32u << 20;
const size_t INBOX_MAX_COUNT = 200000;
/* Queued bytes beyond which sending is refused. */
const size_t OUTBOX_MAX_BYTES = 64u << 20;
/* Silence from the server, in heartbeat periods, after which the link counts as gone. */
const int SILENT_PERIODS = 6;
const unsigned REPORTED_DROPS = 10;
/* How often a wait for the server's answer looks for a stop signal. */
const int STOP_CHECK_MS = 50;

/* Link liveness runs on the real monotonic clock: a test clock sped up for the station's
 * schedules must not make links time out. */
double now_mono()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

/* Heartbeat period in seconds: 10, or $KIV2_BUS_HEARTBEAT (for tests of a silent server). */
double heartbeat_period()
{
    const char *text = getenv("KIV2_BUS_HEARTBEAT");
    if (!text || !*text)
        return 10.0;
    char *end = nullptr;
    double value = strtod(text, &end);
    return (*end || !std::isfinite(value) || value < 0.01) ? 10.0 : value;
}

} // namespace

kivmsg_engine::~kivmsg_engine()
{
    if (sock_ >= 0)
        close(sock_);
    if (wake_ >= 0)
        close(wake_);
}

BOOL kivmsg_engine::start(const std::string &name, const char *host, bool want_state,
                          std::string &reason)
{
    std::lock_guard<std::mutex> lock(mtx_);
    name_ = name;
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        reason = std::string("eventfd: ") + strerror(errno);
        return FALSE;
    }
    BOOL in_progress = FALSE;
    server_ = KIVMSG_server_name(host);
    sock_ = KIVMSG_dial(host, &in_progress, reason);
    if (sock_ < 0)
        return FALSE;
    state_ = in_progress ? CONNECTING : HANDSHAKE;
    heartbeat_ = heartbeat_period();
    last_heard_ = last_ping_ = now_mono();

    NET_SERVER_ClientHandshake hello = {};
    memcpy(hello.name, name.data(), std::min(name.size(), sizeof hello.name - 1));
    hello.version = KIVMSG_FRAME_VERSION;
    uint32_t flags = want_state ? KIVMSG_HELLO_WANTS_STATE : 0;
    KIVMSG_frame_encode(out_, MSG_SERVER_CLIENTHANDSHAKE, flags, name, "",
                        "NET_SERVER_ClientHandshake", &hello, sizeof hello);
    if (state_ == HANDSHAKE)
        write_locked();
    return TRUE;
}

bool kivmsg_engine::wants_read()
{
    std::lock_guard<std::mutex> lock(mtx_);
    return (state_ == HANDSHAKE || state_ == OPEN) && !inbox_full_;
}

bool kivmsg_engine::wants_write()
{
    std::lock_guard<std::mutex> lock(mtx_);
    if (state_ == CONNECTING)
        return true;
    return (state_ == HANDSHAKE || state_ == OPEN) && out_done_ < out_.size();
}

void kivmsg_engine::fail_locked(const std::string &why)
{
    if (state_ == FAILED || state_ == CLOSED)
        return;
    /* Before the server's greeting the connection was never made: say where it was sought,
     * with the system's reason rather than the step that met it. */
    never_open_ = state_ != OPEN;
    state_ = FAILED;
    if (never_open_) {
        std::string reason = why;
        for (const char *step : {"read: ", "write: "})
            if (reason.rfind(step, 0) == 0)
                reason.erase(0, strlen(step));
        fprintf(stderr, "%scannot reach the message server at %s: %s\n", g_dbg_msg_title,
                server_.c_str(), reason.c_str());
    } else {
        fprintf(stderr, "%slink to the message server lost: %s\n", g_dbg_msg_title,
                why.c_str());
    }
    if (drops_ > REPORTED_DROPS)
        fprintf(stderr, "%s%u bus messages dropped in all\n", g_dbg_msg_title, drops_);
    opened_.notify_all();
    UTIL_wake_yielders();
}

void kivmsg_engine::write_locked()
{
    bool wrote = false;
    while (out_done_ < out_.size()) {
        ssize_t n = ::send(sock_, out_.data() + out_done_, out_.size() - out_done_, MSG_NOSIGNAL);
        if (n > 0) {
            out_done_ += size_t(n);
            wrote = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        fail_locked(std::string("write: ") + strerror(errno));
        return;
    }
    if (out_done_ == out_.size()) {
        out_.clear();
        out_done_ = 0;
        out_full_reported_ = false;
    } else if (wrote && out_done_ > (1u << 20) && out_done_ * 2 > out_.size()) {
        out_.erase(out_.begin(), out_.begin() + long(out_done_));
        out_done_ = 0;
    }
}

void kivmsg_engine::wake_driver()
{
    uint64_t one = 1;
    ssize_t n = write(wake_, &one, sizeof one);
    (void)n; /* a full counter already wakes the driver */
}

void kivmsg_engine::on_writable()
{
    std::lock_guard<std::mutex> lock(mtx_);
    if (state_ == CONNECTING) {
        std::string reason;
        if (!KIVMSG_dial_finished(sock_, reason)) {
            fail_locked(reason);
            return;
        }
        state_ = HANDSHAKE;
    }
    if (state_ == HANDSHAKE || state_ == OPEN)
        write_locked();
}

void kivmsg_engine::on_wake()
{
    uint64_t count;
    ssize_t n = read(wake_, &count, sizeof count);
    (void)n; /* nothing to read means another wake-up already drained it */
    std::lock_guard<std::mutex> lock(mtx_);
    if (state_ == HANDSHAKE || state_ == OPEN)
        write_locked();
}

void kivmsg_engine::report_drop(const std::string &why)
{
    drops_++;
    if (drops_ <= REPORTED_DROPS)
        fprintf(stderr, "%sbus message dropped: %s\n", g_dbg_msg_title, why.c_str());
    if (drops_ == REPORTED_DROPS)
        fprintf(stderr, "%sfurther dropped bus messages are counted, not reported\n",
                g_dbg_msg_title);
}

void kivmsg_engine::handle_frame(KIVMSG_frame &frame, std::vector<kivmsg_item> &batch)
{
    std::string reason;
    if (!KIVMSG_frame_check(frame, reason)) {
        report_drop(reason);
        return;
    }
    switch (frame.type) {
    case MSG_SERVER_HEARTBEAT:
        return;
    case MSG_SERVER_SERVERHANDSHAKE: {
        /* What the server replayed came before its answer: it must be waiting for the
         * program by the time the program learns that the link is open. */
        std::lock_guard<std::mutex> lock(mtx_);
        for (kivmsg_item &item : batch) {
            inbox_bytes_ += item.data.size();
            inbox_.push_back(std::move(item));
        }
        batch.clear();
        if (state_ == HANDSHAKE)
            state_ = OPEN;
        opened_.notify_all();
        return;
    }
    case MSG_SERVER_TERMINATE: {
        std::lock_guard<std::mutex> lock(mtx_);
        fail_locked("the message server is stopping");
        return;
    }
    case MSG_SERVER_CLIENTHANDSHAKE:
        report_drop("a program's handshake sent by the server");
        return;
    default:
        break;
    }
    kivmsg_item item;
    item.type = frame.type;
    item.flags = frame.flags;
    item.source = std::move(frame.source);
    item.dest = std::move(frame.dest);
    item.data = std::move(frame.data);
    batch.push_back(std::move(item));
}

void kivmsg_engine::on_readable()
{
    std::vector<kivmsg_item> batch;
    uint8_t buffer[65536];
    std::string end_reason;
    for (int round = 0; round < 4 && end_reason.empty(); round++) {
        ssize_t n = read(sock_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            end_reason = std::string("read: ") + strerror(errno);
            break;
        }
        if (n == 0) {
            end_reason = decoder_.mid_frame()
                             ? "the message server closed the link in the middle of a frame"
                             : "the message server closed the link";
            break;
        }
        const uint8_t *at = buffer;
        size_t left = size_t(n);
        KIVMSG_frame frame;
        std::string reason;
        for (;;) {
            KIVMSG_frame_decoder::Result r = decoder_.next(&at, &left, frame, reason);
            if (r == KIVMSG_frame_decoder::NEED_MORE)
                break;
            if (r == KIVMSG_frame_decoder::DROPPED) {
                report_drop(reason);
                continue;
            }
            if (r == KIVMSG_frame_decoder::BROKEN) {
                end_reason = "broken framing from the server: " + reason;
                break;
            }
            handle_frame(frame, batch);
        }
        if (size_t(n) < sizeof buffer)
            break;
    }
    std::lock_guard<std::mutex> lock(mtx_);
    last_heard_ = now_mono();
    for (kivmsg_item &item : batch) {
        inbox_bytes_ += item.data.size();
        inbox_.push_back(std::move(item));
    }
    inbox_full_ = inbox_bytes_ > INBOX_MAX_BYTES || inbox_.size() > INBOX_MAX_COUNT;
    if (!end_reason.empty())
        fail_locked(end_reason);
    if (!batch.empty())
        UTIL_wake_yielders();
}

int kivmsg_engine::on_tick()
{
    std::lock_guard<std::mutex> lock(mtx_);
    if (state_ != OPEN)
        return -1;
    double now = now_mono();
    if (now - last_heard_ >= SILENT_PERIODS * heartbeat_) {
        char why[80];
        snprintf(why, sizeof why, "no word from the message server for %.1f s", now - last_heard_);
        fail_locked(why);
        return -1;
    }
    /* Ask for a sign of life whenever the server has been silent for a period. */
    if (now - std::max(last_heard_, last_ping_) >= heartbeat_) {
        NET_SERVER_Heartbeat beat = {};
        beat.sendtime = UTIL_ftime();
        KIVMSG_frame_encode(out_, MSG_SERVER_HEARTBEAT, 0, name_, "", "NET_SERVER_Heartbeat",
                            &beat, sizeof beat);
        last_ping_ = now;
        write_locked();
    }
    double next = std::min(std::max(last_heard_, last_ping_) + heartbeat_,
                           last_heard_ + SILENT_PERIODS * heartbeat_);
    return int(std::ceil(std::max(0.0, next - now) * 1000.0));
}

kivmsg_engine::State kivmsg_engine::state()
{
    std::lock_guard<std::mutex> lock(mtx_);
    return state_;
}

BOOL kivmsg_engine::wait_open()
{
    std::unique_lock<std::mutex> lock(mtx_);
    /* A stop signal cannot wake the condition variable: look at the stop flag every slice. */
    while (state_ == CONNECTING || state_ == HANDSHAKE) {
        if (UTIL_exit_poll())
            return FALSE;
        opened_.wait_for(lock, std::chrono::milliseconds(STOP_CHECK_MS));
    }
    return state_ == OPEN;
}

BOOL kivmsg_engine::send(int type, uint32_t flags, const std::string &dest, const void *data,
                         size_t length, const std::string &dsname, std::string &reason)
{
    std::lock_guard<std::mutex> lock(mtx_);
    if (state_ == FAILED || state_ == CLOSED) {
        if (!gone_reported_) /* said once, not for every message of a program that goes on */
            reason = "the link to the message server is gone";
        gone_reported_ = true;
        return FALSE;
    }
    if (out_.size() - out_done_ + length > OUTBOX_MAX_BYTES) {
        reason = "the send queue is full (" + std::to_string(out_.size() - out_done_) +
                 " bytes wait for the server)";
        if (out_full_reported_)
            reason.clear(); /* reported once until the queue drains */
        out_full_reported_ = true;
        return FALSE;
    }
    bool was_empty = out_done_ == out_.size();
    KIVMSG_frame_encode(out_, type, flags, name_, dest, dsname, data, length);
    if (state_ == CONNECTING)
        return TRUE;
    write_locked();
    if (was_empty && out_done_ < out_.size())
        wake_driver();
    return TRUE;
}

void kivmsg_engine::take(std::deque<kivmsg_item> &out)
{
    std::lock_guard<std::mutex> lock(mtx_);
    if (out.empty())
        out.swap(inbox_);
    else
        while (!inbox_.empty()) {
            out.push_back(std::move(inbox_.front()));
            inbox_.pop_front();
        }
    inbox_bytes_ = 0;
    if (inbox_full_) {
        inbox_full_ = false;
        wake_driver();
    }
}

void kivmsg_engine::flush_and_shut(double seconds)
{
    std::lock_guard<std::mutex> lock(mtx_);
    if (state_ == HANDSHAKE || state_ == OPEN)
        drain_locked(seconds);
    if (size_t left = out_.size() - out_done_; left > 0)
        fprintf(stderr, "%s%zu bytes queued for the message server at %s were dropped %s\n",
                g_dbg_msg_title, left, server_.c_str(),
                never_open_ || state_ == CONNECTING || state_ == HANDSHAKE
                    ? "(the connection was never made)"
                    : "on disconnecting");
    out_.clear();
    out_done_ = 0;
    if (sock_ >= 0)
        shutdown(sock_, SHUT_RDWR);
    if (state_ != FAILED)
        state_ = CLOSED;
    opened_.notify_all();
    wake_driver();
}

/* Leaving cleanly: write out everything queued, then end the sending side and read (and
 * discard) until the server closes. Reading all along keeps the server from cutting off a
 * link that does not take what it is sent, and closing only after the server's end of stream
 * leaves no unread bytes behind, which over TCP would reset the connection and lose what the
 * server has not yet read. The wait ends after `seconds` without progress. */
void kivmsg_engine::drain_locked(double seconds)
{
    double deadline = now_mono() + seconds;
    bool sent = false;
    uint8_t sink[65536];
    while (now_mono() < deadline) {
        size_t before = out_.size() - out_done_;
        write_locked();
        if (state_ != HANDSHAKE && state_ != OPEN)
            break;
        if (out_.size() - out_done_ != before)
            deadline = now_mono() + seconds;
        if (!sent && out_done_ == out_.size()) {
            shutdown(sock_, SHUT_WR);
            sent = true;
        }
        pollfd p = {sock_, short(POLLIN | (sent ? 0 : POLLOUT)), 0};
        if (poll(&p, 1, int(std::ceil((deadline - now_mono()) * 1000.0))) <= 0)
            continue;
        ssize_t n = read(sock_, sink, sizeof sink);
        if (n > 0)
            deadline = now_mono() + seconds;
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
}
