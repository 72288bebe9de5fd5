/* The builtin registry: the control program's functions as table rows of callbacks. Each
 * "Control" entry whose "Type" names a row (compared without case) runs one instance of that
 * row with a zero-filled private record of its own; the registry calls the instance's
 * post-init step, hands it every bus message, runs its think step when due and cleans it up.
 * Everything here runs on the main thread. */
#ifndef KIV2_CONTROL_BUILTIN_H
#define KIV2_CONTROL_BUILTIN_H

#include "conf.h"
#include "consts.h"

struct KIVMSG_link;
struct KIVMSG_proc_msg;

typedef struct BUILTIN_running BUILTIN_running;

/* Given to every callback. `link` is the program's bus link (none during init); `curtime` the
 * time taken when the registry began the current pass over its instances. */
typedef struct BUILTIN_common_params {
    struct KIVMSG_link *link;
    FTIME curtime;
} BUILTIN_common_params;

/* Given to msg_proc: the message being delivered, valid during the call only. */
typedef struct BUILTIN_msg_params {
    struct KIVMSG_proc_msg *pm;
} BUILTIN_msg_params;

/* Set-up from the entry's own node `local` and station-wide keys of `root`. Copies every text
 * it keeps; may queue messages, add timed events and schedule its think step with
 * BUILTIN_schdule_think on `br`. FALSE leaves the entry out. */
typedef BOOL (*BUILTIN_cb_init)(void *prv, BUILTIN_common_params *cp, CONF_node *root,
                                CONF_node *local, BUILTIN_running *br);
/* Once, after start-up has connected the bus. */
typedef void (*BUILTIN_cb_post_init)(void *prv, BUILTIN_common_params *cp, BUILTIN_running *br);
/* At exit, before the registry frees the private record: release what the builtin holds. */
typedef void (*BUILTIN_cb_cleanup)(void *prv, BUILTIN_running *br);
/* The periodic step. Gives the absolute time at which it wants to run again: a time at or
 * before the present means the next pass, a negative one never again. */
typedef FTIME (*BUILTIN_cb_think)(void *prv, BUILTIN_common_params *cp, BUILTIN_running *br);
/* Every bus message the program receives, its own broadcasts included. */
typedef void (*BUILTIN_cb_msg_proc)(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp,
                                    BUILTIN_running *br);

/* One builtin type. Callbacks may be none. */
typedef struct BUILTIN_DECL {
    size_t sz_private; /* size of the private record; 0: none */
    BUILTIN_cb_init init;
    BUILTIN_cb_post_init post_init;
    BUILTIN_cb_cleanup cleanup;
    BUILTIN_cb_think think;
    BUILTIN_cb_msg_proc msg_proc;
} BUILTIN_DECL;

/* One table row: the "Type" text that selects it and its declaration. */
typedef struct BUILTIN_DEFN {
    const char *name;
    const BUILTIN_DECL *dcl;
} BUILTIN_DEFN;

/* The builtin table (builtin_generated.cpp). */
extern const BUILTIN_DEFN g_builtin_decls[];
extern const size_t g_n_builtin_decls;

/* One running instance. Its address stays the same from init to cleanup. */
struct BUILTIN_running {
    BUILTIN_cb_post_init post_init;
    BUILTIN_cb_think thk;
    BUILTIN_cb_msg_proc msg_proc;
    BUILTIN_cb_cleanup cleanup;
    FTIME next_think;   /* when the think step is next due; negative: not scheduled */
    void *private_data; /* the instance's record, owned by the registry */
};

/* Creates the instances from the children of "Control" below `root`. FALSE only when memory
 * runs out (reported); an entry whose init fails, one without "Type" and one whose type no
 * row names are left out without a message. */
BOOL BUILTIN_init(CONF_node *root);
/* The same from any table: for tests. */
BOOL BUILTIN_init_table(CONF_node *root, const BUILTIN_DEFN *table, size_t n_rows);
/* Every instance's post-init step; always TRUE. */
BOOL BUILTIN_post_init(void);
/* Hands a message to every instance, in configuration order. */
void BUILTIN_distribute_msg(struct KIVMSG_proc_msg *pm);
/* Runs the think steps that are due; returns at once when none is. */
void BUILTIN_run(void);
/* When the next think step is due; -1 when none is pending. */
FTIME BUILTIN_next_due(void);
/* Sets the instance's next think time: 0 is due at once, a negative time unschedules it. */
void BUILTIN_schdule_think(BUILTIN_running *br, FTIME t);
/* Cleans every instance up and frees its record. */
void BUILTIN_cleanup(void);

#endif
