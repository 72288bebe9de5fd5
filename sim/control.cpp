/* The control socket of the simulator and its one-shot client. */
#include "control.h"

#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Serves a Unix stream socket from the simulator's own poll loop, and holds the blocking client
// that talks to it. Each pass, the descriptors are added to the poll set and the same vector is
// handed back for its events: the listener sits at the agreed index, the peers after it. Bytes
// gather per peer until a line feed completes a command, which is tokenized, run on the device and
// answered at once.
constexpr size_t MAX_COMMAND = 65536;

bool make_address(const std::string &path, sockaddr_un &addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    // A path as long as the array is refused, since the terminating NUL must fit too: with Linux's
    // 108-byte sun_path, 107 bytes is the longest accepted.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

Control::~Control()
{
    for (Peer &p : peers_)
        close(p.fd);
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

bool Control::listen_on(const std::string &path, std::string &error)
{
    sockaddr_un addr;
    if (!make_address(path, addr)) {
        error = "control socket path too long: " + path;
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // bind fails when the name already exists, so a socket file left by an earlier run has to go
    // first.
    unlink(path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(fd, 8) != 0) {
        error = "cannot listen on " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Set only on success, so after a failed call the destructor neither closes this descriptor
    // nor removes the path.
    listen_fd_ = fd;
    path_ = path;
    return true;
}

void Control::add_poll(std::vector<pollfd> &fds) const
{
    if (listen_fd_ < 0)
        return;
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const Peer &p : peers_)
        fds.push_back({p.fd, POLLIN, 0});
}

void Control::serve_line(Peer &p, const std::string &line, Device &d)
{
    std::vector<Token> tokens;
    std::string reply;
    // `reply` carries the tokenizer's error or the command's own text; a line that does not
    // tokenize never reaches the device. An empty reply gives a bare "ok", a reply of "12" gives
    // "ok 12".
    bool ok = sim_tokenize(line, tokens, reply) && sim_run_command(d, tokens, IN_CONTROL, reply);
    std::string answer = (ok ? "ok" : "error") + (reply.empty() ? "" : " " + reply) + "\n";
    // Emptying the buffer ends the caller's line loop, so commands queued behind a failed answer
    // are not run. MSG_NOSIGNAL turns a closed peer into an error instead of a fatal SIGPIPE.
    if (send(p.fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
        p.in.clear();
}

void Control::on_events(const std::vector<pollfd> &fds, size_t first, Device &d)
{
    if (listen_fd_ < 0 || first >= fds.size())
        return;
    if (fds[first].revents & POLLIN) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The new peer is not in `fds`, so it is first read on a later pass.
        if (fd >= 0)
            peers_.push_back({fd, ""});
    }
    std::vector<int> gone;
    for (size_t i = first + 1; i < fds.size(); ++i) {
        if (!fds[i].revents)
            continue;
        // Peers are found by descriptor, not by index; other descriptors in the vector match none
        // and are skipped.
        auto peer = std::find_if(peers_.begin(), peers_.end(),
                                 [&](const Peer &p) { return p.fd == fds[i].fd; });
        if (peer == peers_.end())
            continue;
        char buf[4096];
        ssize_t n = recv(peer->fd, buf, sizeof buf, MSG_DONTWAIT);
        // The limit counts everything buffered, before lines are split off: 65000 bytes held plus
        // 4096 read drops the peer. An unfinished line is discarded with it.
        if (n <= 0 || peer->in.size() + (size_t)n > MAX_COMMAND) {
            gone.push_back(peer->fd);
            continue;
        }
        peer->in.append(buf, (size_t)n);
        size_t nl;
        while ((nl = peer->in.find('\n')) != std::string::npos) {
            std::string line = peer->in.substr(0, nl);
            peer->in.erase(0, nl + 1);
            serve_line(*peer, line, d);
        }
    }
    for (int fd : gone) {
        close(fd);
        peers_.erase(std::remove_if(peers_.begin(), peers_.end(),
                                    [&](const Peer &p) { return p.fd == fd; }),
                     peers_.end());
    }
}

// TRUE says the command was sent, not that it succeeded: a refusal arrives as an "error" text in
// `answer`.
bool sim_control_request(const std::string &path, const std::string &command,
                         std::string &answer)
{
    sockaddr_un addr;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !make_address(path, addr) ||
        connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    std::string line = command + "\n";
    bool ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == (ssize_t)line.size();
    answer.clear();
    char c;
    while (ok && recv(fd, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    close(fd);
    return ok;
}
