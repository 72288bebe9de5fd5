// The debug window's stderr pipe: the last four lines are kept, long lines are cut to the
// window, and a writer that floods the pipe is never blocked; its losses are counted. And
// the window's message rows, which keep their names whole on an 80-column screen.
#include "test_console_globals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

// ---- Message rows ------------------------------------------------------------------------

TEST(DebugMessageRow, NamesStayWholeAndTheNumbersGiveWay)
{
    struct {
        int type;
        const char *dest, *src;
        DWORD flags;
        bool with_structure;
        const char *row;
    } cases[] = {
        {MSG_LOG_FLUSH, "", "CLIENT", 1, false, "1798302158.7,MSG_LOG_FLUSH,,CLIENT,0x00000001"},
        // 73 characters: everything fits
        {MSG_LOG_INFO, "", "SKEL1", 3, true,
         "1798302158.7,MSG_LOG_INFO,,SKEL1,0x00000003,(NET_LOG_Info)0x55d0c0a1b2c3"},
        // the address is cut at the window's edge
        {MSG_LOG_INFO, "CLIENT_TWO", "CPC1", 0, true,
         "1798302158.7,MSG_LOG_INFO,CLIENT_TWO,CPC1,0x00000000,(NET_LOG_Info)0x55d0c0a1b"},
        // without the address the names still do not fit: the time's leading digits go
        {MSG_SERVER_INSTRUMENTINFO, "", "SKEL1", 0, true,
         "~158.7,MSG_SERVER_INSTRUMENTINFO,,SKEL1,0x00000000,(NET_SERVER_InstrumentInfo)"},
        {MSG_SERVER_INSTRUMENTINFO, "", "SKEL12", 0, true,
         "~58.7,MSG_SERVER_INSTRUMENTINFO,,SKEL12,0x00000000,(NET_SERVER_InstrumentInfo)"},
        // names that fill the row alone are cut at its end
        {MSG_SERVER_INSTRUMENTINFO, "A_DESTINATION_NAME_OF_THIRTY_ONE", "SKEL1", 0, true,
         "1798302158.7,MSG_SERVER_INSTRUMENTINFO,A_DESTINATION_NAME_OF_THIRTY_ONE,SKEL1,"},
    };
    for (const auto &c : cases) {
        KIVMSG_proc_msg pm = {};
        pm.msg = NETPACK_find_msg_by_type(c.type);
        pm.dsd = c.with_structure ? NETMSG_find_ds_of_type(c.type) : nullptr;
        pm.dest_name = c.dest;
        pm.src_name = c.src;
        pm.flags = c.flags;
        pm.pds = reinterpret_cast<void *>(0x55d0c0a1b2c3UL);
        char row[128];
        DEBUG_message_row(&pm, 1798302158.7, row, sizeof row);
        EXPECT_STREQ(row, c.row);
        EXPECT_LE(strlen(row), 78u);
    }
}

TEST(DebugMessageRow, ASmallerBufferCutsTheRow)
{
    KIVMSG_proc_msg pm = {};
    pm.msg = NETPACK_find_msg_by_type(MSG_LOG_FLUSH);
    pm.dest_name = "";
    pm.src_name = "CLIENT";
    char row[20];
    DEBUG_message_row(&pm, 1798302158.7, row, sizeof row);
    EXPECT_STREQ(row, "1798302158.7,MSG_LO");
}

} // namespace
