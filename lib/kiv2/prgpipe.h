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
} PRGPIPE_link;

/* Real seconds a child is given to end on SIGTERM and SIGINT before SIGKILL. */
#define PRGPIPE_GRACE 2.0

/* Starts `prog` (searched on PATH unless it holds a '/') with argument zero `prog`, then the
 * texts of `argv` (ended by a null entry; NULL for none), and fills `lnk`.
 * `multi` TRUE: the three handles are serviced by the caller's dispatch loop (KIVFILE_MULTI;
 * KIVFILE_multi_init must have been called); FALSE: by the library thread.
 * The child starts with default signal handling, nothing blocked, and no descriptor of this
 * program besides its three pipes. FALSE when the pipes cannot be made or the program cannot
 * be executed: a line on stderr says why, no handle is left open and `lnk` holds -1s. */
BOOL PRGPIPE_createchild(const char *prog, PRGPIPE_link *lnk, BOOL multi,
                         const char *const argv[]);

/* TRUE once the child has exited (or there is none). On the call that notices the exit the
 * child is reaped, everything it wrote is taken into the read handles (still open, so every
 * line it left can be read) and `child_pid` becomes -1. Never blocks. */
BOOL PRGPIPE_test_dead(PRGPIPE_link *lnk);

/* Closes the child's stdin, ends the child (see PRGPIPE_kill_child_proc), and closes its
 * three handles. TRUE when the child is gone and reaped (`child_pid` -1); FALSE leaves
 * `child_pid` for another try. */
BOOL PRGPIPE_killchild(PRGPIPE_link *lnk);

/* Ends process `pid`, a child of this program: SIGTERM and SIGINT (a child that blocks every
 * signal but SIGINT still ends), SIGKILL after PRGPIPE_GRACE seconds, then reaps it. Waits at
 * most twice the grace. FALSE for a pid that is not a single other process (<= 0, or this
 * program) or when the process would not end. */
BOOL PRGPIPE_kill_child_proc(pid_t pid);

#endif
