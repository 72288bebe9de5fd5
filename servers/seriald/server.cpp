/* The event loop: one poll() over the listening socket, every connection, device and
 * repeater, sleeping until the earliest deadline of a waiting request (or for ever when
 * nothing waits, so an idle server costs nothing). Connections and ports that end during a
 * pass are removed after it, never while their events are being handled. */
#include "server.h"

#include "libkiv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs passes of a fixed order: service() lets the clock act, reap() removes what has ended,
// build_poll() lists the descriptors, poll() sleeps and dispatch() hands out the events. The
// descriptor list and the Target list run in parallel, entry i of one belonging to entry i of the
// other. A port lives as long as some connection is attached to it: attach() creates it for the
// first and reap() erases it after the last. A client that dies during dispatch() still gets one
// service() call before it is reaped.
Server::Server(int listen_fd, int stop_fd) : listen_fd_(listen_fd), stop_fd_(stop_fd)
{
}

Server::~Server()
{
    for (auto &c : clients_)
        if (c->port())
            c->port()->detach(c.get());
    // Done by hand because members are destroyed in reverse order of declaration, which would take
    // the ports away before the clients that point to them.
    clients_.clear();
    ports_.clear();
}

Port *Server::attach(Client &client, const std::string &device,
                     const SERIALD_port_params &initial)
{
    // The key must equal the port's name(), by which reap() erases it.
    std::unique_ptr<Port> &p = ports_[device];
    if (!p)
        p = std::make_unique<Port>(device, initial);
    p->attach(&client);
    return p.get();
}

void Server::accept_clients()
{
    // Takes all waiting connections in one go; the listening socket must be non-blocking, or the
    // last accept4() would hang the server.
    for (;;) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                LIBKIV_report("accept: %s", strerror(errno));
            return;
        }
        clients_.push_back(std::make_unique<Client>(*this, fd, next_id_++));
    }
}

void Server::reap()
{
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client *c = it->get();
        if (!c->dead()) {
            ++it;
            continue;
        }
        Port *p = c->port();
        if (p) {
            p->detach(c);
            if (p->clients().empty())
                ports_.erase(p->name());
        }
        it = clients_.erase(it);
    }
}

void Server::service(double now)
{
    // Resets end before the clients are served, so a request waiting for one sees the new state in
    // the same pass.
    for (auto &[name, p] : ports_)
        if (now >= p->reset_until())
            p->finish_reset();
    for (auto &c : clients_)
        c->service(now);
}

double Server::next_wake() const
{
    double wake = NEVER;
    for (const auto &c : clients_)
        wake = std::min(wake, c->next_wake());
    // The end of a reset brings no event of its own, so it has to limit the sleep.
    for (const auto &[name, p] : ports_)
        wake = std::min(wake, p->reset_until());
    return wake;
}

void Server::build_poll(std::vector<pollfd> &fds, std::vector<Target> &targets)
{
    auto add = [&](int fd, short events, Target t) {
        fds.push_back({fd, events, 0});
        targets.push_back(t);
    };
    // dispatch() relies on these two being entries 0 and 1.
    add(stop_fd_, POLLIN, {});
    add(listen_fd_, POLLIN, {});
    // POLLOUT is asked for only while bytes wait; a writable descriptor would otherwise end every
    // poll() at once.
    for (auto &c : clients_)
        add(c->fd(), (short)(POLLIN | (c->wants_write() ? POLLOUT : 0)),
            {c.get(), nullptr, nullptr});
    for (auto &[name, p] : ports_) {
        if (p->fd() >= 0)
            add(p->fd(), (short)(POLLIN | (p->wants_write() ? POLLOUT : 0)),
                {nullptr, p.get(), nullptr});
        for (auto &r : p->repeaters())
            if (r->fd() >= 0)
                add(r->fd(), (short)(POLLIN | (r->wants_write() ? POLLOUT : 0)),
                    {nullptr, p.get(), r.get()});
    }
}

void Server::dispatch(const std::vector<pollfd> &fds, const std::vector<Target> &targets,
                      double now)
{
    if (fds[0].revents)
        stopping_ = true;
    // New clients have no entry in this pass. The vector may move as it grows, but the targets
    // point to the Client objects, which stay where they are.
    if (fds[1].revents)
        accept_clients();
    for (size_t i = 2; i < fds.size(); ++i) {
        short ev = fds[i].revents;
        const Target &t = targets[i];
        if (!ev)
            continue;
        if (t.client)
            t.client->on_socket_event(ev, now);
        else if (t.repeater)
            t.port->on_repeater_event(*t.repeater, ev, now);
        else if (t.port->fd() == fds[i].fd)
            t.port->on_device_event(ev, now);
    }
}

void Server::run()
{
    std::vector<pollfd> fds;
    std::vector<Target> targets;
    while (!stopping_) {
        double now = seriald_now();
        service(now);
        reap();
        fds.clear();
        targets.clear();
        build_poll(fds, targets);
        double wake = next_wake();
        int timeout_ms = -1;
        // Rounded up so that poll() does not return just before the deadline and spin: 0.0123 s
        // gives 13 ms. A past deadline gives 0, and the cap of an hour keeps the value within int;
        // waking early only costs a pass.
        if (wake != NEVER)
            timeout_ms = (int)std::min(std::ceil(std::max(0.0, wake - now) * 1000.0), 3.6e6);
        if (poll(fds.data(), fds.size(), timeout_ms) < 0) {
            if (errno == EINTR)
                continue;
            LIBKIV_report("poll: %s", strerror(errno));
            return;
        }
        // The clock is read again, as poll() may have slept long since `now`.
        dispatch(fds, targets, seriald_now());
    }
}
