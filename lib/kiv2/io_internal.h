/* What the units of the channel layer share: the hook that every link of the layer carries,
 * and the sets that it hands requests to. Internal to the IO_ units. */
#ifndef KIV2_IO_INTERNAL_H
#define KIV2_IO_INTERNAL_H

#include "io.h"

#include <string>

/* Puts the channel layer's hook on a link (again: no change), and asks the link for the
 * `count` broadcast types the hook needs there even when the program does not subscribe. */
BOOL io_hook_link(KIVMSG_link *link, const int *types, size_t count);
/* A set request for analog output `name`: every output set with that output takes it. */
void io_output_request(const std::string &name, double value);
/* A resend request that arrived on `link`: every input set that publishes there sends again. */
void io_input_resend(KIVMSG_link *link);
/* A channel name as a set publishes it; FALSE with a message when it does not fit. */
BOOL io_name_fits(const char *name, const char *what);

#endif
