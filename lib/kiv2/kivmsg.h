/* KIVMSG: the program's link to the message bus (kiv2.msgd).
 *
 * A link is one non-blocking engine. By default (KIVMSG_connect) a library thread runs it;
 * in "multi" mode (KIVMSG_multi_connect) the caller runs the same engine from its own
 * dispatch thread through the four dispatch steps. Either way received messages wait in the
 * link until KIVMSG_process_messages hands them to the program on the caller's thread.
 *
 * Where the server is: a link without host_override reaches the local server through the
 * socket "msgd.sock" in the runtime directory ($KIV2_RUNDIR, else $KIV/var/run); with a host
 * ("name" or "name:port") it reaches the server over TCP, port 7580 unless given. */
#ifndef KIV2_KIVMSG_H
#define KIV2_KIVMSG_H

#include "consts.h"
#include "netmsg.h"

#include <pthread.h>
#include <sys/select.h>

struct CONF_node_s;

/* The caller owns the link record; clear it to zeros before connecting it. */
struct kivmsg_link_s;
typedef struct KIVMSG_link {
    struct kivmsg_link_s *lnk;
} KIVMSG_link;

typedef struct KIVMSG_connect_params {
    const char *id_str;        /* the bus name (at most 31 characters); copied at connect */
    const char *host_override; /* none: the local server; else "host" or "host:port" */
    BOOL want_state;           /* on joining, also get the latest state (flags 3) that every
                                  connected program has broadcast, after the kept messages */
} KIVMSG_connect_params;

/* One received message, valid only during the call it is handed to. */
typedef struct KIVMSG_proc_msg {
    const NETMSG_entry *msg;  /* the catalogue entry of its type */
    const NETDSD_entry *dsd;  /* the descriptor of its structure; NULL when it carries none */
    DWORD flags;
    const char *src_name;     /* never NULL; "" for the server's own messages */
    const char *dest_name;    /* never NULL; "" when sent to every program */
    const void *pds;          /* the data, NULL when none; its size is that of dsd */
    size_t ds_size;           /* 0 when there is no data */
} KIVMSG_proc_msg;

typedef void (*KIVMSG_msg_proc)(KIVMSG_proc_msg *pm, void *user);

/* ---- Set-up ---- */
void KIVMSG_init_params(KIVMSG_connect_params *params);
/* The server's host for a program: "<subtree>;RemoteHost" of its own subtree when `local` is
 * given, else "Global;RemoteHost" of the root; NULL (the local server) when neither is set or
 * the value is empty. The text belongs to the tree. */
const char *KIVMSG_get_host_str(struct CONF_node_s *root, struct CONF_node_s *local);

/* ---- Library-thread links ----
 * FALSE when the server cannot be reached (no socket, connection refused, unknown host). */
BOOL KIVMSG_connect(KIVMSG_connect_params *params, KIVMSG_link *link);
/* Blocks until the link is open (TRUE) or has failed (FALSE), with no time limit; a stop
 * signal (UTIL_exit_poll) ends the wait with FALSE as well, the link still waiting. */
BOOL KIVMSG_wait_connected(KIVMSG_link *link);
/* TRUE while the link is open; FALSE before, and for good once the server is gone. */
BOOL KIVMSG_test_connected(KIVMSG_link *link);
/* Sends what is still queued (waiting as long as it goes on, at most 2 s without progress;
 * what is left is reported on stderr), closes the link and frees it. */
void KIVMSG_disconnect(KIVMSG_link *link);

/* ---- Multi mode: the caller's dispatch thread runs the link ----
 * The read and write sets belong to the caller and persist from pass to pass; each step sets
 * and clears only the link's own descriptors in them and raises *maxfd to the highest it set
 * (*maxfd may be -1). A step gives FALSE once the link has failed for good, and then its
 * descriptors are out of both sets. KIVMSG_queue_message wakes the dispatch thread's select
 * through a descriptor of the link. */
BOOL KIVMSG_multi_connect(KIVMSG_connect_params *params, KIVMSG_link *link);
/* 1 open, 0 still being set up, -1 failed. */
int KIVMSG_test_connected_ext(KIVMSG_link *link);
BOOL KIVMSG_dispatch_init(KIVMSG_link *link, fd_set *rset, fd_set *wset, int *maxfd,
                          pthread_t *thread);
BOOL KIVMSG_dispatch_pre_select(KIVMSG_link *link, fd_set *rset, fd_set *wset, int *maxfd);
BOOL KIVMSG_dispatch_post_select(KIVMSG_link *link, fd_set *rset, fd_set *wset, fd_set *rcopy,
                                 fd_set *wcopy, int *maxfd);
BOOL KIVMSG_dispatch_loop_continue(KIVMSG_link *link, fd_set *rset, fd_set *wset, int *maxfd);
/* Sends what is still queued (at most 2 s) and shuts the link; its descriptors stay valid
 * until KIVMSG_multi_destroy, so a dispatch thread still selecting on them is not harmed. */
void KIVMSG_multi_disconnect(KIVMSG_link *link);
void KIVMSG_multi_destroy(KIVMSG_link *link);

/* ---- Sending ----
 * Copies the data and queues the message; thread-safe. Messages queued before the link is
 * open are held and go out in order once it opens. Without a destination, flag bit 0 is set
 * (every broadcast carries it). FALSE, with the reason on stderr, when the type is not in the
 * catalogue, the size is neither 0 nor that of the type's structure, the structure name
 * disagrees with the type, a name is too long, or the link is gone. */
BOOL KIVMSG_queue_message(KIVMSG_link *link, int type, DWORD flags, const char *dest,
                          const void *data, size_t size, const char *ds_name);
/* MSG_LOG_MONITOR, broadcast with flags 1: bit 0 of its flags is `error`, the text printf-style
 * (at most 8191 characters; a longer text is cut there and the cut is reported on stderr). */
BOOL KIVMSG_writemonitor(KIVMSG_link *link, int error, FTIME msgtime, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

/* ---- Receiving ----
 * Subscribes to broadcasts: of `type` (-1 any), from sources named or tagged `tag` (NULL any),
 * of types whose group words hold every word of `group` (NULL any). Without any filter a link
 * receives every broadcast, its own included; messages addressed to its name arrive whatever
 * its filters. The arguments `a`, `b`, `c` and `d` are 1, 0, 0 and 0 in every call; other values
 * are refused. Set the filters before the first KIVMSG_process_messages: the messages that the
 * server kept for programs that start later are handed out at that call, to the filters set
 * by then. */
BOOL KIVMSG_add_filter(KIVMSG_link *link, int a, int b, int c, int type, int d, const char *tag,
                       const char *group);
/* Hands every message received since the last call to `proc`, in order, on the caller's
 * thread. Data whose size does not match its structure never arrives; texts are ended. */
void KIVMSG_process_messages(KIVMSG_link *link, KIVMSG_msg_proc proc, void *user);

/* ---- Instruments ---- */
void KIVMSG_register_init(NET_SERVER_InstrumentInfo *ii);
/* Fills the tags from "Tags" of the program's subtree `local`: a comma-separated list of at
 * most eight tags of at most 31 characters each, blanks around a tag dropped. A tag that does
 * not fit is skipped with a message on stderr. */
void KIVMSG_do_tags(NET_SERVER_InstrumentInfo *ii, struct CONF_node_s *root,
                    struct CONF_node_s *local);
/* Announces the instrument to every program on the bus (MSG_SERVER_INSTRUMENTINFO). */
BOOL KIVMSG_register_instrument(KIVMSG_link *link, NET_SERVER_InstrumentInfo *ii);
/* TRUE when `source` is named `tag` or its registration carries it. The table follows the
 * registrations and departures handed out so far by KIVMSG_process_messages, on every link
 * whatever its filters. */
BOOL KIVMSG_filter_name_and_tag(KIVMSG_link *link, const char *source, const char *tag);
/* The registration of `name`, or NULL; valid until the next KIVMSG_process_messages. */
NET_SERVER_InstrumentInfo *KIVMSG_instrument_info_by_name(KIVMSG_link *link, const char *name);

/* ---- For the library's own layers (channels, data files) ----
 * A hook sees every message that the link hands out, inside KIVMSG_process_messages and
 * before the program's procedure. Adding the same hook and user again changes nothing. */
typedef void (*KIVMSG_hook_proc)(KIVMSG_link *link, KIVMSG_proc_msg *pm, void *user);
BOOL KIVMSG_add_hook(KIVMSG_link *link, KIVMSG_hook_proc proc, void *user);
void KIVMSG_remove_hook(KIVMSG_link *link, KIVMSG_hook_proc proc, void *user);
/* Asks for the broadcasts of `type` for the hooks, without changing what the program gets:
 * once the program subscribes, the server sends that type too, and it reaches the hooks but not
 * the program's procedure (unless the program's own filters take it). */
BOOL KIVMSG_want_type(KIVMSG_link *link, int type);
/* The bus name the link was connected with ("" for a link that is not connected). */
const char *KIVMSG_link_name(KIVMSG_link *link);

#endif
