// The message server's listeners: the local socket in the runtime directory and the optional
// TCP port.
#include "msgd.h"

#include "rundir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace msgd {

namespace {

// Reads errno at the call, so callers use it before a close or unlink can overwrite it.
std::string errno_text(const std::string &what)
{
    return what + ": " + strerror(errno);
}

// TRUE when a server answers on the socket at `path`.
bool server_answers(const sockaddr_un &addr)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left behind by a dead server refuses the connection, which counts as no
    // answer.
    bool answers = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return answers;
}

bool fill_addr(sockaddr_un &addr, const std::string &path, std::string &why)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too: with a sun_path of 108 bytes the longest path is 107
    // characters.
    if (path.size() >= sizeof addr.sun_path) {
        why = "socket path " + path + " is too long";
        return false;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

// The path is removed before the lock is let go, so a server that takes the lock next cannot have
// its new socket unlinked here.
UnixListener::~UnixListener()
{
    if (fd < 0)
        return;
    close(fd);
    // Only while the path is still our socket: whatever replaced it is not ours to remove.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino)
        unlink(path.c_str());
    close(lock);
}

// Fills `out` only on success; on failure the descriptors opened here are closed again and `why`
// holds the reason.
bool listen_unix(const std::string &path, UnixListener &out, std::string &why)
{
    size_t slash = path.rfind('/');
    // "msgd.sock" gives ".", "/msgd.sock" gives "/" and "/run/kiv/msgd.sock" gives "/run/kiv".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!RUNDIR_make(dir, why))
        return false;
    sockaddr_un addr, staging;
    // The socket listens under a staging name and is then renamed into place, so that its path
    // appears only once connections are accepted.
    std::string temp = path + "." + std::to_string(getpid());
    // The staging name is longer by a dot and the process id, so it can be too long where the
    // final path still fits.
    if (!fill_addr(addr, path, why) || !fill_addr(staging, temp, why))
        return false;
    bool busy = false;
    int lock = RUNDIR_lock(dir, "msgd.lock", busy, why);
    // Either sign of another server is enough: the lock is held, or something answers on the path
    // without holding it. A lock that failed for another reason keeps its own message.
    if (lock < 0 || server_answers(addr)) {
        if (lock < 0 && !busy)
            return false;
        why = "another message server already answers on " + path;
        if (lock >= 0)
            close(lock);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = errno_text("socket");
        close(lock);
        return false;
    }
    // A file left by an earlier process with the same id would make bind fail.
    unlink(temp.c_str());
    struct stat st;
    // The rename replaces a dead server's socket in one step. The stat comes after it, to note the
    // device and inode by which the destructor knows the socket again.
    if (bind(fd, reinterpret_cast<sockaddr *>(&staging), sizeof staging) != 0 ||
        listen(fd, 128) != 0 || rename(temp.c_str(), path.c_str()) != 0 ||
        stat(path.c_str(), &st) != 0) {
        why = errno_text("cannot listen on " + path);
        unlink(temp.c_str());
        close(fd);
        close(lock);
        return false;
    }
    out.fd = fd;
    out.lock = lock;
    out.path = path;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    return true;
}

// Returns the listening descriptor, or -1 with the reason in `why`.
int listen_tcp(const std::string &address, const std::string &port, std::string &bound,
               std::string &why)
{
    addrinfo hints = {}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    // With AI_PASSIVE a null host means every local address.
    const char *host = (address.empty() || address == "*") ? nullptr : address.c_str();
    int rc = getaddrinfo(host, port.c_str(), &hints, &found);
    if (rc != 0) {
        why = "bad TCP address " + address + " port " + port + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restarted server bind while connections of the previous one are still in TIME_WAIT.
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 128) != 0) {
        why = errno_text("cannot listen on TCP " + address + " port " + port);
        if (fd >= 0)
            close(fd);
        freeaddrinfo(found);
        return -1;
    }
    freeaddrinfo(found);
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    char name[NI_MAXHOST], serv[NI_MAXSERV];
    // Asked of the socket itself, because with port 0 the system chooses the port.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len) == 0 &&
        getnameinfo(reinterpret_cast<sockaddr *>(&ss), len, name, sizeof name, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0)
        bound = std::string(name) + " port " + serv;
    return fd;
}

// On failure returns -1 with errno as accept4 left it; Loop::accept_all decides by it whether to
// go on, rest or stop.
int accept_conn(int lfd, std::string &peer)
{
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    int fd = accept4(lfd, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    peer = "local";
    char name[NI_MAXHOST], serv[NI_MAXSERV];
    if (ss.ss_family != AF_UNIX) {
        int one = 1;
        // Small frames go out at once instead of being gathered, and keepalive finds a peer whose
        // machine vanished without closing.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        if (getnameinfo(reinterpret_cast<sockaddr *>(&ss), len, name, sizeof name, serv,
                        sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) == 0)
            peer = std::string(name) + ":" + serv;
    }
    return fd;
}

} // namespace msgd
