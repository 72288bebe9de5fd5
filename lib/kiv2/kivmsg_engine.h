/* The link engine: one non-blocking connection to the message server. It frames what the
 * program queues, completes the handshake, keeps the link alive with heartbeats, and checks and
 * collects what arrives. It never blocks and never runs program code; a driver (the library's
 * thread or the caller's dispatch thread) waits on its descriptors and calls it back. */
#ifndef KIV2_KIVMSG_ENGINE_H
#define KIV2_KIVMSG_ENGINE_H

#include "kivmsg_frame.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

/* A received message waiting for KIVMSG_process_messages. */
struct kivmsg_item {
    int type = 0;
    uint32_t flags = 0;
    std::string source;
    std::string dest;
    std::vector<uint8_t> data;
};

class kivmsg_engine {
public:
    enum State { CONNECTING, HANDSHAKE, OPEN, FAILED, CLOSED };

    kivmsg_engine() = default;
    ~kivmsg_engine();
    kivmsg_engine(const kivmsg_engine &) = delete;
    kivmsg_engine &operator=(const kivmsg_engine &) = delete;

    /* Starts connecting as `name`, asking for the latest state of the connected programs
     * when `want_state`; FALSE with the reason when the server cannot be reached. */
    BOOL start(const std::string &name, const char *host, bool want_state, std::string &reason);

    /* ---- Driver side: one thread at a time ---- */
    int sock() const { return sock_; }
    int wakefd() const { return wake_; }
    bool wants_read();
    bool wants_write();
    void on_readable();
    void on_writable();
    void on_wake();
    /* Heartbeats and the silence check; gives the milliseconds until it must run again. */
    int on_tick();

    /* ---- Program side: any thread ---- */
    State state();
    /* Blocks until the link is open or gone, or a stop is signalled; TRUE when open. */
    BOOL wait_open();
    BOOL send(int type, uint32_t flags, const std::string &dest, const void *data,
              size_t length, const std::string &dsname, std::string &reason);
    /* Moves every received message into `out`. */
    void take(std::deque<kivmsg_item> &out);
    /* Writes out what is queued, waiting while it goes on and at most `seconds` without
     * progress (what is left is reported), then shuts the connection. */
    void flush_and_shut(double seconds);

private:
    void fail_locked(const std::string &why);
    void write_locked();
    void drain_locked(double seconds);
    void wake_driver();
    void handle_frame(KIVMSG_frame &frame, std::vector<kivmsg_item> &batch);
    void report_drop(const std::string &why);

    std::mutex mtx_;
    std::condition_variable opened_;
    State state_ = CLOSED;
    int sock_ = -1;
    int wake_ = -1;
    std::string name_;
    std::string server_;       /* the server as the failure texts name it */
    bool never_open_ = false;  /* failed before the server's greeting came */
    std::vector<uint8_t> out_;
    size_t out_done_ = 0;
    std::deque<kivmsg_item> inbox_;
    size_t inbox_bytes_ = 0;
    bool inbox_full_ = false;
    bool out_full_reported_ = false;
    bool gone_reported_ = false;
    KIVMSG_frame_decoder decoder_;
    double heartbeat_ = 10.0;
    double last_ping_ = 0, last_heard_ = 0;
    unsigned drops_ = 0;
};

#endif
