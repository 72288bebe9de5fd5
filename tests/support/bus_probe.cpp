// Bus helpers for whole-program tests: a recording library link and a raw frame socket.
#include "bus_probe.h"

#include "kivmsg_addr.h"
#include "kivmsg_frame.h"

#include <atomic>
#include <map>
#include <memory>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kiv2test {

namespace {

// The dispatch loop of a multi-mode link, run by the probe as the control program runs its own.
struct Dispatcher {
    // Set by the BusProbe constructor before the thread starts. The link belongs to the probe,
    // which joins the thread before it tears the link down.
    KIVMSG_link *link;
    std::atomic<bool> stop{false};
    std::thread thread;

    // Runs on its own thread until stop is set or a library call reports failure. Dispatch is
    // initialised here and not in the constructor because it is handed the id of the thread that
    // runs the loop.
    void run()
    {
        fd_set rset, wset;
        FD_ZERO(&rset);
        FD_ZERO(&wset);
        int maxfd = 0;
        pthread_t self = pthread_self();
        bool up = KIVMSG_dispatch_init(link, &rset, &wset, &maxfd, &self);
        while (up && !stop) {
            up = KIVMSG_dispatch_pre_select(link, &rset, &wset, &maxfd);
            // pselect overwrites the sets it is given, so it gets copies; rset and wset stay the
            // lasting sets that the library calls update.
            fd_set rcopy = rset, wcopy = wset;
            // 50 ms: with no traffic, this bounds how long the loop takes to notice stop.
            timespec ts = {0, 50000000};
            int n = pselect(maxfd + 1, &rcopy, &wcopy, nullptr, &ts, nullptr);
            if (n > 0)
                up = up && KIVMSG_dispatch_post_select(link, &rset, &wset, &rcopy, &wcopy, &maxfd);
            else
                up = up && KIVMSG_dispatch_loop_continue(link, &rset, &wset, &maxfd);
        }
    }
};

// Keyed by the link's address, which is fixed because a BusProbe cannot be copied. The unique_ptr
// keeps each Dispatcher in place while its thread uses it.
std::map<KIVMSG_link *, std::unique_ptr<Dispatcher>> g_dispatchers;

} // namespace

Process &start_msgd(Station &station)
{
    // Its own report, not the socket's path: a server killed before leaves its socket behind.
    Process &p = station.start("kiv2.msgd");
    // The report alone is not enough: a server that printed it and then exited also counts as not
    // started.
    if (!p.wait_stderr("start-up complete") || !p.running())
        throw std::runtime_error("kiv2.msgd did not start: " + p.err_text());
    return p;
}

// A failed connection does not throw; it leaves connected_ false, so a test checks connected()
// before relying on the link.
BusProbe::BusProbe(const std::string &name, const char *host, bool multi, bool want_state)
    : multi_(multi)
{
    KIVMSG_connect_params params;
    KIVMSG_init_params(&params);
    params.id_str = name.c_str();
    params.host_override = host;
    params.want_state = want_state;
    if (multi) {
        if (!KIVMSG_multi_connect(&params, &link_))
            return;
        auto d = std::make_unique<Dispatcher>();
        d->link = &link_;
        // The thread holds a plain pointer to the Dispatcher, which stays valid when ownership
        // moves into the map on the next line.
        d->thread = std::thread([p = d.get()] { p->run(); });
        g_dispatchers[&link_] = std::move(d);
        // Zero means still undecided, so the wait ends on any other value; only 1 then counts as
        // connected.
        connected_ = wait_until([&] { return KIVMSG_test_connected_ext(&link_) != 0; }) &&
                     KIVMSG_test_connected_ext(&link_) == 1;
        return;
    }
    connected_ = KIVMSG_connect(&params, &link_) && KIVMSG_wait_connected(&link_);
}

BusProbe::~BusProbe()
{
    if (!multi_) {
        KIVMSG_disconnect(&link_);
        return;
    }
    // The thread must be stopped and joined before the link is disconnected and destroyed, since
    // its loop uses the link up to its last pass. No entry is found when the multi connect failed
    // in the constructor.
    auto it = g_dispatchers.find(&link_);
    if (it != g_dispatchers.end()) {
        it->second->stop = true;
        it->second->thread.join();
        g_dispatchers.erase(it);
    }
    KIVMSG_multi_disconnect(&link_);
    KIVMSG_multi_destroy(&link_);
}

void BusProbe::filter(int type, const char *tag, const char *group)
{
    if (!KIVMSG_add_filter(&link_, 1, 0, 0, type, 0, tag, group))
        throw std::runtime_error("filter refused");
}

bool BusProbe::send(int type, uint32_t flags, const char *dest, const void *data, size_t size)
{
    // The type's table entry supplies ds_tie. A message without data, or of a type not in the
    // table, is queued with a null one.
    const NETMSG_entry *e = NETPACK_find_msg_by_type(type);
    return KIVMSG_queue_message(&link_, type, flags, dest, data, size,
                                size && e ? e->ds_tie : nullptr);
}

// Callback that pump() hands to the library, with the probe as self. It copies names and data into
// a BusMessage, so the record does not depend on pm afterwards; a message without data gets an
// empty vector.
void BusProbe::record(KIVMSG_proc_msg *pm, void *self)
{
    BusMessage m;
    m.type = pm->msg->msg;
    m.flags = pm->flags;
    m.source = pm->src_name;
    m.dest = pm->dest_name;
    if (pm->pds)
        m.data.assign(static_cast<const uint8_t *>(pm->pds),
                      static_cast<const uint8_t *>(pm->pds) + pm->ds_size);
    static_cast<BusProbe *>(self)->received_.push_back(std::move(m));
}

void BusProbe::pump()
{
    KIVMSG_process_messages(&link_, record, this);
}

bool BusProbe::wait_for(const std::function<bool(const std::vector<BusMessage> &)> &pred,
                        double timeout)
{
    // Pumps before each test of pred, so messages that arrived meanwhile are seen. received_ is
    // not emptied, so a message from before the call can satisfy pred at once.
    return wait_until(
        [&] {
            pump();
            return pred(received_);
        },
        timeout, 0.005);
}

size_t BusProbe::count(int type, const std::string &source) const
{
    size_t n = 0;
    for (const BusMessage &m : received_)
        if (m.type == type && (source.empty() || m.source == source))
            n++;
    return n;
}

bool BusProbe::wait_type(int type, const std::string &source, double timeout)
{
    return wait_for([&](const std::vector<BusMessage> &) { return count(type, source) > 0; },
                    timeout);
}

bool BusProbe::sync()
{
    std::string me = KIVMSG_link_name(&link_);
    // Counted before sending, so probes of earlier sync() calls do not end the wait: with two
    // already recorded, it waits for a third. Only messages from this link's own name count.
    size_t before = count(MSG_TEST_TWO, me);
    if (!send(MSG_TEST_TWO, 0, me.c_str()))
        return false;
    return wait_for([&](const std::vector<BusMessage> &) { return count(MSG_TEST_TWO, me) > before; });
}

std::vector<uint8_t> encode_frame(int type, uint32_t flags, const std::string &dest,
                                  const std::string &dsname, const void *data, size_t size)
{
    std::vector<uint8_t> out;
    KIVMSG_frame_encode(out, type, flags, "", dest, dsname, data, size);
    return out;
}

// On any failure fd_ ends up as -1, which is what ok() reports.
RawBusSocket::RawBusSocket()
{
    std::string path, why;
    if (!KIVMSG_socket_path(path, why))
        return;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        close_now();
}

RawBusSocket::~RawBusSocket()
{
    close_now();
}

void RawBusSocket::close_now()
{
    if (fd_ >= 0)
        close(fd_);
    // Resetting fd_ makes a second call harmless: the destructor after an explicit close does not
    // close a number the system may have given to something else.
    fd_ = -1;
}

bool RawBusSocket::write_bytes(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // The socket may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed connection into an error return instead of a SIGPIPE that would end the test
        // program.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool RawBusSocket::handshake(const std::string &name)
{
    NET_SERVER_ClientHandshake hello = {};
    snprintf(hello.name, sizeof hello.name, "%s", name.c_str());
    hello.version = KIVMSG_FRAME_VERSION;
    if (!write_bytes(encode_frame(MSG_SERVER_CLIENTHANDSHAKE, 0, "", "NET_SERVER_ClientHandshake",
                                  &hello, sizeof hello)))
        return false;
    return receive(MSG_SERVER_SERVERHANDSHAKE);
}

ssize_t RawBusSocket::read_some(uint8_t *buffer, size_t size)
{
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) {
        // poll leaves errno alone on a timeout, so it is set here; wait_closed relies on it to
        // tell a quiet connection from a broken one. A return of 0 from read means the other end
        // has closed.
        errno = EAGAIN;
        return -1;
    }
    return read(fd_, buffer, size);
}

bool RawBusSocket::receive(int type, double timeout)
{
    uint8_t buffer[65536];
    return wait_until(
        [&] {
            ssize_t n = read_some(buffer, sizeof buffer);
            const uint8_t *at = buffer;
            size_t left = n > 0 ? size_t(n) : 0;
            KIVMSG_frame frame;
            std::string reason;
            bool found = false;
            // Goes on after a match until the decoder needs more, because the buffer is
            // overwritten by the next read. A frame split over two reads is completed through
            // decoder_, which lives across calls. Other frames taken in the same pass are dropped,
            // so a later receive() does not see them.
            for (KIVMSG_frame_decoder::Result r;
                 (r = decoder_.next(&at, &left, frame, reason)) != KIVMSG_frame_decoder::NEED_MORE;)
                found = found || (r == KIVMSG_frame_decoder::FRAME && frame.type == type);
            return found;
        },
        timeout, 0.001);
}

bool RawBusSocket::wait_closed(double timeout)
{
    uint8_t buffer[65536];
    return wait_until(
        [&] {
            ssize_t n = read_some(buffer, sizeof buffer);
            // End of stream or a real error such as a reset counts as closed; an interrupted or
            // empty wait does not. Bytes that still arrive are thrown away without going through
            // the decoder.
            return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
        },
        timeout, 0.001);
}

} // namespace kiv2test
