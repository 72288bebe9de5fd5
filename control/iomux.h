/* The control program's bus link and its dispatch thread. The link runs in the library's
 * "multi" mode: one thread of this program waits in pselect on the link and on every library
 * file handle (the children's pipes) and runs the library's dispatch steps for both under one
 * mutex, which also guards the link-up flag. The main thread takes the received messages and
 * hands them to the builtins and then to the children. When the link fails the program ends
 * with status 0. */
#ifndef KIV2_CONTROL_IOMUX_H
#define KIV2_CONTROL_IOMUX_H

#include "conf.h"
#include "kivmsg.h"

/* The control program's identity and bus name. */
#define CONTROL_NAME "KIV-CONTROL"

/* The bus link: every message the program sends goes through it. */
extern KIVMSG_link g_lnk;

/* Connects the link (host from "Global;RemoteHost", else the local server) and starts the
 * dispatch thread. FALSE when the link or the thread cannot be set up (reported where a
 * system call failed). */
BOOL IOMUX_init(CONF_node *root);
/* Waits until the link is open. FALSE when it failed, or when a stop was signalled while
 * waiting. */
BOOL IOMUX_postinit(void);
/* One main-loop step: FALSE when the link is down (the program then ends with status 0),
 * else hands every message received since the last step to IOMUX_proc_msg and gives TRUE. */
BOOL IOMUX_run(void);
/* The message procedure: every builtin first, then every child. */
void IOMUX_proc_msg(KIVMSG_proc_msg *pm, void *user);
/* Stops the dispatch thread: it sees the request within one pass of at most 50 ms and is
 * joined. The exit handler's first step, so that nothing is serviced while the children
 * and the builtins are taken down. */
void IOMUX_stop_dispatch(void);
/* Closes the link (sending what is still queued) and ends the library's multi mode. After
 * IOMUX_stop_dispatch. */
void IOMUX_cleanup(void);

#endif
