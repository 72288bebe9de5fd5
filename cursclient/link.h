/* The console's bus link: a message link only, no serial ports. Kept behind these four calls
 * so that the console can move onto the combined instrument link (INST_connect with no
 * ports) by changing this file alone. */
#ifndef KIV2_CURSCLIENT_LINK_H
#define KIV2_CURSCLIENT_LINK_H

#include "kivmsg.h"

typedef KIVMSG_link CONSOLE_link;

inline BOOL CONSOLE_connect(CONSOLE_link *link, KIVMSG_connect_params *params)
{
    return KIVMSG_connect(params, link);
}

inline BOOL CONSOLE_wait_connected(CONSOLE_link *link)
{
    return KIVMSG_wait_connected(link);
}

inline BOOL CONSOLE_test_connected(CONSOLE_link *link)
{
    return KIVMSG_test_connected(link);
}

inline void CONSOLE_disconnect(CONSOLE_link *link)
{
    KIVMSG_disconnect(link);
}

#endif
