/* Library start-up: records the program's identity as the title of its stderr texts. */
#include "libkiv.h"

#include <cstdio>

char g_dbg_msg_title[80] = "";

BOOL LIBKIV_init(const char *identity)
{
    if (!identity)
        identity = "";
    snprintf(g_dbg_msg_title, sizeof g_dbg_msg_title, "%s: ", identity);
    return TRUE;
}

void LIBKIV_cleanup(void)
{
}
