// A caller-driven KIVFILE service for tests: one thread that runs the multi-mode dispatch
// steps as the control program's dispatch thread does (one mutex, pselect of 50 ms, shared
// fd_sets, the highest descriptor recomputed and possibly -1), plus a bounded condition wait.
#ifndef KIV2_TESTS_KIVFILE_DISPATCH_LOOP_H
#define KIV2_TESTS_KIVFILE_DISPATCH_LOOP_H

#include "kivfile.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

// Waits up to `seconds` for `cond`, yielding to the library in between.
template <typename F> bool wait_for(F &&cond, double seconds = 20.0)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        UTIL_sched_yield();
    }
    return true;
}

class dispatch_loop {
public:
    dispatch_loop() : thread_([this] { run(); }) {}
    ~dispatch_loop()
    {
        stop_ = true;
        thread_.join();
    }
    dispatch_loop(const dispatch_loop &) = delete;
    dispatch_loop &operator=(const dispatch_loop &) = delete;

    // Passes that reached pselect; each waits at most 50 ms.
    unsigned long selects() const { return selects_; }

private:
    void run()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        fd_set rset, wset, rcopy, wcopy;
        FD_ZERO(&rset);
        FD_ZERO(&wset);
        int maxfd = 0;
        pthread_t self = pthread_self();
        {
            std::lock_guard<std::mutex> lock(mtx_);
            KIVFILE_dispatch_init(&rset, &wset, &maxfd, &self);
        }
        while (!stop_) {
            {
                std::lock_guard<std::mutex> lock(mtx_);
                KIVFILE_dispatch_pre_select(&rset, &wset, &maxfd);
            }
            while (maxfd >= 0 && !FD_ISSET(maxfd, &rset) && !FD_ISSET(maxfd, &wset))
                --maxfd;
            if (maxfd == -1) {
                std::lock_guard<std::mutex> lock(mtx_);
                KIVFILE_dispatch_loop_continue(&rset, &wset, &maxfd);
                UTIL_sched_yield();
                continue;
            }
            rcopy = rset;
            wcopy = wset;
            struct timespec timeout = {0, 50000000};
            int n = pselect(maxfd + 1, &rcopy, &wcopy, nullptr, &timeout, nullptr);
            ++selects_;
            std::lock_guard<std::mutex> lock(mtx_);
            if (n > 0)
                KIVFILE_dispatch_post_select(&rset, &wset, &rcopy, &wcopy, &maxfd);
            else
                KIVFILE_dispatch_loop_continue(&rset, &wset, &maxfd);
        }
    }

    std::mutex mtx_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> selects_{0};
    std::thread thread_;
};

#endif
