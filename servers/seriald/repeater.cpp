/* Repeater ports: a bounded queue towards the repeater, reads from it, and a reopen after a
 * failure, reported once per failure. */
#include "repeater.h"

#include "libkiv.h"
#include "tty.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

/* Bytes kept for a repeater that cannot take them yet. */
constexpr size_t REPEATER_QUEUE = 65536;
constexpr double REPEATER_RETRY = 1.0;

} // namespace

// The device is not touched here: fd_ stays -1 until open() succeeds.
Repeater::Repeater(std::string text, std::string device, bool own,
                   const SERIALD_port_params &params)
    : text_(std::move(text)), device_(std::move(device)), own_(own), params_(params)
{
}

Repeater::~Repeater()
{
    if (fd_ >= 0)
        close(fd_);
}

bool Repeater::open(const SERIALD_port_params &port_params, std::string &error)
{
    if (fd_ >= 0)
        return true;
    fd_ = tty_open(device_, own_ ? params_ : port_params, error);
    if (fd_ < 0)
        return false;
    // reported_ is set by fail(), so a first open stays silent and one that ends a reported
    // failure is announced.
    if (reported_)
        LIBKIV_report("repeater %s: open again", text_.c_str());
    reported_ = false;
    return true;
}

void Repeater::follow(const SERIALD_port_params &port_params)
{
    std::string error;
    // A closed repeater needs nothing here, as send() hands over the port's settings of the moment
    // when it opens it again.
    if (!own_ && fd_ >= 0 && !tty_apply(fd_, port_params, error))
        fail(error.c_str());
}

void Repeater::fail(const char *what)
{
    if (!reported_)
        LIBKIV_report("repeater %s: %s; closed, tried again when data comes", text_.c_str(), what);
    reported_ = true;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    // Bytes queued before the failure are not sent after a reopen; the queue starts empty.
    out_.clear();
}

void Repeater::send(const char *bytes, size_t n, const SERIALD_port_params &port_params,
                    double now)
{
    if (fd_ < 0) {
        if (now < retry_at_)
            return;
        // Moved on before the attempt, so a failed one counts too: after a try at 10.0, data sent
        // before 11.0 is dropped without touching the device.
        retry_at_ = now + REPEATER_RETRY;
        std::string error;
        if (!open(port_params, error)) {
            fail(error.c_str());
            return;
        }
    }
    // The queue never grows past REPEATER_QUEUE, so the subtraction cannot wrap. With 65000 bytes
    // waiting and 1000 new ones, the first 536 are taken and the last 464 lost.
    out_.append(bytes, std::min(n, REPEATER_QUEUE - out_.size()));
}

void Repeater::on_event(short revents, std::string &received)
{
    if (fd_ < 0)
        return;
    // A hangup or error goes through read() as well, which tells the two apart: 0 for a hangup,
    // errno for an error.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
            received.append(buf, (size_t)n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            fail(n == 0 ? "hung up" : strerror(errno));
            return;
        }
    }
    if ((revents & POLLOUT) && !out_.empty()) {
        // A short write removes what was taken from the front; the rest waits for the next
        // POLLOUT.
        ssize_t n = write(fd_, out_.data(), out_.size());
        if (n > 0)
            out_.erase(0, (size_t)n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail(strerror(errno));
    }
}
