// Read-back state outlives the server: messages kept with flags 15 are saved in the state
// file and handed out again after a crash or restart; a damaged file is reported and ignored.
#include "bus_probe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>

using namespace kiv2test;

namespace {

class MsgdState : public ::testing::Test {
protected:
    void SetUp() override { station.export_env(); }

    // Kills the server outright, as a power failure would, and starts a new one.
    void crash_and_restart()
    {
        msgd->signal(SIGKILL);
        msgd->wait_exit();
        msgd = &start_msgd(station);
    }

    std::string state_path() const { return station.path("var/lib/msgd.state"); }

    NET_IO_Real value(const char *name, double v)
    {
        NET_IO_Real r = {};
        snprintf(r.name, sizeof r.name, "%s", name);
        r.val = v;
        return r;
    }

    double received_val(const BusProbe &p, int type) const
    {
        for (const BusMessage &m : p.received())
            if (m.type == type && m.data.size() == sizeof(NET_IO_Real)) {
                NET_IO_Real r;
                memcpy(&r, m.data.data(), sizeof r);
                return r.val;
            }
        return -1;
    }

    Station station;
    Process *msgd = nullptr;
};

TEST_F(MsgdState, FlagsFifteenCopiesOutliveACrash)
{
    msgd = &start_msgd(station);
    {
        BusProbe sampler("FILTER");
        ASSERT_TRUE(sampler.connected());
        // Its read-back status to its own name, a later flags-7 copy of it, and a message kept
        // only in memory.
        ASSERT_TRUE(sampler.send(MSG_IO_SET_REAL, 15, "FILTER", value("status", 15)));
        ASSERT_TRUE(sampler.send(MSG_IO_SET_REAL, 7, "FILTER", value("status", 7)));
        ASSERT_TRUE(sampler.send(MSG_IO_RESEND_REAL, 7, nullptr));
        ASSERT_TRUE(sampler.sync());
        BusProbe early("FILTER");
        ASSERT_TRUE(early.wait_type(MSG_IO_SET_REAL));
        EXPECT_EQ(received_val(early, MSG_IO_SET_REAL), 7) << "in memory the last copy stands";
    }
    ASSERT_TRUE(file_exists(state_path()));
    crash_and_restart();
    BusProbe again("FILTER");
    ASSERT_TRUE(again.connected());
    ASSERT_TRUE(again.wait_type(MSG_IO_SET_REAL)) << msgd->err_text();
    EXPECT_EQ(received_val(again, MSG_IO_SET_REAL), 15);
    EXPECT_EQ(again.received()[0].source, "FILTER");
    EXPECT_EQ(again.received()[0].flags, 15u);
    EXPECT_EQ(again.count(MSG_IO_RESEND_REAL), 0u) << "flags 7 lives in memory only";

    // A new copy replaces the saved one, also across a plain restart.
    ASSERT_TRUE(again.send(MSG_IO_SET_REAL, 15, "FILTER", value("status", 16)));
    ASSERT_TRUE(again.sync());
    msgd->stop();
    msgd = &start_msgd(station);
    BusProbe last("FILTER");
    ASSERT_TRUE(last.wait_type(MSG_IO_SET_REAL));
    EXPECT_EQ(received_val(last, MSG_IO_SET_REAL), 16);
    EXPECT_EQ(last.count(MSG_IO_SET_REAL), 1u);
}

TEST_F(MsgdState, ADamagedOrUnreadableStateFileIsReportedAndIgnored)
{
    msgd = &start_msgd(station);
    {
        BusProbe sampler("FILTER");
        ASSERT_TRUE(sampler.send(MSG_IO_SET_REAL, 15, "FILTER", value("status", 1)));
        ASSERT_TRUE(sampler.sync());
    }
    msgd->stop();
    std::string good = read_file(state_path());
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    flipped[flipped.size() - 3] ^= 0x20;
    const struct {
        const char *what;
        std::string contents;
    } cases[] = {
        {"one byte changed", flipped},
        {"cut short", good.substr(0, good.size() - 10)},
        {"no header", "garbage\n"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(state_path(), c.contents);
        msgd = &start_msgd(station);
        EXPECT_TRUE(msgd->wait_stderr("state file " + state_path() + " not used"));
        BusProbe probe("FILTER");
        ASSERT_TRUE(probe.sync());
        EXPECT_EQ(probe.count(MSG_IO_SET_REAL), 0u);
        msgd->stop();
    }
    // A state file that cannot be read at all (a directory stands in its place).
    unlink(state_path().c_str());
    ASSERT_EQ(mkdir(state_path().c_str(), 0755), 0);
    msgd = &start_msgd(station);
    EXPECT_TRUE(msgd->wait_stderr("not used")) << msgd->err_text();
    BusProbe probe("FILTER");
    ASSERT_TRUE(probe.send(MSG_IO_SET_REAL, 15, "FILTER", value("status", 2)));
    EXPECT_TRUE(msgd->wait_stderr("state file not saved")) << msgd->err_text();
    EXPECT_TRUE(msgd->running());
    BusProbe later("FILTER");
    EXPECT_TRUE(later.wait_type(MSG_IO_SET_REAL)) << "the copy in memory still serves";
}

TEST_F(MsgdState, TheStateFileIsConfigurable)
{
    station.write_config("[Global]\nServer;StateFile = " + station.path("elsewhere/kept.state") + "\n");
    msgd = &start_msgd(station);
    BusProbe sampler("FILTER");
    ASSERT_TRUE(sampler.send(MSG_IO_SET_REAL, 15, "FILTER", value("status", 3)));
    ASSERT_TRUE(sampler.sync());
    EXPECT_TRUE(wait_until([&] { return file_exists(station.path("elsewhere/kept.state")); }));
    EXPECT_FALSE(file_exists(state_path()));
}

} // namespace
