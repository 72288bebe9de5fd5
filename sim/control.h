/* The control channel: a Unix socket on which a test (or `kiv2.sim -C`) sends one command per
 * line and reads one answer line, "ok[ text]" or "error text". */
#ifndef SIM_CONTROL_H
#define SIM_CONTROL_H

#include "device.h"

#include <poll.h>
#include <string>
#include <vector>

class Control {
public:
    ~Control();
    bool listen_on(const std::string &path, std::string &error);
    void add_poll(std::vector<pollfd> &fds) const;
    /* Handles the events of the descriptors add_poll added, from `first` on. */
    void on_events(const std::vector<pollfd> &fds, size_t first, Device &d);

private:
    struct Peer {
        int fd;
        std::string in;
    };
    void serve_line(Peer &p, const std::string &line, Device &d);
    int listen_fd_ = -1;
    std::string path_;
    std::vector<Peer> peers_;
};

/* The client side: sends one command and gives the answer line; FALSE when the simulator
 * cannot be reached. */
bool sim_control_request(const std::string &path, const std::string &command,
                         std::string &answer);

#endif
