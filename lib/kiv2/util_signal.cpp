/* Stop signals, exit handlers and the start-up report. A stop signal only sets a flag that
 * the program's loops poll, so every program leaves through its own exit handler; the
 * handler also writes to a pipe, which wakes a sleeping UTIL_fsleep in whatever thread the
 * signal landed. */
#include "util.h"
#include "util_internal.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set in a signal handler");

/* Read end polled by sleeps, write end written by the handler; -1 until set up. */
int g_stop_pipe[2] = {-1, -1};
std::once_flag g_stop_pipe_once;

void on_stop_signal(int)
{
    int saved = errno;
    g_stop.store(1);
    if (g_stop_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = write(g_stop_pipe[1], &c, 1);
        (void)r; /* a full pipe already wakes every sleeper */
    }
    errno = saved;
}

/* Caught rather than ignored so that programs started with exec get the default back. */
void on_broken_pipe(int)
{
}

bool install(int sig, void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(sig, &sa, nullptr) == 0;
}

BOOL setup(bool hangup_stops)
{
    std::call_once(g_stop_pipe_once, [] {
        if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            g_stop_pipe[0] = g_stop_pipe[1] = -1;
    });
    bool ok = install(SIGINT, on_stop_signal) && install(SIGTERM, on_stop_signal) &&
              install(SIGPIPE, on_broken_pipe);
    if (hangup_stops)
        ok = ok && install(SIGHUP, on_stop_signal) && install(SIGQUIT, on_stop_signal);
    return (ok && g_stop_pipe[0] >= 0) ? TRUE : FALSE;
}

double monotonic_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* Longest single wait; longer sleeps simply wait again. */
constexpr double MAX_SINGLE_WAIT = 86400.0;

} // namespace

BOOL UTIL_exit_signal_poll_setup(void)
{
    return setup(false);
}

BOOL UTIL_exit_signal_poll_setup_hup(void)
{
    return setup(true);
}

BOOL UTIL_exit_poll(void)
{
    return g_stop.load() ? TRUE : FALSE;
}

void UTIL_atexit_set_signal_mask(void)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UTIL_startupokay(void)
{
    fprintf(stderr, "%sstart-up complete\n", g_dbg_msg_title);
    fflush(stderr);
}

bool util_wait_unless_stopped(double real_seconds, int fd)
{
    if (!(real_seconds > 0.0))
        return false;
    double deadline = monotonic_now() + real_seconds;
    struct pollfd pfd[2] = {{g_stop_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    while (!g_stop.load()) {
        double left = deadline - monotonic_now();
        if (!(left > 0.0))
            return false;
        if (left > MAX_SINGLE_WAIT)
            left = MAX_SINGLE_WAIT;
        struct timespec ts;
        ts.tv_sec = (time_t)left;
        ts.tv_nsec = (long)((left - std::floor(left)) * 1e9);
        pfd[1].revents = 0;
        ppoll(pfd, 2, &ts, nullptr);
        /* A hung-up or closed descriptor stays "ready" and would turn the wait into a spin. */
        if (pfd[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            pfd[1].fd = -1;
        else if (pfd[1].revents & POLLIN)
            return true;
    }
    return false;
}
