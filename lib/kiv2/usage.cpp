// The usage text on request.
#include "usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void USAGE_on_request(int argc, char **argv, const char *synopsis)
{
    if (argc < 2 || (std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "--help") != 0))
        return;
    const char *name = argv[0] ? argv[0] : "";
    if (const char *slash = std::strrchr(name, '/'))
        name = slash + 1;
    // No separator or newline is added, so synopsis must carry its own.
    printf("Usage: %s%s", name, synopsis);
    // Flushing before exit lets a failed write to stdout show as exit code 1.
    exit(fflush(stdout) == 0 ? 0 : 1);
}
