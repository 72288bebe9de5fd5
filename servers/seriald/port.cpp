/* A port: the device opened raw with the port's settings and opened again on demand after a
 * failure, its bytes handed to every program (and repeater), writes queued in order and
 * echoed to the other programs, resets that hold the device closed long enough to be seen. */
#include "port.h"

#include "client.h"
#include "libkiv.h"
#include "tty.h"

#include "serialcom.h"
#include "seriald_termios.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

/* Reads per device event, so one chattering device cannot starve the others. */
constexpr int READS_PER_EVENT = 16;

std::string settings_text(const SERIALD_port_params &p)
{
    char text[64];
    SERIALCOM_port_params_string(&p, text, sizeof text);
    return text;
}

} // namespace

Port::Port(std::string name, const SERIALD_port_params &initial)
    : name_(std::move(name)), params_(initial)
{
}

Port::~Port()
{
    if (fd_ >= 0) {
        close(fd_);
        LIBKIV_report("port %s: released", name_.c_str());
    }
}

// A reset in progress must not be cut short, so only Down leads to an open here.
bool Port::ensure_open()
{
    return state_ != State::Down || open_device();
}

bool Port::open_device()
{
    // A virtual port has no descriptor: fd_ stays -1 while the state is Open, so test the state,
    // not fd_, to know whether it is usable.
    if (is_virtual()) {
        state_ = State::Open;
        return true;
    }
    std::string error;
    int fd = tty_open(name_, params_, error);
    if (fd < 0) {
        // Each request may retry the open, so the same error is reported only when it differs from
        // the last one.
        if (error != last_error_)
            LIBKIV_report("port %s: cannot open: %s; its requests fail until it opens",
                        name_.c_str(), error.c_str());
        last_error_ = error;
        return false;
    }
    fd_ = fd;
    state_ = State::Open;
    // Reported for the first open and after a failure. A reset leaves last_error_ empty, so
    // reopening after it is silent.
    if (!opened_once_ || !last_error_.empty())
        LIBKIV_report("port %s: open at %s", name_.c_str(), settings_text(params_).c_str());
    opened_once_ = true;
    last_error_.clear();
    apply_extras();
    return true;
}

void Port::close_device(const std::string &why)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    state_ = State::Down;
    // Whoever holds a job through its shared pointer learns of the failure from this flag, after
    // the queue has let the job go.
    for (auto &job : out_)
        job->cancelled = true;
    out_.clear();
    LIBKIV_report("port %s: %s; its requests fail until it opens again", name_.c_str(), why.c_str());
    last_error_ = why;
}

// The queue is kept, unlike in close_device: a job half written before the reset goes on from its
// written count once the device is open.
void Port::begin_reset(double now)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    state_ = State::Resetting;
    reset_until_ = now + SERIALD_RESET_HOLD;
}

void Port::finish_reset()
{
    // open_device leaves the state alone when it fails, so Down must be set first; the next
    // ensure_open then tries again.
    state_ = State::Down;
    open_device();
}

/* The flow bits without a terminal attribute. RTS on transmit is the driver's RS-485 mode;
 * a device without it is reported once and runs without. */
void Port::apply_extras()
{
    if (fd_ < 0 || !(params_.flow_cont & SERIALD_FLOW_RTS_SEND))
        return;
    struct serial_rs485 rs = {};
    rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    if (ioctl(fd_, TIOCSRS485, &rs) != 0 && !warned_extras_) {
        LIBKIV_report("port %s: raising RTS on transmit is not supported by this device",
                    name_.c_str());
        warned_extras_ = true;
    }
}

bool Port::set_params(const SERIALD_port_params &params)
{
    // The scratch result is thrown away: it only checks the values, so bad ones are refused before
    // anything changes, also while the device is closed.
    struct termios scratch = {};
    if (!SERIALD_make_termios(&params, &scratch))
        return false;
    if (fd_ >= 0) {
        std::string error;
        if (!tty_apply(fd_, params, error)) {
            close_device(error);
            return false;
        }
        // apply_extras only switches the mode on, so switching it off is done here, while params_
        // still holds the old flags to compare with.
        bool rts_was = params_.flow_cont & SERIALD_FLOW_RTS_SEND;
        if (rts_was && !(params.flow_cont & SERIALD_FLOW_RTS_SEND)) {
            struct serial_rs485 off = {};
            ioctl(fd_, TIOCSRS485, &off);
        }
    }
    // Kept also without an open device; open_device uses them at the next open.
    params_ = params;
    apply_extras();
    for (auto &r : repeaters_)
        r->follow(params_);
    return true;
}

void Port::attach(Client *client)
{
    clients_.push_back(client);
}

void Port::detach(Client *client)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    if (exclusive_ == client)
        exclusive_ = nullptr;
    // Jobs are flagged, not removed; write_device drops them at the head before it uses the owner
    // pointer, which may be stale by then. Bytes already written stay written.
    for (auto &job : out_)
        if (job->owner == client)
            job->cancelled = true;
}

// The returned job is how the caller follows the write: finished() when all bytes went out,
// cancelled when the port failed or the owner left. An empty write is finished from the start.
std::shared_ptr<WriteJob> Port::write(Client *owner, const std::string &bytes, double now)
{
    auto job = std::make_shared<WriteJob>();
    job->owner = owner;
    job->bytes = bytes;
    if (is_virtual()) {
        // On a virtual port the bytes arrive as received data, not as echo, and the job is
        // complete on return.
        for (Client *c : clients_)
            if (c != owner)
                c->receive(bytes.data(), bytes.size(), now);
        job->written = bytes.size();
        return job;
    }
    out_.push_back(job);
    // During a reset the job just waits in the queue.
    if (state_ == State::Open)
        write_device(now);
    return job;
}

bool Port::wants_write() const
{
    return fd_ >= 0 && !out_.empty();
}

void Port::on_device_event(short revents, double now)
{
    // Hangups and errors also go through read, which delivers what is left and whose result closes
    // the device.
    if (revents & (POLLIN | POLLHUP | POLLERR))
        read_device(now);
    // The read may have closed the device, so fd_ is tested again.
    if (fd_ >= 0 && (revents & POLLOUT))
        write_device(now);
}

void Port::read_device(double now)
{
    char buf[4096];
    // At most 16 reads of 4096 bytes, 65536 in all, per event; the rest waits for the next poll.
    for (int i = 0; i < READS_PER_EVENT && fd_ >= 0; ++i) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
            deliver(buf, (size_t)n, now);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        close_device(n == 0 ? "hung up" : strerror(errno));
    }
}

void Port::deliver(const char *bytes, size_t n, double now)
{
    if (params_.flow_cont & SERIALD_FLOW_CTS_GATE) {
        int lines;
        // With CTS low the bytes are dropped for programs and repeaters alike. If the lines cannot
        // be read, the bytes pass.
        if (ioctl(fd_, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CTS))
            return;
    }
    for (Client *c : clients_)
        c->receive(bytes, n, now);
    for (auto &r : repeaters_)
        if (r->from_device)
            r->send(bytes, n, params_, now);
}

void Port::echo(Client *owner, const char *bytes, size_t n)
{
    for (Client *c : clients_)
        if (c != owner)
            c->receive_echo(bytes, n);
}

void Port::write_device(double)
{
    while (!out_.empty() && fd_ >= 0) {
        WriteJob &job = *out_.front();
        if (job.cancelled || job.finished()) {
            out_.pop_front();
            continue;
        }
        ssize_t n = ::write(fd_, job.bytes.data() + job.written, job.bytes.size() - job.written);
        if (n > 0) {
            // Only what the device took is echoed: if it takes 60 of 100 bytes, those 60 go to the
            // others and the next write starts at 60.
            echo(job.owner, job.bytes.data() + job.written, (size_t)n);
            job.written += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // close_device empties the queue, so job must not be used after it. On EAGAIN the job
        // stays at the head and wants_write keeps asking for POLLOUT.
        if (n < 0 && errno != EAGAIN)
            close_device(strerror(errno));
        return;
    }
}

bool Port::add_repeater(const SERIALD_repeater_params &rp)
{
    std::string text = rp.path;
    for (auto &r : repeaters_) {
        // Adding the same text again only changes the directions; the repeater is not opened anew.
        if (r->text() == text) {
            r->to_device = rp.to_device;
            r->from_device = rp.from_device;
            return true;
        }
    }
    SERIALD_connect_params device;
    SERIALD_port_params params;
    // Virtual ports and this port itself are refused as targets.
    if (text[0] == '=' || !SERIALCOM_breakdown_port_string(text.c_str(), &device, &params) ||
        device.port_name == name_)
        return false;
    auto r = std::make_unique<Repeater>(text, device.port_name, text != device.port_name, params);
    r->to_device = rp.to_device;
    r->from_device = rp.from_device;
    std::string error;
    if (!r->open(params_, error)) {
        LIBKIV_report("port %s: repeater %s cannot open: %s", name_.c_str(), text.c_str(),
                    error.c_str());
        return false;
    }
    LIBKIV_report("port %s: repeating to %s", name_.c_str(), text.c_str());
    repeaters_.push_back(std::move(r));
    return true;
}

bool Port::del_repeater(const std::string &path)
{
    // The path must be the full text given when it was added; the device name alone does not match
    // if more was given.
    auto it = std::find_if(repeaters_.begin(), repeaters_.end(),
                           [&](const auto &r) { return r->text() == path; });
    if (it == repeaters_.end())
        return false;
    repeaters_.erase(it);
    return true;
}

void Port::on_repeater_event(Repeater &r, short revents, double now)
{
    std::string received;
    r.on_event(revents, received);
    // Bytes that come while the port is not open are dropped, not queued. The null owner matches
    // no program, so all of them get the echo.
    if (!received.empty() && r.to_device && state_ == State::Open)
        write(nullptr, received, now);
}
