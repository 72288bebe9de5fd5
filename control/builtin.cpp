/* The builtin registry: instances made from the "Control" entries, the calls into their
 * callbacks, and the schedule of their think steps. */
#include "builtin.h"

#include "iomux.h"
#include "ll.h"
#include "report.h"

#include <cerrno>
#include <cstdlib>

namespace {

LL_TYPE g_running_builtins;      /* the instances, in configuration order */
FTIME g_next_runable = -1.0;     /* earliest pending think time; -1: none */
BUILTIN_common_params g_common;  /* handed to every callback of the current pass */

BUILTIN_running *running_of(LL_NODE *node)
{
    return static_cast<BUILTIN_running *>(node->data);
}

/* The first row whose name equals `type` without regard to case, or none. */
const BUILTIN_DECL *find_decl(const char *type, const BUILTIN_DEFN *table, size_t n_rows)
{
    for (size_t i = 0; i < n_rows; ++i)
        if (UTIL_strcasecmp(table[i].name, type) == 0)
            return table[i].dcl;
    return nullptr;
}

/* Starts one instance for the entry `local`. The running record goes into the list before
 * init runs, so the record init is given is the one the instance keeps for good. FALSE only
 * when memory runs out; an init that fails just takes its instance out again. */
BOOL start_instance(const BUILTIN_DECL *dcl, CONF_node *root, CONF_node *local)
{
    BUILTIN_running br = {dcl->post_init, dcl->think, dcl->msg_proc, dcl->cleanup, -1.0, nullptr};
    if (dcl->sz_private > 0 && !(br.private_data = calloc(1, dcl->sz_private))) {
        REPORT_assertion_errno(REPORT_HERE, "(private_data=calloc(1, dcl->sz_private)) != NULL",
                               errno);
        return FALSE;
    }
    LL_NODE *node = LL_insert_tail(&g_running_builtins, &br, sizeof br);
    if (!node) {
        free(br.private_data);
        REPORT_assertion_errno(REPORT_HERE, "LL_insert_tail(&g_running_builtins, &br, sizeof br)",
                               ENOMEM);
        return FALSE;
    }
    BUILTIN_running *kept = running_of(node);
    if (dcl->init && !dcl->init(kept->private_data, &g_common, root, local, kept)) {
        free(kept->private_data);
        LL_delete_specfic(&g_running_builtins, node);
    }
    return TRUE;
}

void begin_pass(FTIME now)
{
    g_common.link = &g_lnk;
    g_common.curtime = now;
}

} // namespace

BOOL BUILTIN_init(CONF_node *root)
{
    return BUILTIN_init_table(root, g_builtin_decls, g_n_builtin_decls);
}

BOOL BUILTIN_init_table(CONF_node *root, const BUILTIN_DEFN *table, size_t n_rows)
{
    LL_clear(&g_running_builtins);
    g_next_runable = -1.0;
    g_common.link = nullptr;
    g_common.curtime = UTIL_ftime();
    CONF_node *control = CONF_lookup_tree(root, "Control");
    for (int i = 0; i < CONF_num_children(control); ++i) {
        CONF_node *entry = CONF_child(control, i);
        const char *type = CONF_lookup(entry, "Type");
        const BUILTIN_DECL *dcl = type ? find_decl(type, table, n_rows) : nullptr;
        if (dcl && !start_instance(dcl, root, entry))
            return FALSE;
    }
    return TRUE;
}

BOOL BUILTIN_post_init(void)
{
    begin_pass(UTIL_ftime());
    for (LL_NODE *n = g_running_builtins.head; n; n = n->next) {
        BUILTIN_running *br = running_of(n);
        if (br->post_init)
            br->post_init(br->private_data, &g_common, br);
    }
    return TRUE;
}

void BUILTIN_distribute_msg(KIVMSG_proc_msg *pm)
{
    if (!g_running_builtins.head)
        return;
    begin_pass(UTIL_ftime());
    BUILTIN_msg_params mp = {pm};
    for (LL_NODE *n = g_running_builtins.head; n; n = n->next) {
        BUILTIN_running *br = running_of(n);
        if (br->msg_proc)
            br->msg_proc(br->private_data, &g_common, &mp, br);
    }
}

void BUILTIN_run(void)
{
    if (g_next_runable < 0.0)
        return;
    FTIME now = UTIL_ftime();
    if (g_next_runable > now)
        return;
    begin_pass(now);
    FTIME next = -1.0;
    for (LL_NODE *n = g_running_builtins.head; n; n = n->next) {
        BUILTIN_running *br = running_of(n);
        if (!br->thk)
            continue;
        if (br->next_think >= 0.0 && br->next_think <= now)
            br->next_think = br->thk(br->private_data, &g_common, br);
        if (br->next_think >= 0.0 && (next < 0.0 || br->next_think < next))
            next = br->next_think;
    }
    g_next_runable = next;
}

FTIME BUILTIN_next_due(void)
{
    return g_next_runable;
}

void BUILTIN_schdule_think(BUILTIN_running *br, FTIME t)
{
    br->next_think = t;
    if (t == 0.0)
        g_next_runable = 0.0;
    else if (t > 0.0 && (g_next_runable < 0.0 || g_next_runable > t))
        g_next_runable = t;
}

void BUILTIN_cleanup(void)
{
    for (LL_NODE *n = g_running_builtins.head; n; n = n->next) {
        BUILTIN_running *br = running_of(n);
        if (br->cleanup)
            br->cleanup(br->private_data, br);
        free(br->private_data);
    }
    LL_clear(&g_running_builtins);
    g_next_runable = -1.0;
}
