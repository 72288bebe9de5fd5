/* Paths handed to the servers: they run with their own working directory, so a relative
 * path from a program's configuration is anchored before it leaves the program. */
#include "util.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

BOOL UTIL_make_relative(const char *text, char *out, size_t size)
{
    if (!out || size == 0)
        return FALSE;
    out[0] = '\0';
    if (!text || !*text)
        return FALSE;
    if (text[0] == '/') {
        if (UTIL_strncpynt(out, text, size))
            return TRUE;
        out[0] = '\0';
        return FALSE;
    }

    char cwd[PATH_MAX];
    const char *root = getenv("KIV");
    if (!root || !*root) {
        if (!getcwd(cwd, sizeof cwd))
            return FALSE;
        root = cwd;
    }
    int n = snprintf(out, size, "%s/%s", root, text);
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return FALSE;
    }
    return TRUE;
}
