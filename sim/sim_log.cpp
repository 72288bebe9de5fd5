/* The byte log: "<seconds> < \"...\"" for what came in, "> " for what went out and "# " for
 * events such as hang-ups and changed line settings. Written line by line, unbuffered, so a
 * test can read it while the simulator runs. */
#include "sim_log.h"

#include "escape.h"

#include "util.h"

#include <cstdarg>
#include <cstdio>

namespace {

FILE *g_log = nullptr;
double g_start = 0;

void log_line(const std::string &line)
{
    if (!g_log)
        return;
    fprintf(g_log, "%.3f %s\n", UTIL_ftime() - g_start, line.c_str());
    fflush(g_log);
}

} // namespace

bool sim_log_open(const std::string &path)
{
    g_start = UTIL_ftime();
    if (path.empty())
        return true;
    g_log = fopen(path.c_str(), "a");
    return g_log != nullptr;
}

void sim_log_bytes(char direction, const std::string &bytes)
{
    log_line(std::string(1, direction) + " \"" + sim_escape(bytes) + "\"");
}

void sim_log_event(const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    log_line(std::string("# ") + text);
}
