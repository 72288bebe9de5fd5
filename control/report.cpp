/* The control program's texts on stderr (see report.h). */
#include "report.h"

#include "libkiv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Formats each report as a single line to stderr in one fprintf call, with the error number passed
// in by the caller because pthread calls return theirs instead of setting errno.
void REPORT_assertion(const char *file, int line, const char *expr)
{
    fprintf(stderr, "%sassertion failed (%s:%i): %s\n", g_dbg_msg_title, file, line, expr);
}

void REPORT_assertion_errno(const char *file, int line, const char *expr, int err)
{
    fprintf(stderr, "%sassertion failed (%s:%i): %s: %s\n", g_dbg_msg_title, file, line, expr,
            strerror(err));
}

void REPORT_system_call(const char *file, int line, const char *call, int err)
{
    fprintf(stderr, "%ssystem call failed (%s:%i): %s: %s\n", g_dbg_msg_title, file, line, call,
            strerror(err));
}

void REPORT_syscall(const char *file, int line, const char *call, int err)
{
    fprintf(stderr, "%ssyscall failed (%s:%i): %s: %s\n", g_dbg_msg_title, file, line, call,
            strerror(err));
}

void REPORT_message(const char *file, int line, const char *fmt, ...)
{
    va_list ap, again;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the formatting pass needs its own copy.
    va_copy(again, ap);
    int len = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    /* One write for the whole line, so that the lines of the two threads never mix. */
    std::string text;
    try {
        text.resize(len > 0 ? (size_t)len : 0);
    } catch (...) {
        // Without memory for the text, the negative length selects the raw format below, so the
        // report still appears.
        len = -1;
    }
    // The length leaves out the terminator: for "fd 7" it is 4, and the size given is 5, the NUL
    // landing on the string's own.
    if (len > 0)
        vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    fprintf(stderr, "%s%s (%s:%i)\n", g_dbg_msg_title, len < 0 ? fmt : text.c_str(), file,
            line);
}

void REPORT_message_errno(const char *file, int line, const char *text, int err)
{
    fprintf(stderr, "%s%s: %s (%s:%i)\n", g_dbg_msg_title, text, strerror(err), file, line);
}
