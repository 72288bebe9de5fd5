// kiv2.inst_skel's start-up ladder: each failure's text on stderr and its exit code.
#include "bus_probe.h"
#include "harness.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <unistd.h>

using namespace kiv2test;

namespace {

// One start of the program: what it finds in place and how it must end. The tail is searched for,
// not matched whole, so a pattern without a leading ^ allows other lines before it.
struct LadderCase {
    const char *what;
    std::string config; // the station configuration; "-" for no file at all
    std::vector<std::string> args;
    bool msgd, seriald; // servers started first
    int code;
    std::string tail;   // how stderr ends (a regular expression)
};

// Accepts any line number, so that edits to the frame's source do not break the patterns;
// expect_true_places checks the number itself.
std::string located(const std::string &text)
{
    return text + R"( \(frame_ladder\.cpp:[0-9]+\)\n$)";
}

// Every place "(file:line)" that stderr names is a line of the frame's source that makes the
// check.
void expect_true_places(const std::string &err)
{
    std::smatch m;
    std::string rest = err;
    // The matches in m point into rest, so rest may be replaced only after the last use of m.
    while (std::regex_search(rest, m, std::regex(R"(\(([A-Za-z0-9_.]+):([0-9]+)\))"))) {
        std::string source = read_file(KIV2_SOURCE_DIR "/clients/frame/" + m[1].str());
        std::istringstream lines(source);
        std::string line;
        // Leaves the named line in line: for "(frame_ladder.cpp:3)" getline runs three times and
        // the third line remains.
        for (int n = std::stoi(m[2].str()); n > 0 && std::getline(lines, line); --n)
            ;
        EXPECT_TRUE(line.find("FAIL(") != std::string::npos ||
                    line.find("ASSERTION_FAILED(") != std::string::npos)
            << m[0] << " names \"" << line << "\"";
        rest = m.suffix();
    }
}

TEST(InstSkelStartup, EachFailureHasItsTextAndExitCode)
{
    const std::string port = "[SKEL]\nPort = /dev/null:9600,8,N,1\n";
    const std::string links = "SKEL: Unable to initialize serial server and message links";
    // The rows follow the order of the checks: 1 for the arguments, 3 for the configuration, 4 for
    // the servers. Rows ending in 1 or 3 start no server, so those failures must be reported
    // without one. A prefix of 100 letters is cut to 74 and three dots in the title, but quoted in
    // full in the message.
    const LadderCase cases[] = {
        {"no argument", port, {}, false, false, 1, R"(^Usage: \S*kiv2\.inst_skel PREFIX\n$)"},
        {"no configuration", "-", {"SKEL"}, false, false, 3,
         R"(^SKEL: cannot open configuration \S+/etc/kiv2\.conf: No such file or directory\n$)"},
        {"unknown prefix", port, {"NOPE"}, false, false, 3,
         located(R"(^NOPE: Unable to find prefix "NOPE", aborting)")},
        {"prefix longer than the title holds", port, {std::string(100, 'P')}, false, false, 3,
         located(R"(^P{74}\.\.\.: Unable to find prefix "P{100}", aborting)")},
        {"no Port", "[SKEL]\nDisplayName = x\n", {"SKEL"}, false, false, 3,
         located("^SKEL: No/invalid port specified, aborting")},
        {"invalid Port", "[SKEL]\nPort = /dev/ttyS0:9600,9,N,1\n", {"SKEL"}, false, false, 3,
         located("^SKEL: No/invalid port specified, aborting")},
        {"empty Port", "[SKEL]\nPort = \"\"\n", {"SKEL"}, false, false, 3,
         located("^SKEL: No/invalid port specified, aborting")},
        {"no message server", port, {"SKEL"}, false, true, 4, located(links)},
        {"no serial server", port, {"SKEL"}, true, false, 4,
         R"(SKEL: cannot reach the serial server at \S+/seriald\.sock: [^\n]+\n)" +
             located(links)},
    };
    for (const LadderCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh station for each row, so that neither configuration nor servers carry over from
        // the row before.
        Station st;
        if (c.config == "-")
            unlink(st.config_path().c_str());
        else
            st.write_config(c.config);
        if (c.msgd)
            start_msgd(st);
        if (c.seriald)
            start_seriald(st);
        Process &p = st.start("kiv2.inst_skel", c.args);
        // Waiting for the exit first means that stderr is complete when it is compared.
        EXPECT_EQ(p.wait_exit(), c.code);
        EXPECT_TRUE(std::regex_search(p.err_text(), std::regex(c.tail))) << p.err_text();
        expect_true_places(p.err_text());
    }
}

} // namespace
