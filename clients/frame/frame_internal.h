/* What the frame's units share among themselves. */
#ifndef KIV2_CLIENT_FRAME_INTERNAL_H
#define KIV2_CLIENT_FRAME_INTERNAL_H

#include "frame.h"

/* The running client's table, set by FRAME_main. */
extern const FRAME_client *g_frame_client;

/* The comms loop; gives the exit code (0) when the link is gone or a stop was signalled. */
int frame_loop(const FRAME_client *c);

#endif
