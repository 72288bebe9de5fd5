// kiv2.msgd, the message server: the pieces of the daemon and how they meet.
//
// The loop (msgd_loop.cpp) waits in epoll on the listeners, the signal descriptor and every
// connection. A connection (msgd_conn.cpp) turns bytes into checked frames and keeps a bounded
// queue of frames to write. The router (msgd_router.cpp) decides where each frame goes and
// keeps the registrations; the kept store (msgd_kept.cpp) holds the messages replayed to
// programs that connect later, and the state file (msgd_state.cpp) those of flags 15 across
// restarts; the latest store (msgd_latest.cpp) holds the state of every connected program for
// those that ask for it when they join. The limits (msgd_limits.cpp) keep a flood of connections out of the log.
#ifndef KIV2_MSGD_H
#define KIV2_MSGD_H

#include "kivmsg_filter.h"
#include "kivmsg_frame.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

namespace msgd {

using FramePtr = std::shared_ptr<const std::vector<uint8_t>>;

struct Config {
    std::string socket_path;
    bool tcp = false;
    std::string tcp_address = "127.0.0.1";
    std::string tcp_port;
    size_t reader_limit = 32u << 20;         // bytes queued for one reader before it is cut off
    size_t total_limit = size_t(256) << 20;  // bytes queued for all readers together
    double handshake_timeout = 5.0;          // seconds a new connection has to greet
    std::string state_file;                  // where flags-15 copies outlive a restart; "": none
};

// One line on stderr, after the program's title.

class Conn {
public:
    // `total` counts the bytes waiting in every connection together.
    Conn(int fd, uint64_t id, std::string peer, size_t limit, size_t *total);
    ~Conn();
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;

    int fd() const { return fd_; }
    uint64_t id() const { return id_; }
    size_t queued() const { return out_bytes_; }
    // The bus name once greeted, else a description of the connection, for the log.
    std::string who() const;

    // Reads what the socket has; each checked frame goes to `on_frame`. FALSE when the
    // connection is over (end of stream, error or broken framing), with the reason in `why`.
    template <class OnFrame> bool read_frames(OnFrame on_frame, std::string &why);
    // Queues a frame; past the limit the connection is doomed and the queue let go.
    void enqueue(const FramePtr &frame);
    // Writes what the socket takes; FALSE on a write error, after which nothing more is
    // written but the connection is read to its end.
    bool flush();
    bool has_output() const { return !out_.empty(); }
    // The write error that ended writing, if any.
    const std::string &write_error() const { return write_error_; }
    // A refused frame, logged with the connection's name (the first ones only).
    void bad_frame(const std::string &reason);

    void doom(const std::string &why);
    bool doomed() const { return !doom_reason_.empty(); }
    const std::string &doom_reason() const { return doom_reason_; }

    bool greeted = false;
    std::string greeting_name; // the name in the greeting, as sent
    std::string name;
    std::vector<KIVMSG_filter> filters;
    bool registered = false;
    uint64_t reg_seq = 0;
    NET_SERVER_InstrumentInfo reg = {};
    bool out_armed = false; // EPOLLOUT asked for
    bool dirty = false;     // frames queued since the loop last flushed

private:
    bool read_chunk(std::vector<KIVMSG_frame> &frames, std::string &why);
    void stop_writing(const std::string &why);

    int fd_;
    uint64_t id_;
    std::string peer_;
    size_t limit_;
    size_t *total_;
    KIVMSG_frame_decoder decoder_;
    std::deque<FramePtr> out_;
    size_t out_offset_ = 0;
    size_t out_bytes_ = 0;
    unsigned bad_frames_ = 0;
    std::string doom_reason_;
    bool write_broken_ = false;
    std::string write_error_;
};

template <class OnFrame> bool Conn::read_frames(OnFrame on_frame, std::string &why)
{
    std::vector<KIVMSG_frame> frames;
    bool alive = read_chunk(frames, why);
    for (KIVMSG_frame &f : frames)
        on_frame(f);
    return alive;
}

// The messages kept for programs that connect later: the last copy per type, source and
// destination, in the order they last arrived.
class KeptStore {
public:
    explicit KeptStore(size_t limit = 4096) : limit_(limit) {}
    // Keeps the last flags-15 copy per key in `path` as well, so that it outlives a restart,
    // and takes back what the file holds. A file that cannot be read is reported and ignored.
    void use_state_file(const std::string &path);
    void store(int type, uint32_t flags, const std::string &source, const std::string &dest,
               const FramePtr &frame);
    // Writes the state file when a flags-15 copy changed since the last call: once per pass
    // of the loop, so a burst of changes costs one write.
    void save_changes();
    // Every kept message that a program of that name receives on connecting, in order.
    std::vector<FramePtr> replay_for(const std::string &name) const;
    size_t size() const { return by_key_.size(); }

private:
    using Key = std::tuple<int, std::string, std::string>;
    struct Entry {
        uint32_t flags;
        FramePtr frame;
        uint64_t seq;
    };
    size_t limit_;
    uint64_t next_seq_ = 0;
    std::map<Key, Entry> by_key_;
    std::map<uint64_t, Key> order_;
    // The last flags-15 copy per key (a later copy with other flags may stand in by_key_).
    std::map<Key, FramePtr> durable_;
    std::string state_path_;
    bool loading_ = false;
    bool changed_ = false;
    bool save_failed_ = false;
};

// The latest state that each connected program has broadcast (flags 3, sent on change only),
// one copy per connection and type, so that a program that joins later (the console) can be
// shown the station as it is. A connection's copies go when it leaves.
class LatestStore {
public:
    explicit LatestStore(size_t max_copies = 16384, size_t max_bytes = size_t(64) << 20)
        : max_copies_(max_copies), max_bytes_(max_bytes)
    {
    }
    // Replaces the connection's copy of that type. Past a bound, the copy is not kept (said
    // once until there is room again).
    void store(uint64_t conn, const std::string &source, int type, const FramePtr &frame);
    void forget(uint64_t conn);
    // Every copy, the oldest first.
    std::vector<FramePtr> replay() const;

private:
    using Key = std::pair<uint64_t, int>;
    struct Entry {
        FramePtr frame;
        uint64_t seq;
    };
    void erase(std::map<Key, Entry>::iterator it);

    size_t max_copies_, max_bytes_;
    size_t bytes_ = 0;
    uint64_t next_seq_ = 0;
    bool full_reported_ = false;
    std::map<Key, Entry> by_key_;
    std::map<uint64_t, Key> order_;
};

// The state file of the kept store: FALSE with the reason when it cannot be written or read
// soundly; a missing file reads as empty.
bool state_write(const std::string &path, const std::vector<FramePtr> &frames, std::string &why);
bool state_read(const std::string &path, std::vector<KIVMSG_frame> &frames, std::string &why);

// The real monotonic clock, in seconds: the server's deadlines never follow a test clock.
double mono_now();

// Connect and leave lines, so that a flood of connections cannot fill a disk: at most a burst
// of lines in each window; the rest are counted, and the count is logged once the window ends.
class LineLimit {
public:
    // TRUE when the line may be logged now.
    bool allow(double now);
    // When the count of suppressed lines is due; infinity when none waits.
    double due() const;
    // Logs the count of suppressed lines once it is due.
    void tick(double now);

private:
    double window_start_ = -1e300;
    unsigned lines_ = 0;
    unsigned suppressed_ = 0;
};

// Where frames go: the delivery rules, handshakes, subscriptions, registrations and the
// departure notice. It only queues; the loop writes.
class Router {
public:
    void add(Conn *c) { conns_.push_back(c); }
    // Called once a connection is over, before it is freed.
    void remove(Conn *c, const std::string &why);
    void on_frame(Conn &from, KIVMSG_frame &frame);
    // Frames queued since the last call, by connection, for the loop to flush.
    std::vector<Conn *> take_dirty();
    // Tells every greeted connection that the server stops.
    void announce_stop();
    LineLimit &lines() { return lines_; }
    double lines_due() const { return lines_.due(); }
    KeptStore &kept() { return kept_; }

private:
    void greet(Conn &c, KIVMSG_frame &frame);
    // Delivers a frame and keeps it where its flags ask; gives the frame as delivered.
    FramePtr route(Conn &from, KIVMSG_frame &frame);
    void set_filter(Conn &c, KIVMSG_frame &frame, bool add);
    void registration(Conn &c, KIVMSG_frame &frame);
    void send_to(Conn &c, const FramePtr &frame);
    FramePtr frame_of(int type, uint32_t flags, const std::string &source,
                      const std::string &dest, const void *data, size_t size);
    Conn *registered_named(const std::string &name, const Conn *except) const;

    std::vector<Conn *> conns_;
    std::vector<Conn *> dirty_;
    KIVMSG_instrument_table table_;
    KeptStore kept_;
    LatestStore latest_;
    LineLimit lines_;
    uint64_t next_reg_seq_ = 1;
};

// The local socket, listening while the server holds the runtime directory's lock. Closing it
// removes the socket, but only while the path is still this server's own.
struct UnixListener {
    UnixListener() = default;
    ~UnixListener();
    UnixListener(const UnixListener &) = delete;
    UnixListener &operator=(const UnixListener &) = delete;
    int fd = -1;
    int lock = -1;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Listeners: FALSE (or -1) with the reason when one cannot be set up.
bool listen_unix(const std::string &path, UnixListener &out, std::string &why);
int listen_tcp(const std::string &address, const std::string &port, std::string &bound,
               std::string &why);
// Accepts one connection; -1 when there is none. `peer` describes it for the log.
int accept_conn(int lfd, std::string &peer);

// Runs until a stop signal; gives the exit code.
int run(const Config &config);

} // namespace msgd

#endif
