// The message server's loop: one epoll wait over the listeners, the stop signals and every
// connection; nothing runs while nothing arrives.
#include "msgd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace msgd {

namespace {

const size_t MAX_CONNS = 4096;
const uint32_t CONN_EVENTS = EPOLLIN | EPOLLRDHUP;

class Loop {
public:
    explicit Loop(const Config &config) : config_(config) {}
    ~Loop();
    bool start();
    bool run();

private:
    void watch(int fd, uint32_t events);
    void accept_all(int lfd);
    void serve(Conn &c, uint32_t events);
    void settle();
    void close_doomed();
    void stop();

    const Config &config_;
    int ep_ = -1, sig_ = -1, tcp_ = -1;
    UnixListener unix_;
    uint64_t next_id_ = 1;
    bool full_reported_ = false;
    std::map<int, std::unique_ptr<Conn>> conns_;
    Router router_;
};

Loop::~Loop()
{
    conns_.clear();
    for (int fd : {ep_, sig_, tcp_})
        if (fd >= 0)
            close(fd);
}

void Loop::watch(int fd, uint32_t events)
{
    epoll_event ev = {};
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
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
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

void Loop::accept_all(int lfd)
{
    for (;;) {
        std::string peer;
        int fd = accept_conn(lfd, peer);
        if (fd < 0)
            return;
        if (conns_.size() >= MAX_CONNS) {
            if (!full_reported_)
                LIBKIV_report("%zu connections already: refusing more until one leaves", MAX_CONNS);
            full_reported_ = true;
            close(fd);
            continue;
        }
        full_reported_ = false;
        auto c = std::make_unique<Conn>(fd, next_id_++, peer, config_.reader_limit);
        router_.add(c.get());
        watch(fd, CONN_EVENTS);
        conns_[fd] = std::move(c);
    }
}

void Loop::serve(Conn &c, uint32_t events)
{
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
    for (auto &[fd, c] : conns_) {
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
            router_.remove(it->second.get(), it->second->doom_reason());
            it = conns_.erase(it);
            again = true;
        }
        settle();
    }
}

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
        int n = epoll_wait(ep_, events, 64, -1);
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
        settle();
        close_doomed();
        if (stopping)
            break;
    }
    stop();
    return ok;
}

} // namespace

int run(const Config &config)
{
    Loop loop(config);
    if (!loop.start())
        return 1;
    UTIL_startupokay();
    return loop.run() ? 0 : 1;
}

} // namespace msgd
