/* The display framework: the list of live displays, their creation from the table, and the
 * distribution of messages, keys and redraws. Callbacks run inside the list's own walks,
 * which stay safe while the list changes under them. */
#include "display.h"

#include "cursclient.h"
#include "ll.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Each node holds a DISPLAY_type whose prv_data is a separate allocation. Clearing the list does
// not release those records; destroy() does.
LL_TYPE g_displays;             /* DISPLAY_type, in creation order */
DWORD g_display_uid_next = 1;   /* never reused within a run */

DISPLAY_type *of(LL_NODE *n)
{
    return static_cast<DISPLAY_type *>(n->data);
}

bool is_persistent(const DISPLAY_DEFN &row)
{
    return strncmp(row.match_type, "PERSISTENT_", 11) == 0;
}

// The uid starts as 0, which no display has because numbering starts at 1. The walks fill in the
// real uid before each callback.
DISPLAY_common_params common_params()
{
    return {&g_lnk, UTIL_ftime(), 0};
}

// Takes over `prv`: it ends up in the list or, when there is no memory for the node, is cleaned up
// and freed here. Callers must not use or free it afterwards.
void list_display(const DISPLAY_DECL *dcl, void *prv, BOOL wasmatched, const char *name,
                  DWORD uid)
{
    DISPLAY_type d = {};
    d.cb_update = dcl->cb_update;
    d.cb_msg_proc = dcl->cb_msg_proc;
    d.cb_keypress = dcl->cb_keypress;
    d.cb_cleanup = dcl->cb_cleanup;
    d.cb_match = dcl->cb_match;
    d.prv_data = prv;
    d.wasmatched = wasmatched;
    UTIL_strncpynt(d.match_name, name, sizeof d.match_name);
    d.uid = uid;
    if (!LL_insert_tail(&g_displays, &d, sizeof d)) {
        fprintf(stderr, "%sNo memory to list a display of %s\n", g_dbg_msg_title, name);
        if (dcl->cb_cleanup)
            dcl->cb_cleanup(prv);
        free(prv);
    }
}

// Releases the record but leaves the node in the list; the caller removes that. Cleanup runs first
// because it still needs the record, and the cleared pointer makes a lookup by uid return NULL
// until the node is gone.
void destroy(DISPLAY_type *d)
{
    if (d->cb_cleanup)
        d->cb_cleanup(d->prv_data);
    free(d->prv_data);
    d->prv_data = nullptr;
}

/* Allocates the record, takes a uid and runs init; the display is listed only when init
 * accepts. `mps` is NULL for persistent displays. */
void create_from_row(size_t i, DISPLAY_common_params *cps, DISPLAY_match_params *mps,
                     const char *name)
{
    const DISPLAY_DECL *dcl = g_display_decls[i].dcl;
    void *prv = nullptr;
    if (dcl->sz_private && !(prv = calloc(dcl->sz_private, 1))) {
        perror("(new.prv_data = calloc( g_display_decls[i].dcl->sz_private, 1)) == NULL");
        return;
    }
    // Drawn before init so that init can already store its uid. A refused init uses the number up:
    // if uid 2 is refused, the next display gets 3.
    cps->uid = g_display_uid_next++;
    // Cleanup is not called for a refused display, so an init that returns FALSE must release
    // whatever it acquired itself.
    if (dcl->cb_init && !dcl->cb_init(prv, cps, mps, nullptr)) {
        free(prv);
        return;
    }
    list_display(dcl, prv, mps != nullptr, name, cps->uid);
}

/* A source gets its displays once, whatever it announces later. */
void register_instrument(const char *src, const NET_SERVER_InstrumentInfo *ii)
{
    // Tested once before the loop, not per row, so that several rows of the same type can each
    // make a display for one announcement. If none was listed, a later announcement tries again.
    if (DISPLAY_by_name(src))
        return;
    DISPLAY_common_params cps = common_params();
    for (size_t i = 0; i < g_n_display_decls; i++) {
        const DISPLAY_DEFN &row = g_display_decls[i];
        if (is_persistent(row) || !row.dcl->cb_init || strcmp(row.match_type, ii->type) != 0)
            continue;
        DISPLAY_match_params mps = {src, ii->type, ii->display_name, ii->id_ch};
        create_from_row(i, &cps, &mps, src);
    }
}

// TRUE tells the list to drop the node. Persistent and match displays have wasmatched FALSE and so
// survive the end of a source.
BOOL delete_announced(void *data, void *src)
{
    DISPLAY_type *d = static_cast<DISPLAY_type *>(data);
    if (!d->wasmatched || strcmp(d->match_name, static_cast<const char *>(src)) != 0)
        return FALSE;
    destroy(d);
    return TRUE;
}

// The state of one walk, handed to the list callbacks through their single void pointer.
struct Pass {
    DISPLAY_common_params cps;
    DISPLAY_msg_params mp;
    DISPLAY_keypress kp;
    BOOL taken;
};

void new_match_displays(Pass &p)
{
    for (size_t i = 0; i < g_n_display_decls; i++) {
        const DISPLAY_DECL *dcl = g_display_decls[i].dcl;
        if (!dcl->cb_match)
            continue;
        // Listed with wasmatched FALSE and an empty name, so DISPLAY_by_name skips it and only its
        // own match callback ends it during the run.
        if (void *prv = dcl->cb_match(nullptr, &p.cps, &p.mp, nullptr))
            list_display(dcl, prv, FALSE, "", g_display_uid_next++);
    }
}

BOOL deliver_message(void *data, void *param)
{
    DISPLAY_type *d = static_cast<DISPLAY_type *>(data);
    Pass *p = static_cast<Pass *>(param);
    if (d->cb_msg_proc) {
        p->cps.uid = d->uid;
        d->cb_msg_proc(d->prv_data, &p->cps, &p->mp, d);
    }
    return TRUE;
}

BOOL match_ends(void *data, void *param)
{
    DISPLAY_type *d = static_cast<DISPLAY_type *>(data);
    Pass *p = static_cast<Pass *>(param);
    if (!d->cb_match)
        return FALSE;
    p->cps.uid = d->uid;
    // The result is only tested, not stored: a callback that returns a different record does not
    // replace prv_data.
    if (d->cb_match(d->prv_data, &p->cps, &p->mp, d))
        return FALSE;
    destroy(d);
    return TRUE;
}

BOOL update_one(void *data, void *param)
{
    DISPLAY_type *d = static_cast<DISPLAY_type *>(data);
    Pass *p = static_cast<Pass *>(param);
    if (d->cb_update) {
        p->cps.uid = d->uid;
        d->cb_update(d->prv_data, &p->cps, d);
    }
    return TRUE;
}

/* FALSE (which ends the walk) once a display took the key. */
BOOL offer_key(void *data, void *param)
{
    DISPLAY_type *d = static_cast<DISPLAY_type *>(data);
    Pass *p = static_cast<Pass *>(param);
    if (d->cb_keypress) {
        p->cps.uid = d->uid;
        // A display without a key callback leaves this FALSE, so the key moves on to the next one.
        p->taken = d->cb_keypress(d->prv_data, &p->cps, &p->kp, d);
    }
    return !p->taken;
}

} // namespace

BOOL DISPLAY_init(void)
{
    // This drops nodes without running any cleanup, so a list with live displays must go through
    // DISPLAY_cleanup first.
    LL_clear(&g_displays);
    g_display_uid_next = 1;
    DISPLAY_common_params cps = common_params();
    for (size_t i = 0; i < g_n_display_decls; i++)
        if (is_persistent(g_display_decls[i]))
            create_from_row(i, &cps, nullptr, g_display_decls[i].match_type);
    return TRUE;
}

void DISPLAY_cleanup(void)
{
    // Two steps: the walk releases the records, then LL_clear drops the nodes, which still point
    // to the callbacks until then.
    LL_transverse_forwards(
        &g_displays,
        [](void *data, void *) -> BOOL {
            destroy(static_cast<DISPLAY_type *>(data));
            return TRUE;
        },
        nullptr);
    LL_clear(&g_displays);
}

// The order matters: displays of an ended source go first, then new ones are made, then all listed
// displays get the message, and last the match displays are asked whether to stay. A display made
// by a message therefore also receives that message.
BOOL DISPLAY_handle_message(KIVMSG_proc_msg *pm)
{
    int type = pm->msg ? int(pm->msg->msg) : -1;
    char src[32];
    UTIL_strncpynt(src, pm->src_name, sizeof src);
    // Done before delivery, so the displays of the ending source do not see this message while the
    // others still do.
    if (type == MSG_NOTIFY_CLIENT_TERMINATE && src[0])
        LL_selective_delete(&g_displays, delete_announced, src);
    // The payload is cast only when its size is exactly that of the structure. An announcement of
    // another size creates nothing here but is still delivered below.
    if (type == MSG_SERVER_INSTRUMENTINFO && pm->pds && src[0] &&
        pm->ds_size == sizeof(NET_SERVER_InstrumentInfo))
        register_instrument(src, static_cast<const NET_SERVER_InstrumentInfo *>(pm->pds));
    Pass p = {common_params(), {pm}, {0}, FALSE};
    new_match_displays(p);
    LL_transverse_forwards(&g_displays, deliver_message, &p);
    // This also asks the match displays created a moment ago, with the same message, so their
    // callback must accept it a second time to stay listed.
    LL_selective_delete(&g_displays, match_ends, &p);
    return FALSE;
}

void DISPLAY_update(void)
{
    // One time is taken for the whole pass, so every display draws with the same curtime.
    Pass p = {common_params(), {nullptr}, {0}, FALSE};
    LL_transverse_forwards(&g_displays, update_one, &p);
}

BOOL DISPLAY_distribute_keypress(int key)
{
    Pass p = {common_params(), {nullptr}, {key}, FALSE};
    // Displays are asked in creation order, and the first to take the key hides it from those
    // after it.
    LL_transverse_until_forwards(&g_displays, offer_key, &p);
    return p.taken;
}

void *DISPLAY_privatedata_by_uid(DWORD uid)
{
    for (LL_NODE *n = g_displays.head; n; n = n->next)
        if (of(n)->uid == uid)
            return of(n)->prv_data;
    return nullptr;
}

void DISPLAY_report_alloc_failure(const char *file, int line, const char *what)
{
    // With errno at 0 the reason falls back to ENOMEM, so the line does not report success for a
    // failed allocation.
    fprintf(stderr, "%sassertion failed (%s:%i): %s: %s\n", g_dbg_msg_title, file, line, what,
            strerror(errno ? errno : ENOMEM));
}

DISPLAY_type *DISPLAY_by_name(const char *name)
{
    if (!name)
        return nullptr;
    // Stored names are cut to 31 characters, so a longer name finds nothing unless it is cut the
    // same way, as DISPLAY_handle_message does with its 32-byte buffer.
    for (LL_NODE *n = g_displays.head; n; n = n->next)
        if (of(n)->wasmatched && strncmp(of(n)->match_name, name, sizeof of(n)->match_name) == 0)
            return of(n);
    return nullptr;
}
