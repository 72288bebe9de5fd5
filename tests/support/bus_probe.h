// Bus helpers for whole-program tests: a real library link inside the test that records what
// it receives, and a raw socket that speaks frames byte by byte (for malformed input).
#ifndef KIV2_TEST_BUS_PROBE_H
#define KIV2_TEST_BUS_PROBE_H

#include "harness.h"
#include "kivmsg.h"
#include "kivmsg_frame.h"

#include <cstdint>
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace kiv2test {

struct BusMessage {
    int type = 0;
    uint32_t flags = 0;
    std::string source;
    std::string dest;
    std::vector<uint8_t> data;
};

// Starts kiv2.msgd in the station and waits until it accepts connections.
Process &start_msgd(Station &station);

// A library link named `name`, connected (and open) on construction; the test calls
// pump() or wait_for() to take what arrived through KIVMSG_process_messages. With
// `want_state` it asks on joining for the latest state of the connected programs, as the
// console does.
class BusProbe {
public:
    explicit BusProbe(const std::string &name, const char *host = nullptr, bool multi = false,
                      bool want_state = false);
    ~BusProbe();
    BusProbe(const BusProbe &) = delete;
    BusProbe &operator=(const BusProbe &) = delete;

    KIVMSG_link *link() { return &link_; }
    bool connected() const { return connected_; }
    void filter(int type, const char *tag, const char *group);
    bool send(int type, uint32_t flags, const char *dest, const void *data = nullptr,
              size_t size = 0);
    template <class T> bool send(int type, uint32_t flags, const char *dest, const T &data)
    {
        return send(type, flags, dest, &data, sizeof data);
    }
    // Takes what arrived so far.
    void pump();
    // Pumps until `pred` holds on the messages received so far, at most `timeout` seconds.
    bool wait_for(const std::function<bool(const std::vector<BusMessage> &)> &pred,
                  double timeout = 20.0);
    // Waits for a message of `type` from `source` ("" any) and gives how many arrived.
    bool wait_type(int type, const std::string &source = "", double timeout = 20.0);
    size_t count(int type, const std::string &source = "") const;
    // Sends a probe to itself addressed by name and waits for it: everything sent to this link
    // before the probe has then been handed out.
    bool sync();
    const std::vector<BusMessage> &received() const { return received_; }
    void clear() { received_.clear(); }

private:
    static void record(KIVMSG_proc_msg *pm, void *self);

    KIVMSG_link link_ = {};
    bool connected_ = false;
    bool multi_ = false;
    std::vector<BusMessage> received_;
    unsigned sync_seq_ = 0;
};

// A raw connection to the local server socket that writes exactly the bytes it is given.
class RawBusSocket {
public:
    RawBusSocket();
    ~RawBusSocket();
    bool ok() const { return fd_ >= 0; }
    bool write_bytes(const std::vector<uint8_t> &bytes);
    // Sends a handshake frame with `name` and waits for the server's answer.
    bool handshake(const std::string &name);
    // Reads frames until one of `type` has come; FALSE when none by `timeout` seconds.
    bool receive(int type, double timeout = 20.0);
    // Reads frames for up to `timeout` seconds until the server closes the connection;
    // TRUE when it did close.
    bool wait_closed(double timeout = 20.0);
    void close_now();
    int fd() const { return fd_; }

private:
    // Waits briefly for bytes and reads them; -1 with EAGAIN when none came.
    ssize_t read_some(uint8_t *buffer, size_t size);

    int fd_ = -1;
    KIVMSG_frame_decoder decoder_;
};

std::vector<uint8_t> encode_frame(int type, uint32_t flags, const std::string &dest,
                                  const std::string &dsname, const void *data, size_t size);

} // namespace kiv2test

#endif
