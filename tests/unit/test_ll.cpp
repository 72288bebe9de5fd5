// Lists of copies: order of inserts, stable node storage, walks, and deletion during walks.
#include "ll.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Plain bytes without pointers, because the list is given just an address and a size and copies
// that much. A member that owns memory could not be stored this way.
struct Item {
    char name[32];
    double vals[3];
};

Item item(const char *name, double v = 0.0)
{
    // Zeroed first, so the unused part of the name and the other values are defined when the whole
    // structure is copied.
    Item it = {};
    UTIL_strncpynt(it.name, name, sizeof it.name);
    it.vals[0] = v;
    return it;
}

// Passing the address of a local is fine because the list keeps its own copy. The returned node is
// what the deletion tests hand back to the list.
LL_NODE *add(LL_TYPE *l, const char *name)
{
    Item it = item(name);
    return LL_insert_tail(l, &it, sizeof it);
}

// Copies the name into a string, so the collected result does not depend on the node living on.
BOOL collect_trv(void *data, void *param)
{
    ((std::vector<std::string> *)param)->push_back(((Item *)data)->name);
    return TRUE;
}

std::vector<std::string> names(LL_TYPE *l)
{
    std::vector<std::string> out;
    LL_transverse_forwards(l, collect_trv, &out);
    return out;
}

using Names = std::vector<std::string>;

// Gives each test an initialised, empty list and clears whatever it leaves behind. Lists that a
// test makes itself have to be cleared by that test.
class LlTest : public ::testing::Test {
protected:
    void SetUp() override { LL_init(&list); }
    void TearDown() override { LL_clear(&list); }
    LL_TYPE list;
};

} // namespace

TEST_F(LlTest, StoresCopiesThatStayInPlace)
{
    Item it = item("first", 1.5);
    LL_NODE *node = LL_insert_tail(&list, &it, sizeof it);
    ASSERT_NE(node, nullptr);
    // Changing the source after the insert shows that the node holds a copy and not a pointer to
    // `it`.
    strcpy(it.name, "changed");
    it.vals[0] = 9.0;
    Item *stored = (Item *)node->data;
    EXPECT_STREQ(stored->name, "first");
    EXPECT_EQ(stored->vals[0], 1.5);
    EXPECT_EQ(node->size, sizeof it);
    // Callers cast the data to their own types, so it must be aligned strictly enough for any
    // ordinary type, not just for bytes.
    EXPECT_EQ((uintptr_t)node->data % alignof(std::max_align_t), 0u);
    // Many more inserts around it never move the node or its data.
    for (int i = 0; i < 1000; ++i) {
        add(&list, "tail");
        Item h = item("head");
        LL_insert_head(&list, &h, sizeof h);
    }
    // Callers may keep node and data pointers across inserts at either end. The count is the first
    // node plus 1000 at each end, 2001.
    EXPECT_EQ(node->data, (void *)stored);
    EXPECT_STREQ(stored->name, "first");
    EXPECT_EQ(list.count, 2001u);
}

TEST_F(LlTest, InsertsAtHeadTailAndBefore)
{
    LL_NODE *b = add(&list, "b");
    add(&list, "d");
    Item a = item("a"), c = item("c"), e = item("e");
    LL_insert_head(&list, &a, sizeof a);
    // At this point b->next is "d", so "c" lands between the two.
    LL_insert_before(&list, b->next, &c, sizeof c);
    LL_insert_before(&list, nullptr, &e, sizeof e); // no node: at the tail
    EXPECT_EQ(names(&list), (Names{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(list.count, 5u);
    // Walking by hand, both ways.
    Names backwards;
    // The forward walk would not notice a wrong `prev` link, so the order is checked backwards as
    // well.
    for (LL_NODE *n = list.tail; n; n = n->prev)
        backwards.push_back(((Item *)n->data)->name);
    EXPECT_EQ(backwards, (Names{"e", "d", "c", "b", "a"}));
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.tail->next, nullptr);
}

// A node of another list must be refused before anything is linked, or the two lists would be
// mixed. Null data is an error with a size of 4, but with size 0 it makes a valid empty node.
TEST_F(LlTest, InsertRefusesForeignNodesAndMissingData)
{
    LL_TYPE other;
    LL_init(&other);
    LL_NODE *foreign = add(&other, "x");
    Item it = item("y");
    EXPECT_EQ(LL_insert_before(&list, foreign, &it, sizeof it), nullptr);
    EXPECT_EQ(LL_insert_tail(&list, nullptr, 4), nullptr);
    EXPECT_EQ(list.count, 0u);
    LL_NODE *empty = LL_insert_tail(&list, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0u);
    LL_clear(&other);
}

namespace {

/* The console's channel list: true while the new name sorts after the entry's. */
BOOL find_io_var_trv(void *data, void *param)
{
    // An equal name compares as 0 and so gives false, which stops the walk on the existing entry
    // and lets sorted_insert find duplicates.
    return UTIL_strcasecmp((const char *)param, ((Item *)data)->name) > 0;
}

// Keeps the list sorted and free of duplicates, ignoring case. The walk stops at the first entry
// that does not sort before `name`: if equal, its value is updated, otherwise the new item goes in
// front of it. The list must already be sorted.
void sorted_insert(LL_TYPE *l, const char *name, double v)
{
    LL_NODE *at = LL_transverse_until_forwards(l, find_io_var_trv, (void *)name);
    if (at && UTIL_strcasecmp(((Item *)at->data)->name, name) == 0) {
        ((Item *)at->data)->vals[0] = v;
        return;
    }
    Item it = item(name, v);
    // If the name sorts after each entry, `at` is null and the insert goes to the tail.
    LL_insert_before(l, at, &it, sizeof it);
}

} // namespace

// "P" and "t1" meet "p" and "T1" and update them, so six inserts leave four entries, with the
// spelling that came first.
TEST_F(LlTest, TransverseUntilFindsTheFirstFalse)
{
    for (const char *n : {"T1", "p", "Q_a", "q_b", "P", "t1"})
        sorted_insert(&list, n, 1.0);
    EXPECT_EQ(names(&list), (Names{"p", "Q_a", "q_b", "T1"}));
    EXPECT_EQ(LL_transverse_until_forwards(&list, find_io_var_trv, (void *)"zz"), nullptr);
    // "Q" sorts after "p", so the walk goes on, but before the longer "Q_a", where it stops.
    LL_NODE *q = LL_transverse_until_forwards(&list, find_io_var_trv, (void *)"Q");
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(((Item *)q->data)->name, "Q_a");
}

namespace {

BOOL starts_with_trv(void *data, void *param)
{
    return ((Item *)data)->name[0] == *(const char *)param;
}

} // namespace

TEST_F(LlTest, SelectiveDeleteDropsTheMatches)
{
    // The matches include the head, the tail and two neighbours, "a2" and "a3", so the walk has to
    // carry on correctly from a node it has just removed.
    for (const char *n : {"a1", "b1", "a2", "a3", "b2", "a4"})
        add(&list, n);
    EXPECT_EQ(LL_selective_delete(&list, starts_with_trv, (void *)"a"), 4u);
    EXPECT_EQ(names(&list), (Names{"b1", "b2"}));
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(LL_selective_delete(&list, starts_with_trv, (void *)"z"), 0u);
    EXPECT_EQ(LL_selective_delete(&list, starts_with_trv, (void *)"b"), 2u);
    // Removing the last nodes must reset both ends, or the next insert would link to freed memory.
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

// Deletes from the middle and then the head. Each time the neighbours or the ends must be joined
// again, until the single node left is both head and tail.
TEST_F(LlTest, DeleteSpecificOnlyOnce)
{
    LL_NODE *a = add(&list, "a");
    LL_NODE *b = add(&list, "b");
    add(&list, "c");
    EXPECT_TRUE(LL_delete_specfic(&list, b));
    EXPECT_EQ(names(&list), (Names{"a", "c"}));
    EXPECT_FALSE(LL_delete_specfic(&list, b)); // already gone: refused, not freed twice
    EXPECT_FALSE(LL_delete_specfic(&list, nullptr));
    EXPECT_TRUE(LL_delete_specfic(&list, a));
    EXPECT_EQ(names(&list), (Names{"c"}));
    EXPECT_EQ(list.head, list.tail);
}

namespace {

/* A walk whose callback deletes nodes of the list it walks. */
struct Deleter {
    LL_TYPE *list;
    std::string when;   // the name at which to act
    std::string action; // "self", "next", "prev", "clear", "others"
    // The names in the order visited, which shows whether the walk skipped nodes deleted ahead of
    // it.
    std::vector<std::string> seen;
};

// A callback receives the data but not its node, so the node is looked up by name. The first match
// wins, so names in the list must be unique.
LL_NODE *node_of(LL_TYPE *l, const std::string &name)
{
    for (LL_NODE *n = l->head; n; n = n->next)
        if (name == ((Item *)n->data)->name)
            return n;
    return nullptr;
}

// Records each visit, and at the chosen name changes the list under the running walk. It returns
// TRUE in either case, so what is visited afterwards depends on the list alone.
BOOL deleting_trv(void *data, void *param)
{
    Deleter *d = (Deleter *)param;
    // Copied before the deletion, to have something independent to compare the node's data with
    // afterwards.
    std::string name = ((Item *)data)->name;
    d->seen.push_back(name);
    if (name != d->when)
        return TRUE;
    LL_NODE *self = node_of(d->list, name);
    if (d->action == "self")
        LL_delete_specfic(d->list, self);
    else if (d->action == "next")
        LL_delete_specfic(d->list, self->next);
    else if (d->action == "prev")
        LL_delete_specfic(d->list, self->prev);
    else if (d->action == "clear")
        LL_clear(d->list);
    else if (d->action == "others")
        LL_selective_delete(d->list, starts_with_trv, (void *)"n");
    // The data of a node deleted just now stays readable until the walk ends.
    EXPECT_EQ(name, ((Item *)data)->name);
    return TRUE;
}

} // namespace

TEST_F(LlTest, DeletionDuringAWalk)
{
    // For "next", "c" is deleted while the walk stands on "b", so it must go on to "d" and not to
    // the node it might have noted before. For "prev", "a" has already been seen, so just the
    // remaining list differs. After "clear" nothing is left to visit.
    struct {
        const char *action;
        Names seen, left;
    } cases[] = {
        {"self", {"a", "b", "c", "d"}, {"a", "c", "d"}},
        {"next", {"a", "b", "d"}, {"a", "b", "d"}},
        {"prev", {"a", "b", "c", "d"}, {"b", "c", "d"}},
        {"clear", {"a", "b"}, {}},
    };
    for (const auto &c : cases) {
        for (const char *n : {"a", "b", "c", "d"})
            add(&list, n);
        Deleter d{&list, "b", c.action, {}};
        LL_transverse_forwards(&list, deleting_trv, &d);
        EXPECT_EQ(d.seen, c.seen) << c.action;
        EXPECT_EQ(names(&list), c.left) << c.action;
        EXPECT_EQ(list.count, c.left.size()) << c.action;
        // The survivors of one case would otherwise be walked in the next.
        LL_clear(&list);
    }
}

TEST_F(LlTest, NestedDeletionDuringASelectiveDelete)
{
    // The outer walk deletes "x*" nodes; at "b" a callback deletes every "n*" node, some
    // of them next to the node the outer walk stands on.
    for (const char *n : {"x1", "b", "n1", "n2", "x2", "n3"})
        add(&list, n);
    Deleter d{&list, "b", "others", {}};
    struct Outer {
        Deleter *d;
    } outer{&d};
    auto cb = [](void *data, void *param) -> BOOL {
        Outer *o = (Outer *)param;
        deleting_trv(data, o->d);
        // Reads the data after deleting_trv has run. For "b" the answer is FALSE, so the node at
        // which the nested deletion happens stays.
        return ((Item *)data)->name[0] == 'x';
    };
    // The result counts the outer call's own deletions, "x1" and "x2", not the three "n" nodes
    // removed by the nested one.
    EXPECT_EQ(LL_selective_delete(&list, cb, &outer), 2u);
    EXPECT_EQ(d.seen, (Names{"x1", "b", "x2"}));
    EXPECT_EQ(names(&list), (Names{"b"}));
}

// FALSE normally makes the walk return the current node, but here the callback has just deleted
// it, so the answer must be null and not a dangling pointer. Nor may the walk go on, since it
// would then return "b".
TEST_F(LlTest, UntilIgnoresANodeTheCallbackDeleted)
{
    add(&list, "a");
    add(&list, "b");
    Deleter d{&list, "a", "self", {}};
    auto cb = [](void *data, void *param) -> BOOL {
        deleting_trv(data, param);
        return FALSE;
    };
    EXPECT_EQ(LL_transverse_until_forwards(&list, cb, &d), nullptr);
    EXPECT_EQ(names(&list), (Names{"b"}));
}

TEST_F(LlTest, ClearLeavesAUsableList)
{
    add(&list, "a");
    add(&list, "b");
    LL_clear(&list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(names(&list), Names{});
    add(&list, "c");
    EXPECT_EQ(names(&list), (Names{"c"}));
    // An all-zero list works without LL_init, so static or zeroed structures can be used directly.
    LL_TYPE zeroed = {};
    EXPECT_NE(add(&zeroed, "z"), nullptr);
    LL_clear(&zeroed);
}
