// The device simulator through the real serial server: the template instrument's profile,
// reply rules with values, captures and checksums, streams, faults, the speed gate, replies at
// the pace of the line, the photometer resting while its line is hung up, the log and its
// rotation, and the control client.
#include "harness.h"
#include "sim_device.h"

#include "serialcom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace kiv2test;

namespace {

class SerialSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        st.export_env();
        start_seriald(st);
    }
    void TearDown() override { SERIALCOM_disconnect(&link); }

    void start(const std::string &profile_path, const std::string &settings = "9600",
               const std::vector<std::string> &options = {})
    {
        dev = std::make_unique<SimDevice>(st, "dev", profile_path, options);
        ASSERT_TRUE(open_serial(link, dev->port(settings)));
    }
    std::string ask(const char *question, const char *term = "\r\n", double timeout = 5.0)
    {
        EXPECT_TRUE(SERIALCOM_write_string_blocking(&link, question, -1));
        return read_segment(link, term, timeout, 1.0);
    }
    void set_speed(DWORD baud)
    {
        SERIALD_port_params pp = {baud, 8, 0, 1, 0};
        ASSERT_TRUE(SERIALCOM_set_port_params(&link, &pp));
    }

    Station st;
    std::unique_ptr<SimDevice> dev;
    SERIALCOM_link link = {};
};

TEST_F(SerialSim, TemplateInstrumentAnswersEachPollWithOneNumber)
{
    start(std::string(KIV2_SOURCE_DIR) + "/sim/profiles/inst_skel.sim");
    EXPECT_EQ(ask("Poll instrument\r\n", "\n\r"), "12.5");
    EXPECT_EQ(ask("Poll instrument\r\n", "\n\r"), "12.5");
    dev->must("set reading 20.25");
    EXPECT_EQ(ask("Poll instrument\r\n", "\n\r"), "20.25");
    EXPECT_EQ(ask("Something else\r\n", "\n\r", 0.5), "(failed)");
    std::string log = dev->log();
    EXPECT_NE(log.find("< \"Poll instrument\\r\\n\""), std::string::npos) << log;
    EXPECT_NE(log.find("> \"20.25\\n\\r\""), std::string::npos) << log;
    EXPECT_NE(log.find("# settings 9600,8,N,1 raw"), std::string::npos) << log;
}

unsigned nmea_sum(const std::string &body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    return sum;
}

TEST_F(SerialSim, RulesRenderValuesCapturesAndChecksums)
{
    start(SimDevice::write_profile(st, "rules", R"(# rules of every kind
eol "\r\n"
counter n 1
random r 10 20
value v 7
on /RD([0-9])\r/ line "R{$1}={v:%05.2f}"
on "CNT\r" line "{n}"
on "GPS\r" line "$GPXXX,{n:%03d},A*{sum:xor8}"
on "RAND\r" line "{r:%.3f}"
on "TWO\r" line "first" "second"
on "PROMPT\r" send "AS>"
)"));
    EXPECT_EQ(ask("RD3\r"), "R3=07.00");
    EXPECT_EQ(ask("CNT\r"), "1");
    EXPECT_EQ(ask("CNT\r"), "2");
    char want[64];
    snprintf(want, sizeof want, "$GPXXX,003,A*%02X", nmea_sum("GPXXX,003,A"));
    EXPECT_EQ(ask("GPS\r"), want);
    dev->must("badsum on");
    snprintf(want, sizeof want, "$GPXXX,004,A*%02X", nmea_sum("GPXXX,004,A") ^ 0xFF);
    EXPECT_EQ(ask("GPS\r"), want);
    double r = atof(ask("RAND\r").c_str());
    EXPECT_GE(r, 10.0);
    EXPECT_LE(r, 20.0);
    EXPECT_EQ(ask("TWO\r"), "first");
    EXPECT_EQ(read_segment(link, "\r\n"), "second");
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, "PROMPT\r", -1));
    std::string got;
    char buf[16];
    EXPECT_TRUE(wait_until([&] {
        int n = SERIALCOM_read_new(&link, buf, sizeof buf);
        got.append(buf, n > 0 ? (size_t)n : 0);
        return got == "AS>";
    })) << got;
    EXPECT_EQ(dev->command("set nosuch 1").compare(0, 5, "error"), 0);
}

TEST_F(SerialSim, StreamsAndTheirFaults)
{
    start(SimDevice::write_profile(st, "stream", R"(eol "\n\r"
counter n 1
every 0.1 line "S,{n:%04d}" after 0
)"));
    EXPECT_EQ(read_segment(link, "\n\r").compare(0, 2, "S,"), 0);
    dev->must("silence on");
    ASSERT_TRUE(SERIALCOM_flush(&link, 5.0, 0.5));
    EXPECT_EQ(read_segment(link, "\n\r", 0.5), "(failed)");
    dev->must("silence off");
    dev->must("garbage on");
    ASSERT_TRUE(SERIALCOM_flush(&link, 1.0, 0.0));
    std::string line = read_segment(link, "\n\r");
    EXPECT_EQ(line.size(), 6u) << "garbage keeps the length and the line end";
    EXPECT_NE(line.compare(0, 2, "S,"), 0) << line;
    dev->must("garbage off");
    dev->must("truncate 4");
    ASSERT_TRUE(SERIALCOM_flush(&link, 1.0, 0.0));
    char buf[64];
    std::string got;
    EXPECT_TRUE(wait_until([&] {
        int n = SERIALCOM_read_new(&link, buf, sizeof buf);
        got.append(buf, n > 0 ? (size_t)n : 0);
        return got.size() >= 8;
    }));
    EXPECT_EQ(got.substr(0, 2), "S,");
    EXPECT_EQ(got.find('\n'), std::string::npos) << "truncated before the line end";
}

// The photometer reports by itself once shown; while its owner has the port closed (the line
// hung up) it rests instead of waking for reports it cannot send, and reports on once the
// port is open again.
TEST_F(SerialSim, AReportingPhotometerRestsWhileItsLineIsHungUp)
{
    start(std::string(KIV2_SOURCE_DIR) + "/sim/profiles/orba3w.sim");
    auto report = [&] { return read_segment(link, "\n\r", 5.0, 2.0, 1024).substr(0, 3); };
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, "show\r", -1));
    EXPECT_EQ(report(), "03,");
    SERIALCOM_disconnect(&link);
    ASSERT_TRUE(wait_until([&] { return dev->hangups() >= 1; }));
    double before = dev->process().cpu_seconds();
    usleep(1500000); // a simulator that spins would burn all of this
    EXPECT_LT(dev->process().cpu_seconds() - before, 0.5) << "CPU seconds used in 1.5 s";
    ASSERT_TRUE(open_serial(link, dev->port("9600")));
    EXPECT_EQ(report(), "03,");
}

TEST_F(SerialSim, ADeviceWithOneSpeedAnswersOnlyAtThatSpeed)
{
    start(SimDevice::write_profile(st, "gate", "baud 4800\non \"Q\\r\" line \"OK\"\n"), "9600");
    std::string at_9600 = ask("Q\r", "\r\n", 1.0);
    EXPECT_NE(at_9600, "OK");
    SERIALD_port_params pp = {4800, 8, 0, 1, 0};
    ASSERT_TRUE(SERIALCOM_set_port_params(&link, &pp));
    ASSERT_TRUE(SERIALCOM_flush(&link, 1.0, 0.2));
    EXPECT_EQ(ask("Q\r"), "OK");
}

// The simulator's own log, line by line: its time stamp (clock seconds since its start) and
// the rest ("< ...", "> ...", "# ...").
std::vector<std::pair<double, std::string>> log_lines(const std::string &log)
{
    std::vector<std::pair<double, std::string>> out;
    size_t at = 0;
    for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = log.substr(at, end - at);
        size_t blank = line.find(' ');
        if (blank != std::string::npos)
            out.emplace_back(atof(line.c_str()), line.substr(blank + 1));
    }
    return out;
}

// The stamps of the log lines that begin with `prefix`, in order.
std::vector<double> stamps(const std::string &log, const std::string &prefix)
{
    std::vector<double> out;
    for (const auto &line : log_lines(log))
        if (line.second.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line.first);
    return out;
}

// Each byte a device sends takes one character time at the applied line settings (ten bits
// at 8,N,1), one output after the other, and a profile's reply delay comes before that. The
// times are the simulator's own log stamps (received bytes are stamped with the time the
// reply counts from, to the millisecond), so a slow machine can only make them longer; the
// upper bound is the time the same reply takes at a speed eight times lower.
TEST_F(SerialSim, RepliesLeaveAtThePaceOfTheLine)
{
    const std::string body(200, 'x');
    start(SimDevice::write_profile(st, "paced", "eol \"\\r\\n\"\nvalue body " + body +
                                                    "\non \"Q\\r\" line \"{body}\"\n"));
    const double bytes = body.size() + 2, slack = 0.002;
    const double at_9600 = bytes * 10 / 9600, at_1200 = bytes * 10 / 1200;

    EXPECT_EQ(ask("Q\r"), body);
    set_speed(1200);
    EXPECT_EQ(ask("Q\r", "\r\n", 10.0), body);
    // Two questions at once: the second answer waits for the first to cross the line.
    set_speed(9600);
    ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, "Q\rQ\r", -1));
    EXPECT_EQ(read_segment(link, "\r\n"), body);
    EXPECT_EQ(read_segment(link, "\r\n"), body);
    // The instrument's own time to answer comes first.
    dev->must("delay 0.3");
    EXPECT_EQ(ask("Q\r"), body);
    EXPECT_EQ(dev->command("delay -1").compare(0, 5, "error"), 0);

    std::string log = dev->log();
    std::vector<double> one = stamps(log, "< \"Q\\r\""), two = stamps(log, "< \"Q\\rQ\\r\""),
                        out = stamps(log, "> \"x");
    ASSERT_EQ(one.size(), 3u) << log;
    ASSERT_EQ(two.size(), 1u) << log;
    ASSERT_EQ(out.size(), 5u) << log;
    EXPECT_GE(out[0] - one[0], at_9600 - slack) << log;
    EXPECT_LT(out[0] - one[0], at_1200) << log;
    EXPECT_GE(out[1] - one[1], at_1200 - slack) << log;
    EXPECT_GE(out[2] - two[0], at_9600 - slack) << log;
    EXPECT_GE(out[3] - two[0], 2 * at_9600 - slack) << log;
    EXPECT_GE(out[4] - one[2], 0.3 + at_9600 - slack) << log;
}

// A stream faster than the line can carry piles up only to the device's buffer; past it the
// output is dropped, and the log says so once.
TEST_F(SerialSim, OutputFasterThanTheLineIsCutAtTheDevicesBuffer)
{
    start(SimDevice::write_profile(st, "flood", "value body " + std::string(1000, 'z') +
                                                    "\nevery 0.005 line \"{body}\" after 0\n"),
          "1200");
    ASSERT_TRUE(wait_until([&] {
        return dev->log().find("wait for the line already") != std::string::npos;
    })) << dev->log();
    std::string log = dev->log();
    size_t first = log.find("wait for the line already");
    EXPECT_EQ(log.find("wait for the line already", first + 1), std::string::npos) << log;
    // At 1200 baud a line carries 120 bytes a second: the first lines at most have gone.
    EXPECT_LE(atol(dev->status("sent").c_str()), 4000) << dev->command("status");
}

// The byte log keeps a bounded size: past its bound the file becomes LOG.1 (the older one
// goes) and a new one begins, also when the simulator starts on a log already past it.
TEST_F(SerialSim, ByteLogRotatesAtItsBound)
{
    std::string log = st.path("logs/dev.bytes");
    write_file(log, std::string(5000, '#') + "\n");
    start(SimDevice::write_profile(st, "quiet", ""), "9600", {"-s", "4k"});
    EXPECT_EQ(read_file(log + ".1"), std::string(5000, '#') + "\n") << "rotated at the start";

    const int chunks = 40;
    for (int i = 0; i < chunks; ++i) {
        char head[32];
        snprintf(head, sizeof head, "chunk %02d ", i);
        std::string chunk = head + std::string(300, 'y') + "\r";
        ASSERT_TRUE(SERIALCOM_write_string_blocking(&link, chunk.c_str(), -1));
        ASSERT_TRUE(wait_until([&] { return dev->log().find(head) != std::string::npos; }))
            << head;
    }
    std::string now = read_file(log), old = read_file(log + ".1");
    EXPECT_LE(now.size(), 4096u);
    EXPECT_LE(old.size(), 4096u);
    EXPECT_GT(old.size(), 2048u) << "the old file ran close to the bound";
    EXPECT_FALSE(file_exists(log + ".2"));
    EXPECT_EQ(now.find("chunk 00"), std::string::npos);
    EXPECT_EQ(old.find("chunk 00"), std::string::npos);
    // The two files hold the latest lines, in order, none cut.
    std::string both = old + now;
    size_t last = both.find("chunk 39");
    ASSERT_NE(last, std::string::npos) << both;
    EXPECT_LT(both.find("chunk 38"), last);
    for (const auto &line : log_lines(both)) {
        if (line.second[0] == '<') {
            EXPECT_EQ(line.second.back(), '"') << line.second;
        }
    }

    Process &bad = st.start("kiv2.sim", {"-s", "4q", SimDevice::write_profile(st, "x", "")});
    EXPECT_EQ(bad.wait_exit(), 1);
    EXPECT_NE(bad.err_text().find("bad log size \"4q\""), std::string::npos) << bad.err_text();
}

TEST_F(SerialSim, BadProfilesAreRefusedWithFileAndLine)
{
    const struct {
        const char *text, *message;
    } bad[] = {
        {"on \"Q\" line \"{nosuch}\"\n", ":1: unknown value {nosuch}"},
        {"value v 1\n\non \"Q\" line \"{v:%s}\"\n", ":3: bad number format in {v:%s}"},
        {"on /(/ line \"x\"\n", ":1: bad regex"},
        {"every 0 line \"x\"\n", ":1: expected a period"},
        {"eol \"\\q\"\n", ":1: unknown escape \\q"},
        {"eol \"\\x4\"\n", ":1: \\x needs two hexadecimal digits"},
        {"eol \"\\xg1\"\n", ":1: \\x needs two hexadecimal digits"},
        {"status\n", ":1: \"status\" is not allowed here"},
        {"on \"Q\" line \"x\" delay\n", ":1: unexpected text after the templates"},
        {"delay soon\n", ":1: expected the seconds the device takes to answer"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.text);
        std::string profile = SimDevice::write_profile(st, "bad", b.text);
        Process &p = st.start("kiv2.sim", {profile});
        EXPECT_EQ(p.wait_exit(), 2);
        EXPECT_NE(p.err_text().find(profile + b.message), std::string::npos) << p.err_text();
    }
}

TEST_F(SerialSim, ControlClientSendsOneCommand)
{
    start(SimDevice::write_profile(st, "quiet", ""));
    std::string ctl = st.path("var/run/dev.ctl");
    Process &ok = st.start("kiv2.sim", {"-C", ctl, "status"});
    EXPECT_EQ(ok.wait_exit(), 0);
    EXPECT_EQ(ok.out_text().compare(0, 12, "ok settings="), 0) << ok.out_text();
    Process &bad = st.start("kiv2.sim", {"-C", ctl, "frobnicate"});
    EXPECT_EQ(bad.wait_exit(), 1);
    EXPECT_EQ(bad.out_text(), "error unknown command \"frobnicate\"\n");
    Process &none = st.start("kiv2.sim", {"-C", st.path("var/run/none.ctl"), "status"});
    EXPECT_EQ(none.wait_exit(), 2);
}

} // namespace
