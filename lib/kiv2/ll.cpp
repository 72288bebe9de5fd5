/* Linked lists of copies. Deletion during a walk is the common case (a lock list pruned from
 * a callback, a display removing its own entry), so a node deleted while a walk is in
 * progress is only unlinked and marked; it keeps its `next` for the walks parked on it and
 * is freed when the last walk ends. */
#include "ll.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

/* Data follows the node in the same block, aligned for any type. */
constexpr size_t DATA_OFFSET =
    (sizeof(LL_NODE) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);

LL_NODE *make_node(const void *data, size_t size)
{
    if ((!data && size) || size > SIZE_MAX - DATA_OFFSET)
        return nullptr;
    LL_NODE *node = (LL_NODE *)calloc(1, DATA_OFFSET + size);
    if (!node)
        return nullptr;
    node->data = (char *)node + DATA_OFFSET;
    node->size = size;
    if (size)
        memcpy(node->data, data, size);
    return node;
}

bool contains(const LL_TYPE *list, const LL_NODE *node)
{
    for (const LL_NODE *n = list->head; n; n = n->next)
        if (n == node)
            return true;
    return false;
}

/* Links `node` in before `at`, or at the tail when `at` is NULL. */
LL_NODE *link_before(LL_TYPE *list, LL_NODE *at, LL_NODE *node)
{
    if (!node)
        return nullptr;
    node->next = at;
    node->prev = at ? at->prev : list->tail;
    if (node->prev)
        node->prev->next = node;
    else
        list->head = node;
    if (at)
        at->prev = node;
    else
        list->tail = node;
    ++list->count;
    return node;
}

void unlink_node(LL_TYPE *list, LL_NODE *node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    --list->count;
    if (list->walks == 0) {
        free(node);
        return;
    }
    /* A walk may stand on this node: keep `next` so that it can move on. */
    node->deleted = TRUE;
    node->next_deleted = list->deleted;
    list->deleted = node;
}

/* The first node from `n` on that is still in the list. */
LL_NODE *live(LL_NODE *n)
{
    while (n && n->deleted)
        n = n->next;
    return n;
}

void begin_walk(LL_TYPE *list)
{
    ++list->walks;
}

void end_walk(LL_TYPE *list)
{
    if (--list->walks > 0)
        return;
    while (list->deleted) {
        LL_NODE *n = list->deleted;
        list->deleted = n->next_deleted;
        free(n);
    }
}

} // namespace

void LL_init(LL_TYPE *list)
{
    if (list)
        memset(list, 0, sizeof *list);
}

LL_NODE *LL_insert_tail(LL_TYPE *list, const void *data, size_t size)
{
    return list ? link_before(list, nullptr, make_node(data, size)) : nullptr;
}

LL_NODE *LL_insert_head(LL_TYPE *list, const void *data, size_t size)
{
    return list ? link_before(list, list->head, make_node(data, size)) : nullptr;
}

LL_NODE *LL_insert_before(LL_TYPE *list, LL_NODE *node, const void *data, size_t size)
{
    if (!list || (node && !contains(list, node)))
        return nullptr;
    return link_before(list, node, make_node(data, size));
}

void LL_transverse_forwards(LL_TYPE *list, LL_callback cb, void *param)
{
    if (!list || !cb)
        return;
    begin_walk(list);
    for (LL_NODE *n = live(list->head); n; n = live(n->next))
        cb(n->data, param);
    end_walk(list);
}

LL_NODE *LL_transverse_until_forwards(LL_TYPE *list, LL_callback cb, void *param)
{
    if (!list || !cb)
        return nullptr;
    begin_walk(list);
    LL_NODE *found = nullptr;
    for (LL_NODE *n = live(list->head); n; n = live(n->next)) {
        if (!cb(n->data, param)) {
            found = n->deleted ? nullptr : n;
            break;
        }
    }
    end_walk(list);
    return found;
}

size_t LL_selective_delete(LL_TYPE *list, LL_callback cb, void *param)
{
    if (!list || !cb)
        return 0;
    size_t deleted = 0;
    begin_walk(list);
    for (LL_NODE *n = live(list->head); n; n = live(n->next)) {
        if (cb(n->data, param) && !n->deleted) {
            unlink_node(list, n);
            ++deleted;
        }
    }
    end_walk(list);
    return deleted;
}

BOOL LL_delete_specfic(LL_TYPE *list, LL_NODE *node)
{
    if (!list || !node || !contains(list, node))
        return FALSE;
    unlink_node(list, node);
    return TRUE;
}

void LL_clear(LL_TYPE *list)
{
    if (!list)
        return;
    while (list->head)
        unlink_node(list, list->head);
}
