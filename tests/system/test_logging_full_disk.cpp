// A full disk across file switches, on a small tmpfs mounted as the station's data directory
// (needs root): kiv2.inst_skel and the logging clock of kiv2.control run on while nothing can
// be written, and once space returns every file holds its header exactly once, at its start,
// no empty file is left behind, and no record is lost or doubled.
#include "test_logging_station.h"

#include "bus_log.h"
#include "datafile.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

const double RATE = 10.0;

// A tmpfs of `size` mounted on `dir` for the life of the object.
class SmallDisk {
public:
    SmallDisk(const std::string &dir, const std::string &size) : dir_(dir)
    {
        std::string options = "size=" + size;
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            why_ = strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string &why() const { return why_; }

    // Fills what is left with a file of its own; FALSE when it could not.
    bool fill()
    {
        int fd = open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        char block[4096] = {};
        while (write(fd, block, sizeof block) > 0)
            ;
        bool full = errno == ENOSPC;
        close(fd);
        return full;
    }
    void free_space() { unlink(filler().c_str()); }

private:
    std::string filler() const { return dir_ + "/filler"; }
    std::string dir_, why_;
    bool mounted_ = false;
};

// Waits for a monitor text of `source` that holds `part`.
bool wait_monitor_part(BusProbe &probe, const std::string &source, const std::string &part)
{
    return probe.wait_for([&](auto &) {
        for (const std::string &line : monitor_lines(probe, source))
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }, 30.0);
}

TEST(LoggingFullDisk, EveryFileHoldsItsHeaderOnceAcrossADiskFullSpell)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs for the full disk needs root";
    Station st;
    SmallDisk disk(st.datadir(), "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs on " << st.datadir() << ": " << disk.why();
    st.export_env();
    start_msgd(st);
    start_seriald(st);
    BusProbe probe("PROBE");
    ASSERT_TRUE(probe.connected());
    SimDevice dev(st, "skel", KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
    st.write_config("[Disk]\nStationID = TST\n[SKEL]\nPort = " + dev.port("9600,8,N,1") +
                    "\n[Control;Log]\nType = LOGGING\nAvgInterval = 5\nMonitorInterval = 10\n"
                    "RotateInterval = 0:20\n");
    set_station_clock(st, RATE);
    ASSERT_TRUE(disk.fill());
    ASSERT_NE(start_up(st, "kiv2.inst_skel", {"SKEL"}), nullptr);
    ASSERT_NE(start_up(st, "kiv2.control"), nullptr);

    // Two switches while the disk is full: only the file being written may be empty.
    ASSERT_TRUE(probe.wait_for([&](auto &) {
        return probe.count(MSG_LOG_SWITCHFILES, "KIV-CONTROL") >= 2;
    }, 30.0));
    EXPECT_LE(data_files(st.datadir()).size(), 1u)
        << testing::PrintToString(data_files(st.datadir()));
    EXPECT_TRUE(wait_monitor_part(probe, "SKEL", "removed: no record could be written to it"));

    disk.free_space();
    size_t switches = probe.count(MSG_LOG_SWITCHFILES, "KIV-CONTROL");
    ASSERT_TRUE(probe.wait_for([&](auto &) {
        return probe.count(MSG_LOG_SWITCHFILES, "KIV-CONTROL") >= switches + 2;
    }, 30.0));
    ASSERT_TRUE(wait_monitor_part(probe, "SKEL", "written again"));

    std::vector<std::string> paths = data_files(st.datadir());
    ASSERT_GE(paths.size(), 2u);
    std::vector<double> averages;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        std::string text = read_file(path);
        EXPECT_EQ(text.rfind("!fil;kiv2;revision", 0), 0u) << "a file begins with its header";
        size_t headers = 0;
        for (size_t at = text.find("!fil;"); at != std::string::npos;
             at = text.find("!fil;", at + 1))
            ++headers;
        EXPECT_EQ(headers, 1u) << text;
        DataFile f = read_data_file(path);
        for (const DataRecord &r : f.of("a"))
            averages.push_back(r.epoch);
    }
    ASSERT_GE(averages.size(), 6u);
    for (size_t i = 2; i < averages.size(); ++i)
        EXPECT_DOUBLE_EQ(averages[i] - averages[i - 1], 5.0) << stamp(averages[i]);
}

} // namespace
