/* Recovery after select() reports a bad descriptor: a handle closed behind the dispatch
 * loop's back must not make every later pass fail the same way. */
#include "util.h"

#include <cerrno>
#include <fcntl.h>

namespace {

bool fd_is_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

bool fd_in(const fd_set *set, int fd)
{
    return set && FD_ISSET(fd, set);
}

} // namespace

int UTIL_trim_select_badfd(fd_set *rset, fd_set *wset, int *maxfd)
{
    if (!maxfd)
        return 0;
    int top = *maxfd < FD_SETSIZE ? *maxfd : FD_SETSIZE - 1;
    int dropped = 0;
    int highest = -1;
    for (int fd = 0; fd <= top; ++fd) {
        if (!fd_in(rset, fd) && !fd_in(wset, fd))
            continue;
        if (fd_is_open(fd)) {
            highest = fd;
            continue;
        }
        if (rset)
            FD_CLR(fd, rset);
        if (wset)
            FD_CLR(fd, wset);
        ++dropped;
    }
    *maxfd = highest;
    return dropped;
}
