/* CONF: the tree itself, lookups and sets by ';' path, walking, booleans and the station tree. */
#include "conf_node.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Resolves ';' paths against a tree of named nodes and finds and opens the station's file. Lookups
// split the path and go down one level at a time with find_child, while sets go through make_path,
// which adds the levels that are missing. The reader builds its nodes with the same helpers and
// hands them over through merge. Lookups and sets turn an exception into NULL or FALSE, so a
// caller cannot tell lack of memory from a missing node. The error text is kept per thread and
// stays until report_error replaces it; a later success does not clear it.
thread_local std::string g_conf_error;

/* Splits a path at ';'. An empty path gives no levels; an empty level makes the path bad. */
bool split_path(const char *path, std::vector<std::string> &levels)
{
    levels.clear();
    if (!path || !*path)
        return true;
    const char *start = path;
    for (;;) {
        const char *end = strchr(start, ';');
        size_t len = end ? size_t(end - start) : strlen(start);
        // Refuses ";a", "a;;b" and "a;" alike: in "a;" the second round starts at the terminating
        // NUL and finds length 0.
        if (len == 0)
            return false;
        levels.emplace_back(start, len);
        if (!end)
            return true;
        start = end + 1;
    }
}

CONF_node_s *walk(const CONF_node *tree, const char *path)
{
    if (!tree)
        return nullptr;
    std::vector<std::string> levels;
    if (!split_path(path, levels))
        return nullptr;
    // With no levels the loop does not run, so an empty path yields the tree itself.
    const CONF_node_s *node = tree;
    for (const std::string &name : levels) {
        node = conf::find_child(node, name);
        if (!node)
            return nullptr;
    }
    return const_cast<CONF_node_s *>(node);
}

/* Joins the NULL-ended parts with ';'. */
std::string join_parts(va_list ap)
{
    std::string path;
    // A flag, not a test for an empty path, decides on the ';': the parts "" and "a" give ";a",
    // which split_path then refuses instead of taking it for "a".
    bool first = true;
    while (const char *part = va_arg(ap, const char *)) {
        if (!first)
            path += ';';
        path += part;
        first = false;
    }
    return path;
}

// A node set to an empty text gives "", one without a value gives NULL. The pointer goes into the
// node's own string, so changing that value or freeing the node ends its life.
const char *value_of(const CONF_node_s *node)
{
    return node && node->has_value ? node->value.c_str() : nullptr;
}

CONF_node *open_default(const char *path)
{
    FILE *fp = fopen(path, "r");
    if (!fp) {
        conf::report_error(std::string("cannot open configuration ") + path + ": " +
                           strerror(errno));
        return nullptr;
    }
    CONF_node *tree = CONF_alloc();
    // A failed load has already reported its reason, with the path as the source name, so only the
    // tree is left to free here.
    if (tree && !CONF_load_named(tree, fp, path)) {
        CONF_free(tree);
        tree = nullptr;
    }
    fclose(fp);
    return tree;
}

} // namespace

namespace conf {

CONF_node_s *find_child(const CONF_node_s *node, const std::string &name)
{
    for (const auto &child : node->children)
        if (child->name == name)
            return child.get();
    return nullptr;
}

// Looking first keeps names unique among siblings. Children are held by pointer, so nodes already
// handed out keep their address when the vector grows.
CONF_node_s *make_child(CONF_node_s *node, const std::string &name)
{
    if (CONF_node_s *found = find_child(node, name))
        return found;
    node->children.push_back(std::make_unique<CONF_node_s>());
    node->children.back()->name = name;
    return node->children.back().get();
}

// No levels means `node` itself, which is how the reader places keys that come before the first
// section header.
CONF_node_s *make_path(CONF_node_s *node, const std::vector<std::string> &levels)
{
    for (const std::string &name : levels)
        node = make_child(node, name);
    return node;
}

namespace {

std::unique_ptr<CONF_node_s> copy_tree(const CONF_node_s &src)
{
    auto copy = std::make_unique<CONF_node_s>();
    copy->name = src.name;
    copy->has_value = src.has_value;
    copy->value = src.value;
    for (const auto &child : src.children)
        copy->children.push_back(copy_tree(*child));
    return copy;
}

// A source node without a value leaves the target's value alone. Merging B=3, C=4 into A=1, B=2
// gives A=1, B=3, C=4: B keeps its place and C is appended.
void merge_into(CONF_node_s *dst, const CONF_node_s *src)
{
    if (src->has_value) {
        dst->has_value = true;
        dst->value = src->value;
    }
    for (const auto &child : src->children)
        merge_into(make_child(dst, child->name), child.get());
}

} // namespace

void merge(CONF_node_s *dst, CONF_node_s *src)
{
    /* Work on a copy and swap it in at the end, so that running out of memory half-way
     * leaves the caller's tree as it was. */
    std::unique_ptr<CONF_node_s> result = copy_tree(*dst);
    merge_into(result.get(), src);
    // Nothing from here on can fail. The old children go away with `result`, so subtree and value
    // pointers taken from `dst` before the merge are dead afterwards; only the root's address
    // stays.
    dst->has_value = result->has_value;
    dst->value.swap(result->value);
    dst->children.swap(result->children);
}

void report_error(const std::string &text)
{
    g_conf_error = text;
    fprintf(stderr, "%s%s\n", g_dbg_msg_title, text.c_str());
}

} // namespace conf

CONF_node *CONF_alloc(void)
{
    try {
        return new CONF_node_s;
    } catch (const std::exception &) {
        return nullptr;
    }
}

void CONF_free(CONF_node *tree)
{
    delete tree;
}

// The text is the thread's own string; the next error reported on this thread invalidates the
// pointer.
const char *CONF_error(void)
{
    return g_conf_error.c_str();
}

namespace {

/* The station file: $KIV2_CONF, else $KIV/etc/kiv2.conf; "" when neither is set. */
std::string default_path()
{
    const char *named = getenv("KIV2_CONF");
    // A variable that is set but empty counts as unset. A named file is taken without checking
    // that it exists, and there is no fall back to $KIV.
    if (named && *named)
        return named;
    const char *kiv = getenv("KIV");
    return kiv && *kiv ? std::string(kiv) + "/etc/kiv2.conf" : "";
}

} // namespace

// Each call reads the file again and returns a separate tree that the caller owns.
CONF_node *CONF_get_default(void)
{
    try {
        std::string path = default_path();
        if (path.empty()) {
            conf::report_error("no configuration: neither KIV2_CONF nor KIV is set");
            return nullptr;
        }
        return open_default(path.c_str());
    } catch (const std::exception &) {
        return nullptr;
    }
}

BOOL CONF_default_exists(void)
{
    try {
        std::string path = default_path();
        struct stat st;
        // This tests existence, not readability or syntax, so CONF_get_default can still fail
        // after TRUE.
        return !path.empty() && stat(path.c_str(), &st) == 0 ? TRUE : FALSE;
    } catch (const std::exception &) {
        return FALSE;
    }
}

const char *CONF_lookup(const CONF_node *tree, const char *path)
{
    try {
        return value_of(walk(tree, path));
    } catch (const std::exception &) {
        return nullptr;
    }
}

CONF_node *CONF_lookup_tree(const CONF_node *tree, const char *path)
{
    try {
        return walk(tree, path);
    } catch (const std::exception &) {
        return nullptr;
    }
}

const char *CONF_lookup_va(const CONF_node *tree, ...)
{
    try {
        va_list ap;
        va_start(ap, tree);
        std::string path = join_parts(ap);
        va_end(ap);
        return value_of(walk(tree, path.c_str()));
    } catch (const std::exception &) {
        return nullptr;
    }
}

CONF_node *CONF_lookup_tree_va(const CONF_node *tree, ...)
{
    try {
        va_list ap;
        va_start(ap, tree);
        std::string path = join_parts(ap);
        va_end(ap);
        return walk(tree, path.c_str());
    } catch (const std::exception &) {
        return nullptr;
    }
}

BOOL CONF_set(CONF_node *tree, const char *path, const char *value)
{
    std::vector<std::string> levels;
    try {
        // All checks come before make_path, so a refused path adds no nodes. Levels count from
        // `tree`: 64 are taken, 65 are not.
        if (!tree || !split_path(path, levels) || levels.empty() ||
            levels.size() > conf::MAX_DEPTH)
            return FALSE;
        CONF_node_s *node = conf::make_path(tree, levels);
        // The levels are made even for a NULL value: setting "A;B" to NULL in an empty tree leaves
        // A and B, both without a value.
        node->has_value = value != nullptr;
        node->value = value ? value : "";
        return TRUE;
    } catch (const std::exception &) {
        return FALSE;
    }
}

// The value stands before the parts because it may be NULL, and a NULL among the parts would end
// the path.
BOOL CONF_set_va(CONF_node *tree, const char *value, ...)
{
    try {
        va_list ap;
        va_start(ap, value);
        std::string path = join_parts(ap);
        va_end(ap);
        return CONF_set(tree, path.c_str(), value);
    } catch (const std::exception &) {
        return FALSE;
    }
}

int CONF_num_children(const CONF_node *node)
{
    return node ? int(node->children.size()) : 0;
}

CONF_node *CONF_child(const CONF_node *node, int index)
{
    if (!node || index < 0 || size_t(index) >= node->children.size())
        return nullptr;
    return node->children[size_t(index)].get();
}

const char *CONF_name(const CONF_node *node)
{
    return node ? node->name.c_str() : nullptr;
}

const char *CONF_value(const CONF_node *node)
{
    return value_of(node);
}

// "true", "12" and "-1" give TRUE; "0", "", "yes" and "0.5" give FALSE, since strtol reads 0 from
// them. " true" is FALSE too, because only the very first character is compared with 'T'.
BOOL CONF_bool(const char *text, BOOL absent)
{
    if (!text)
        return absent;
    if (text[0] == 'T' || text[0] == 't')
        return TRUE;
    return strtol(text, nullptr, 10) != 0 ? TRUE : FALSE;
}
