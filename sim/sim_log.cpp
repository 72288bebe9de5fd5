/* The byte log: "<seconds> < \"...\"" for what came in, "> " for what went out and "# " for
 * events such as hang-ups and changed line settings. Written line by line, unbuffered, so a
 * test can read it while the simulator runs. A device that talks all day would fill the disk,
 * so the log keeps a bounded size: past its limit the current file becomes "<path>.1" and a
 * new one begins, and at most the limit twice over stays on disk. */
#include "sim_log.h"

#include "escape.h"

#include "libkiv.h"
#include "util.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

FILE *g_log = nullptr;
std::string g_path;
long g_limit = 0;
long g_size = 0;
double g_start = 0;

/* The current file becomes the old one and a new one is opened; when the rename fails the
 * file is begun anew in place, so the bound holds all the same. */
void rotate()
{
    fclose(g_log);
    std::string old = g_path + ".1";
    const char *mode = "w";
    if (rename(g_path.c_str(), old.c_str()) != 0)
        fprintf(stderr, "%scannot rename the log %s to %s: %s; it begins anew\n",
                g_dbg_msg_title, g_path.c_str(), old.c_str(), strerror(errno));
    else
        mode = "a";
    g_log = fopen(g_path.c_str(), mode);
    g_size = 0;
    if (!g_log)
        fprintf(stderr, "%scannot reopen the log %s: %s; logging stops\n", g_dbg_msg_title,
                g_path.c_str(), strerror(errno));
}

void log_line(const std::string &line, double at)
{
    if (!g_log)
        return;
    char stamp[32];
    int n = snprintf(stamp, sizeof stamp, "%.3f ", at - g_start);
    long length = n + (long)line.size() + 1;
    if (g_limit > 0 && g_size > 0 && g_size + length > g_limit) {
        rotate();
        if (!g_log)
            return;
    }
    fprintf(g_log, "%s%s\n", stamp, line.c_str());
    fflush(g_log);
    g_size += length;
}

} // namespace

bool sim_log_open(const std::string &path, long limit)
{
    g_start = UTIL_ftime();
    if (path.empty())
        return true;
    g_path = path;
    g_limit = limit;
    g_log = fopen(path.c_str(), "a");
    if (!g_log)
        return false;
    g_size = ftell(g_log);
    if (g_limit > 0 && g_size >= g_limit)
        rotate();
    return g_log != nullptr;
}

void sim_log_bytes(char direction, const std::string &bytes, double at)
{
    log_line(std::string(1, direction) + " \"" + sim_escape(bytes) + "\"", at);
}

void sim_log_event(const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    log_line(std::string("# ") + text, UTIL_ftime());
}
