// Every program of build/bin asked for its usage ("-h", "--help"): the usage on stdout and
// exit 0, before anything reaches the station; the console keeps its own rule (usage on
// stderr, exit 1). And a client started without a station says so in one line.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kiv2test;

namespace {

// What the station's directories hold: a program that touched the station changes it.
std::vector<std::string> station_files(const Station &st)
{
    std::vector<std::string> all;
    for (const std::string &dir : {st.rundir(), st.datadir(), st.path("etc")})
        for (const std::string &entry : list_dir(dir))
            all.push_back(dir + "/" + entry);
    std::sort(all.begin(), all.end());
    return all;
}

TEST(Usage, EveryProgramPrintsItsUsageOnRequestAndTouchesNothing)
{
    std::vector<std::string> programs;
    for (const std::string &entry : list_dir(KIV2_BIN_DIR))
        if (entry.rfind("kiv2.", 0) == 0)
            programs.push_back(entry);
    ASSERT_GE(programs.size(), 30u);
    Station st;
    st.write_config("[Control;Log]\nType = LOGGING\n");
    const std::vector<std::string> before = station_files(st);
    for (const std::string &name : programs) {
        for (const char *flag : {"-h", "--help"}) {
            SCOPED_TRACE(name + " " + flag);
            Process &p = st.start(name, {flag});
            int code = p.wait_exit(10.0);
            std::string usage = "Usage: " + name;
            if (name == "kiv2.cursclient") {
                EXPECT_EQ(code, 1);
                EXPECT_NE(p.err_text().find(usage), std::string::npos) << p.err_text();
                EXPECT_EQ(p.out_text(), "");
            } else {
                EXPECT_EQ(code, 0) << p.err_text();
                EXPECT_EQ(p.out_text().rfind(usage, 0), 0u) << p.out_text();
                EXPECT_EQ(p.err_text(), "");
            }
            EXPECT_EQ(station_files(st), before);
        }
    }
}

TEST(Usage, AClientWithoutAStationSaysSoInOneLine)
{
    Station st;
    Process &p = st.start("/usr/bin/env", {"-u", "KIV", "-u", "KIV2_CONF", "-u", "KIV2_RUNDIR",
                                           bin_path("kiv2.inst_skel"), "SKEL1"});
    EXPECT_EQ(p.wait_exit(), 3);
    EXPECT_EQ(p.err_text(), "SKEL1: no configuration: neither KIV2_CONF nor KIV is set\n");
}

} // namespace
