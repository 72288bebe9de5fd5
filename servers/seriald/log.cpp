/* The serial server's texts on stderr: one line each, after the program's title. */
#include "log.h"

#include "libkiv.h"

#include <cstdarg>
#include <cstdio>

void seriald_log(const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "%s%s\n", g_dbg_msg_title, text);
}
