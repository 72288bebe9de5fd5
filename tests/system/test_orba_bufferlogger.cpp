// kiv2.orba_bufferlogger against the real message server: the averages of the real kiv2.orba3w
// (on the simulated photometer) in the ring and the CSV file, PSAP and PSAP3 averages sent by
// a test-side client, the tag that selects the sources, the file that cannot be written, and
// the start-up failures. The files are real files in the station's directory.
#include "test_orba3w.h"

#include "net_ds/psap.h"
#include "util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sys/stat.h>

using namespace kiv2test;

namespace {

constexpr double M = MISSING_VALUE;
constexpr double T0 = 1.8e9;
const char HEADER[] = "DateTime,SystemFlags,ORBAFlags,BaB,BaG,BaR,IrB,IrG,IrR,Q,Tsample,Tcase";

// The CSV's date column of `t`.
std::string stamp(double t)
{
    time_t s = time_t(t);
    struct tm tm = {};
    gmtime_r(&s, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// An outside photometer client on the bus: a link that registers with the given tag.
class OutsideClient {
public:
    OutsideClient(const std::string &name, const char *tag) : probe_(name)
    {
        NET_SERVER_InstrumentInfo ii;
        KIVMSG_register_init(&ii);
        UTIL_strncpynt(ii.type, "psap", sizeof ii.type);
        UTIL_strncpynt(ii.display_name, name.c_str(), sizeof ii.display_name);
        if (tag)
            UTIL_strncpynt(ii.tags[0].tag, tag, sizeof ii.tags[0].tag);
        registered_ = probe_.connected() && KIVMSG_register_instrument(probe_.link(), &ii);
    }
    bool registered() const { return registered_; }
    template <class T> bool send(int type, const T &data) { return probe_.send(type, 1, nullptr, data); }
    bool send_empty(int type) { return probe_.send(type, 1, nullptr); }
    bool sync() { return probe_.sync(); }

private:
    BusProbe probe_;
    bool registered_ = false;
};

class BufferLogger : public OrbaStation {
protected:
    std::string csv() const { return st.path("out/orba.csv"); }
    void SetUp() override
    {
        OrbaStation::SetUp();
        mkdir(st.path("out").c_str(), 0755);
    }
    // The logger as "BUF" with `keys`; waits for its start-up.
    Process &logger(const std::string &keys, const std::string &other_sections = "")
    {
        st.write_config(other_sections + "[BUF]\n" + keys);
        Process &p = st.start("kiv2.orba_bufferlogger", {"BUF"});
        EXPECT_TRUE(p.wait_stderr("BUF: start-up complete")) << p.err_text();
        return p;
    }
    // Waits until the file holds `rows` rows after its header.
    bool wait_rows(size_t rows, const std::string &path = "")
    {
        const std::string &f = path.empty() ? csv() : path;
        return wait_until([&] { return file_exists(f) && text_lines(read_file(f)).size() == rows + 1; });
    }
};

// The real photometer's averages: with BufferSize 3, five averages leave the third to the
// fifth, oldest first, each with the latest instant's flags. The logger registers nothing.
TEST_F(BufferLogger, KeepsTheLatestOrbaAveragesOldestFirst)
{
    instrument();
    std::string orba = "[ORBA]\nPort = " + dev->port("9600,8,N,1") + "\nTags = psap\n";
    Process &buf = logger("BufferSize = 3\nFile = " + csv() + "\n", orba);
    Process &client = st.start("kiv2.orba3w", {"ORBA"});
    ASSERT_TRUE(client.wait_stderr("ORBA: start-up complete")) << client.err_text();
    ASSERT_TRUE(more_instants(3));
    // Boundaries until the client has sent five averages; the file follows each of them.
    for (int k = 0; count(MSG_ORBA3W_AVERAGE) < 5; ++k) {
        ASSERT_LT(k, 8);
        size_t before = count(MSG_ORBA3W_AVERAGE);
        ASSERT_TRUE(send_new_average(*probe, T0 + 60 * k));
        ASSERT_TRUE(more_instants(2));
        size_t now = count(MSG_ORBA3W_AVERAGE);
        if (now > before) {
            ASSERT_TRUE(wait_rows(std::min<size_t>(now, 3))) << read_file(csv());
        }
    }
    std::vector<NET_ORBA3W_Avg> avgs = from_client<NET_ORBA3W_Avg>(MSG_ORBA3W_AVERAGE);
    ASSERT_EQ(avgs.size(), 5u);
    ASSERT_TRUE(wait_until([&] {
        auto l = text_lines(read_file(csv()));
        return l.size() == 4 && l[3].rfind(stamp(avgs[4].start_time), 0) == 0;
    })) << read_file(csv());
    auto l = text_lines(read_file(csv()));
    EXPECT_EQ(l[0], HEADER);
    for (size_t i = 0; i < 3; ++i) {
        const NET_ORBA3W_Avg &a = avgs[2 + i];
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l[1 + i], m, std::regex("^" + stamp(a.start_time) +
                                                               ",[0-9A-F]{4},([0-9A-F]{4}),")))
            << l[1 + i];
        unsigned row_flags = unsigned(std::stoul(m[1].str(), nullptr, 16));
        EXPECT_EQ(row_flags, unsigned(last_instant().flags)) << "the instant's flags, not FFFF";
        EXPECT_EQ(std::count(l[1 + i].begin(), l[1 + i].end(), ','), 11) << l[1 + i];
    }
    EXPECT_TRUE(buf.running());
    ASSERT_TRUE(probe->sync());
    EXPECT_GE(probe->count(MSG_SERVER_INSTRUMENTINFO, "ORBA"), 1u);
    EXPECT_EQ(probe->count(MSG_SERVER_INSTRUMENTINFO, "BUF"), 0u) << "a listener registers no instrument";
    client.stop();
}

// PSAP and PSAP3 averages from any source when the tag is empty: the latest instant's flow and
// transmittance, temperatures missing; a one-wavelength row has only BaG, IrG and Q.
TEST_F(BufferLogger, PsapAveragesTakeTheLatestInstant)
{
    logger("File = " + csv() + "\nTag;ORBA = \"\"\nMVCMode = blank\n");
    OutsideClient psap("PSAP", nullptr);
    ASSERT_TRUE(psap.registered());

    NET_PSAP_Avg early = {T0, 1.23e-5, 1e-7};
    ASSERT_TRUE(psap.send(MSG_PSAP_AVERAGE, early));
    ASSERT_TRUE(wait_rows(1));
    EXPECT_EQ(text_lines(read_file(csv()))[1], stamp(T0) + ",0000,FFFF,,0012.30,,,,,,,") << "before any instant";

    ASSERT_TRUE(psap.send_empty(MSG_PSAP_INSTANT)); // without data: ignored
    NET_PSAP_Instant in = {};
    in.tr = 0.8765432;
    in.Q_slpm = 1.5;
    ASSERT_TRUE(psap.send(MSG_PSAP_INSTANT, in));
    ASSERT_TRUE(psap.send_empty(MSG_PSAP_AVERAGE));
    NET_PSAP_Avg avg = {T0 + 60.9, 2e-6, 1e-7};
    ASSERT_TRUE(psap.send(MSG_PSAP_AVERAGE, avg));
    ASSERT_TRUE(wait_rows(2));
    EXPECT_EQ(text_lines(read_file(csv()))[2],
              stamp(T0 + 60) + ",0000,FFFF,,0002.00,,,00.8765432,,1.500,,");

    NET_PSAP3_Instant in3 = {};
    in3.Q = 0.75;
    ASSERT_TRUE(psap.send(MSG_PSAP3_INSTANT, in3));
    NET_PSAP3_Avg avg3 = {T0 + 120, {1e-6, M, 3e-6}, {0.9, 0.8, M}};
    ASSERT_TRUE(psap.send(MSG_PSAP3_AVERAGE, avg3));
    ASSERT_TRUE(wait_rows(3));
    EXPECT_EQ(text_lines(read_file(csv()))[3],
              stamp(T0 + 120) + ",0000,FFFF,0001.00,,0003.00,00.9000000,00.8000000,,0.750,,");
}

// The default tag "psap" admits only the sources that carry it; a relative "File" is taken
// under the station's root.
TEST_F(BufferLogger, DefaultTagAdmitsOnlyPsapSources)
{
    logger("File = out/orba.csv\n");
    OutsideClient other("OTHER", "neph");
    OutsideClient tagged("PSAP", "psap");
    ASSERT_TRUE(other.registered());
    ASSERT_TRUE(tagged.registered());
    ASSERT_TRUE(other.sync());
    ASSERT_TRUE(tagged.sync());
    NET_PSAP_Avg a = {T0, 1e-6, 0};
    ASSERT_TRUE(other.send(MSG_PSAP_AVERAGE, a));
    a.start_time = T0 + 60;
    ASSERT_TRUE(tagged.send(MSG_PSAP_AVERAGE, a));
    ASSERT_TRUE(wait_rows(1));
    ASSERT_TRUE(other.sync());
    EXPECT_EQ(text_lines(read_file(csv()))[1].substr(0, 19), stamp(T0 + 60));
}

// A file that cannot be written is reported at each average, the averages kept and written
// once it can be; without "File" nothing is written at all.
TEST_F(BufferLogger, UnwritableFileIsRetriedAndNoFileWritesNothing)
{
    std::string path = st.path("later/orba.csv");
    Process &p = logger("File = " + path + "\nTag;ORBA = \"\"\n");
    OutsideClient psap("PSAP", nullptr);
    for (int k = 0; k < 2; ++k) {
        NET_PSAP_Avg a = {T0 + 60 * k, 1e-6, 0};
        ASSERT_TRUE(psap.send(MSG_PSAP_AVERAGE, a));
        ASSERT_TRUE(wait_until([&] {
            return occurrences(p.err_text(), "Can't open output file " + path + ": ") == size_t(k + 1);
        })) << p.err_text();
    }
    mkdir(st.path("later").c_str(), 0755);
    NET_PSAP_Avg a = {T0 + 120, 1e-6, 0};
    ASSERT_TRUE(psap.send(MSG_PSAP_AVERAGE, a));
    ASSERT_TRUE(wait_rows(3, path)) << read_file(path);
    EXPECT_EQ(list_dir(st.path("later")), std::vector<std::string>{"orba.csv"}) << "no temporary left";
    p.stop();

    Process &none = logger("Tag;ORBA = \"\"\n");
    OutsideClient psap2("PSAP2", nullptr);
    ASSERT_TRUE(psap2.send(MSG_PSAP_AVERAGE, a));
    ASSERT_TRUE(psap2.sync());
    ASSERT_TRUE(none.running());
    EXPECT_TRUE(list_dir(st.path("out")).empty());
}

// Start-up failures: no argument, no section of the prefix, a ring that cannot be had.
TEST_F(BufferLogger, StartUpFailures)
{
    const struct {
        std::vector<std::string> args;
        std::string config;
        int code;
        std::string text;
    } cases[] = {
        {{}, "", 1, "Usage: "},
        {{"BUF"}, "[OTHER]\nFile = x\n", 2, "Unable to find prefix \"BUF\", aborting"},
        {{"BUF"}, "[BUF]\nBufferSize = 2000000000000\nFile = x\n", 2, "assertion failed"},
    };
    // Under the address sanitizer a huge allocation fails as in a normal build, not fatally.
    const char *asan = getenv("ASAN_OPTIONS");
    st.set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":allocator_may_return_null=1");
    for (const auto &c : cases) {
        st.write_config(c.config);
        Process &p = st.start("kiv2.orba_bufferlogger", c.args);
        EXPECT_EQ(p.wait_exit(), c.code) << c.text;
        EXPECT_NE(p.err_text().find(c.text), std::string::npos) << p.err_text();
    }
}

} // namespace
