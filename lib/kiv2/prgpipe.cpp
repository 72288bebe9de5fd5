/* PRGPIPE: starting a child program on three pipes, noticing its end without losing what it
 * wrote, and ending it. */
#include "prgpipe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

/* A pipe whose ends are above the standard descriptors and close on exec, so the child's
 * dup2 onto 0, 1 and 2 can never overwrite one of them. */
bool make_pipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) < 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > STDERR_FILENO)
            continue;
        int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int err = errno;
        close(fds[i]);
        fds[i] = moved;
        if (moved < 0) {
            if (fds[1 - i] >= 0)
                close(fds[1 - i]);
            errno = err;
            return false;
        }
    }
    return true;
}

/* The three pipes of one child; what is not handed on is closed when this goes. */
struct child_pipes {
    int in[2] = {-1, -1};  /* the child reads in[0], the program writes in[1] */
    int out[2] = {-1, -1}; /* the child writes out[1], the program reads out[0] */
    int err[2] = {-1, -1};

    bool make() { return make_pipe(in) && make_pipe(out) && make_pipe(err); }
    ~child_pipes()
    {
        for (int *p : {in, out, err})
            for (int i = 0; i < 2; ++i)
                if (p[i] >= 0)
                    close(p[i]);
    }
};

/* Hands the program's ends of the pipes to KIVFILE; they are then the link's handles. */
bool associate_ends(child_pipes &p, PRGPIPE_link *lnk, BOOL multi)
{
    int service = multi ? KIVFILE_MULTI : 0;
    struct {
        int *fd;
        int mode;
        int *handle;
    } ends[] = {{&p.in[1], KIVFILE_WRITE, &lnk->write_stdin},
                {&p.out[0], KIVFILE_READ, &lnk->read_stdout},
                {&p.err[0], KIVFILE_READ, &lnk->read_stderr}};
    for (auto &e : ends) {
        if (!KIVFILE_associate_fh(*e.fd, e.mode | service))
            return false;
        *e.handle = *e.fd;
        *e.fd = -1;
    }
    return true;
}

void close_handle(int *h)
{
    if (*h >= 0)
        KIVFILE_close(*h);
    *h = -1;
}

void close_handles(PRGPIPE_link *lnk)
{
    close_handle(&lnk->write_stdin);
    close_handle(&lnk->read_stdout);
    close_handle(&lnk->read_stderr);
}

/* posix_spawnp reports a failed exec as its result, so a missing or unrunnable program
 * fails here instead of in a child that dies at once. */
int spawn(const char *prog, const child_pipes &p, const char *const argv[], pid_t *pid)
{
    std::vector<char *> args{const_cast<char *>(prog)};
    for (const char *const *a = argv; a && *a; ++a)
        args.push_back(const_cast<char *>(*a));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, p.in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, p.out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, p.err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawnp(pid, prog, &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

BOOL start_child(const char *prog, PRGPIPE_link *lnk, BOOL multi, const char *const argv[])
{
    child_pipes p;
    if (!p.make()) {
        fprintf(stderr, "%sUnable to start %s: no pipes: %s\n", g_dbg_msg_title, prog, strerror(errno));
        return FALSE;
    }
    if (!associate_ends(p, lnk, multi)) {
        int err = errno;
        close_handles(lnk);
        fprintf(stderr, "%sUnable to start %s: pipes refused as %s handles: %s\n", g_dbg_msg_title,
                prog, multi ? "multi" : "library", strerror(err));
        return FALSE;
    }
    pid_t pid = -1;
    int rc;
    try {
        rc = spawn(prog, p, argv, &pid);
    } catch (...) {
        rc = ENOMEM;
    }
    if (rc != 0) {
        close_handles(lnk);
        fprintf(stderr, "%sUnable to start %s: %s\n", g_dbg_msg_title, prog, strerror(rc));
        return FALSE;
    }
    lnk->child_pid = pid;
    return TRUE;
}

/* TRUE once `pid` has ended: reaped when it is this program's child, else no longer there. */
bool has_ended(pid_t pid)
{
    int status;
    pid_t r;
    do
        r = waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid)
        return true;
    if (r == 0)
        return false;
    return kill(pid, 0) < 0 && errno == ESRCH;
}

bool wait_ended(pid_t pid, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!has_ended(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

BOOL PRGPIPE_createchild(const char *prog, PRGPIPE_link *lnk, BOOL multi,
                         const char *const argv[])
{
    if (!lnk)
        return FALSE;
    *lnk = PRGPIPE_link{-1, -1, -1, -1};
    if (!prog || !*prog) {
        fprintf(stderr, "%sUnable to start a child: no program named\n", g_dbg_msg_title);
        return FALSE;
    }
    return start_child(prog, lnk, multi, argv);
}

BOOL PRGPIPE_test_dead(PRGPIPE_link *lnk)
{
    if (!lnk || lnk->child_pid <= 0)
        return TRUE;
    if (!has_ended(lnk->child_pid))
        return FALSE;
    /* Everything the child wrote before it ended is in the pipes now. */
    if (lnk->read_stdout >= 0)
        KIVFILE_collect(lnk->read_stdout);
    if (lnk->read_stderr >= 0)
        KIVFILE_collect(lnk->read_stderr);
    lnk->child_pid = -1;
    return TRUE;
}

BOOL PRGPIPE_killchild(PRGPIPE_link *lnk)
{
    if (!lnk)
        return FALSE;
    close_handle(&lnk->write_stdin);
    BOOL gone = lnk->child_pid > 0 ? PRGPIPE_kill_child_proc(lnk->child_pid) : TRUE;
    if (gone)
        lnk->child_pid = -1;
    close_handles(lnk);
    return gone;
}

BOOL PRGPIPE_kill_child_proc(pid_t pid)
{
    if (pid <= 0 || pid == getpid()) {
        errno = EINVAL;
        return FALSE;
    }
    if (has_ended(pid))
        return TRUE;
    kill(pid, SIGTERM);
    kill(pid, SIGINT);
    if (wait_ended(pid, PRGPIPE_GRACE))
        return TRUE;
    kill(pid, SIGKILL);
    return wait_ended(pid, PRGPIPE_GRACE) ? TRUE : FALSE;
}
