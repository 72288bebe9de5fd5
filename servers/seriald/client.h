/* One program's connection to the serial server: its socket buffers, its requests (served in
 * order), and what the port's device sent it and what the others wrote (echo). */
#ifndef SERIALD_CLIENT_H
#define SERIALD_CLIENT_H

#include "byte_queue.h"
#include "clock.h"
#include "port.h"

#include "seriald_proto.h"

#include <deque>
#include <memory>
#include <string>

class Server;

struct Request {
    DWORD kind = 0;
    double timeout = 0, burst = 0;
    std::string data;
    bool started = false;
    double start = 0, deadline = 0;
    double wake = NEVER;           /* when the kind wants to look again (a burst gap ends) */
    double next_heartbeat = NEVER;
    bool reset_begun = false;
    std::shared_ptr<WriteJob> job; /* a blocking write's bytes */
};

class Client {
public:
    Client(Server &server, int fd, unsigned id);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    int fd() const { return fd_; }
    unsigned id() const { return id_; }
    Port *port() const { return port_; }
    Server &server() { return server_; }
    bool dead() const { return dead_; }
    bool wants_write() const { return !out_.empty(); }
    /* Ends the connection (after the pending replies went out, when `flush`). */
    void close_connection(bool flush);

    void on_socket_event(short revents, double now);
    /* Works on the head of the request queue until one has to wait. */
    void service(double now);
    /* The earliest time service must run again. */
    double next_wake() const;
    void reply(DWORD type, const std::string &data = "");

    /* What the device sent and what the others wrote, each kept within its bound. */
    void receive(const char *bytes, size_t n, double now);
    void receive_echo(const char *bytes, size_t n);
    ByteQueue rx;           /* received bytes not yet read */
    bool rx_resync = false; /* the front of rx is the middle of a segment: skip to its end */
    double last_byte = 0;  /* when the last received byte came */
    ByteQueue echo;
    DWORD max_buffer = SERIALD_DEFAULT_BUFFER;
    DWORD max_echo = SERIALD_DEFAULT_ECHO;

private:
    void read_socket();
    void write_socket();
    void parse();
    bool parse_connect();
    bool parse_request();
    void protocol_error(const char *why);
    bool admit(Request &r, double now);

    Server &server_;
    int fd_;
    unsigned id_;
    Port *port_ = nullptr;
    std::string in_, out_;
    bool dead_ = false, closing_ = false;
    std::deque<Request> queue_;
};

#endif
