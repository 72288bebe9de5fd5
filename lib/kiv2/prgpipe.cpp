/* PRGPIPE: starting a child program on three pipes, noticing its end without losing what it
 * wrote, and ending it. */
#include "prgpipe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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
    posix_spawnattr_setpgroup(&attr, 0); /* a group of its own, led by the child */
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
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
    lnk->group = pid;
    return TRUE;
}

/* TRUE once `pid` has ended: reaped when it is this program's child (its wait status in
 * `status`), else no longer there (`status` -1). */
bool has_ended(pid_t pid, int *status)
{
    int st;
    pid_t r;
    do
        r = waitpid(pid, &st, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid) {
        *status = st;
        return true;
    }
    if (r == 0)
        return false;
    *status = -1;
    return kill(pid, 0) < 0 && errno == ESRCH;
}

/* Whether process group `pgid` still has a process that is not a zombie. What a child left
 * behind is reparented away from this program, and a zombie there may never be reaped, so
 * signalling the group (kill with 0) cannot tell; the process table can. */
bool group_alive(pid_t pgid)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return kill(-pgid, 0) == 0;
    bool alive = false;
    while (!alive) {
        struct dirent *e = readdir(proc);
        if (!e)
            break;
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        char stat[40], text[512];
        if (strlen(e->d_name) > 20)
            continue; /* no pid */
        snprintf(stat, sizeof stat, "%.20s/stat", e->d_name);
        int fd = openat(dirfd(proc), stat, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0)
            continue;
        text[n] = '\0';
        /* "pid (comm) state ppid pgrp ...": the name may hold anything, so parse after its
         * last ')'. */
        const char *after = strrchr(text, ')');
        char state;
        int ppid, pgrp;
        if (after && sscanf(after + 1, " %c %d %d", &state, &ppid, &pgrp) == 3)
            alive = pgrp == pgid && state != 'Z' && state != 'X';
    }
    closedir(proc);
    return alive;
}

/* Whether a link is done with: its child reaped and its group empty. */
bool ended(PRGPIPE_link *lnk)
{
    if (lnk->child_pid > 0) {
        if (!has_ended(lnk->child_pid, &lnk->status))
            return false;
        lnk->child_pid = -1;
    }
    if (lnk->group > 0 && group_alive(lnk->group))
        return false;
    lnk->group = -1;
    return true;
}

/* Signals what is left of a link: its group while that has processes (while the child is
 * not reaped its pid cannot be taken by another group), else the child alone. */
void signal_link(PRGPIPE_link *lnk, int sig)
{
    if (lnk->group > 0 && (lnk->child_pid > 0 || group_alive(lnk->group)))
        kill(-lnk->group, sig);
    else if (lnk->child_pid > 0)
        kill(lnk->child_pid, sig);
}

/* Waits until every link has ended, at most `seconds`. */
bool wait_all_ended(PRGPIPE_link *const lnks[], size_t n, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool all = true;
        for (size_t i = 0; i < n; ++i)
            if (lnks[i] && !ended(lnks[i]))
                all = false;
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool wait_ended(pid_t pid, double seconds)
{
    int status;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!has_ended(pid, &status)) {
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
    *lnk = PRGPIPE_link{-1, -1, -1, -1, -1, -1};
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
    if (!has_ended(lnk->child_pid, &lnk->status))
        return FALSE;
    /* Everything the child wrote before it ended is in the pipes now. */
    if (lnk->read_stdout >= 0)
        KIVFILE_collect(lnk->read_stdout);
    if (lnk->read_stderr >= 0)
        KIVFILE_collect(lnk->read_stderr);
    lnk->child_pid = -1;
    return TRUE;
}

BOOL PRGPIPE_killchildren(PRGPIPE_link *const lnks[], size_t n)
{
    if (!lnks)
        return FALSE;
    for (size_t i = 0; i < n; ++i)
        if (lnks[i])
            close_handle(&lnks[i]->write_stdin);
    for (int sig : {SIGTERM, SIGINT})
        for (size_t i = 0; i < n; ++i)
            if (lnks[i] && !ended(lnks[i]))
                signal_link(lnks[i], sig);
    bool gone = wait_all_ended(lnks, n, PRGPIPE_GRACE);
    if (!gone) {
        for (size_t i = 0; i < n; ++i)
            if (lnks[i])
                signal_link(lnks[i], SIGKILL);
        gone = wait_all_ended(lnks, n, PRGPIPE_GRACE);
    }
    for (size_t i = 0; i < n; ++i)
        if (lnks[i])
            close_handles(lnks[i]);
    return gone ? TRUE : FALSE;
}

BOOL PRGPIPE_killchild(PRGPIPE_link *lnk)
{
    return lnk ? PRGPIPE_killchildren(&lnk, 1) : FALSE;
}

void PRGPIPE_release(PRGPIPE_link *lnk)
{
    if (!lnk)
        return;
    close_handles(lnk);
    if (!ended(lnk))
        signal_link(lnk, SIGTERM);
}

const char *PRGPIPE_describe_end(const PRGPIPE_link *lnk, char *buf, size_t size)
{
    int st = lnk ? lnk->status : -1;
    if (st != -1 && WIFEXITED(st))
        snprintf(buf, size, "exited with status %d", WEXITSTATUS(st));
    else if (st != -1 && WIFSIGNALED(st))
        snprintf(buf, size, "killed by signal %d (%s)", WTERMSIG(st), strsignal(WTERMSIG(st)));
    else
        snprintf(buf, size, "ended in a way not known");
    return buf;
}

BOOL PRGPIPE_kill_child_proc(pid_t pid)
{
    if (pid <= 0 || pid == getpid()) {
        errno = EINVAL;
        return FALSE;
    }
    int status;
    if (has_ended(pid, &status))
        return TRUE;
    kill(pid, SIGTERM);
    kill(pid, SIGINT);
    if (wait_ended(pid, PRGPIPE_GRACE))
        return TRUE;
    kill(pid, SIGKILL);
    return wait_ended(pid, PRGPIPE_GRACE) ? TRUE : FALSE;
}
