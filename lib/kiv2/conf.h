/* CONF: the configuration tree, its file syntax, lookups by ';' path and the station's tree. */
#ifndef KIV2_CONF_H
#define KIV2_CONF_H

#include "consts.h"
#include <cstdio>

/* A node has a name, an optional text value and ordered children; it may hold a value and
 * children at once ("Autodetect" = "BOTH" beside "Autodetect;Start;SampleLimit"). Paths join
 * the names of the levels with ';'. Names are never empty and never contain ';'. Every call
 * accepts a NULL tree and then finds nothing. The README ("Configuration file syntax")
 * describes the file form. */
typedef struct CONF_node_s CONF_node;

/* An empty tree, or NULL when memory runs out. */
CONF_node *CONF_alloc(void);
/* Frees a whole tree (NULL does nothing). Subtrees belong to their tree: free only roots. */
void CONF_free(CONF_node *tree);

/* Reads a configuration file into `tree`: new nodes are added after the existing ones, and a
 * key that the tree already holds takes the file's value. On any error nothing changes, the
 * error is printed to stderr and kept for CONF_error(), and the result is FALSE. Errors name
 * the source ("<stream>" for CONF_load) and the line: "kiv2.conf:12: missing '='". */
BOOL CONF_load(CONF_node *tree, FILE *fp);
BOOL CONF_load_named(CONF_node *tree, FILE *fp, const char *source_name);
/* Writes the tree so that CONF_load reads back the same tree; FALSE on a write error. */
BOOL CONF_write(const CONF_node *tree, FILE *fp);
/* The text of the last load error of this thread ("" when none). */
const char *CONF_error(void);

/* The station tree: the file named by $KIV2_CONF, else $KIV/etc/kiv2.conf. NULL (with the
 * reason on stderr) when the file cannot be read or has an error. Free it with CONF_free. */
CONF_node *CONF_get_default(void);
/* TRUE when the file that CONF_get_default reads exists: a program for which a station
 * without a configuration is sound tests this first, and says nothing when there is none. */
BOOL CONF_default_exists(void);

/* The value at `path` below `tree`, or NULL when the node or its value is absent. An empty
 * path names `tree` itself. The text belongs to the tree: copy what you keep. */
const char *CONF_lookup(const CONF_node *tree, const char *path);
/* The subtree at `path`, or NULL. */
CONF_node *CONF_lookup_tree(const CONF_node *tree, const char *path);
/* The same with the path given in parts, ended by NULL; a part may itself hold several
 * levels ("Aggregate", busname, "Tag;Filter", NULL). */
const char *CONF_lookup_va(const CONF_node *tree, ...) __attribute__((sentinel));
CONF_node *CONF_lookup_tree_va(const CONF_node *tree, ...) __attribute__((sentinel));

/* Sets (a copy of) `value` at `path`, making the levels that are missing; a NULL value
 * removes the node's value but keeps the node. FALSE for a NULL tree or a path that is
 * empty, has an empty level or more than 64 levels. */
BOOL CONF_set(CONF_node *tree, const char *path, const char *value);
BOOL CONF_set_va(CONF_node *tree, const char *value, ...) __attribute__((sentinel));

/* Walking a node: its children in order (0 .. CONF_num_children-1), a node's name and its
 * value (NULL when it has none). NULL nodes and indexes out of range give 0 or NULL. */
int CONF_num_children(const CONF_node *node);
CONF_node *CONF_child(const CONF_node *node, int index);
const char *CONF_name(const CONF_node *node);
const char *CONF_value(const CONF_node *node);

/* The station's rule for a boolean text: TRUE when its first character is 'T' or 't' or it
 * reads as a nonzero integer, FALSE otherwise; `absent` when the text is NULL. */
BOOL CONF_bool(const char *text, BOOL absent);

#endif
