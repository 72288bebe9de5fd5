/* KIVFILE services: the dispatch steps the caller's loop runs in multi mode, and the
 * library thread that runs the same steps for every other handle. Both wait in select on
 * the handles' descriptors and on a wake-up pipe, so an idle service costs nothing and a
 * write on the program's thread goes out at once. */
#include "kivfile_internal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kivfile {

namespace {

bool open_wake_pipe(engine &e)
{
    if (e.wake[0] >= 0)
        return true;
    if (pipe2(e.wake, O_CLOEXEC | O_NONBLOCK) < 0)
        return false;
    if (e.wake[0] < FD_SETSIZE && e.wake[1] < FD_SETSIZE)
        return true;
    close(e.wake[0]);
    close(e.wake[1]);
    e.wake[0] = e.wake[1] = -1;
    errno = EMFILE;
    return false;
}

void close_wake_pipe(engine &e)
{
    for (int &fd : e.wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void drain_wake(const engine &e)
{
    char bytes[64];
    while (read(e.wake[0], bytes, sizeof bytes) > 0) {
    }
}

void add_fd(int fd, fd_set *set, int *maxfd)
{
    FD_SET(fd, set);
    if (fd > *maxfd)
        *maxfd = fd;
}

/* Closes the descriptors of handles closed since the last step, out of the sets first. */
void close_pending(engine &e, fd_set *rset, fd_set *wset)
{
    for (int fd : e.closing) {
        FD_CLR(fd, rset);
        FD_CLR(fd, wset);
        close(fd);
    }
    e.closing.clear();
}

template <typename F> void for_each_handle(const engine &e, F &&f)
{
    for (auto &entry : reg().handles)
        if (entry.second->multi() == e.multi)
            f(*entry.second);
}

void select_handles(engine &e, fd_set *rset, fd_set *wset, int *maxfd)
{
    close_pending(e, rset, wset);
    add_fd(e.wake[0], rset, maxfd);
    for_each_handle(e, [&](handle &h) {
        FD_CLR(h.fd, rset);
        FD_CLR(h.fd, wset);
        if (h.wants_input())
            add_fd(h.fd, rset, maxfd);
        if (h.wants_output())
            add_fd(h.fd, wset, maxfd);
    });
}

/* Moves the bytes of the ready descriptors; TRUE when input arrived or ended. */
bool service_ready(const engine &e, fd_set *rready, fd_set *wready)
{
    if (FD_ISSET(e.wake[0], rready))
        drain_wake(e);
    bool news = false;
    for_each_handle(e, [&](handle &h) {
        if (FD_ISSET(h.fd, rready) && fill_input(h))
            news = true;
        if (FD_ISSET(h.fd, wready))
            push_output(h);
    });
    return news;
}

/* A descriptor closed behind the library's back fails its handle instead of failing
 * every select that follows. */
void fail_bad_descriptors(const engine &e)
{
    for_each_handle(e, [](handle &h) {
        if (!h.error && fcntl(h.fd, F_GETFD) < 0 && errno == EBADF)
            h.error = EBADF;
    });
}

bool has_handles(const engine &e)
{
    bool any = false;
    for_each_handle(e, [&](handle &) { any = true; });
    return any;
}

/* The library thread: serves the handles made without KIVFILE_MULTI, and ends when the
 * last of them is closed. Signals stay with the program's own threads. */
void library_thread()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    registry &r = reg();
    for (;;) {
        fd_set rset, wset;
        FD_ZERO(&rset);
        FD_ZERO(&wset);
        int maxfd = -1;
        {
            std::lock_guard<std::mutex> lock(r.mtx);
            select_handles(r.lib, &rset, &wset, &maxfd);
            if (!has_handles(r.lib)) {
                r.lib.thread_running = false;
                return;
            }
        }
        if (pselect(maxfd + 1, &rset, &wset, nullptr, nullptr, nullptr) < 0) {
            int err = errno;
            if (err == EBADF) {
                std::lock_guard<std::mutex> lock(r.mtx);
                fail_bad_descriptors(r.lib);
            } else if (err != EINTR) {
                UTIL_sched_yield();
            }
            continue;
        }
        bool news;
        {
            std::lock_guard<std::mutex> lock(r.mtx);
            news = service_ready(r.lib, &rset, &wset);
        }
        if (news)
            UTIL_wake_yielders();
    }
}

} // namespace

void wake(const engine &e)
{
    if (e.wake[1] < 0)
        return;
    char byte = 0;
    while (write(e.wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

bool start_library_thread()
{
    engine &e = reg().lib;
    if (e.thread_running)
        return true;
    if (!open_wake_pipe(e))
        return false;
    try {
        std::thread(library_thread).detach();
    } catch (const std::system_error &) {
        errno = EAGAIN;
        return false;
    }
    e.thread_running = true;
    return true;
}

} // namespace kivfile

using namespace kivfile;

BOOL KIVFILE_multi_init(void)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    if (r.multi.active) {
        errno = EBUSY;
        return FALSE;
    }
    if (!open_wake_pipe(r.multi))
        return FALSE;
    r.multi.active = true;
    return TRUE;
}

void KIVFILE_multi_destroy(void)
{
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    if (!r.multi.active)
        return;
    for (auto it = r.handles.begin(); it != r.handles.end();) {
        if (it->second->multi()) {
            close(it->first);
            it = r.handles.erase(it);
        } else {
            ++it;
        }
    }
    for (int fd : r.multi.closing)
        close(fd);
    r.multi.closing.clear();
    close_wake_pipe(r.multi);
    r.multi.active = false;
}

BOOL KIVFILE_dispatch_init(fd_set *rset, fd_set *wset, int *maxfd, pthread_t *thread)
{
    /* The loop is woken through the library's own pipe, so the thread itself is not used. */
    (void)thread;
    return KIVFILE_dispatch_pre_select(rset, wset, maxfd);
}

BOOL KIVFILE_dispatch_pre_select(fd_set *rset, fd_set *wset, int *maxfd)
{
    if (!rset || !wset || !maxfd)
        return FALSE;
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    if (!r.multi.active)
        return FALSE;
    select_handles(r.multi, rset, wset, maxfd);
    return TRUE;
}

BOOL KIVFILE_dispatch_post_select(fd_set *rset, fd_set *wset, fd_set *rcopy, fd_set *wcopy,
                                  int *maxfd)
{
    if (!rset || !wset || !rcopy || !wcopy || !maxfd)
        return FALSE;
    registry &r = reg();
    bool news;
    {
        std::lock_guard<std::mutex> lock(r.mtx);
        if (!r.multi.active)
            return FALSE;
        news = service_ready(r.multi, rcopy, wcopy);
    }
    if (news)
        UTIL_wake_yielders();
    return TRUE;
}

BOOL KIVFILE_dispatch_loop_continue(fd_set *rset, fd_set *wset, int *maxfd)
{
    if (!rset || !wset || !maxfd)
        return FALSE;
    registry &r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    if (!r.multi.active)
        return FALSE;
    close_pending(r.multi, rset, wset);
    fail_bad_descriptors(r.multi);
    return TRUE;
}
