// kiv2.flask against the simulated flask package (the "flask" driver's menu machine) with the
// real servers, mostly on a clock ten times faster than real time: the checks at the start of
// comms, a fill started from the bus with its phases and its record (the position from the
// real GPS client), a fill that ends after a file switch, the plan reset, and the status lines
// that drop comms.
#include "test_small_clients.h"

#include "util.h"

#include <cmath>
#include <regex>
#include <unistd.h>

using namespace kiv2test;

namespace {

constexpr double RATE = 10.0;
const std::string BANNER = "ZEP Programmable Flask Package: ";

class Flask : public SmallClientStation {
protected:
    // The package with `commands` applied and the control program's logging clock; with
    // `gps` also the GPS receiver and its client, whose first fix has come before the flask
    // client starts.
    void start(const std::vector<std::string> &commands, bool gps = false)
    {
        start_station(RATE);
        device("flask", commands);
        std::string others = "[Control;Log]\nType = LOGGING\n";
        if (gps) {
            gps_dev = std::make_unique<SimDevice>(st, "gps",
                                                  KIV2_SOURCE_DIR "/sim/profiles/gps.sim");
            others += "[GPS]\nPort = " + gps_dev->port("4800,8,N,1") + "\n";
        }
        st.write_config(others);
        if (gps) {
            Process &g = st.start("kiv2.gps", {"GPS"});
            ASSERT_TRUE(g.wait_stderr("GPS: start-up complete")) << g.err_text();
            ASSERT_TRUE(probe->wait_type(MSG_GPS_INSTANT, "GPS", 60));
        }
        Process &c = st.start("kiv2.control");
        ASSERT_TRUE(c.wait_stderr("start-up complete")) << c.err_text();
        client("flask", others); // its section, then the same others
    }

    std::vector<NET_FLASK_Status> statuses() const
    {
        return from_client<NET_FLASK_Status>(MSG_FLASK_STATUS);
    }
    std::vector<NET_FLASK_Info> infos() const
    {
        return from_client<NET_FLASK_Info>(MSG_FLASK_INFO);
    }
    // Waits for the `n`th status with comms since the start.
    bool wait_comms(size_t n, double timeout = 60)
    {
        return probe->wait_for([&](auto &) {
            size_t up = 0;
            for (const NET_FLASK_Status &s : statuses())
                up += s.have_comms ? 1 : 0;
            return up >= n && statuses().back().have_comms;
        }, timeout);
    }
    bool comms_down_after(size_t n_statuses, double timeout = 30)
    {
        return probe->wait_for([&](auto &) {
            auto v = statuses();
            for (size_t i = n_statuses; i < v.size(); ++i)
                if (!v[i].have_comms)
                    return true;
            return false;
        }, timeout);
    }
    size_t occurrences(const std::string &text, const std::string &what) const
    {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    }
    void start_sample(int index)
    {
        NET_FLASK_StartSample s = {index};
        ASSERT_TRUE(probe->send(MSG_FLASK_START_SAMPLE, 0, "FLASK", s));
    }
    // Waits for the info that ends the fill of `flask`.
    bool wait_fill_end(int flask)
    {
        return probe->wait_for([&](auto &) {
            auto v = infos();
            return !v.empty() && v.back().active_flask == flask &&
                   v.back().active_state == FLASK_IDLE && double(v.back().fill_times[flask]) > 0;
        }, 60);
    }
    // The record "s" once one is in the files.
    bool wait_fill_record(DataRecord &r, DataFile &f)
    {
        if (!wait_records("s", 1, f))
            return false;
        r = f.of("s").front();
        return true;
    }

    std::unique_ptr<SimDevice> gps_dev;
};

TEST_F(Flask, AChecksumErrorMendsTheMemoryThenTheSystemTestAndSerialNumberRun)
{
    start({"set memory bad", "set sernum 4711"});
    ASSERT_TRUE(wait_comms(1)) << dev->log();
    // At start-up: no comms and no active flask.
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().front().have_comms, FALSE);
    ASSERT_FALSE(infos().empty());
    EXPECT_EQ(infos().front().active_flask, -1);
    EXPECT_DOUBLE_EQ(double(infos().front().fill_times[0]), -1.0);

    NET_FLASK_Status s = statuses().back();
    EXPECT_STREQ(s.sernum, "Serial Number 4711");
    std::string heard = dev->received();
    size_t fix = heard.find("F\rF\rY\r"), test = heard.find("T\rS\r");
    size_t serial = heard.find("H\rN\r");
    ASSERT_NE(fix, std::string::npos) << heard;
    EXPECT_LT(fix, test) << heard;
    EXPECT_LT(test, serial) << heard;
    EXPECT_NE(dev->log().find("memory fixed"), std::string::npos);
    // Mended, it starts no second fix on the next start of comms.
    EXPECT_EQ(occurrences(heard, "F\rF\rY\r"), 1u);
}

TEST_F(Flask, AFillStartedOnTheBusIsFollowedAndLoggedWithThePosition)
{
    start({"set sernum \"47,11\"", "set step 0.5"}, true);
    ASSERT_TRUE(wait_comms(1)) << dev->log();
    dev->must("clear");
    start_sample(12); // no such flask: nothing goes to the device
    start_sample(2);
    ASSERT_TRUE(wait_until([&] { return dev->received().find("Y\r") != std::string::npos; }))
        << dev->received();
    EXPECT_EQ(dev->received(), "Q\rQ\r\rM\rS\r3\rY\r");

    ASSERT_TRUE(wait_fill_end(2)) << dev->log();
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(wait_fill_record(r, f)) << dev->log();
    // The phases of flask 3 in order, each published once it began.
    std::vector<int> phases;
    for (const NET_FLASK_Info &in : infos())
        if (in.active_flask == 2 && (phases.empty() || phases.back() != in.active_state))
            phases.push_back(in.active_state);
    EXPECT_EQ(phases, (std::vector<int>{FLASK_IDLE, FLASK_FLUSH_MANIFOLD, FLASK_FLUSH_FLASK,
                                        FLASK_PRESSURIZE_FLASK, FLASK_IDLE}));
    NET_FLASK_Info last = infos().back();
    EXPECT_DOUBLE_EQ(double(last.flows[2]), 2.1);
    EXPECT_DOUBLE_EQ(double(last.pressures[2]), 35.2);
    EXPECT_NEAR(double(last.fill_times[2]), UTIL_ftime(), 60);
    EXPECT_DOUBLE_EQ(double(last.fill_times[1]), -1.0);

    EXPECT_EQ(f.columns["s"],
              (std::vector<std::string>{"Ff", "Fn", "Q", "P", "LAT", "LON", "ALT"}));
    EXPECT_EQ(f.value(r, "Ff"), "Serial Number 47,11");
    EXPECT_EQ(f.value(r, "Fn"), "02");
    EXPECT_EQ(f.value(r, "Q"), "02.1");
    EXPECT_EQ(f.value(r, "P"), "35.2");
    EXPECT_EQ(f.value(r, "LAT"), "049.2742");
    EXPECT_EQ(f.value(r, "LON"), "0123.1853");
    EXPECT_EQ(f.value(r, "ALT"), "0545.4");
    EXPECT_NEAR(r.epoch, double(last.fill_times[2]), 0.01);
    std::string text;
    for (const std::string &path : data_files(st.datadir()))
        if (path.find("FLASK") != std::string::npos)
            text += read_file(path);
    EXPECT_NE(text.find(",\"Serial Number 47,11\",02,"), std::string::npos)
        << "a comma in the text is quoted";
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 3374 $ Sep 12 2012 17:49:55");
}

// On the real clock (a status line waits up to 5 s): the line that ends a fill, read after a
// file switch arrived, writes its record into the new file.
TEST_F(Flask, AFillEndedAfterASwitchIsWrittenIntoTheNewFile)
{
    start_station();
    std::string script;
    for (const char *l : {"starting sample {n}", "flushing manifold", "flushing sample",
                          "pressurizing flask"})
        script += (script.empty() ? "" : "|") + BANNER + l;
    device("flask", {"set step 0.2", "set script \"" + script + "\""});
    client("flask");
    ASSERT_TRUE(wait_comms(1)) << dev->log();
    start_sample(2);
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        auto v = infos();
        return !v.empty() && v.back().active_state == FLASK_PRESSURIZE_FLASK;
    }, 60));
    // Past its pause (0.5 s), the client waits in its read for the next line when the switch
    // comes.
    usleep(1500000);
    const double switch_time = std::floor(UTIL_ftime());
    ASSERT_TRUE(send_switch_files(*probe, switch_time));
    ASSERT_TRUE(probe->sync());
    dev->must("send \"" + BANNER + "closing valve 3F\\n\\r\"");
    ASSERT_TRUE(wait_fill_end(2)) << dev->log();
    ASSERT_TRUE(send_log_flush(*probe));
    std::vector<std::string> paths;
    ASSERT_TRUE(wait_until([&] {
        paths = data_files(st.datadir());
        return paths.size() == 2 && !read_data_file(paths[1]).of("s").empty();
    })) << paths.size() << " files";
    EXPECT_TRUE(read_data_file(paths[0]).of("s").empty());
    EXPECT_GE(read_data_file(paths[1]).of("s").front().epoch, switch_time);
}

TEST_F(Flask, ThePlanResetWritesTwelveDefaultEntriesAndALineWithoutBannerRestartsComms)
{
    start({});
    ASSERT_TRUE(wait_comms(1)) << dev->log();
    ASSERT_TRUE(probe->send(MSG_FLASK_RESET_PLAN, 0, "FLASK"));
    std::regex entry("plan entry A, (\\d+), \"100\", \"\", \"\", \"\"");
    std::vector<int> entries;
    ASSERT_TRUE(wait_until([&] {
        entries.clear();
        std::string log = dev->log();
        for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it)
            entries.push_back(std::stoi((*it)[1]));
        return entries.size() >= 12;
    }, 60)) << dev->log();
    EXPECT_EQ(entries, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(occurrences(dev->log(), "plan entry"), 12u) << "only its own";
    // Left in the plan menu with its prompt unanswered, the client keeps its comms.
    size_t before = statuses().size();
    size_t tests = occurrences(dev->received(), "T\rS\r");
    dev->must("send \"Entry saved\\n\\r\"");
    ASSERT_TRUE(comms_down_after(before)) << dev->log();
    ASSERT_TRUE(wait_comms(2)) << dev->log();
    EXPECT_EQ(occurrences(dev->received(), "T\rS\r"), tests + 1) << "the system test runs again";
    for (size_t i = before + 1; i < statuses().size(); ++i)
        EXPECT_EQ(statuses()[i].have_comms, TRUE);
}

TEST_F(Flask, AMutePackageFailsTheStartAndItsRequestsEndAtTheFirstPrompt)
{
    start({"silence on"});
    ASSERT_TRUE(wait_monitor(*probe, "FLASK: Failed to initialize comms", 1, 60));
    dev->must("clear");
    start_sample(4);
    ASSERT_TRUE(probe->send(MSG_FLASK_RESET_PLAN, 0, "FLASK"));
    // Each dialogue leaves for the main menu, waits for its prompt in vain and ends there.
    ASSERT_TRUE(wait_until([&] { return occurrences(dev->received(), "Q\rQ\r\r") >= 2; }, 60))
        << dev->received();
    EXPECT_EQ(dev->received().find("M\r"), std::string::npos) << dev->received();
    EXPECT_EQ(dev->received().find("S\r"), std::string::npos) << dev->received();
    // Once it talks again, the next try after the long wait brings comms up.
    dev->must("silence off");
    ASSERT_TRUE(wait_comms(1, 90)) << dev->log();
    EXPECT_TRUE(wait_monitor(*probe, "FLASK: Comms restored", 1, 30));
}

TEST_F(Flask, AnUnpluggedPackageLosesCommsUntilItIsBack)
{
    start({});
    ASSERT_TRUE(wait_comms(1)) << dev->log();
    size_t before = statuses().size();
    dev->must("unplug");
    ASSERT_TRUE(comms_down_after(before, 60)) << dev->log();
    EXPECT_TRUE(wait_monitor(*probe, "FLASK: Comms lost", 1, 30));
    dev->must("replug");
    ASSERT_TRUE(wait_comms(2, 90)) << dev->log();
}

TEST_F(Flask, ASlowPackageHoldsTheClientThroughItsWholePlanReset)
{
    // Every prompt of the plan menu comes 1 s after its command: the reset's prompt waits hold
    // the client for 72 s of its clock (7 s here); it keeps its comms and its place in the
    // dialogue, and the request queued behind the reset runs after it.
    start({"set plan_delay 1.0"});
    ASSERT_TRUE(wait_comms(1, 90)) << dev->log();
    size_t statuses_before = statuses().size();
    ASSERT_TRUE(probe->send(MSG_FLASK_RESET_PLAN, 0, "FLASK"));
    start_sample(0); // waits behind the reset
    ASSERT_TRUE(wait_until([&] { return occurrences(dev->log(), "plan entry A, 12,") == 1; }, 90))
        << dev->log();
    EXPECT_EQ(occurrences(dev->log(), "plan entry"), 12u);
    ASSERT_TRUE(wait_fill_end(0)) << dev->log();
    EXPECT_EQ(statuses().size(), statuses_before) << "comms held throughout";
}

TEST_F(Flask, StatusLinesThatDoNotFitDropCommsAndAFillBeforeAnyFixLogsNoPosition)
{
    start({"set step 0.3"});
    ASSERT_TRUE(wait_comms(1)) << dev->log();
    const char *const faults[] = {"closing valve 1F", "starting sample 13", "flow is 2.0",
                                  "pressure now 3"};
    for (size_t i = 0; i < sizeof faults / sizeof faults[0]; ++i) {
        SCOPED_TRACE(faults[i]);
        size_t before = statuses().size();
        dev->must("send \"" + BANNER + faults[i] + "\\n\\r\"");
        ASSERT_TRUE(comms_down_after(before)) << dev->log();
        ASSERT_TRUE(wait_comms(i + 2)) << dev->log();
    }
    // A line the package does not use changes nothing and keeps comms.
    size_t infos_before = infos().size(), statuses_before = statuses().size();
    dev->must("send \"" + BANNER + "battery 12.1 V\\n\\r\"");
    // Prompts that arrive a byte at a time are seen all the same.
    dev->must("drip 0.002");
    start_sample(11);
    ASSERT_TRUE(wait_fill_end(11)) << dev->log();
    DataRecord r;
    DataFile f;
    ASSERT_TRUE(wait_fill_record(r, f)) << dev->log();
    EXPECT_EQ(statuses().size(), statuses_before);
    EXPECT_GT(infos().size(), infos_before);
    EXPECT_EQ(f.value(r, "Fn"), "11");
    // No fix has come: the position is missing, not 0, 0, 0.
    EXPECT_EQ(f.value(r, "LAT"), "999.9999");
    EXPECT_EQ(f.value(r, "LON"), "9999.9999");
    EXPECT_EQ(f.value(r, "ALT"), "9999.9");
}

} // namespace
