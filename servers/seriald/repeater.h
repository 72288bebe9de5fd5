/* A repeater: another port that gets a copy of what a port's device sends and may feed the
 * device in turn. */
#ifndef SERIALD_REPEATER_H
#define SERIALD_REPEATER_H

#include "seriald_proto.h"

#include <string>

class Repeater {
public:
    /* `text` is the port text as given (its key); `own` says whether it named line settings. */
    Repeater(std::string text, std::string device, bool own, const SERIALD_port_params &params);
    ~Repeater();
    Repeater(const Repeater &) = delete;
    Repeater &operator=(const Repeater &) = delete;

    const std::string &text() const { return text_; }
    const std::string &device() const { return device_; }
    int fd() const { return fd_; }
    bool to_device = false;
    bool from_device = true;

    /* Opens the device with its own settings, or the port's when it has none. */
    bool open(const SERIALD_port_params &port_params, std::string &error);
    /* The port's settings changed: a repeater without its own follows them. */
    void follow(const SERIALD_port_params &port_params);
    /* Queues bytes for the repeater port; a closed one is opened again at most once a second,
     * and what does not fit in its bounded queue is dropped. */
    void send(const char *bytes, size_t n, const SERIALD_port_params &port_params, double now);
    bool wants_write() const { return fd_ >= 0 && !out_.empty(); }
    /* Services poll events; bytes read are appended to `received`. */
    void on_event(short revents, std::string &received);

private:
    void fail(const char *what);

    std::string text_, device_;
    bool own_;
    SERIALD_port_params params_;
    int fd_ = -1;
    std::string out_;
    double retry_at_ = 0;
    bool reported_ = false;
};

#endif
