// The bus benchmark's baseline: a plain forwarding hub over Unix sockets.
#include "bus_hub.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// A stream socket may take fewer bytes than offered, so this loops and moves past what was taken.
// False can come after part of the data has gone.
bool write_all(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The stream keeps no record boundaries, so this gathers exactly `n` bytes however the hub's
// chunks split them. End of stream before that gives false.
bool read_all(int fd, uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

} // namespace

Hub::~Hub()
{
    stop_ = true;
    // Shutting down the far ends makes run() read end of stream and return, so the join can
    // finish. Descriptors are closed only after it, when the hub thread no longer uses them.
    for (int fd : far_)
        shutdown(fd, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    for (int fd : near_)
        close(fd);
    for (int fd : far_)
        close(fd);
}

// The hub owns both ends and closes them in its destructor. Attach before run() starts, because
// run() copies near_ just once.
int Hub::attach()
{
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    near_.push_back(sv[0]);
    far_.push_back(sv[1]);
    return sv[1];
}

void Hub::run()
{
    std::vector<pollfd> fds;
    for (int fd : near_)
        fds.push_back({fd, POLLIN, 0});
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
        // The 100 ms limit lets an idle hub notice stop_.
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); i++) {
            if (!(fds[i].revents & POLLIN))
                continue;
            ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            // These writes block, so one receiver with a full socket buffer holds up the others.
            for (size_t j = 0; j < fds.size(); j++)
                if (j != i)
                    write_all(fds[j].fd, buffer.data(), size_t(n));
        }
    }
}

double Hub::throughput(size_t size, int n, uint64_t records)
{
    int sender = attach();
    std::vector<int> rx;
    for (int i = 0; i < n; i++)
        rx.push_back(attach());
    // A Hub serves one measurement: thread_ stays joinable until the destructor, and assigning to
    // a joinable thread terminates the program.
    thread_ = std::thread([this] { run(); });
    std::vector<std::atomic<uint64_t>> counts(static_cast<size_t>(n));
    std::vector<std::thread> readers;
    for (int i = 0; i < n; i++)
        readers.emplace_back([&, i] {
            std::vector<uint8_t> rec(size);
            while (counts[size_t(i)] < records && read_all(rx[size_t(i)], rec.data(), size))
                counts[size_t(i)]++;
        });
    std::vector<uint8_t> rec(size, 0);
    // Limits the sender's lead over the slowest reader to about 4 MiB shared among receivers, but
    // at least 64 records. Size 1024 with 4 receivers gives 4194304 / 1024 / 4 = 1024 records.
    const uint64_t window = std::max<uint64_t>(64, (4u << 20) / size / uint64_t(n));
    auto slowest = [&] {
        uint64_t m = UINT64_MAX;
        for (auto &c : counts)
            m = std::min<uint64_t>(m, c);
        return m;
    };
    auto t0 = Clock::now();
    for (uint64_t sent = 0; sent < records; sent++) {
        while (sent - slowest() > window)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        write_all(sender, rec.data(), size);
    }
    for (auto &t : readers)
        t.join();
    // Taken after the joins, so the time includes delivery to the slowest reader.
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return double(records) / seconds;
}

std::vector<double> Hub::round_trips(size_t size, int rounds)
{
    int a = attach(), b = attach();
    thread_ = std::thread([this] { run(); });
    std::thread echo([&] {
        std::vector<uint8_t> rec(size);
        for (int i = 0; i < rounds && read_all(b, rec.data(), size); i++)
            write_all(b, rec.data(), size);
    });
    std::vector<uint8_t> rec(size, 0);
    std::vector<double> samples;
    for (int i = 0; i < rounds; i++) {
        auto t0 = Clock::now();
        write_all(a, rec.data(), size);
        read_all(a, rec.data(), size);
        samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    echo.join();
    return samples;
}

} // namespace bench
