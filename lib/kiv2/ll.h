/* LL: doubly linked lists that store copies.
 *
 * Every insert copies `size` bytes into storage of the list's own, aligned for any type, and
 * gives the node; the node and its data stay where they are until the node is deleted, so
 * callers may keep pointers to both (a window manager keeps its focused node, a display the
 * node of its entry). A node's data is `node->data`; `next` and `prev` may be followed to
 * walk the list by hand (NULL ends it). A zero-filled LL_TYPE is a valid empty list.
 *
 * Callbacks get the node's data and the caller's parameter. A callback may delete any node
 * of the list it is called for (its own included), clear the list, insert, or walk the list
 * again: a node deleted during a walk is never visited afterwards, and its storage is freed
 * when the last walk of that list ends. Nodes inserted during a walk may or may not be
 * visited by it. A list belongs to one thread at a time. */
#ifndef KIV2_LL_H
#define KIV2_LL_H

#include "consts.h"

typedef struct LL_NODE {
    struct LL_NODE *next;
    struct LL_NODE *prev;
    void *data;  /* the list's copy of what was inserted */
    size_t size; /* its size in bytes */
    /* the list's own bookkeeping */
    BOOL deleted;
    struct LL_NODE *next_deleted;
} LL_NODE;

typedef struct LL_TYPE {
    LL_NODE *head;
    LL_NODE *tail;
    size_t count; /* nodes in the list */
    /* the list's own bookkeeping: walks in progress and the nodes deleted during them */
    int walks;
    LL_NODE *deleted;
} LL_TYPE;

typedef BOOL (*LL_callback)(void *data, void *param);

void LL_init(LL_TYPE *list);

/* Insert a copy of `size` bytes of `data` (which may be NULL only when size is 0) at the
 * tail, at the head, or before `node` (at the tail when `node` is NULL). NULL when memory
 * runs out or `node` is not in the list. */
LL_NODE *LL_insert_tail(LL_TYPE *list, const void *data, size_t size);
LL_NODE *LL_insert_head(LL_TYPE *list, const void *data, size_t size);
LL_NODE *LL_insert_before(LL_TYPE *list, LL_NODE *node, const void *data, size_t size);

/* Calls `cb` for every node from the head on. */
void LL_transverse_forwards(LL_TYPE *list, LL_callback cb, void *param);
/* Calls `cb` from the head on until it returns FALSE and gives that node; NULL when it never
 * does (or when the callback deleted the node it returned FALSE for). */
LL_NODE *LL_transverse_until_forwards(LL_TYPE *list, LL_callback cb, void *param);

/* Deletes every node for which `cb` returns TRUE; gives how many. */
size_t LL_selective_delete(LL_TYPE *list, LL_callback cb, void *param);
/* Deletes `node`; FALSE when it is not (or no longer) in the list. */
BOOL LL_delete_specfic(LL_TYPE *list, LL_NODE *node);
/* Deletes every node; the list stays usable. */
void LL_clear(LL_TYPE *list);

#endif
