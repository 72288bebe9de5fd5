/* Reading the keys of a builtin's entry for the cut-point, display aggregator and humidograph
 * builtins. A value that cannot be read is reported on stderr, naming the entry and the key
 * ("KIV-CONTROL: Control;Cut: FlushTime "x" is no duration; ignored"), and the default is
 * kept, so that a typing error shows instead of quietly becoming something else. */
#ifndef KIV2_CONTROL_BCONF_H
#define KIV2_CONTROL_BCONF_H

#include "conf.h"
#include "util.h"

#include <cstdio>
#include <vector>

/* The entry being read: its node, and its name for the reports. */
typedef struct BCONF_entry {
    CONF_node *local;
    const char *name;
} BCONF_entry;

BCONF_entry BCONF_entry_of(CONF_node *local);
/* "<title>Control;<entry>: <key> "<text>" <what>" on stderr. */
void BCONF_complain(const BCONF_entry *e, const char *key, const char *text, const char *what);

/* A duration (seconds, m:s or h:m:s) read as the schedules read it; the missing value for
 * a text that is none. */
double BCONF_parse_duration(const char *text);
/* The key as a duration; `def` when absent, or when unreadable or negative (reported). */
double BCONF_duration(const BCONF_entry *e, const char *key, double def);
/* The key as a finite number; `def` when absent or unreadable (reported). */
double BCONF_number(const BCONF_entry *e, const char *key, double def);
/* The key as a boolean (CONF_bool); `def` when absent. */
BOOL BCONF_bool(const BCONF_entry *e, const char *key, BOOL def);
/* The key as a channel name of at most 31 characters, `def` when absent; a longer one is cut
 * there (reported). */
void BCONF_channel(const BCONF_entry *e, const char *key, const char *def, char out[32]);
/* A copy of a text the instance keeps. FALSE when memory runs out, reported as the
 * assertion `expr` failed. */
BOOL BCONF_keep_text(const char *text, char **out, const char *expr);
/* A schedule entry's name as its offset from the start of the hour, 0 to below 3600 s.
 * FALSE (reported) for a name that is no such duration. */
BOOL BCONF_hour_offset(const BCONF_entry *e, const char *subtree, const char *name,
                       double *offset);

/* TRUE when `name` is one of the NULL-ended `names`, without regard to case. */
BOOL BCONF_name_in(const char *name, const char *const *names);

/* Reads a schedule: every child of `subtree` whose name is none of the NULL-ended `fixed`
 * (without case) is one entry, its name an offset in the hour, its value read by
 * `read(key, value, &entry)`, which gives FALSE (having reported why) to leave it out. The
 * entries keep their configuration order; `Entry` has a member `offset`. */
template <class Entry, class Read>
void BCONF_schedule(const BCONF_entry *e, const char *subtree, const char *const *fixed,
                    Read read, std::vector<Entry> *out)
{
    CONF_node *tree = CONF_lookup_tree(e->local, subtree);
    for (int i = 0; i < CONF_num_children(tree); ++i) {
        CONF_node *child = CONF_child(tree, i);
        const char *name = CONF_name(child);
        if (BCONF_name_in(name, fixed))
            continue;
        char key[96];
        snprintf(key, sizeof key, "%s;%s", subtree, name);
        Entry entry = {};
        if (read(key, CONF_value(child), &entry) &&
            BCONF_hour_offset(e, subtree, name, &entry.offset))
            out->push_back(entry);
    }
}

#endif
