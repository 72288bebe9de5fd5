/* One port of the serial server: the device (or a '=' virtual port), its line settings, the
 * programs attached to it, the bytes queued for it and its repeaters. */
#ifndef SERIALD_PORT_H
#define SERIALD_PORT_H

#include "clock.h"
#include "repeater.h"

#include "seriald_proto.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class Client;

/* Bytes one program (or a repeater, owner nullptr) asked to write. */
struct WriteJob {
    Client *owner = nullptr;
    std::string bytes;
    size_t written = 0;
    bool cancelled = false;
    bool finished() const { return written == bytes.size(); }
};

class Port {
public:
    enum class State { Down, Open, Resetting };

    Port(std::string name, const SERIALD_port_params &initial);
    ~Port();
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    const std::string &name() const { return name_; }
    bool is_virtual() const { return name_[0] == '='; }
    State state() const { return state_; }
    int fd() const { return fd_; }
    const SERIALD_port_params &params() const { return params_; }

    /* Open or being reset: TRUE. Down: tries to open the device again. */
    bool ensure_open();
    /* Closes the device for the reset hold; the server calls finish_reset when it is over. */
    void begin_reset(double now);
    double reset_until() const { return state_ == State::Resetting ? reset_until_ : NEVER; }
    void finish_reset();
    /* Applies and keeps line settings; FALSE for values the line cannot take or when the
     * device refuses them (the port is then down). */
    bool set_params(const SERIALD_port_params &params);

    void attach(Client *client);
    void detach(Client *client);
    const std::vector<Client *> &clients() const { return clients_; }
    Client *exclusive_holder() const { return exclusive_; }
    void set_exclusive_holder(Client *client) { exclusive_ = client; }

    /* Queues bytes for the device; a virtual port hands them to the other programs at once. */
    std::shared_ptr<WriteJob> write(Client *owner, const std::string &bytes, double now);
    bool wants_write() const;

    /* Device and repeater events from the server's poll. */
    void on_device_event(short revents, double now);
    bool add_repeater(const SERIALD_repeater_params &r);
    bool del_repeater(const std::string &path);
    const std::vector<std::unique_ptr<Repeater>> &repeaters() const { return repeaters_; }
    void on_repeater_event(Repeater &r, short revents, double now);

private:
    bool open_device();
    void close_device(const std::string &why);
    void read_device(double now);
    void write_device(double now);
    void deliver(const char *bytes, size_t n, double now);
    void echo(Client *owner, const char *bytes, size_t n);
    void apply_extras();

    std::string name_;
    State state_ = State::Down;
    int fd_ = -1;
    double reset_until_ = 0;
    SERIALD_port_params params_;
    std::vector<Client *> clients_;
    Client *exclusive_ = nullptr;
    std::deque<std::shared_ptr<WriteJob>> out_;
    std::vector<std::unique_ptr<Repeater>> repeaters_;
    std::string last_error_; /* reported once until the port opens again */
    bool opened_once_ = false;
    bool warned_extras_ = false;
};

#endif
