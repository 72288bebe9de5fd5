// kiv2.control with the real message server: start-up and its exit codes, the external-program
// bridge with shell-script children, and the ways the program ends.
#include "bus_probe.h"
#include "harness.h"
#include "kivmsg_addr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kiv2test;

namespace {

// A child that records its arguments, its pid and every line it is given, and acts on the
// channel set requests (MSG_IO_SET_REAL) whose channel name is "<its name>:<command>".
const char RECORDER[] = R"SH(#!/bin/sh
me="$1"
dir="$(dirname "$0")"
printf '%s\n' "$@" > "$dir/$me.args"
echo $$ > "$dir/$me.pid"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$dir/$me.in"
  case "$line" in
    MSG_IO_SET_REAL,*,"$me":send,*) echo "MSG_TEST_TWO,pretend,PROBE,0x20" ;;
    MSG_IO_SET_REAL,*,"$me":data,*) echo "MSG_IO_SET_REAL,pretend,PROBE,0,from-$me,7.25" ;;
    MSG_IO_SET_REAL,*,"$me":note,*) echo "a note from $me" >&2 ;;
    MSG_IO_SET_REAL,*,"$me":fail,*) echo "-trouble in $me" >&2 ;;
    MSG_IO_SET_REAL,*,"$me":exit,*)
      printf 'MSG_TEST_TWO,x,PROBE,0x40\nMSG_TEST_TWO,x,PROBE,0x41\n'
      printf -- '-last words of %s\n' "$me" >&2
      exit 0 ;;
    MSG_IO_SET_REAL,*,"$me":bad,*)
      printf '\nMSG_NOPE,a,,0\nMSG_LOG_FLUSH,a\nMSG_IO_SET_REAL,x,PROBE,0,onlyname\n'
      echo "MSG_TEST_TWO,x,PROBE,0x99" ;;
    MSG_IO_SET_REAL,*,"$me":long,*)
      printf 'MSG_LOG_MONITOR,x,PROBE,0,0,1700000000,%s\n' "$(printf '%06000d' 7)" ;;
    MSG_IO_SET_REAL,*,"$me":huge,*)
      head -c 1100000 /dev/zero | tr '\0' x; echo
      echo "MSG_TEST_TWO,x,PROBE,0x77" ;;
    MSG_IO_SET_REAL,*,"$me":flood,*)
      yes "MSG_TEST_TWO,x,PROBE,0x55" | head -n 20000 ;;
    MSG_IO_SET_REAL,*,"$me":exact,*)
      printf 'MSG_TEST_TWO,x,PROBE,0x78,'; head -c 1048550 /dev/zero | tr '\0' y; echo
      printf 'MSG_TEST_TWO,x,PROBE,0x79,'; head -c 1048551 /dev/zero | tr '\0' y; echo
      echo "MSG_TEST_TWO,x,PROBE,0x7a" ;;
    MSG_IO_SET_REAL,*,"$me":bg,*)
      sleep 100000 &
      echo $! > "$dir/$me.bg" ;;
    MSG_IO_SET_REAL,*,"$me":die,*) kill -9 $$ ;;
    MSG_IO_SET_REAL,*,"$me":reply,*)
      src=${line#*,}; src=${src%%,*}
      printf 'MSG_TEST_TWO,x,%s,0x21\n' "$src" ;;
    MSG_IO_SET_REAL,*,"$me":nul,*)
      printf 'MSG_LOG_FLUSH,a\0b,,0\n'
      printf 'MSG_\033[2J,a,,0\n'
      echo "MSG_TEST_TWO,x,PROBE,0x98" ;;
    MSG_IO_SET_REAL,*,"$me":badflood,*)
      i=0; while [ $i -lt 300 ]; do echo "MSG_NOPE_$i,a,,0"; i=$((i+1)); done
      echo "MSG_TEST_TWO,x,PROBE,0x97" ;;
  esac
done
)SH";

// A child that ignores SIGTERM and SIGINT, and so does the sleep it starts.
const char STUBBORN[] = R"SH(#!/bin/sh
trap '' TERM INT
dir="$(dirname "$0")"
sleep 100000 &
echo $! > "$dir/$1.bg"
echo $$ > "$dir/$1.pid"
while :; do sleep 1; done
)SH";

class ControlStation : public ::testing::Test {
protected:
    void SetUp() override { st_.export_env(); }

    // Writes an executable script into the station and gives its path.
    std::string script(const std::string &name, const std::string &text)
    {
        std::string path = st_.path(name);
        write_file(path, text);
        chmod(path.c_str(), 0755);
        return path;
    }

    // A station with the recorder children `names` and a template builtin.
    void configure(const std::vector<std::string> &names, const std::string &more = "")
    {
        std::string recorder = script("recorder.sh", RECORDER);
        std::string conf = "[Control;Skel]\nType = CONTROL_SKEL\n";
        for (const std::string &n : names)
            conf += "[Control;" + n + "]\nType = External\nCommand = " + recorder + " " + n + "\n";
        st_.write_config(conf + more);
    }

    Process &start_control()
    {
        Process &p = st_.start("kiv2.control");
        bool up = wait_until([&] {
            return p.err_text().find("start-up complete") != std::string::npos || !p.running();
        });
        EXPECT_TRUE(up && p.running()) << p.err_text();
        return p;
    }

    // The server, the recorder children `names` and the control program, once every child
    // has its header lines.
    Process &start_children(const std::vector<std::string> &names)
    {
        start_msgd(st_);
        configure(names);
        Process &p = start_control();
        for (const std::string &n : names)
            wait_headers(n);
        return p;
    }

    std::string child_input(const std::string &name) { return read_file(st_.path(name + ".in")); }
    int child_pid(const std::string &name)
    {
        std::string pid;
        wait_until([&] { return !(pid = read_file(st_.path(name + ".pid"))).empty(); });
        return atoi(pid.c_str());
    }
    // Waits until the child has the header lines and is waiting for messages.
    void wait_headers(const std::string &name)
    {
        ASSERT_TRUE(wait_until([&] {
            return child_input(name).find("\nNET_SERVER_DELETFILTER,SOURCE") != std::string::npos;
        })) << child_input(name);
    }

    // Asks child `name` to act, through a broadcast every child sees.
    void command(BusProbe &probe, const std::string &name, const std::string &what)
    {
        NET_IO_Real r = {};
        snprintf(r.name, sizeof r.name, "%s:%s", name.c_str(), what.c_str());
        r.val = 1;
        ASSERT_TRUE(probe.send(MSG_IO_SET_REAL, 1, nullptr, r));
    }

    // The first message of `type` from the control program whose flags are `flags`.
    static const BusMessage *find(const std::vector<BusMessage> &ms, int type, uint32_t flags)
    {
        for (const BusMessage &m : ms)
            if (m.type == type && m.source == "KIV-CONTROL" && m.flags == flags)
                return &m;
        return nullptr;
    }
    bool wait_message(BusProbe &probe, int type, uint32_t flags)
    {
        return probe.wait_for([&](const auto &ms) { return find(ms, type, flags) != nullptr; });
    }
    // The monitor message from the control program with this text, or none.
    static bool monitor(const std::vector<BusMessage> &ms, const std::string &text, int error)
    {
        for (const BusMessage &m : ms) {
            if (m.type != MSG_LOG_MONITOR || m.source != "KIV-CONTROL" ||
                m.data.size() != sizeof(NET_LOG_MonitorMessage))
                continue;
            NET_LOG_MonitorMessage mm;
            memcpy(&mm, m.data.data(), sizeof mm);
            if (mm.msg == text && (mm.flags & 1) == error)
                return true;
        }
        return false;
    }

    static size_t occurrences(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    static bool gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }
    // Gone, or a zombie: what a child started is reparented away from the test, and the
    // zombie of it may never be reaped.
    static bool ended(int pid)
    {
        if (gone(pid))
            return true;
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
    }
    // The pid a child wrote into `<name>.<ext>` in the station.
    int pid_file(const std::string &name, const std::string &ext)
    {
        std::string pid;
        wait_until([&] { return !(pid = read_file(st_.path(name + "." + ext))).empty(); });
        return atoi(pid.c_str());
    }

    Station st_;
};

TEST_F(ControlStation, NoConfigurationEndsWithExitCode1)
{
    unlink(st_.config_path().c_str());
    Process &p = st_.start("kiv2.control");
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.err_text().find("KIV-CONTROL: assertion failed (main.cpp:"), std::string::npos);
    EXPECT_NE(p.err_text().find("): (conf=CONF_get_default()) != NULL\n"), std::string::npos)
        << p.err_text();
}

TEST_F(ControlStation, NoServerEndsWithExitCode2)
{
    configure({"a"});
    Process &p = st_.start("kiv2.control");
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_NE(p.err_text().find("): IOMUX_init(conf)\n"), std::string::npos) << p.err_text();
    EXPECT_FALSE(file_exists(st_.path("a.pid"))) << "no child starts before the bus link";
}

// A server socket that lets connections in (through its backlog) and never answers them.
class SilentServer {
public:
    explicit SilentServer(const std::string &path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
              listen(fd_, 4) == 0;
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return ok_; }
    // Takes the waiting connection and closes it: the client's link fails.
    void drop_client()
    {
        int c = accept(fd_, nullptr, nullptr);
        if (c >= 0)
            close(c);
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST_F(ControlStation, SigtermInTheMiddleOfTrafficEndsItCleanly)
{
    start_msgd(st_);
    configure({"a", "b"});
    BusProbe probe("PROBE");
    Process &control = start_control();
    wait_headers("a");
    wait_headers("b");
    int a = child_pid("a"), b = child_pid("b");

    // Both children flood the bus while the probe floods the children: the stop comes while
    // the dispatch thread is busy with both.
    command(probe, "a", "flood");
    command(probe, "b", "flood");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x55));
    NET_IO_Real r = {};
    strcpy(r.name, "traffic");
    for (int i = 0; i < 2000; ++i)
        probe.send(MSG_IO_SET_REAL, 1, nullptr, r);
    control.signal(SIGTERM);
    EXPECT_EQ(control.wait_exit(), 0);
    EXPECT_TRUE(gone(a) && gone(b));
    EXPECT_EQ(control.err_text(), "KIV-CONTROL: start-up complete\n");
}

TEST_F(ControlStation, LinkThatFailsBeforeItOpensEndsWithExitCode5)
{
    SilentServer server(st_.rundir() + "/" KIVMSG_SOCKET_NAME);
    ASSERT_TRUE(server.ok());
    configure({"a"});
    Process &p = st_.start("kiv2.control");
    // The children start, then the program waits for the link, without a time limit.
    child_pid("a");
    EXPECT_TRUE(p.running());
    server.drop_client();
    EXPECT_EQ(p.wait_exit(), 5);
    EXPECT_NE(p.err_text().find("): IOMUX_postinit()\n"), std::string::npos) << p.err_text();
}

TEST_F(ControlStation, StopWhileTheLinkOpensEndsWithStatus0)
{
    SilentServer server(st_.rundir() + "/" KIVMSG_SOCKET_NAME);
    ASSERT_TRUE(server.ok());
    configure({"a"});
    Process &p = st_.start("kiv2.control");
    int a = child_pid("a");
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0) << p.err_text();
    EXPECT_TRUE(gone(a));
}

TEST_F(ControlStation, ChildrenMeetTheBus)
{
    start_msgd(st_);
    configure({"a", "b"}, "[Control;a]\nExtra = 12\nEmpty =\n");
    BusProbe probe("PROBE");
    ASSERT_TRUE(probe.connected());
    start_control();
    wait_headers("a");
    wait_headers("b");

    // Arguments: the command's words, then "name,value" for each node with both.
    std::string recorder = st_.path("recorder.sh");
    EXPECT_EQ(read_file(st_.path("a.args")),
              "a\nType,External\nCommand," + recorder + " a\nExtra,12\n");
    EXPECT_EQ(read_file(st_.path("b.args")), "b\nType,External\nCommand," + recorder + " b\n");

    // One header line per catalogue type, in catalogue order, before any message line.
    std::string in = child_input("a");
    EXPECT_EQ(in.rfind("MSG_AETHALOMETER_REPORT,SOURCE,DESTINATION,FLAGS,start_time,wavelengths[0],", 0), 0u);
    EXPECT_NE(in.find("\nMSG_LOG_FLUSH,SOURCE,DESTINATION,FLAGS\n"), std::string::npos);
    EXPECT_NE(in.find("\nMSG_IO_SET_REAL,SOURCE,DESTINATION,FLAGS,name,val\n"), std::string::npos);
    EXPECT_EQ(occurrences(in, ",SOURCE,DESTINATION,FLAGS"), 270u);

    // At start-up every owner of channels is asked to send its values again; the program's
    // own broadcasts reach the children too.
    EXPECT_TRUE(wait_message(probe, MSG_IO_RESEND_REAL, 1));
    EXPECT_TRUE(wait_message(probe, MSG_IO_RESEND_DIGITAL, 1));
    for (const char *child : {"a", "b"}) {
        EXPECT_TRUE(wait_until([&] {
            std::string text = child_input(child);
            return text.find("\nMSG_IO_RESEND_REAL,KIV-CONTROL,,0x00000001\n") != std::string::npos &&
                   text.find("\nMSG_IO_RESEND_DIGITAL,KIV-CONTROL,,0x00000001\n") != std::string::npos;
        })) << child;
    }

    // A line on a child's stdout goes out under the control program's name.
    command(probe, "a", "send");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x20));
    EXPECT_EQ(find(probe.received(), MSG_TEST_TWO, 0x20)->dest, "PROBE");
    command(probe, "b", "data");
    ASSERT_TRUE(wait_message(probe, MSG_IO_SET_REAL, 0));
    const BusMessage *set = find(probe.received(), MSG_IO_SET_REAL, 0);
    NET_IO_Real r;
    ASSERT_EQ(set->data.size(), sizeof r);
    memcpy(&r, set->data.data(), sizeof r);
    EXPECT_STREQ(r.name, "from-b");
    EXPECT_EQ(r.val, 7.25);

    // Every child gets a line for every bus message, the probe's and the program's own.
    for (const char *child : {"a", "b"}) {
        EXPECT_TRUE(wait_until([&] {
            return child_input(child).find("\nMSG_IO_SET_REAL,PROBE,,0x00000001,b:data,1\n") !=
                   std::string::npos;
        })) << child;
    }

    // A line on stderr becomes a monitor message; one beginning with "-" an error.
    command(probe, "a", "note");
    command(probe, "b", "fail");
    ASSERT_TRUE(probe.wait_for([&](const auto &ms) {
        return monitor(ms, "a note from a", 0) && monitor(ms, "trouble in b", 1);
    }));
    for (const char *child : {"a", "b"}) {
        EXPECT_TRUE(wait_until([&] {
            std::string text = child_input(child);
            return text.find(",KIV-CONTROL,,0x00000001,0,") != std::string::npos &&
                   text.find("a note from a\n") != std::string::npos &&
                   text.find(",KIV-CONTROL,,0x00000001,1,") != std::string::npos;
        })) << child << ": " << child_input(child);
    }
}

TEST_F(ControlStation, CommandsAreSplitAtBlanksAndBadEntriesLeftOut)
{
    start_msgd(st_);
    std::string recorder = script("recorder.sh", RECORDER);
    st_.write_config("[Control;x]\nType = EXTERNAL\nCommand = \"\\t " + recorder +
                     " \\t\\r\\n x  \"\n"
                     "[Control;blank]\nType = External\nCommand = \"  \\t \"\n"
                     "[Control;none]\nType = External\n"
                     "[Control;missing]\nType = External\nCommand = /no/such/program\n");
    Process &control = start_control();
    EXPECT_TRUE(wait_until([&] { return file_exists(st_.path("x.args")); }));
    EXPECT_EQ(read_file(st_.path("x.args")),
              "x\nType,EXTERNAL\nCommand,\t " + recorder + " \t\r\n x  \n");
    std::string err = control.err_text();
    EXPECT_EQ(occurrences(err, "KIV-CONTROL: No command specified (external.cpp:"), 2u) << err;
    EXPECT_NE(err.find("/no/such/program"), std::string::npos) << err;
    EXPECT_TRUE(control.running());
}

// A child that exits is reported with its entry and how it ended, and what it started ends
// with it; the lines it wrote before still go out, and the others go on.
TEST_F(ControlStation, ChildThatExitsIsDroppedAndTheOthersGoOn)
{
    Process &control = start_children({"a", "b"});
    BusProbe probe("PROBE");
    command(probe, "a", "bg");
    int bg = pid_file("a", "bg");
    ASSERT_GT(bg, 0);

    // The lines it wrote just before it ended still go out.
    command(probe, "a", "exit");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x40));
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x41));
    ASSERT_TRUE(probe.wait_for([&](const auto &ms) { return monitor(ms, "last words of a", 1); }));
    ASSERT_TRUE(wait_until([&] {
        return control.err_text().find("Child exited prematurely; deleted: entry a, exited with "
                                       "status 0 (external.cpp:") != std::string::npos;
    })) << control.err_text();
    EXPECT_TRUE(wait_until([&] { return gone(child_pid("a")); })) << "reaped";
    EXPECT_TRUE(wait_until([&] { return ended(bg); })) << "the sleep of a, " << bg;

    command(probe, "b", "send");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x20));
    command(probe, "b", "data");
    ASSERT_TRUE(wait_message(probe, MSG_IO_SET_REAL, 0));
    EXPECT_EQ(occurrences(control.err_text(), "Child exited prematurely; deleted"), 1u);
    EXPECT_TRUE(control.running());

    command(probe, "b", "die");
    EXPECT_TRUE(wait_until([&] {
        return control.err_text().find("Child exited prematurely; deleted: entry b, killed by "
                                       "signal 9 (Killed) (") != std::string::npos;
    })) << control.err_text();
    EXPECT_TRUE(control.running());
}

// Stopping gives every child, and what each started, one grace together before SIGKILL, not
// one after another.
TEST_F(ControlStation, StoppingEndsEveryChildAndWhatItStartedInOneGrace)
{
    start_msgd(st_);
    std::string stubborn = script("stubborn.sh", STUBBORN);
    std::string conf;
    const std::vector<std::string> names = {"s1", "s2", "s3", "s4"};
    for (const std::string &n : names)
        conf += "[Control;" + n + "]\nType = External\nCommand = " + stubborn + " " + n + "\n";
    configure({"a"}, conf);
    BusProbe probe("PROBE");
    Process &control = start_control();
    wait_headers("a");
    command(probe, "a", "bg");
    std::vector<int> pids = {child_pid("a"), pid_file("a", "bg")};
    for (const std::string &n : names) {
        pids.push_back(pid_file(n, "pid"));
        pids.push_back(pid_file(n, "bg"));
    }
    for (int pid : pids)
        ASSERT_GT(pid, 0);

    auto t0 = std::chrono::steady_clock::now();
    control.signal(SIGTERM);
    EXPECT_EQ(control.wait_exit(), 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // One grace of 2 s for all four; one after another would take 8 s.
    EXPECT_LT(took, 5.0);
    for (int pid : pids)
        EXPECT_TRUE(ended(pid)) << pid;
}

TEST_F(ControlStation, BadLinesAreReportedAndSendNothing)
{
    start_msgd(st_);
    configure({"a"});
    BusProbe probe("PROBE");
    Process &control = start_control();
    wait_headers("a");

    command(probe, "a", "bad");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x99)); // the good line after the bad ones
    std::string err = control.err_text();
    for (const char *report : {"Error parsing message:  (external.cpp:",
                               "Unable to find message MSG_NOPE, from string: MSG_NOPE,a,,0 (",
                               "Error parsing message: MSG_LOG_FLUSH,a (",
                               "Error parsing message: MSG_IO_SET_REAL,x,PROBE,0,onlyname: "})
        EXPECT_NE(err.find(report), std::string::npos) << report << "\n" << err;
    for (const BusMessage &m : probe.received()) {
        bool resend = m.type == MSG_IO_RESEND_REAL || m.type == MSG_IO_RESEND_DIGITAL;
        if (m.source == "KIV-CONTROL" && !resend) {
            EXPECT_EQ(m.type, MSG_TEST_TWO) << "nothing of a bad line is sent";
        }
    }
}

// Reports quote a bad line with its control characters escaped, a zero byte included, and
// name the reason; a child that floods bad lines gets ten reports and then a count.
TEST_F(ControlStation, BadLineReportsAreEscapedAndLimited)
{
    st_.set_fast_clock(10); // the minute of suppressed reports passes in 6 s
    Process &control = start_children({"a", "b"});
    BusProbe probe("PROBE");

    command(probe, "a", "nul");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x98));
    std::string err = control.err_text();
    EXPECT_NE(err.find("Error parsing message: MSG_LOG_FLUSH,a\\x00b,,0: the line holds a zero "
                       "byte (external.cpp:"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Unable to find message MSG_\\x1b[2J, from string: MSG_\\x1b[2J,a,,0 ("),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find('\033'), std::string::npos);

    command(probe, "b", "badflood");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x97));
    EXPECT_TRUE(wait_until([&] {
        return control.err_text().find("Child b: 290 report(s) of bad lines suppressed (") !=
               std::string::npos;
    })) << control.err_text();
    err = control.err_text();
    EXPECT_EQ(occurrences(err, "Unable to find message MSG_NOPE_"), 10u);
    EXPECT_EQ(occurrences(err, "Child b writes too many bad lines; their reports are suppressed "
                               "for the rest of the minute"),
              1u)
        << err;
    EXPECT_NE(err.find("MSG_NOPE_9,"), std::string::npos) << "the first ten are shown";
}

// Bus names reach the children escaped like texts, so that a line always splits at every
// comma, and a destination written back escaped reaches that name.
TEST_F(ControlStation, BusNamesReachChildrenEscaped)
{
    start_msgd(st_);
    configure({"a"});
    BusProbe probe("P\\OBE");
    ASSERT_TRUE(probe.connected());
    start_control();
    wait_headers("a");
    command(probe, "a", "reply");
    EXPECT_TRUE(wait_until([&] {
        return child_input("a").find("\nMSG_IO_SET_REAL,P\\\\OBE,,0x00000001,a:reply,1\n") !=
               std::string::npos;
    })) << child_input("a");
    EXPECT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x21));
}

TEST_F(ControlStation, LongLinesAreTakenWholeOrDroppedWhole)
{
    start_msgd(st_);
    configure({"a"});
    BusProbe probe("PROBE");
    Process &control = start_control();
    wait_headers("a");

    // Longer than the first line buffer: taken whole.
    command(probe, "a", "long");
    ASSERT_TRUE(probe.wait_for([&](const auto &ms) {
        return monitor(ms, std::string(5999, '0') + "7", 0);
    }));
    // Longer than any buffer: dropped whole and reported; the next line goes out.
    command(probe, "a", "huge");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x77));
    EXPECT_TRUE(wait_until([&] {
        return control.err_text().find("Child a: 1 line(s) longer than 1048576 bytes dropped") !=
               std::string::npos;
    })) << control.err_text();
    EXPECT_EQ(control.err_text().find("Unable to find message xxx"), std::string::npos)
        << "no piece of the long line was taken as a line";

    // A line of exactly 1 MiB is taken; one byte more is too long.
    command(probe, "a", "exact");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x7a));
    EXPECT_NE(find(probe.received(), MSG_TEST_TWO, 0x78), nullptr) << control.err_text();
    EXPECT_EQ(find(probe.received(), MSG_TEST_TWO, 0x79), nullptr);
    EXPECT_TRUE(wait_until([&] {
        return control.err_text().find("Child a: 1 line(s) longer than 1048576 bytes dropped") !=
               control.err_text().rfind("Child a: 1 line(s) longer than 1048576 bytes dropped");
    })) << control.err_text();
}

TEST_F(ControlStation, FloodingChildCannotStarveTheOthers)
{
    start_msgd(st_);
    configure({"a", "b"});
    BusProbe probe("PROBE");
    start_control();
    wait_headers("a");
    wait_headers("b");

    command(probe, "a", "flood");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x55));
    command(probe, "b", "send");
    ASSERT_TRUE(wait_message(probe, MSG_TEST_TWO, 0x20));
    // b's answer overtook the rest of the flood: one line per child and pass.
    size_t flood_before = 0;
    for (const BusMessage &m : probe.received()) {
        if (m.flags == 0x20)
            break;
        flood_before += m.flags == 0x55;
    }
    EXPECT_LT(flood_before, 20000u);
    EXPECT_TRUE(probe.wait_for([&](const auto &ms) {
        size_t n = 0;
        for (const BusMessage &m : ms)
            n += m.type == MSG_TEST_TWO && m.flags == 0x55;
        return n == 20000;
    }, 60.0)) << "and every line of the flood went out";
}

TEST_F(ControlStation, ChildThatDoesNotReadCannotBlockTheStation)
{
    start_msgd(st_);
    std::string deaf = script("deaf.sh", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/deaf.pid\"\n"
                                         "exec sleep 100000\n");
    std::string reader = script("reader.sh", "#!/bin/sh\nexec cat > \"$(dirname \"$0\")/b.in\"\n");
    st_.write_config("[Control;deaf]\nType = External\nCommand = " + deaf +
                     "\n[Control;b]\nType = External\nCommand = " + reader + "\n");
    BusProbe probe("PROBE");
    Process &control = start_control();

    // Far more than the deaf child's pipe and buffer hold, sent in batches that the reading
    // child takes in before the next, so that it keeps up however loaded the machine is.
    NET_LOG_MonitorMessage mm = {};
    memset(mm.msg, 'm', 8000);
    const int count = 200, batch = 40;
    for (int i = 0; i < count; ++i) {
        mm.msgtime = i;
        ASSERT_TRUE(probe.send(MSG_LOG_MONITOR, 1, nullptr, mm));
        if ((i + 1) % batch == 0) {
            ASSERT_TRUE(wait_until([&] {
                return occurrences(child_input("b"), "MSG_LOG_MONITOR,PROBE,,") == size_t(i + 1);
            }, 60.0)) << occurrences(child_input("b"), "MSG_LOG_MONITOR,PROBE,,");
        }
    }
    // One report of it, naming the entry, and no other.
    std::string err = control.err_text();
    EXPECT_EQ(occurrences(err, "Child deaf does not take its input (not read fast enough)"), 1u)
        << err;
    EXPECT_EQ(occurrences(err, "\n"), 2u) << err;
    EXPECT_TRUE(control.running());
    probe.sync();
}

TEST_F(ControlStation, RemoteHostNamesTheServer)
{
    st_.write_config("[Global]\nServer;TCPPort = 0\n");
    Process &msgd = start_msgd(st_);
    std::smatch m;
    std::string err;
    ASSERT_TRUE(wait_until([&] {
        err = msgd.err_text();
        return std::regex_search(err, m, std::regex("listening on TCP 127\\.0\\.0\\.1 port ([0-9]+)"));
    })) << err;
    std::string hello = script("hello.sh", "#!/bin/sh\necho hello over tcp >&2\nexec cat >/dev/null\n");
    st_.write_config("[Global]\nRemoteHost = 127.0.0.1:" + m[1].str() +
                     "\n[Control;hello]\nType = External\nCommand = " + hello + "\n");
    BusProbe probe("PROBE");
    start_control();
    EXPECT_TRUE(probe.wait_for([&](const auto &ms) { return monitor(ms, "hello over tcp", 0); }));
    EXPECT_TRUE(std::regex_search(msgd.err_text(),
                                  std::regex("\"KIV-CONTROL\", connection [0-9]+ \\(127\\.0\\.0\\.1:")))
        << msgd.err_text();
}

TEST_F(ControlStation, StoppingTheServerEndsControlAndItsChildren)
{
    Process &msgd = start_msgd(st_);
    configure({"a", "b"});
    Process &control = start_control();
    int a = child_pid("a"), b = child_pid("b");
    msgd.stop();
    EXPECT_EQ(control.wait_exit(), 0) << control.err_text();
    EXPECT_TRUE(gone(a) && gone(b));
}

TEST_F(ControlStation, SigtermEndsItCleanly)
{
    start_msgd(st_);
    configure({"a", "b"});
    Process &control = start_control();
    int a = child_pid("a"), b = child_pid("b");
    control.signal(SIGTERM);
    EXPECT_EQ(control.wait_exit(), 0);
    EXPECT_TRUE(gone(a) && gone(b));
    EXPECT_EQ(control.err_text(), "KIV-CONTROL: start-up complete\n");
}

} // namespace
