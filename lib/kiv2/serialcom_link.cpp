/* The transport under every SERIALCOM_ call: the socket to the serial server, its thread,
 * the request queue and the matching of replies, and the heartbeats that find a dead server. */
#include "serialcom_internal.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace serialcom {

// The steady clock does not jump when the system time is set, so differences between two values
// can be used for timeouts; a single value has no meaning as a date.
double monotonic_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace serialcom

using serialcom::monotonic_now;
using serialcom::Reply;
using serialcom::ReplyPtr;

namespace {

void put_dword(std::string &s, DWORD v)
{
    s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// memcpy because `at` need not be aligned for a DWORD. The caller must have checked that the bytes
// are there.
DWORD get_dword(const std::string &s, size_t at)
{
    DWORD v;
    memcpy(&v, s.data() + at, sizeof v);
    return v;
}

int connect_socket(std::string &reason)
{
    char path[sizeof(sockaddr_un::sun_path)];
    if (!SERIALD_socket_path(path, sizeof path)) {
        reason = "cannot reach the serial server: no socket path fits its runtime directory";
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = std::string("cannot reach the serial server: socket: ") + strerror(errno);
        return -1;
    }
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path, strlen(path) + 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        reason = std::string("cannot reach the serial server at ") + path + ": " + strerror(errno);
        ::close(fd);
        return -1;
    }
    // Made non-blocking only after connect(), so that the connection has either succeeded or
    // failed by the time this returns.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace

SERIALCOM_link_state::~SERIALCOM_link_state()
{
    close();
}

bool SERIALCOM_link_state::open(const SERIALD_connect_params &params, std::string *reason)
{
    std::string why;
    int fd = connect_socket(why);
    // Both ends are non-blocking: wake() must not stall on a full pipe, and the draining loop in
    // run() ends when the pipe is empty.
    if (fd >= 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::string("serial link: pipe: ") + strerror(errno);
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (reason)
            *reason = why;
        return false;
    }
    connect_params = params;
    // Ends the name even if the caller filled the whole field.
    connect_params.port_name[sizeof connect_params.port_name - 1] = '\0';
    sock_ = fd;
    status_ = 0;
    stopping_ = false;
    // The connect record is the first thing on the wire and has no request header. Its Reply is
    // first in `pending_`, so the first answer that is not a heartbeat decides `status_` in
    // parse_replies().
    out_.assign(reinterpret_cast<const char *>(&connect_params), sizeof connect_params);
    pending_.push_back(std::make_shared<Reply>());
    last_rx_ = last_traffic_ = expect_since_ = monotonic_now();
    // Started last, because run() uses the fields set above.
    thread_ = std::thread(&SERIALCOM_link_state::run, this);
    return true;
}

void SERIALCOM_link_state::close()
{
    // No thread means never opened or already closed, so the destructor can follow an explicit
    // close().
    if (!thread_.joinable())
        return;
    if (status() == 1) {
        ReplyPtr r = submit(SERIALD_REQUEST_CLOSE, 0, 0, "");
        if (r)
            wait(r, 1.0);
    }
    {
        // The flag is set under the lock and the thread then woken out of poll(). The lock must be
        // free again before join(), since run() needs it to finish.
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    std::lock_guard<std::mutex> lock(mu_);
    // Releases whoever still waits for a reply, as the thread that would have delivered it is
    // gone.
    fail_locked();
    ::close(sock_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    sock_ = wake_[0] = wake_[1] = -1;
}

int SERIALCOM_link_state::status()
{
    std::lock_guard<std::mutex> lock(mu_);
    return status_;
}

bool SERIALCOM_link_state::wait_connected()
{
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return status_ != 0; });
    return status_ == 1;
}

void SERIALCOM_link_state::wake()
{
    char b = 1;
    // EAGAIN means the pipe is full, so poll() will return anyway and the lost byte does not
    // matter.
    if (write(wake_[1], &b, 1) < 0 && errno != EAGAIN)
        return;
}

// Appends header, data size and data as one frame. The caller holds `mu_`.
void SERIALCOM_link_state::queue_frame(SERIALD_REQUEST_TYPE kind, double timeout, double burst,
                                       const std::string &data)
{
    SERIALD_request_header h = {(DWORD)kind, timeout, burst};
    out_.append(reinterpret_cast<const char *>(&h), sizeof h);
    put_dword(out_, (DWORD)data.size());
    out_ += data;
}

ReplyPtr SERIALCOM_link_state::submit(SERIALD_REQUEST_TYPE kind, double timeout, double burst,
                                      const std::string &data)
{
    if (data.size() > SERIALD_MAX_DATA || !std::isfinite(timeout) || !std::isfinite(burst))
        return nullptr;
    std::lock_guard<std::mutex> lock(mu_);
    if (status_ == -1 || sock_ < 0)
        return nullptr;
    // Starts the silence limit with the first request after an idle spell; otherwise a link quiet
    // for long would look dead at once.
    if (pending_.empty() && !heartbeat_out_)
        expect_since_ = monotonic_now();
    // Frame and Reply are added under one lock, which keeps `out_` and `pending_` in the same
    // order; replies carry no number to match them by.
    queue_frame(kind, timeout, burst, data);
    auto r = std::make_shared<Reply>();
    pending_.push_back(r);
    /* Sending from the caller saves waking the link thread, which only has to wait for the
     * reply; whatever the socket does not take now the thread sends later. */
    ssize_t n = send(sock_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
        out_.erase(0, (size_t)n);
        last_traffic_ = monotonic_now();
    }
    // The thread may be in a poll() that does not watch for POLLOUT; waking it makes it build its
    // poll set anew.
    if (!out_.empty() || (n < 0 && errno != EAGAIN))
        wake();
    return r;
}

bool SERIALCOM_link_state::wait(const ReplyPtr &reply, double limit, std::string *data)
{
    std::unique_lock<std::mutex> lock(mu_);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    // The wait gives up the mutex, so the link thread can fill in the reply meanwhile.
    if (!cv_.wait_until(lock, until, [&] { return reply->done; })) {
        fail_locked();
        return false;
    }
    // Copied for a failed request too, since the data may then hold the reason.
    if (data)
        *data = reply->data;
    return reply->ok;
}

bool SERIALCOM_link_state::finished(const ReplyPtr &reply)
{
    std::lock_guard<std::mutex> lock(mu_);
    return reply->done;
}

bool SERIALCOM_link_state::request(SERIALD_REQUEST_TYPE kind, double timeout, double burst,
                                   const std::string &data, std::string *reply)
{
    ReplyPtr r = submit(kind, timeout, burst, data);
    if (!r)
        return false;
    /* The server ends the request at its timeout; the margin covers a slow reopen or reset. */
    return wait(r, timeout + SERIALD_LINK_DEAD + 20.0, reply);
}

// The caller holds `mu_`. Pending replies become done with `ok` still false, so their waiters
// return failure. Calling it again on a failed link only finishes requests that are still pending.
void SERIALCOM_link_state::fail_locked()
{
    if (status_ != -1) {
        status_ = -1;
        UTIL_wake_yielders();
    }
    for (const ReplyPtr &r : pending_)
        r->done = true;
    pending_.clear();
    cv_.notify_all();
}

void SERIALCOM_link_state::parse_replies()
{
    const size_t head = sizeof(SERIALD_resp_header) + SERIALD_SIZE_FIELD;
    while (in_.size() >= head) {
        DWORD type = get_dword(in_, 0), size = get_dword(in_, 4);
        // Checked before waiting for the body: a corrupt size could otherwise keep the loop
        // waiting for bytes that do not come.
        if (size > SERIALD_MAX_DATA || type > SERIALD_RESP_FAILURE) {
            fail_locked();
            return;
        }
        // An incomplete frame stays in `in_` until service_socket() has received more.
        if (in_.size() < head + size)
            return;
        heartbeat_out_ = false;
        if (type != SERIALD_RESP_HEARTBEAT) {
            // A reply that nobody asked for means the order is lost, and later replies would go to
            // the wrong requests.
            if (pending_.empty()) {
                fail_locked();
                return;
            }
            ReplyPtr r = pending_.front();
            pending_.pop_front();
            r->ok = type == SERIALD_RESP_SUCCESS;
            r->data = in_.substr(head, size);
            r->done = true;
            if (status_ == 0)
                status_ = r->ok ? 1 : -1;
            cv_.notify_all();
            UTIL_wake_yielders();
        }
        in_.erase(0, head + size);
        // A refused connect record sets `status_` directly; this finishes the requests that were
        // queued behind it.
        if (status_ == -1) {
            fail_locked();
            return;
        }
    }
}

void SERIALCOM_link_state::service_socket(short revents)
{
    double now = monotonic_now();
    // Hang-ups and errors go through recv() as well, which still delivers bytes left in the socket
    // and then reports the end as 0 or an error.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[8192];
        ssize_t n = recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            fail_locked();
            return;
        }
        if (n > 0) {
            in_.append(buf, (size_t)n);
            last_rx_ = last_traffic_ = now;
            parse_replies();
        }
    }
    // parse_replies() may have failed the link just above, so the status is tested again.
    if (status_ != -1 && !out_.empty() && (revents & POLLOUT)) {
        ssize_t n = send(sock_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            fail_locked();
            return;
        }
        if (n > 0) {
            out_.erase(0, (size_t)n);
            last_traffic_ = now;
        }
    }
}

void SERIALCOM_link_state::run()
{
    // The mutex is held except during poll(), so service_socket() and parse_replies() can use the
    // shared fields without locking.
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_ && status_ != -1) {
        double now = monotonic_now();
        bool expecting = !pending_.empty() || heartbeat_out_;
        if (status_ == 1 && !expecting && now - last_traffic_ >= SERIALD_IDLE_HEARTBEAT) {
            queue_frame(SERIALD_REQUEST_HEARTBEAT, 0, 0, "");
            heartbeat_out_ = expecting = true;
            expect_since_ = now;
        }
        // Silence counts from the last byte received or from the moment an answer became due,
        // whichever is later.
        double heard = std::max(last_rx_, expect_since_);
        if (expecting && now - heard >= SERIALD_LINK_DEAD) {
            fail_locked();
            break;
        }
        double due = expecting ? heard + SERIALD_LINK_DEAD : last_traffic_ + SERIALD_IDLE_HEARTBEAT;
        // Rounded up so that the loop does not spin just before the deadline: 0.4 ms left gives 1
        // ms, not 0.
        int timeout_ms = (int)std::ceil(std::max(0.0, due - now) * 1000.0);
        // POLLOUT is asked for only while bytes wait, because a socket with free buffer space
        // would make poll() return at once each time.
        pollfd fds[2] = {{sock_, (short)(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0},
                         {wake_[0], POLLIN, 0}};
        lock.unlock();
        int n = poll(fds, 2, timeout_ms);
        lock.lock();
        // After an error such as EINTR `revents` holds nothing usable, so the deadlines are
        // computed again.
        if (n < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            // Emptied completely, so that several wake-ups cost one pass and the next poll() can
            // sleep.
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents)
            service_socket(fds[0].revents);
    }
}
