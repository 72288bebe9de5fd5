/* PRGPIPE: child programs on pipes. A child's standard input, output and error are KIVFILE
 * handles (kivfile.h) that the program writes and reads line by line without blocking. */
#ifndef KIV2_PRGPIPE_H
#define KIV2_PRGPIPE_H

#include "consts.h"
#include "kivfile.h"

#include <sys/types.h>

typedef struct {
    int write_stdin; /* KIVFILE write handle: the child's standard input */
    int read_stdout; /* KIVFILE read handle: its standard output */
    int read_stderr; /* KIVFILE read handle: its standard error */
    pid_t child_pid; /* the child; -1 once it has been reaped */
    pid_t group = -1; /* its process group, which it leads; kept after it was reaped, so that
                       * what it started can be ended with it; -1 once that group is empty */
    int status = -1;  /* its wait status once reaped (sys/wait.h); -1 when not known */
} PRGPIPE_link;

/* Real seconds children are given, all together, to end on SIGTERM and SIGINT before SIGKILL. */
#define PRGPIPE_GRACE 2.0

/* Starts `prog` (searched on PATH unless it holds a '/') with argument zero `prog`, then the
 * texts of `argv` (ended by a null entry; NULL for none), and fills `lnk`.
 * `multi` TRUE: the three handles are serviced by the caller's dispatch loop (KIVFILE_MULTI;
 * KIVFILE_multi_init must have been called); FALSE: by the library thread.
 * The child starts with default signal handling, nothing blocked, no descriptor of this
 * program besides its three pipes, and in a process group of its own, so that ending it ends
 * what it started (a shell's commands) too. FALSE when the pipes cannot be made or the program cannot
 * be executed: a line on stderr says why, no handle is left open and `lnk` holds -1s. */
BOOL PRGPIPE_createchild(const char *prog, PRGPIPE_link *lnk, BOOL multi,
                         const char *const argv[]);

/* TRUE once the child has exited (or there is none). On the call that notices the exit the
 * child is reaped, everything it wrote is taken into the read handles (still open, so every
 * line it left can be read) and `child_pid` becomes -1. Never blocks. */
BOOL PRGPIPE_test_dead(PRGPIPE_link *lnk);

/* Ends several children side by side: closes their stdin, sends SIGTERM and SIGINT to each
 * one's process group (a child that blocks every signal but SIGINT still ends), gives them
 * PRGPIPE_GRACE seconds all together, then sends SIGKILL to every group that still has a
 * live process and waits as long again. Reaps the children, closes their handles, and also
 * ends what is left in the group of a child that was reaped before. TRUE when every child is
 * reaped and every group empty; FALSE leaves `child_pid` and `group` for another try. */
BOOL PRGPIPE_killchildren(PRGPIPE_link *const lnks[], size_t n);
/* PRGPIPE_killchildren for one child. */
BOOL PRGPIPE_killchild(PRGPIPE_link *lnk);

/* For a child that PRGPIPE_test_dead found ended: closes its handles and sends SIGTERM to
 * what is left in its process group, without waiting. `group` stays set while the group
 * has processes, so that a later PRGPIPE_killchildren can finish them. */
void PRGPIPE_release(PRGPIPE_link *lnk);

/* "exited with status 3", "killed by signal 9 (Killed)": how a reaped child ended, from its
 * `status`; "ended in a way not known" when there is none. */
const char *PRGPIPE_describe_end(const PRGPIPE_link *lnk, char *buf, size_t size);

/* Ends process `pid`, a child of this program: SIGTERM and SIGINT (a child that blocks every
 * signal but SIGINT still ends), SIGKILL after PRGPIPE_GRACE seconds, then reaps it. Waits at
 * most twice the grace. FALSE for a pid that is not a single other process (<= 0, or this
 * program) or when the process would not end. */
BOOL PRGPIPE_kill_child_proc(pid_t pid);

#endif
