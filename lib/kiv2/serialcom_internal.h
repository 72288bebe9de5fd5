/* The inside of a SERIALCOM_link: one connection to the serial server, served by a thread
 * that sends the queued requests, matches the replies to them in order and keeps the link
 * alive with heartbeats. Only the SERIALCOM_ modules include this. */
#ifndef KIV2_SERIALCOM_INTERNAL_H
#define KIV2_SERIALCOM_INTERNAL_H

#include "serialcom.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace serialcom {

/* The outcome of one request, filled in by the link thread. */
struct Reply {
    bool done = false;
    bool ok = false;
    std::string data;
};
using ReplyPtr = std::shared_ptr<Reply>;

double monotonic_now();

} // namespace serialcom

struct SERIALCOM_link_state {
    SERIALCOM_link_state() = default;
    ~SERIALCOM_link_state();
    SERIALCOM_link_state(const SERIALCOM_link_state &) = delete;
    SERIALCOM_link_state &operator=(const SERIALCOM_link_state &) = delete;

    /* Connects the socket and sends the connect record; FALSE when the server is not there,
     * with the reason in `reason` when given. */
    bool open(const SERIALD_connect_params &params, std::string *reason = nullptr);
    /* Sends CLOSE (when open), then ends the thread and the connection. */
    void close();
    /* 1 open, 0 being set up, -1 failed. */
    int status();
    bool wait_connected();

    /* Queues a request; timeout and burst are real seconds. Gives nullptr when the link has
     * failed. */
    serialcom::ReplyPtr submit(SERIALD_REQUEST_TYPE kind, double timeout, double burst,
                               const std::string &data);
    /* Waits for the reply; TRUE when it came and reports success. A reply that does not come
     * within `limit` real seconds fails the link, since the replies would no longer match. */
    bool wait(const serialcom::ReplyPtr &reply, double limit, std::string *data = nullptr);
    /* submit and wait in one. */
    bool request(SERIALD_REQUEST_TYPE kind, double timeout, double burst,
                 const std::string &data, std::string *reply = nullptr);

    /* What the link remembers so that a reset can set up a lost link again. */
    SERIALD_connect_params connect_params = {};
    SERIALD_port_params port_params = {};
    bool have_port_params = false;
    SERIALD_int_params int_params = {};
    bool have_int_params = false;
    double burst = SERIALCOM_DEFAULT_BURST;
    serialcom::ReplyPtr async; /* the asynchronous read, when one was issued */
    unsigned long overlong_lines = 0; /* segments reads dropped for not fitting */

    /* TRUE once the link thread filled in `reply`. */
    bool finished(const serialcom::ReplyPtr &reply);

private:
    void run();
    void service_socket(short revents);
    void parse_replies();
    void fail_locked();
    void wake();
    void queue_frame(SERIALD_REQUEST_TYPE kind, double timeout, double burst,
                     const std::string &data);

    std::mutex mu_;
    std::condition_variable cv_;
    std::thread thread_;
    int sock_ = -1;
    int wake_[2] = {-1, -1};
    int status_ = 0;
    bool stopping_ = false;
    std::string out_, in_;
    std::deque<serialcom::ReplyPtr> pending_; /* in the order of the requests */
    bool heartbeat_out_ = false;
    double last_rx_ = 0, last_traffic_ = 0, expect_since_ = 0;
};

#endif
