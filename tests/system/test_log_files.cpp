// Data files and the averaging control on the real message server: a program's link in this
// test is the logging client, a second link plays the console and the logging clock.
#include "bus_probe.h"
#include "harness.h"
#include "log.h"

#include "avg.h"
#include "conf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

using namespace kiv2test;

namespace {

// The tests drive one logging client inside the test process, and these globals are its state: the
// file layer, the averaging control, one averager and a count of finished averages. They are
// global because the layer calls write_avg with no user pointer and the record table holds their
// addresses. SetUp and open_log prepare them, and TearDown releases them for the next test.
// Everything runs on one thread, so the client acts on messages only while a helper pumps its
// link.
LOG_file g_lf;
LOG_avg_control g_lac;
AVG_shifting g_avg;
int g_avg_calls;

// Called by the logging layer at an average boundary, where t becomes the time stamp of the
// record.
void write_avg(LOG_file *lf, FTIME t)
{
    ++g_avg_calls;
    LOG_write(lf, (KIVMSG_link *)nullptr, "a", t);
    // Cleared only after the write: the other way round the record would hold the missing value,
    // and without it the next period would include this one's samples.
    AVG_shift_clear(&g_avg);
}

std::vector<std::string> data_files(const std::string &dir)
{
    std::vector<std::string> out;
    for (const std::string &name : list_dir(dir))
        out.push_back(dir + "/" + name);
    // The tests index files by age; the UTC time in the names makes name order time order.
    std::sort(out.begin(), out.end());
    return out;
}

// Looks for a one-byte state announcement from the client. Passing the number of messages already
// received as from keeps an older announcement from satisfying a wait for a new one.
bool has_info(const std::vector<BusMessage> &msgs, bool enabled, size_t from = 0)
{
    for (size_t i = from; i < msgs.size(); ++i)
        if (msgs[i].type == MSG_LOG_INFO && msgs[i].source == "CPC1" && msgs[i].data.size() == 1 &&
            msgs[i].data[0] == (enabled ? 1 : 0))
            return true;
    return false;
}

std::vector<NET_LOG_MonitorMessage> monitors(const std::vector<BusMessage> &msgs)
{
    std::vector<NET_LOG_MonitorMessage> out;
    // The size check comes before the copy, so memcpy cannot read past a shorter payload.
    for (const BusMessage &m : msgs)
        if (m.type == MSG_LOG_MONITOR && m.source == "CPC1" && m.data.size() == sizeof(out[0])) {
            out.emplace_back();
            memcpy(&out.back(), m.data.data(), sizeof out.back());
        }
    return out;
}

// One station with its server, the client's link "CPC1" and the console's link "CLIENT".
class LogOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        start_msgd(st);
        cpc = std::make_unique<BusProbe>("CPC1");
        console = std::make_unique<BusProbe>("CLIENT");
        ASSERT_TRUE(cpc->connected() && console->connected());
        cpc->filter(-1, nullptr, "log");
        // Also every state switch, whoever it is for: the layer itself must tell them apart.
        cpc->filter(MSG_LOG_SET_STATE, nullptr, nullptr);
        root = CONF_alloc();
        CONF_set(root, "CPC1;Port", "/dev/null");
        local = CONF_lookup_tree(root, "CPC1");
        AVG_shift_init(&g_avg);
        g_avg_calls = 0;
    }
    void TearDown() override
    {
        // The averager and the configuration go last, since the record table points to the one and
        // the log was opened with the other. local is a branch of root and has no free of its own.
        LOG_avg_control_delete(&g_lac);
        LOG_close(&g_lf);
        AVG_shift_delete(&g_avg);
        CONF_free(root);
    }
    void open_log(const std::string &dir)
    {
        CONF_set(root, "Disk;DataDir", dir.c_str());
        // Static, so that the table outlives this call; records are written from it long after
        // open_log has returned.
        static LOG_map_defn table[] = {
            {"Var", "*@03.1f", nullptr, LVT_AVG_SHIFTING, &g_avg, nullptr, nullptr, nullptr, "V"},
            {"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr, "Flags"},
            {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
        };
        ASSERT_TRUE(LOG_init(&g_lf));
        // This list, not the table, sets the column order: the table has Var first, yet the header
        // reads Time,F,Var.
        LOG_define_record(&g_lf, "a", "F;Var", table, local, TRUE);
        ASSERT_TRUE(LOG_open_n(&g_lf, root, local, cpc->link(), "!fil;kiv2;test", NULL));
        ASSERT_TRUE(LOG_avg_control_init(&g_lac, root, local));
        LOG_register_link(&g_lf, cpc->link(), nullptr, write_avg);
        LOG_avg_register_link(&g_lac, cpc->link());
    }
    // Runs the client's message processing and the console's until `cond` holds.
    bool pump_until(const std::function<bool()> &cond)
    {
        // Both links must be pumped in the same loop: the client's to handle the request, the
        // console's to collect the reply that cond often waits for.
        return wait_until([&] {
            cpc->pump();
            console->pump();
            return cond();
        });
    }
    // The console's message, then an average boundary from the console behind it: once the
    // boundary was handled, so was the message.
    void console_then_average(int type, const char *dest, const void *data, size_t size,
                              FTIME start)
    {
        ASSERT_TRUE(console->send(type, 1, dest, data, size));
        // Taken before the boundary is sent. No pumping happens in between, so a higher count can
        // only come from handling after this point.
        int calls = g_avg_calls;
        NET_LOG_NewAverage na{start};
        ASSERT_TRUE(console->send(MSG_LOG_NEW_AVERAGE, 1, nullptr, na));
        ASSERT_TRUE(pump_until([&] { return g_avg_calls > calls; }));
    }

    Station st;
    std::unique_ptr<BusProbe> cpc, console;
    CONF_node *root = nullptr, *local = nullptr;
};

} // namespace

TEST_F(LogOnBus, StateSwitchObeyedOnlyWhenAddressedHere)
{
    open_log(st.datadir());
    ASSERT_TRUE(pump_until([&] { return has_info(console->received(), true); }));
    // The sequence is off for another program, off for nobody in particular, off for this client,
    // then on, with a boundary one minute apart behind each.
    NET_LOG_SetState off{FALSE}, on{TRUE};

    console_then_average(MSG_LOG_SET_STATE, "CPC2", &off, sizeof off, 1797847200);
    console_then_average(MSG_LOG_SET_STATE, nullptr, &off, sizeof off, 1797847260);
    // Without this the test would also pass if the server had simply not delivered the two
    // messages.
    EXPECT_GE(cpc->count(MSG_LOG_SET_STATE), 2u) << "the copies for others reached the client";
    std::vector<std::string> files = data_files(st.datadir());
    ASSERT_EQ(files.size(), 1u);
    std::string first = read_file(files[0]);
    EXPECT_NE(first.find("\na,2026-12-21T10:00:00Z,"), std::string::npos) << first;
    EXPECT_NE(first.find("\na,2026-12-21T10:01:00Z,"), std::string::npos) << first;

    size_t seen = console->received().size();
    console_then_average(MSG_LOG_SET_STATE, "CPC1", &off, sizeof off, 1797847320);
    ASSERT_TRUE(pump_until([&] { return has_info(console->received(), false, seen); }));
    EXPECT_EQ(read_file(files[0]).find("10:02:00Z"), std::string::npos) << "nothing while off";
    // Boundaries 10:00, 10:01 and 10:02 make three calls; the last ran the callback but left no
    // record.
    EXPECT_EQ(g_avg_calls, 3) << "the program's averages go on";

    seen = console->received().size();
    console_then_average(MSG_LOG_SET_STATE, "CPC1", &on, sizeof on, 1797847380);
    ASSERT_TRUE(pump_until([&] { return has_info(console->received(), true, seen); }));
    files = data_files(st.datadir());
    ASSERT_EQ(files.size(), 2u) << "switched on again: a new file";
    EXPECT_EQ(read_file(files[0]), first);
    std::string second = read_file(files[1]);
    // rfind with position 0 can match only at the start, so this tests that the new file begins
    // with its own header.
    EXPECT_EQ(second.rfind("!fil;kiv2;test\n!row;a,Time,F,Var\n", 0), 0u) << second;
    EXPECT_NE(second.find("\na,2026-12-21T10:03:00Z,"), std::string::npos) << second;
}

TEST_F(LogOnBus, FlushAndSwitchAnnounceTheStateAndKeepEveryFileWhole)
{
    open_log(st.datadir());
    // One sample of 4.0 gives the 004.0 expected in the first record.
    AVG_shift_add(&g_avg, 4.0);
    console_then_average(MSG_LOG_FLUSH, nullptr, nullptr, 0, 1797847200);
    // The first flush was already announced, so only messages from here on count as the answer to
    // the second.
    size_t seen = console->received().size();
    ASSERT_TRUE(console->send(MSG_LOG_FLUSH, 1, nullptr));
    ASSERT_TRUE(pump_until([&] { return has_info(console->received(), true, seen); }));
    std::vector<std::string> files = data_files(st.datadir());
    ASSERT_EQ(files.size(), 1u);
    // Another reader sees the whole record.
    EXPECT_NE(read_file(files[0]).find("\na,2026-12-21T10:00:00Z,0000,004.0\n"), std::string::npos);

    NET_LOG_SwitchFiles sw{1797897600};
    // The switch goes ahead of the boundary with the same time, so the midnight record belongs in
    // the new file, which is named after switchtime.
    console_then_average(MSG_LOG_SWITCHFILES, nullptr, &sw, sizeof sw, 1797897600);
    files = data_files(st.datadir());
    ASSERT_EQ(files.size(), 2u);
    std::string switched = st.datadir() + "/CPC1_20261222T000000Z.csv";
    EXPECT_NE(read_file(switched).find("\na,2026-12-22T00:00:00Z,"), std::string::npos);
    for (const std::string &f : files) {
        std::string text = read_file(f);
        EXPECT_EQ(text.back(), '\n') << f;
    }
}

TEST_F(LogOnBus, AveragingFollowsBypassContaminationAndFlush)
{
    open_log(st.datadir());
    // Flush ends are set an hour past the real clock so that they cannot run out during the test;
    // the record times are fixed and independent of it.
    FTIME now = floor(UTIL_ftime());
    NET_LOG_AVG_Bypass bypass{TRUE, -1};
    console_then_average(MSG_LOG_AVG_BYPASS, nullptr, &bypass, sizeof bypass, 1797847200);
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));

    bypass = {FALSE, now + 3600};
    console_then_average(MSG_LOG_AVG_BYPASS, nullptr, &bypass, sizeof bypass, 1797847260);
    EXPECT_FALSE(LOG_avg_averaging(&g_lac)) << "flushing after the bypass";
    // Sent with no boundary of its own, so the end of this flush and the start of contamination
    // fall in one period. That is why the 10:02 record shows both.
    bypass = {FALSE, -1};
    NET_LOG_AVG_Contamination contam{TRUE, -1};
    ASSERT_TRUE(console->send(MSG_LOG_AVG_BYPASS, 3, nullptr, bypass));
    console_then_average(MSG_LOG_AVG_CONTAMINATION, nullptr, &contam, sizeof contam, 1797847320);
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));
    contam = {FALSE, -1};
    console_then_average(MSG_LOG_AVG_CONTAMINATION, nullptr, &contam, sizeof contam, 1797847380);
    // Averaging is on again here, yet the record just written for 10:03 still has the
    // contamination flag, because the state held during part of its period.
    EXPECT_TRUE(LOG_avg_averaging(&g_lac));
    NET_LOG_AVG_Flush flush{now + 3600};
    console_then_average(MSG_LOG_AVG_FLUSH, nullptr, &flush, sizeof flush, 1797847440);
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));

    // Each record carries every state that held in its period: bypass; bypass and flush;
    // flush and contamination; contamination; flush (0040: samples kept out in each).
    std::string text = read_file(data_files(st.datadir())[0]);
    for (const char *rec : {"a,2026-12-21T10:00:00Z,0042,", "a,2026-12-21T10:01:00Z,004A,",
                            "a,2026-12-21T10:02:00Z,004C,", "a,2026-12-21T10:03:00Z,0044,",
                            "a,2026-12-21T10:04:00Z,0048,"})
        EXPECT_NE(text.find(std::string("\n") + rec), std::string::npos) << rec << "\n" << text;
}

// A path whose parent is a regular file cannot be made, even by root.
TEST_F(LogOnBus, UnwritableDirectoryGivesOneMonitorMessageAndRecovers)
{
    std::string blocker = st.path("blocker");
    write_file(blocker, "x");
    std::string dir = blocker + "/data";
    // open_log asserts that opening succeeds, so a directory that cannot be made must not fail the
    // open; the trouble is reported by message instead.
    open_log(dir);
    // Five boundaries, 10:00 to 10:04, with a flush before each, give the layer repeated occasions
    // to report the same failure.
    for (FTIME t = 1797847200; t < 1797847200 + 5 * 60; t += 60)
        console_then_average(MSG_LOG_FLUSH, nullptr, nullptr, 0, t);
    ASSERT_TRUE(pump_until([&] { return !monitors(console->received()).empty(); }));
    // Syncing before the count lets a surplus report still under way arrive and be counted.
    console->sync();
    auto mons = monitors(console->received());
    ASSERT_EQ(mons.size(), 1u);
    // Bit 0 of flags is set in the failure report and clear in the recovery report below.
    EXPECT_EQ(mons[0].flags & 1, 1);
    EXPECT_NE(std::string(mons[0].msg).find("CPC1: cannot create data directory " + dir),
              std::string::npos)
        << mons[0].msg;

    // With the blocking file gone the path can be created, and the next flush and boundary, at
    // 10:05, must bring out the five held records as well.
    unlink(blocker.c_str());
    console_then_average(MSG_LOG_FLUSH, nullptr, nullptr, 0, 1797847500);
    ASSERT_TRUE(pump_until([&] { return monitors(console->received()).size() == 2; }));
    mons = monitors(console->received());
    EXPECT_EQ(mons[1].flags & 1, 0) << mons[1].msg;
    std::vector<std::string> files = data_files(dir);
    ASSERT_EQ(files.size(), 1u);
    std::string text = read_file(files[0]);
    EXPECT_EQ(text.rfind("!fil;kiv2;test\n!row;a,Time,F,Var\n", 0), 0u) << text;
    EXPECT_EQ(text.find("!row;a"), text.rfind("!row;a")) << "described once:\n" << text;
    // Six lines, minutes 0 to 5. No samples were added, so Var is the missing value 999.9 in all
    // of them.
    std::string records;
    for (int minute = 0; minute <= 5; ++minute)
        records += "a,2026-12-21T10:0" + std::to_string(minute) + ":00Z,0000,999.9\n";
    // Guards the subtraction below, which would wrap around if the text were shorter than the
    // expected records.
    ASSERT_GE(text.size(), records.size());
    EXPECT_EQ(text.substr(text.size() - records.size()), records) << "every record, in order";
}
