/* The station's ports as the selector lists them, and the layout of that list. Pure. */
#ifndef EAVES_SER_PORTLIST_H
#define EAVES_SER_PORTLIST_H

#include "conf.h"

#include <string>
#include <vector>

/* One entry of the port list. */
struct SER_instrument_def {
    std::string port_name; /* the port handed to the serial server, without line settings */
    std::string name;      /* the name shown in the list (at most 31 characters) */
};

/* Longest port text kept; longer texts are cut (the server's limit less its terminator). */
#define SER_PORT_MAX 255
#define SER_NAME_MAX 31

/* The port a port text names: its line settings stripped (a '=' virtual port stays whole);
 * a text that does not follow the port-string rules is kept whole. At most SER_PORT_MAX. */
std::string SER_port_of(const char *text);

/* Depth-first, each node before its children: every node with children whose "Port" and
 * "DisplayName" children (names without case, the later one counting; an empty display name
 * becomes the node's own) are both non-empty gives an entry. */
std::vector<SER_instrument_def> SER_load_instrument_list(const CONF_node *conf);

/* The port list dialog's columns: each W wide, `rows` buttons per column. */
struct SER_list_layout {
    int width;
    int rows;
};
SER_list_layout SER_portlist_layout(const std::vector<SER_instrument_def> &list, int lines,
                                    int cols);

#endif
