// The debug window's stderr pipe: the last four lines are kept, long lines are cut to the
// window, and a writer that floods the pipe is never blocked; its losses are counted.
#include "test_console_globals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace {

// Takes stderr lines until `pred` holds, at most 20 s.
template <class Pred> bool update_until(Pred pred)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        DEBUG_update();
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class DebugStderr : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DEBUG_preinit()); }
    void TearDown() override { DEBUG_cleanup(); }
};

TEST_F(DebugStderr, TheLastFourLinesAreKeptOldestFirst)
{
    for (int i = 1; i <= 5; i++)
        fprintf(stderr, "line %d\n", i);
    ASSERT_TRUE(update_until([] { return std::string(DEBUG_stderr_line(3)) == "line 5"; }));
    for (int age = 0; age < 4; age++)
        EXPECT_EQ(DEBUG_stderr_line(age), "line " + std::to_string(age + 2));
    fprintf(stderr, "\n%s\n", std::string(100, 'x').c_str());
    ASSERT_TRUE(update_until([] { return DEBUG_stderr_line(3)[0] == 'x'; }));
    EXPECT_EQ(DEBUG_stderr_line(2), std::string()) << "an empty line is a line";
    EXPECT_EQ(DEBUG_stderr_line(3), std::string(69, 'x')) << "cut to the window's width";
    EXPECT_EQ(DEBUG_stderr_dropped(), 0u);
}

TEST_F(DebugStderr, AFloodNeverBlocksTheWriterAndItsLossIsCounted)
{
    // Nothing takes lines while the writer runs: once the library's buffer and the pipe
    // are full, a blocking pipe would hold the writer for good.
    auto writer = std::async(std::launch::async, [] {
        std::string line(99, 'f');
        for (int i = 0; i < 40000; i++)
            fprintf(stderr, "%s\n", line.c_str());
    });
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the writer is blocked by the full pipe";
    DEBUG_update();
    EXPECT_GT(DEBUG_stderr_dropped(), 0u);
    // Writing goes on once the pipe has room again (a line may still meet a full pipe).
    EXPECT_TRUE(update_until([] {
        fprintf(stderr, "after the flood\n");
        return std::string(DEBUG_stderr_line(3)) == "after the flood";
    }));
}

} // namespace
