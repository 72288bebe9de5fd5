/* KIVMSG links: connecting, the library thread that drives a link, the dispatch steps of
 * multi mode, the connection tests and disconnecting. */
#include "kivmsg_link.h"
#include "kivmsg_name.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// Each connected link is one heap object that connect_link builds, stores in the caller's handle
// and KIVMSG_disconnect deletes. Its engine is driven in one of two ways: run_engine polls on a
// thread of the link's own, or in multi mode the program's select loop calls the dispatch
// functions, which feed ready descriptors to the same engine calls and then bring the caller's
// sets up to date through update_sets. Disconnecting has to end the thread before it flushes,
// because both use the engine.
const double FLUSH_SECONDS = 2.0;

/* The library thread: waits on the link's descriptors and drives the engine until the link is
 * gone or the program disconnects. */
void run_engine(kivmsg_link_s *l)
{
    kivmsg_engine &e = l->engine;
    while (!l->stop) {
        pollfd p[2] = {{e.sock(), 0, 0}, {e.wakefd(), POLLIN, 0}};
        if (e.wants_read())
            p[0].events |= POLLIN;
        if (e.wants_write())
            p[0].events |= POLLOUT;
        if (!p[0].events)
            p[0].fd = -1; /* holding back: a hang-up must not spin the thread */
        int timeout = e.on_tick();
        // The state is read after the tick and before the wait, so a link that has ended leaves
        // the loop instead of sleeping in poll.
        kivmsg_engine::State st = e.state();
        if (st == kivmsg_engine::FAILED || st == kivmsg_engine::CLOSED)
            break;
        if (poll(p, 2, timeout) < 0) {
            // A signal is no failure of the link; the new pass checks stop again and asks for a
            // fresh timeout.
            if (errno == EINTR)
                continue;
            LIBKIV_report("poll on the bus link failed: %s", strerror(errno));
            break;
        }
        if (p[1].revents)
            e.on_wake();
        // poll reports hang-ups and errors without being asked, so they reach the read call even
        // when only writing was wanted.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
            e.on_readable();
        if (p[0].revents & (POLLOUT | POLLERR))
            e.on_writable();
    }
}

/* Starts the library thread with every signal blocked in it, so that stop signals reach the
 * program's own thread. */
void start_thread(kivmsg_link_s *l)
{
    sigset_t all, old;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so everything is blocked just around the creation
    // and the caller's own mask comes back right after.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    l->thread = std::thread(run_engine, l);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

BOOL connect_link(KIVMSG_connect_params *params, KIVMSG_link *link, bool multi)
{
    if (!params || !link)
        return FALSE;
    // The handle's lnk must be NULL on entry, since any other value counts as a live connection.
    if (link->lnk) {
        LIBKIV_report("bus link is already connected");
        return FALSE;
    }
    std::string name = params->id_str ? params->id_str : "";
    std::string reason;
    if (!KIVMSG_name_ok(name, reason)) {
        LIBKIV_report("%s: not connecting", reason.c_str());
        return FALSE;
    }
    kivmsg_link_s *l = new kivmsg_link_s;
    l->name = name;
    if (!l->engine.start(name, params->host_override, params->want_state, reason)) {
        LIBKIV_report("%s", reason.c_str());
        delete l;
        return FALSE;
    }
    // FD_SET works only for descriptors below FD_SETSIZE: with a limit of 1024, 1023 is the last
    // one accepted. poll has no such limit, so a link with its own thread skips the test.
    if (multi && (l->engine.sock() >= FD_SETSIZE || l->engine.wakefd() >= FD_SETSIZE)) {
        LIBKIV_report("bus link descriptor beyond the limit of select (%d)", FD_SETSIZE);
        delete l;
        return FALSE;
    }
    if (!multi)
        start_thread(l);
    link->lnk = l;
    return TRUE;
}

void stop_thread(kivmsg_link_s *l)
{
    if (!l->thread.joinable())
        return;
    // The flag goes up before the wake-up write; in the other order the thread could wake, still
    // see false and go back to waiting while join blocks.
    l->stop = true;
    uint64_t one = 1;
    ssize_t n = write(l->engine.wakefd(), &one, sizeof one);
    (void)n;
    l->thread.join();
}

// *maxfd only grows: at 5, setting descriptor 8 makes it 8, and clearing 8 later leaves it there.
// select merely needs an upper bound.
void set_fd(int fd, bool on, fd_set *set, int *maxfd)
{
    if (!on) {
        FD_CLR(fd, set);
        return;
    }
    FD_SET(fd, set);
    if (fd > *maxfd)
        *maxfd = fd;
}

/* Brings the caller's sets in line with what the engine waits for. */
BOOL update_sets(kivmsg_link_s *l, fd_set *rset, fd_set *wset, int *maxfd)
{
    kivmsg_engine &e = l->engine;
    kivmsg_engine::State st = e.state();
    bool up = st != kivmsg_engine::FAILED && st != kivmsg_engine::CLOSED;
    // Once the link is down, all three calls clear their bits, so the program's select no longer
    // watches it.
    set_fd(e.wakefd(), up, rset, maxfd);
    set_fd(e.sock(), up && e.wants_read(), rset, maxfd);
    set_fd(e.sock(), up && e.wants_write(), wset, maxfd);
    return up;
}

} // namespace

BOOL KIVMSG_connect(KIVMSG_connect_params *params, KIVMSG_link *link)
{
    return connect_link(params, link, false);
}

BOOL KIVMSG_multi_connect(KIVMSG_connect_params *params, KIVMSG_link *link)
{
    return connect_link(params, link, true);
}

BOOL KIVMSG_wait_connected(KIVMSG_link *link)
{
    kivmsg_link_s *l = kivmsg_get(link);
    return l ? l->engine.wait_open() : FALSE;
}

int KIVMSG_test_connected_ext(KIVMSG_link *link)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return -1;
    switch (l->engine.state()) {
    case kivmsg_engine::OPEN:
        return 1;
    case kivmsg_engine::CONNECTING:
    case kivmsg_engine::HANDSHAKE:
        return 0;
    default:
        return -1;
    }
}

BOOL KIVMSG_test_connected(KIVMSG_link *link)
{
    return KIVMSG_test_connected_ext(link) == 1;
}

void KIVMSG_disconnect(KIVMSG_link *link)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return;
    stop_thread(l);
    l->engine.flush_and_shut(FLUSH_SECONDS);
    delete l;
    // An empty handle makes a second disconnect do nothing and allows a new connect.
    link->lnk = nullptr;
}

// Only shuts the link; the state stays allocated and the handle set until KIVMSG_multi_destroy.
void KIVMSG_multi_disconnect(KIVMSG_link *link)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (l)
        l->engine.flush_and_shut(FLUSH_SECONDS);
}

void KIVMSG_multi_destroy(KIVMSG_link *link)
{
    // This also fits a link without a thread, because stop_thread returns at once when there is
    // nothing to join.
    KIVMSG_disconnect(link);
}

BOOL KIVMSG_dispatch_init(KIVMSG_link *link, fd_set *rset, fd_set *wset, int *maxfd,
                          pthread_t *thread)
{
    (void)thread; /* the link needs no handle: queueing wakes the select through a descriptor */
    kivmsg_link_s *l = kivmsg_get(link);
    return l ? update_sets(l, rset, wset, maxfd) : FALSE;
}

BOOL KIVMSG_dispatch_pre_select(KIVMSG_link *link, fd_set *rset, fd_set *wset, int *maxfd)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return FALSE;
    // The timeout that the tick returns is not passed on, so the program's own select timeout
    // decides how long it sleeps.
    l->engine.on_tick();
    return update_sets(l, rset, wset, maxfd);
}

BOOL KIVMSG_dispatch_post_select(KIVMSG_link *link, fd_set *rset, fd_set *wset, fd_set *rcopy,
                                 fd_set *wcopy, int *maxfd)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return FALSE;
    kivmsg_engine &e = l->engine;
    // The tests read the copies that select has overwritten, while update_sets edits the lasting
    // sets for the next round.
    if (FD_ISSET(e.wakefd(), rcopy))
        e.on_wake();
    if (FD_ISSET(e.sock(), rcopy))
        e.on_readable();
    if (FD_ISSET(e.sock(), wcopy))
        e.on_writable();
    e.on_tick();
    return update_sets(l, rset, wset, maxfd);
}

BOOL KIVMSG_dispatch_loop_continue(KIVMSG_link *link, fd_set *rset, fd_set *wset, int *maxfd)
{
    kivmsg_link_s *l = kivmsg_get(link);
    if (!l)
        return FALSE;
    l->engine.on_tick();
    return update_sets(l, rset, wset, maxfd);
}

const char *KIVMSG_link_name(KIVMSG_link *link)
{
    kivmsg_link_s *l = kivmsg_get(link);
    return l ? l->name.c_str() : "";
}
