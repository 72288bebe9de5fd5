// The logging clock driving a client's data file: the real message and serial servers, the
// template device on the simulator, kiv2.inst_skel and kiv2.control with a LOGGING entry,
// all on a clock ten times faster than real time. What counts is what lands in the files.
#include "test_logging_station.h"

#include "bus_log.h"
#include "datafile.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <regex>

using namespace kiv2test;

namespace {

const double RATE = 10.0;

std::vector<double> times_of(const std::vector<DataRecord> &records)
{
    std::vector<double> out;
    for (const DataRecord &r : records)
        out.push_back(r.epoch);
    return out;
}

// The start times of every MSG_LOG_NEW_AVERAGE the probe has received, in order.
std::vector<double> average_starts(BusProbe &probe)
{
    probe.pump();
    std::vector<double> starts;
    for (const BusMessage &m : probe.received())
        if (m.type == MSG_LOG_NEW_AVERAGE && m.data.size() == sizeof(NET_LOG_NewAverage)) {
            NET_LOG_NewAverage na;
            memcpy(&na, m.data.data(), sizeof na);
            starts.push_back(na.starttime);
        }
    return starts;
}

// The data file name the layer gives a file started at `t`.
std::string file_name(double t)
{
    time_t secs = time_t(t);
    struct tm tm;
    gmtime_r(&secs, &tm);
    char name[64];
    strftime(name, sizeof name, "TST_SKEL_%Y%m%dT%H%M%SZ.csv", &tm);
    return name;
}

std::string base_name(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

// The start time a data file's name carries, or -1.
double name_time(const std::string &path)
{
    std::smatch m;
    std::string name = base_name(path);
    if (!std::regex_search(name, m, std::regex("_(\\d{8}T\\d{6})Z")))
        return -1;
    struct tm tm = {};
    if (!strptime(m[1].str().c_str(), "%Y%m%dT%H%M%S", &tm))
        return -1;
    return double(timegm(&tm));
}

class LoggingFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        start_msgd(st);
        start_seriald(st);
        probe = std::make_unique<BusProbe>("PROBE");
        ASSERT_TRUE(probe->connected());
        probe->filter(-1, nullptr, "log");
        dev = std::make_unique<SimDevice>(st, "skel", KIV2_SOURCE_DIR "/sim/profiles/inst_skel.sim");
    }

    // The client and the control program with the clock's keys, on the fast clock that reads
    // `start` now (0: the real time).
    void start_station(const std::string &clock_keys, double start = 0)
    {
        st.write_config("[Disk]\nStationID = TST\n[SKEL]\nPort = " + dev->port("9600,8,N,1") +
                        "\n[Control;Log]\nType = LOGGING\n" + clock_keys);
        set_station_clock(st, RATE, start);
        ASSERT_NE(start_up(st, "kiv2.inst_skel", {"SKEL"}), nullptr);
        ASSERT_NE(control = start_up(st, "kiv2.control"), nullptr);
    }

    // The records of every data file, in file order; none while a file is being begun.
    DataFile files()
    {
        try {
            return read_data_dir(st.datadir());
        } catch (const std::exception &) {
            return DataFile();
        }
    }
    std::vector<double> averages() { return times_of(files().of("a")); }
    bool wait_averages(const std::function<bool(const std::vector<double> &)> &pred,
                       double timeout = 60.0)
    {
        return wait_until([&] { return pred(averages()); }, timeout, 0.05);
    }

    Station st;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<SimDevice> dev;
    Process *control = nullptr;
};

// One "a" record per period, stamped with the start of its period: the first with the start
// of the clock less one period, or the client's start where that is later (the client began
// just before the clock), the others on multiples of 5 s from the UTC day start. Every
// record is the one of a MSG_LOG_NEW_AVERAGE, and holds the device's reading.
TEST_F(LoggingFiles, OneAverageRecordPerPeriod)
{
    start_station("AvgInterval = 5\n");
    ASSERT_TRUE(wait_averages([](const std::vector<double> &a) { return a.size() >= 6; }));
    DataFile f = files();
    std::vector<DataRecord> records = f.of("a");
    std::vector<double> t = times_of(records);
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_TRUE(multiple_of(t[i], 5)) << records[i].time;
        if (i > 1) {
            EXPECT_DOUBLE_EQ(t[i] - t[i - 1], 5.0) << records[i].time;
            EXPECT_EQ(f.value(records[i], "Var"), "012.5") << records[i].time;
        }
    }
    // Each record came from one clock message with its start time, and no message went
    // without its record.
    std::vector<double> starts = average_starts(*probe);
    ASSERT_GE(starts.size(), t.size());
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_NEAR(t[i], starts[i], 0.0005) << records[i].time;
    EXPECT_GE(t[0], starts[0] - 0.0005) << records[0].time;
    EXPECT_GE(t[0], name_time(data_files(st.datadir()).front())) << records[0].time;
    EXPECT_LT(t[0], t[1]) << records[0].time;
}

// MSG_LOG_SET_INTERVAL_AVG from the bus changes the period of the records: after the one
// running at the change, the records come every 20 s, on multiples of 20 s.
TEST_F(LoggingFiles, IntervalMessageChangesThePeriod)
{
    start_station("AvgInterval = 5\n");
    ASSERT_TRUE(wait_averages([](const std::vector<double> &a) { return a.size() >= 3; }));
    NET_LOG_SetInterval si = {};
    si.interval = 20;
    ASSERT_TRUE(probe->send(MSG_LOG_SET_INTERVAL_AVG, 1, nullptr, si));
    ASSERT_TRUE(wait_averages([](const std::vector<double> &a) {
        size_t n = a.size();
        return n >= 4 && a[n - 1] - a[n - 2] == 20.0 && a[n - 2] - a[n - 3] == 20.0;
    }));
    std::vector<double> t = averages();
    size_t i = 2;
    while (i < t.size() && t[i] - t[i - 1] == 5.0)
        ++i;
    ASSERT_LT(i, t.size());
    EXPECT_LE(t[i] - t[i - 1], 25.0);
    for (; i < t.size(); ++i)
        EXPECT_TRUE(multiple_of(t[i], 20)) << stamp(t[i]);
    for (i = t.size() - 2; i < t.size(); ++i)
        EXPECT_DOUBLE_EQ(t[i] - t[i - 1], 20.0);
}

// At each file switch a new data file begins, named by the switch time and with its own
// header; the records go on from one file to the next with none lost or doubled.
TEST_F(LoggingFiles, FileSwitchBeginsANewFile)
{
    start_station("AvgInterval = 5\nRotateInterval = 0:20\n");
    ASSERT_TRUE(wait_until([&] { return data_files(st.datadir()).size() >= 3; }, 60.0));
    ASSERT_TRUE(wait_averages([](const std::vector<double> &a) { return a.size() >= 10; }));
    std::vector<std::string> paths = data_files(st.datadir());
    for (size_t i = 1; i < paths.size(); ++i) {
        DataFile f = read_data_file(paths[i]);
        ASSERT_FALSE(f.header.empty()) << paths[i];
        EXPECT_EQ(f.header[0].rfind("!fil;kiv2;revision", 0), 0u) << paths[i];
        EXPECT_EQ(f.columns["a"], (std::vector<std::string>{"F", "Var"})) << paths[i];
        // Switches come on multiples of 20 s: the name carries such a time.
        double t = name_time(paths[i]);
        EXPECT_TRUE(t > 0 && multiple_of(t, 20)) << paths[i];
        EXPECT_EQ(base_name(paths[i]), file_name(t));
    }
    std::vector<double> t = averages();
    for (size_t i = 2; i < t.size(); ++i)
        EXPECT_DOUBLE_EQ(t[i] - t[i - 1], 5.0) << stamp(t[i]);
}

// A file clock of a day starts at the next UTC midnight: on a clock set a minute before it,
// the new file of midnight begins, and the records go on into it.
TEST_F(LoggingFiles, DayFileBeginsAtMidnight)
{
    double midnight = std::ceil(real_now() / 86400.0) * 86400.0 + 86400.0;
    start_station("AvgInterval = 5\n", midnight - 60);
    ASSERT_TRUE(wait_until([&] {
        for (const std::string &p : data_files(st.datadir()))
            if (base_name(p) == file_name(midnight))
                return true;
        return false;
    }, 60.0)) << "files: " << testing::PrintToString(data_files(st.datadir()));
    EXPECT_EQ(data_files(st.datadir()).size(), 2u);
    ASSERT_TRUE(wait_until([&] {
        try {
            return !read_data_file(st.datadir() + "/" + file_name(midnight)).of("a").empty();
        } catch (const std::exception &) {
            return false;
        }
    }, 60.0));
    std::vector<double> t = averages();
    for (size_t i = 2; i < t.size(); ++i)
        EXPECT_DOUBLE_EQ(t[i] - t[i - 1], 5.0) << stamp(t[i]);
}

// When the average, file and monitor clocks fall on one instant, the clock ends the average
// period first, then switches files, then takes the monitor snapshot; so across several
// switches each file holds exactly the records of its own span, in time order, and no record
// is lost or written twice. (The first file begins with the client, between two switches.)
TEST_F(LoggingFiles, EachFileHoldsTheRecordsOfItsSpanInOrder)
{
    start_station("AvgInterval = 5\nMonitorInterval = 10\nRotateInterval = 0:20\n");
    ASSERT_TRUE(wait_until([&] { return data_files(st.datadir()).size() >= 5; }, 60.0));
    std::vector<std::string> paths = data_files(st.datadir());
    paths.pop_back(); // the newest may still be taking its first records
    ASSERT_TRUE(wait_until([&] {
        return !read_data_file(paths.back()).of("m").empty();
    }, 30.0));
    std::map<std::string, std::vector<double>> all;
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(base_name(paths[i]));
        DataFile f = read_data_file(paths[i]);
        double begin = name_time(paths[i]);
        double end = name_time(data_files(st.datadir())[i + 1]);
        double last = -1;
        for (const DataRecord &r : f.records) {
            // The first file too: the clock's first message names a start before the client
            // began, and the client's first record holds nothing from before its start.
            EXPECT_GE(r.epoch, begin) << r.letter << " " << r.time;
            EXPECT_LT(r.epoch, end) << r.letter << " " << r.time;
            EXPECT_GE(r.epoch, last) << r.letter << " " << r.time;
            last = r.epoch;
            all[r.letter].push_back(r.epoch);
        }
        if (i > 0) { // a switched file: its first record is the snapshot of its first instant
            ASSERT_FALSE(f.records.empty());
            EXPECT_EQ(f.records[0].letter, "m");
            EXPECT_EQ(f.records[0].epoch, begin);
        }
    }
    const std::pair<const char *, double> periods[] = {{"a", 5.0}, {"m", 10.0}};
    for (const auto &[letter, period] : periods) {
        const std::vector<double> &t = all[letter];
        ASSERT_GE(t.size(), 4u) << letter;
        for (size_t i = 2; i < t.size(); ++i)
            EXPECT_DOUBLE_EQ(t[i] - t[i - 1], period) << letter << " " << stamp(t[i]);
    }
    // On the bus, each shared instant gives the average, then the switch, then the monitor.
    probe->pump();
    std::vector<int> at_switch;
    for (const BusMessage &m : probe->received())
        if (m.source == "KIV-CONTROL" && (m.type == MSG_LOG_NEW_AVERAGE ||
                                          m.type == MSG_LOG_SWITCHFILES ||
                                          m.type == MSG_LOG_MONITOR_RECORD))
            at_switch.push_back(m.type);
    size_t switches = 0;
    for (size_t i = 0; i < at_switch.size(); ++i)
        if (at_switch[i] == MSG_LOG_SWITCHFILES) {
            ++switches;
            ASSERT_TRUE(i > 0 && i + 1 < at_switch.size());
            EXPECT_EQ(at_switch[i - 1], MSG_LOG_NEW_AVERAGE);
            EXPECT_EQ(at_switch[i + 1], MSG_LOG_MONITOR_RECORD);
        }
    EXPECT_GE(switches, 3u);
}

// With 10 s averages and 15 s monitor times, every other monitor time falls on an average
// boundary, where the averagers have just been cleared: the running mean of the monitor
// record is then the one of the period that just ended, never the missing value.
TEST_F(LoggingFiles, MonitorRecordsAtAverageBoundariesKeepTheRunningMean)
{
    start_station("AvgInterval = 10\nMonitorInterval = 15\n");
    DataFile f;
    ASSERT_TRUE(wait_until([&] { return (f = files()).of("m").size() >= 5; }, 60.0));
    size_t on_boundary = 0;
    for (const DataRecord &r : f.of("m")) {
        on_boundary += multiple_of(r.epoch, 10);
        EXPECT_EQ(f.value(r, "Varm"), "012.5") << r.time;
    }
    EXPECT_GE(on_boundary, 2u);
}

// The control program restarted inside an average period: its first average message names a
// start one period before its own start, inside the client's previous record. The client
// stamps that record with the end of the previous one instead, so the records go on every
// period without overlap.
TEST_F(LoggingFiles, ARestartedClockGivesNoOverlappingRecords)
{
    start_station("AvgInterval = 20\n");
    ASSERT_TRUE(wait_averages([](const std::vector<double> &a) { return a.size() >= 2; }));
    // Right after an average message, well inside the next period (2 s on this clock).
    size_t seen = probe->count(MSG_LOG_NEW_AVERAGE, "KIV-CONTROL");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        return probe->count(MSG_LOG_NEW_AVERAGE, "KIV-CONTROL") > seen;
    }, 30.0));
    ASSERT_TRUE(wait_averages([&](const std::vector<double> &a) { return a.size() >= 3; }));
    double before = averages().back();
    control->stop();
    ASSERT_NE(control = start_up(st, "kiv2.control"), nullptr);
    ASSERT_TRUE(wait_averages([&](const std::vector<double> &a) {
        return a.size() >= 3 && a[a.size() - 3] >= before;
    }));
    // The restarted clock's first message did name a start inside the previous record.
    std::vector<double> starts = average_starts(*probe);
    auto restart = std::find_if(starts.begin(), starts.end(),
                                [&](double t) { return t > before && !multiple_of(t, 20); });
    ASSERT_NE(restart, starts.end()) << "no start from the restarted clock";
    EXPECT_LT(*restart, before + 20) << "the restart came after the period had ended";
    std::vector<double> t = averages();
    for (size_t i = 2; i < t.size(); ++i)
        EXPECT_DOUBLE_EQ(t[i] - t[i - 1], 20.0) << stamp(t[i]);
}

} // namespace
