// The message server's loop: one epoll wait over the listeners, the stop signals and every
// connection; nothing runs while nothing arrives.
#include "msgd.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace msgd {

namespace {

const size_t MAX_CONNS = 4096;
// Always asked for on a connection; settle() adds EPOLLOUT while output is left over.
const uint32_t CONN_EVENTS = EPOLLIN | EPOLLRDHUP;
// How long the listeners rest when the process runs out of descriptors.
const double ACCEPT_PAUSE = 1.0;

// Every connection is a descriptor: take all the system allows.
void raise_descriptor_limit()
{
    rlimit lim;
    // Raises the soft limit to the hard one. If that fails the old limit stays, and
    // pause_accepting() handles running out.
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// Everything runs in one thread, in rounds: wait, accept and serve, run the timers, write, close,
// save. While a round serves its events a connection is only marked doomed; close_doomed()
// destroys it afterwards, so the pointers the router holds stay good until then.
class Loop {
public:
    explicit Loop(const Config &config) : config_(config) {}
    ~Loop();
    bool start();
    bool run();

private:
    void watch(int fd, uint32_t events);
    void accept_all(int lfd);
    void pause_accepting(int error);
    void set_listening(bool on);
    void limit_total();
    void expire_greetings(double now);
    int timeout_ms(double now) const;
    void on_timers(double now);
    void serve(Conn &c, uint32_t events);
    void settle();
    void close_doomed();
    void stop();

    // A reference: the caller's Config must outlive the loop.
    const Config &config_;
    int ep_ = -1, sig_ = -1, tcp_ = -1;
    UnixListener unix_;
    uint64_t next_id_ = 1;
    bool full_reported_ = false;
    // Each Conn gets the address of this total, so it must outlive conns_.
    size_t queued_total_ = 0;
    // Connections that must greet by a time, in the order they came (all get the same time).
    std::deque<std::pair<double, uint64_t>> greet_by_;
    // Ids are not reused but descriptors are, so timers hold ids: an entry for a connection that
    // left cannot hit a newcomer on the same descriptor.
    std::map<uint64_t, int> fd_of_id_;
    // Infinity means that the listeners are not resting.
    double accept_resume_ = std::numeric_limits<double>::infinity();
    bool shortage_reported_ = false;
    std::map<int, std::unique_ptr<Conn>> conns_;
    Router router_;
};

Loop::~Loop()
{
    // router_ is declared after conns_ and would be destroyed first; clearing here ends the
    // connections while the router and the total still exist.
    conns_.clear();
    for (int fd : {ep_, sig_, tcp_})
        if (fd >= 0)
            close(fd);
}

void Loop::watch(int fd, uint32_t events)
{
    epoll_event ev = {};
    // Level-triggered: input left unread is reported again by the next wait.
    ev.events = events;
    ev.data.fd = fd;
    epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
}

bool Loop::start()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    // Must be blocked before they are read through signalfd, or their default action would end the
    // process without the orderly stop.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    // A write to a peer that has closed then fails with EPIPE instead of killing the server.
    signal(SIGPIPE, SIG_IGN);
    raise_descriptor_limit();
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    sig_ = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    if (ep_ < 0 || sig_ < 0) {
        LIBKIV_report("cannot set up the event loop: %s", strerror(errno));
        return false;
    }
    std::string why;
    if (!listen_unix(config_.socket_path, unix_, why)) {
        LIBKIV_report("%s", why.c_str());
        return false;
    }
    // Taken back under the directory's lock, so that no second server writes the same file.
    if (!config_.state_file.empty())
        router_.kept().use_state_file(config_.state_file);
    LIBKIV_report("listening on %s", config_.socket_path.c_str());
    if (config_.tcp) {
        std::string bound;
        tcp_ = listen_tcp(config_.tcp_address, config_.tcp_port, bound, why);
        if (tcp_ < 0) {
            LIBKIV_report("%s", why.c_str());
            return false;
        }
        LIBKIV_report("listening on TCP %s", bound.c_str());
    }
    watch(sig_, EPOLLIN);
    watch(unix_.fd, EPOLLIN);
    if (tcp_ >= 0)
        watch(tcp_, EPOLLIN);
    return true;
}

// Takes connections until accept4 says that none waits, which needs the listener to be
// non-blocking.
void Loop::accept_all(int lfd)
{
    for (;;) {
        std::string peer;
        int fd = accept_conn(lfd, peer);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
            pause_accepting(errno);
            return;
        }
        // These errors concern one connection or an interrupted call; the next attempt may
        // succeed.
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED || errno == EPROTO))
            continue;
        if (fd < 0) {
            // Every waiting connection taken: the shortage is over.
            if (shortage_reported_)
                LIBKIV_report("accepting connections again");
            shortage_reported_ = false;
            return;
        }
        // A connection past the limit is accepted and closed, so its program sees the refusal at
        // once and the listener does not stay readable.
        if (conns_.size() >= MAX_CONNS) {
            if (!full_reported_)
                LIBKIV_report("%zu connections already: refusing more until one leaves", MAX_CONNS);
            full_reported_ = true;
            close(fd);
            continue;
        }
        full_reported_ = false;
        uint64_t id = next_id_++;
        auto c = std::make_unique<Conn>(fd, id, peer, config_.reader_limit, &queued_total_);
        // The router holds a plain pointer; conns_ owns the connection.
        router_.add(c.get());
        watch(fd, CONN_EVENTS);
        conns_[fd] = std::move(c);
        fd_of_id_[id] = fd;
        // Because the timeout is the same for all, appending keeps the queue sorted by time and
        // only its front needs checking.
        greet_by_.emplace_back(mono_now() + config_.handshake_timeout, id);
    }
}

// Out of descriptors, the pending connection stays pending and the listener stays readable:
// waiting on it again would spin. The listeners rest a moment instead.
void Loop::pause_accepting(int error)
{
    if (!shortage_reported_)
        LIBKIV_report("cannot accept connections (%s): the listeners rest for %.0f s at a time "
                      "until descriptors are free", strerror(error), ACCEPT_PAUSE);
    shortage_reported_ = true;
    set_listening(false);
    accept_resume_ = mono_now() + ACCEPT_PAUSE;
}

void Loop::set_listening(bool on)
{
    for (int fd : {unix_.fd, tcp_}) {
        if (fd < 0)
            continue;
        epoll_event ev = {};
        // With no events asked for, a listener stays registered but does not wake the loop for
        // waiting connections.
        ev.events = on ? uint32_t(EPOLLIN) : 0u;
        ev.data.fd = fd;
        epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev);
    }
}

// Past the limit on what waits for all readers together, the reader with the most waiting
// is let go, until the rest fits.
void Loop::limit_total()
{
    // Each turn dooms one more connection, so the loop ends at the latest when none is left to
    // doom.
    while (queued_total_ > config_.total_limit) {
        Conn *most = nullptr;
        for (auto &[fd, c] : conns_)
            if (!c->doomed() && (!most || c->queued() > most->queued()))
                most = c.get();
        if (!most)
            return;
        most->doom("the most waiting of all readers (" + std::to_string(most->queued()) +
                   " bytes) when the server held " + std::to_string(queued_total_) +
                   " bytes for them (limit " + std::to_string(config_.total_limit) + ")");
    }
}

void Loop::expire_greetings(double now)
{
    while (!greet_by_.empty() && greet_by_.front().first <= now) {
        uint64_t id = greet_by_.front().second;
        greet_by_.pop_front();
        auto at = fd_of_id_.find(id);
        // It left before its time was up.
        if (at == fd_of_id_.end())
            continue;
        Conn &c = *conns_.at(at->second);
        char why[64];
        snprintf(why, sizeof why, "no handshake within %g s", config_.handshake_timeout);
        // Greeting does not take a connection out of the queue; its entry simply runs out here
        // without effect.
        if (!c.greeted)
            c.doom(why);
    }
}

// Milliseconds until the nearest timer, or -1 to wait without end when none is set. Rounded up, so
// that the loop does not wake early and spin: 0.0004 s left gives 1, where rounding down would
// give 0. A time already past gives 0.
int Loop::timeout_ms(double now) const
{
    double next = std::min(accept_resume_, router_.lines_due());
    if (!greet_by_.empty())
        next = std::min(next, greet_by_.front().first);
    if (std::isinf(next))
        return -1;
    return int(std::ceil(std::max(0.0, next - now) * 1000.0));
}

void Loop::on_timers(double now)
{
    expire_greetings(now);
    if (accept_resume_ <= now) {
        // Cleared before the retry, since accept_all() may set it again; the second listener is
        // then not tried in vain.
        accept_resume_ = std::numeric_limits<double>::infinity();
        set_listening(true);
        // Try at once: this also learns that nothing waits any more.
        for (int fd : {unix_.fd, tcp_})
            if (fd >= 0 && std::isinf(accept_resume_))
                accept_all(fd);
    }
    // Reports suppressed lines once their window is over, even if no further connect or leave line
    // comes.
    router_.lines().tick(now);
}

void Loop::serve(Conn &c, uint32_t events)
{
    // Hang-ups and errors also lead to a read, which takes the frames that still arrived and
    // learns why the connection ended. An earlier write error is added to that reason.
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
        std::string why;
        bool alive = c.read_frames([&](KIVMSG_frame &f) { router_.on_frame(c, f); }, why);
        if (!alive)
            c.doom(c.write_error().empty() ? why : why + " (" + c.write_error() + " before)");
    }
    if ((events & EPOLLOUT) && !c.doomed())
        c.flush();
}

// Writes what was queued and asks for writability only where frames are left over.
void Loop::settle()
{
    for (Conn *c : router_.take_dirty())
        if (!c->doomed())
            c->flush();
    // After the flush, so that only what the sockets did not take counts against the limit.
    limit_total();
    for (auto &[fd, c] : conns_) {
        // A socket with room is writable all the time, so asking without leftovers would wake the
        // loop constantly. out_armed saves the system call when nothing changed.
        bool want = c->has_output() && !c->doomed();
        if (want == c->out_armed)
            continue;
        epoll_event ev = {};
        ev.events = CONN_EVENTS | (want ? uint32_t(EPOLLOUT) : 0u);
        ev.data.fd = fd;
        epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev);
        c->out_armed = want;
    }
}

void Loop::close_doomed()
{
    // A departure queues notices, which may doom a slow reader in turn: repeat until calm.
    for (bool again = true; again;) {
        again = false;
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (!it->second->doomed()) {
                ++it;
                continue;
            }
            epoll_ctl(ep_, EPOLL_CTL_DEL, it->first, nullptr);
            // Before the erase: the router drops its pointers here and still reads the
            // connection's name and id for the notices.
            router_.remove(it->second.get(), it->second->doom_reason());
            fd_of_id_.erase(it->second->id());
            it = conns_.erase(it);
            again = true;
        }
        settle();
    }
}

// The stop notice gets one flush; what a socket does not take at once is dropped with its
// connection. Departures are not announced one by one.
void Loop::stop()
{
    router_.announce_stop();
    settle();
    conns_.clear();
    LIBKIV_report("stopped");
}

bool Loop::run()
{
    epoll_event events[64];
    bool ok = true;
    for (;;) {
        int n = epoll_wait(ep_, events, 64, timeout_ms(mono_now()));
        // After EINTR n is -1: no event is handled, but the timers and the rest of the round still
        // run.
        if (n < 0 && errno != EINTR) {
            LIBKIV_report("epoll_wait failed: %s", strerror(errno));
            ok = false;
            break;
        }
        bool stopping = false;
        for (int i = 0; i < n; i++) {
            int fd = events[i].data.fd;
            if (fd == sig_) {
                signalfd_siginfo info;
                if (read(sig_, &info, sizeof info) == sizeof info)
                    LIBKIV_report("stopping on signal %u", info.ssi_signo);
                stopping = true;
            } else if (fd == unix_.fd || fd == tcp_) {
                accept_all(fd);
            } else if (auto it = conns_.find(fd); it != conns_.end()) {
                serve(*it->second, events[i].events);
            }
        }
        on_timers(mono_now());
        settle();
        // After settle(), whose writes and total limit can doom connections, and after the whole
        // batch of events: no descriptor is freed and reused while older events for it are still
        // to be handled.
        close_doomed();
        // Once per round, so a burst of kept messages costs one write of the state file.
        router_.kept().save_changes();
        // Checked at the end, so frames that arrived together with the signal are still delivered
        // and saved.
        if (stopping)
            break;
    }
    stop();
    return ok;
}

} // namespace

// Returns the exit status: 0 after a stop by signal, 1 when the start or the wait failed. Start-up
// is reported as okay only once the listeners are open.
int run(const Config &config)
{
    Loop loop(config);
    if (!loop.start())
        return 1;
    UTIL_startupokay();
    return loop.run() ? 0 : 1;
}

} // namespace msgd
