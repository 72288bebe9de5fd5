/* The servers' runtime directory and its lock files. */
#include "rundir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool RUNDIR_make(const std::string &dir, std::string &why)
{
    // Makes one prefix per '/' and one at the end, so "/run/kiv" gives "/run" and then "/run/kiv";
    // starting at 1 skips a leading slash, and an empty `dir` succeeds without creating a level.
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            why = "cannot create " + part + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

int RUNDIR_lock(const std::string &dir, const std::string &name, bool &busy, std::string &why)
{
    busy = false;
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot open " + path + ": " + strerror(errno);
        return -1;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of blocking the caller.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        // The reason is built before close(), which could change errno.
        why = busy ? path + " is held by another process"
                   : "cannot lock " + path + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}
