/* Library start-up: records the program's identity as the title of its stderr texts. */
#include "libkiv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

char g_dbg_msg_title[G_DBG_MSG_TITLE_SIZE] = "";

BOOL LIBKIV_init(const char *identity)
{
    if (!identity)
        identity = "";
    /* The title always ends with ": ", so an identity too long for it is cut, and marked. */
    const int room = int(G_DBG_MSG_TITLE_SIZE) - 3;
    if (strlen(identity) > size_t(room))
        snprintf(g_dbg_msg_title, sizeof g_dbg_msg_title, "%.*s...: ", room - 3, identity);
    else
        snprintf(g_dbg_msg_title, sizeof g_dbg_msg_title, "%s: ", identity);
    return TRUE;
}

void LIBKIV_cleanup(void)
{
}

void LIBKIV_report(const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "%s%s\n", g_dbg_msg_title, text);
}
