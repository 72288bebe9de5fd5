/* Where the message server listens, and the connection a link opens to it. */
#include "kivmsg_addr.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The text comes from errno as it stands at the call, so use it before close or any other call
// that may change errno.
std::string errno_text(const char *what)
{
    return std::string(what) + ": " + strerror(errno);
}

int dial_unix(std::string &reason)
{
    std::string path;
    // Besides building the path, this guarantees that it fits sun_path with its terminating NUL,
    // which the unchecked memcpy below relies on.
    if (!KIVMSG_socket_path(path, reason))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = errno_text("socket");
        return -1;
    }
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    /* A local connect completes at once or fails at once; EAGAIN means the server's backlog
     * is full, which we take as unreachable too. */
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        // The reason is built before close, which may overwrite errno.
        reason = "cannot reach the message server at " + path + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Tries the resolved addresses in order and stops at the first that connects or is still
// connecting. A connection that fails later is therefore reported by KIVMSG_dial_finished, and the
// remaining addresses are not tried. Judge the result by the descriptor: `reason` may hold text
// even on success.
int dial_tcp(const std::string &text, BOOL *in_progress, std::string &reason)
{
    std::string host, port;
    if (!KIVMSG_split_host(text, host, port, reason))
        return -1;
    addrinfo hints = {}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    // The lookup itself can block; only the connect below is non-blocking. With ai_family left at
    // zero, both IPv4 and IPv6 addresses may come back.
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        reason = "cannot resolve message server host \"" + host + "\": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    // Stands as the reason when no socket can be made for any address; a failed connect replaces
    // it.
    reason = "no address for message server host \"" + host + "\"";
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int one = 1;
        // Small messages go out at once instead of waiting to be merged with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        int rc2 = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc2 == 0 || errno == EINPROGRESS) {
            *in_progress = rc2 != 0;
            break;
        }
        reason = "cannot reach the message server at " + KIVMSG_server_name(text.c_str()) +
                 ": " + strerror(errno);
        close(fd);
        // Without this, a failure on the last address would return a closed descriptor.
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

} // namespace

BOOL KIVMSG_runtime_dir(std::string &dir, std::string &reason)
{
    const char *rundir = getenv("KIV2_RUNDIR");
    // An empty variable counts as unset, so an empty KIV2_RUNDIR falls through to KIV.
    if (rundir && *rundir) {
        dir = rundir;
        return TRUE;
    }
    const char *kiv = getenv("KIV");
    if (kiv && *kiv) {
        dir = std::string(kiv) + "/var/run";
        return TRUE;
    }
    reason = "no runtime directory: neither KIV2_RUNDIR nor KIV is set";
    return FALSE;
}

BOOL KIVMSG_socket_path(std::string &path, std::string &reason)
{
    std::string dir;
    if (!KIVMSG_runtime_dir(dir, reason))
        return FALSE;
    path = dir + "/" KIVMSG_SOCKET_NAME;
    // The comparison is >= because the NUL needs a byte too: with a 108-byte sun_path, 107
    // characters is the longest path accepted.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        reason = "socket path " + path + " is too long for a local socket";
        return FALSE;
    }
    return TRUE;
}

// "[::1]:7000" gives host "::1" and port "7000". A v6 address needs the brackets: a bare "::1" is
// cut at its first colon, leaving ":1" as the port text, which is refused.
BOOL KIVMSG_split_host(const std::string &text, std::string &host, std::string &port,
                       std::string &reason)
{
    port = std::to_string(KIVMSG_DEFAULT_TCP_PORT);
    std::string rest;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) {
            reason = "bad message server host \"" + text + "\": missing ']'";
            return FALSE;
        }
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        size_t colon = text.find(':');
        host = text.substr(0, colon);
        rest = colon == std::string::npos ? "" : text.substr(colon);
    }
    if (!rest.empty()) {
        char *end = nullptr;
        long value = rest[0] == ':' ? strtol(rest.c_str() + 1, &end, 10) : -1;
        // The test for ':' must come first: without a colon strtol was not run and `end` is still
        // null. The size test catches a lone ":", where strtol finds no digits.
        if (rest[0] != ':' || rest.size() < 2 || *end || value < 1 || value > 65535) {
            reason = "bad message server host \"" + text + "\": bad port";
            return FALSE;
        }
        // Rewriting the parsed number normalises it: ":07580" becomes "7580".
        port = std::to_string(value);
    }
    if (host.empty()) {
        reason = "bad message server host \"" + text + "\": no host name";
        return FALSE;
    }
    return TRUE;
}

// Used for messages, so it always yields some text: a host that cannot be split comes back
// unchanged.
std::string KIVMSG_server_name(const char *host)
{
    if (!host || !*host) {
        std::string path, why;
        return KIVMSG_socket_path(path, why) ? path : "the local socket";
    }
    std::string name, port, why;
    if (!KIVMSG_split_host(host, name, port, why))
        return host;
    // Puts back the brackets that the split removed, so "[::1]" is shown as "[::1]:7580".
    return (name.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + port;
}

int KIVMSG_dial(const char *host, BOOL *in_progress, std::string &reason)
{
    *in_progress = FALSE;
    if (!host || !*host)
        return dial_unix(reason);
    return dial_tcp(host, in_progress, reason);
}

BOOL KIVMSG_dial_finished(int fd, std::string &reason)
{
    int err = 0;
    socklen_t len = sizeof err;
    // A failing getsockopt is treated as a failed connection. Reading SO_ERROR also clears it, so
    // a second call would no longer see the same error.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    if (err == 0)
        return TRUE;
    reason = strerror(err);
    return FALSE;
}
