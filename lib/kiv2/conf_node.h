/* CONF inside the library: the node record and the path helpers that the tree, the reader and
 * the writer share. Not for programs. */
#ifndef KIV2_CONF_NODE_H
#define KIV2_CONF_NODE_H

#include "conf.h"

#include <memory>
#include <string>
#include <vector>

struct CONF_node_s {
    std::string name;
    bool has_value = false;
    std::string value;
    std::vector<std::unique_ptr<CONF_node_s>> children;
};

namespace conf {

/* Deepest path the tree accepts; it keeps every walk of the tree shallow. */
constexpr size_t MAX_DEPTH = 64;

CONF_node_s *find_child(const CONF_node_s *node, const std::string &name);
/* The child of that name, appended when it is missing. */
CONF_node_s *make_child(CONF_node_s *node, const std::string &name);
/* The node at `levels` below `node`, made where missing. */
CONF_node_s *make_path(CONF_node_s *node, const std::vector<std::string> &levels);
/* Adds the nodes and values of `src` to `dst`; on failure `dst` is unchanged. */
void merge(CONF_node_s *dst, CONF_node_s *src);
/* Keeps `text` for CONF_error() and prints it to stderr after the program's title. */
void report_error(const std::string &text);

} // namespace conf

#endif
