// The baseline of the bus benchmark: a hub thread that forwards the bytes of each of its Unix
// socket connections to every other one, with fixed-size records and no framing, filters or
// library threads. What the bus adds is the difference.
#ifndef KIV2_BENCH_BUS_HUB_H
#define KIV2_BENCH_BUS_HUB_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

class Hub {
public:
    ~Hub();
    // Records per second from one sender to each of `n` receivers.
    double throughput(size_t size, int n, uint64_t records);
    // Seconds of each round trip A -> hub -> B -> hub -> A.
    std::vector<double> round_trips(size_t size, int rounds);

private:
    int attach(); // gives the far end of a new connection
    void run();

    std::vector<int> near_; // the hub's ends
    std::vector<int> far_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace bench

#endif
