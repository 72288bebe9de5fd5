/* A program's connection: the connect record, the decoded requests queued (or answered at
 * once), the queue served in order with heartbeats while the head waits, and the bounded
 * buffers of received and echoed bytes. */
#include "client.h"

#include "libkiv.h"
#include "request_frame.h"
#include "requests.h"
#include "server.h"

#include "serialcom.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/* Replies kept for a program that does not read them; past this it is disconnected. */
constexpr size_t MAX_PENDING_OUTPUT = 4 * 1024 * 1024;
/* Requests queued behind the one being served; more is a runaway program. */
constexpr size_t MAX_QUEUED_REQUESTS = 1024;

} // namespace

// Takes over fd, which the destructor closes. port_ stays null until the connect record has been
// parsed, and parse goes by that to tell what comes next.
Client::Client(Server &server, int fd, unsigned id) : server_(server), fd_(fd), id_(id)
{
}

Client::~Client()
{
    close(fd_);
}

// closing_ stops parse and service at once. With a flush and replies still pending, dead_ is left
// to write_socket, which sets it when out_ has drained.
void Client::close_connection(bool flush)
{
    closing_ = true;
    if (!flush || out_.empty())
        dead_ = true;
}

void Client::protocol_error(const char *why)
{
    LIBKIV_report("connection %u (%s): %s; connection closed", id_,
                port_ ? port_->name().c_str() : "no port", why);
    close_connection(false);
}

// Tries to send at once; what the socket does not take stays in out_ for the next POLLOUT. A
// failure here only sets dead_, so callers go on with a valid object and must check the flag.
void Client::reply(DWORD type, const std::string &data)
{
    if (dead_)
        return;
    SERIALD_resp_header h = {type};
    DWORD size = (DWORD)data.size();
    out_.append(reinterpret_cast<const char *>(&h), sizeof h);
    out_.append(reinterpret_cast<const char *>(&size), sizeof size);
    out_ += data;
    if (out_.size() > MAX_PENDING_OUTPUT)
        protocol_error("does not read its replies");
    else
        write_socket();
}

// With max_buffer 100 and 90 bytes held, 30 more push out the 20 oldest and set rx_resync, since
// the front may now lie inside a segment.
void Client::receive(const char *bytes, size_t n, double now)
{
    rx.append(bytes, n);
    last_byte = now;
    if (rx.keep_newest(max_buffer))
        rx_resync = true;
}

void Client::receive_echo(const char *bytes, size_t n)
{
    echo.append(bytes, n);
    echo.keep_newest(max_echo);
}

void Client::on_socket_event(short revents, double)
{
    // Input goes before the hangup, so requests sent just before the program left are still read;
    // the recv that returns 0 then ends the connection.
    if (revents & POLLIN)
        read_socket();
    else if (revents & (POLLHUP | POLLERR))
        dead_ = true;
    if (!dead_ && (revents & POLLOUT))
        write_socket();
}

void Client::read_socket()
{
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        dead_ = true;
        return;
    }
    if (n > 0) {
        in_.append(buf, (size_t)n);
        parse();
    }
}

void Client::write_socket()
{
    while (!out_.empty()) {
        ssize_t n = send(fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                dead_ = true;
            return;
        }
        out_.erase(0, (size_t)n);
    }
    // Reached only with out_ empty, so a flushing close ends here.
    if (closing_)
        dead_ = true;
}

void Client::parse()
{
    // One recv can bring the connect record and several requests together, so this goes on until a
    // record is incomplete or the connection ends.
    while (!dead_ && !closing_) {
        if (!(port_ ? parse_request() : parse_connect()))
            return;
    }
}

bool Client::parse_connect()
{
    SERIALD_connect_params cp;
    if (in_.size() < sizeof cp)
        return false;
    memcpy(&cp, in_.data(), sizeof cp);
    in_.erase(0, sizeof cp);
    SERIALD_connect_params device;
    SERIALD_port_params initial;
    // The name must hold its terminator before it is parsed as a C string.
    if (!memchr(cp.port_name, '\0', sizeof cp.port_name) ||
        !SERIALCOM_breakdown_port_string(cp.port_name, &device, &initial)) {
        reply(SERIALD_RESP_FAILURE);
        protocol_error("bad port name");
        return false;
    }
    port_ = server_.attach(*this, device.port_name, initial);
    // The result is ignored: a program may connect while the device is absent, and admit tries the
    // open again for requests that need it.
    port_->ensure_open();
    reply(SERIALD_RESP_SUCCESS);
    return true;
}

bool Client::parse_request()
{
    Request r;
    size_t used = 0;
    const char *why = "";
    Decoded d = decode_request(in_.data(), in_.size(), r, used, why);
    if (d == Decoded::Bad)
        protocol_error(why);
    if (d != Decoded::Request)
        return false;
    in_.erase(0, used);
    const RequestKind *kind = request_kind(r.kind);
    // Immediate kinds run here, ahead of requests already queued, and their step result is not
    // looked at, so they cannot wait.
    if (kind->immediate) {
        kind->step(*this, r, seriald_now());
        return true;
    }
    if (queue_.size() >= MAX_QUEUED_REQUESTS) {
        protocol_error("too many requests queued");
        return false;
    }
    queue_.push_back(std::move(r));
    return true;
}

// Asked once, when a request reaches the head. A refusal fails the request instead of waiting for
// the exclusive holder to let go. A port being reset counts as open.
bool Client::admit(Request &r, double)
{
    const RequestKind *kind = request_kind(r.kind);
    Client *holder = port_->exclusive_holder();
    if (kind->acts_on_device && holder && holder != this)
        return false;
    return !kind->needs_device || port_->ensure_open();
}

void Client::service(double now)
{
    /* Nothing is served after a CLOSE, also what came behind it. */
    while (!dead_ && !closing_ && !queue_.empty()) {
        Request &r = queue_.front();
        if (!r.started) {
            r.started = true;
            r.start = now;
            // The timeout runs from reaching the head, not from arrival: a request with timeout 5
            // that gets its turn at 30 has its deadline at 35.
            r.deadline = now + r.timeout;
            r.next_heartbeat = now + SERIALD_HEARTBEAT_INTERVAL;
            if (!admit(r, now)) {
                reply(SERIALD_RESP_FAILURE);
                queue_.pop_front();
                continue;
            }
        }
        // Cleared before each step, so a wake time from an earlier pass cannot linger.
        r.wake = NEVER;
        if (request_kind(r.kind)->step(*this, r, now) == Step::Wait) {
            if (now >= r.next_heartbeat) {
                reply(SERIALD_RESP_HEARTBEAT);
                // Counted from now, so a late pass sends one heartbeat, not a burst to catch up.
                r.next_heartbeat = now + SERIALD_HEARTBEAT_INTERVAL;
            }
            return;
        }
        queue_.pop_front();
    }
}

double Client::next_wake() const
{
    if (dead_ || queue_.empty())
        return NEVER;
    const Request &r = queue_.front();
    // Zero is already past: a request not yet started is to be served at once.
    if (!r.started)
        return 0;
    return std::min({r.deadline, r.wake, r.next_heartbeat});
}
