// The demo station (tools/demo) as `make demo` runs it, on a clock ten times faster: it
// comes up, says where it runs, the logging clock fills the template instrument's data file,
// the flush tool reaches every program, and a stop takes every program down.
#include "test_logging_station.h"

#include "datafile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/stat.h>

using namespace kiv2test;

namespace {

TEST(LoggingDemo, RunsRecordsAndStops)
{
    Station st;
    std::string demo = st.path("demo");
    st.set_env("KIV2_DEMO_BIN", KIV2_BIN_DIR);
    set_station_clock(st, 10.0);
    Process &script = st.start(KIV2_SOURCE_DIR "/tools/demo", {demo});
    ASSERT_TRUE(wait_until([&] {
        return script.out_text().find("Ctrl-C stops the station") != std::string::npos ||
               !script.running();
    }, 60.0)) << script.err_text();
    ASSERT_TRUE(script.running()) << script.out_text() << script.err_text();
    EXPECT_NE(script.out_text().find("demo: the station runs in " + demo), std::string::npos)
        << script.out_text();
    EXPECT_NE(script.out_text().find("kiv2.inst_skel SKEL1"), std::string::npos);

    // An average every 10 clock seconds: a few real seconds bring several.
    DataFile f;
    ASSERT_TRUE(wait_until([&] {
        try {
            f = read_data_dir(demo + "/data", "_SKEL1_");
        } catch (const std::exception &) {
            return false;
        }
        return f.of("a").size() >= 3;
    }, 60.0)) << script.err_text();
    std::vector<DataRecord> a = f.of("a");
    EXPECT_TRUE(multiple_of(a[2].epoch, 10)) << a[2].time;
    EXPECT_DOUBLE_EQ(a[2].epoch - a[1].epoch, 10.0);

    // A monitor record every minute, on an average boundary each time: the running means it
    // shows are those of the period that just ended, never missing while that period's
    // average has a value (a column of "a" that the same readings fill; none: any record).
    struct Running {
        const char *prefix, *a_column;
        std::vector<const char *> m_columns;
    } const running[] = {{"_SKEL1_", "Var", {"Varm"}},
                         {"_ORBA1_", nullptr, {"Q", "T1", "T2"}},
                         {"_LOG1_", "T_rack", {"T", "V"}}};
    const std::regex missing("9+\\.9+");
    // The monitor records that follow a period with a value, of each program.
    auto after_values = [&](const Running &r, DataFile &d) {
        d = read_data_dir(demo + "/data", r.prefix);
        std::vector<DataRecord> out;
        for (const DataRecord &m : d.of("m"))
            for (const DataRecord &a : d.of("a"))
                if (a.epoch == m.epoch - 10 &&
                    (!r.a_column || !std::regex_match(d.value(a, r.a_column), missing)))
                    out.push_back(m);
        return out;
    };
    ASSERT_TRUE(wait_until([&] {
        try {
            DataFile d;
            for (const Running &r : running)
                if (after_values(r, d).empty())
                    return false;
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }, 90.0)) << script.err_text();
    for (const Running &r : running) {
        SCOPED_TRACE(r.prefix);
        DataFile d;
        for (const DataRecord &m : after_values(r, d))
            for (const char *column : r.m_columns)
                EXPECT_FALSE(std::regex_match(d.value(m, column), missing))
                    << column << " at " << m.time;
    }

    st.set_env("KIV", demo);
    st.set_env("KIV2_RUNDIR", demo + "/var/run");
    Process &flush = st.start("kiv2.flush");
    EXPECT_EQ(flush.wait_exit(), 0) << flush.err_text();

    // A stop takes the programs down in order, and each leaves as it does on a stop.
    script.signal(SIGTERM);
    EXPECT_EQ(script.wait_exit(30.0), 0) << script.err_text();
    EXPECT_NE(script.out_text().find("demo: stopped"), std::string::npos);
    EXPECT_FALSE(file_exists(demo + "/var/run/msgd.sock")) << "the message server stopped";
    std::string msgd = read_file(demo + "/logs/msgd.log");
    EXPECT_NE(msgd.find("\"SKEL1\""), std::string::npos) << msgd;
    EXPECT_NE(msgd.find("stopped"), std::string::npos) << msgd;
    EXPECT_NE(read_file(demo + "/logs/seriald.log").find("stopped"), std::string::npos);
}

// The script refuses to clear a directory that it did not make.
TEST(LoggingDemo, KeepsADirectoryItDidNotMake)
{
    Station st;
    std::string dir = st.path("precious");
    mkdir(dir.c_str(), 0755);
    write_file(dir + "/keep.txt", "mine\n");
    st.set_env("KIV2_DEMO_BIN", KIV2_BIN_DIR);
    Process &script = st.start(KIV2_SOURCE_DIR "/tools/demo", {dir});
    EXPECT_EQ(script.wait_exit(), 1);
    EXPECT_NE(script.err_text().find("is no demo station"), std::string::npos) << script.err_text();
    EXPECT_EQ(read_file(dir + "/keep.txt"), "mine\n");
}

} // namespace
