/* The serial server's event loop: the listening socket, the programs' connections and the
 * ports they share, all served from one thread by poll(). */
#ifndef SERIALD_SERVER_H
#define SERIALD_SERVER_H

#include "client.h"
#include "port.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Server {
public:
    /* `stop_fd` becomes readable when a stop signal came. */
    Server(int listen_fd, int stop_fd);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    /* Serves until a stop signal. */
    void run();

    /* The port of that device, created with the `initial` settings when no program uses it;
     * a port in use keeps its settings. */
    Port *attach(Client &client, const std::string &device, const SERIALD_port_params &initial);

private:
    struct Target {
        Client *client;
        Port *port;
        Repeater *repeater;
    };

    void accept_clients();
    void reap();
    void service(double now);
    double next_wake() const;
    void build_poll(std::vector<struct pollfd> &fds, std::vector<Target> &targets);
    void dispatch(const std::vector<struct pollfd> &fds, const std::vector<Target> &targets,
                  double now);

    int listen_fd_, stop_fd_;
    bool stopping_ = false;
    unsigned next_id_ = 1;
    std::vector<std::unique_ptr<Client>> clients_;
    std::map<std::string, std::unique_ptr<Port>> ports_;
};

#endif
