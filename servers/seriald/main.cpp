/* kiv2.seriald, the serial server: owns the station's serial ports and serves them to every
 * program through the SERIALCOM_ calls, on a Unix socket in the runtime directory. It takes
 * no arguments, stays in the foreground and ends cleanly on SIGINT or SIGTERM. */
#include "libkiv.h"
#include "server.h"

#include "libkiv.h"
#include "rundir.h"
#include "seriald_proto.h"
#include "usage.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int g_stop_pipe[2] = {-1, -1};

void on_stop_signal(int)
{
    int saved = errno;
    char b = 1;
    if (write(g_stop_pipe[1], &b, 1) < 0) {
        /* The pipe is full: a stop is already pending. */
    }
    errno = saved;
}

/* The program that started us (the eavesdropper) may have blocked the stop signals. */
bool setup_signals()
{
    if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGINT, &sa, nullptr) != 0 || sigaction(SIGTERM, &sa, nullptr) != 0)
        return false;
    signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    return sigprocmask(SIG_UNBLOCK, &stops, nullptr) == 0;
}

/* A lock beside the socket keeps a second server from taking the socket over. */
int lock_runtime_dir(const std::string &dir)
{
    bool busy = false;
    std::string why;
    int fd = RUNDIR_lock(dir, "seriald.lock", busy, why);
    if (fd < 0 && busy)
        LIBKIV_report("another kiv2.seriald already serves %s", dir.c_str());
    else if (fd < 0)
        LIBKIV_report("%s", why.c_str());
    return fd;
}

int listen_on(const std::string &path)
{
    sockaddr_un addr = {};
    if (path.size() >= sizeof addr.sun_path) {
        LIBKIV_report("socket path too long: %s", path.c_str());
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(fd, 64) != 0) {
        LIBKIV_report("cannot listen on %s: %s", path.c_str(), strerror(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    USAGE_on_request(argc, argv,
                     "\n  The serial server: owns the station's serial ports and serves "
                     "$KIV2_RUNDIR/seriald.sock\n  (default $KIV/var/run); takes no "
                     "arguments.\n");
    LIBKIV_init("kiv2.seriald");
    if (argc > 1) {
        fprintf(stderr, "Usage: %s (no arguments: it serves $KIV2_RUNDIR/%s)\n", argv[0],
                SERIALD_SOCKET_NAME);
        return 1;
    }
    char dir[512], path[600];
    if (!setup_signals() || !SERIALD_runtime_dir(dir, sizeof dir) ||
        !SERIALD_socket_path(path, sizeof path)) {
        LIBKIV_report("cannot set up signals or the runtime directory");
        return 2;
    }
    std::string why;
    if (!RUNDIR_make(dir, why)) {
        LIBKIV_report("cannot create the runtime directory %s: %s", dir, why.c_str());
        return 2;
    }
    int lock = lock_runtime_dir(dir);
    if (lock < 0)
        return 2;
    int listen_fd = listen_on(path);
    if (listen_fd < 0)
        return 2;
    LIBKIV_report("listening on %s", path);
    {
        Server server(listen_fd, g_stop_pipe[0]);
        server.run();
    }
    unlink(path);
    close(listen_fd);
    close(lock);
    LIBKIV_report("stopped");
    return 0;
}
