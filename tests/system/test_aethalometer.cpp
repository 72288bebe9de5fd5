// kiv2.aethalometer against the simulated AE31 with the real servers: one record "a" and one
// report per data line, the record's columns and wavelength headers for the channels in use,
// lines lacking fields, silence and a vanished port, the line that follows a file switch.
#include "test_small_clients.h"

#include "util.h"

#include <cmath>
#include <unistd.h>

using namespace kiv2test;

namespace {

// Two channels: date, time, 2 concentrations, the flow, then 6 fields per channel.
const char LINE_2CH[] = "\\\"26-dec-26\\\",\\\"17:30\\\",2345,2567,3.9,0.0123,1.2345,0.0118,1.4567,"
                        "0.96,23.4,0.0124,1.2346,0.0119,1.4568,0.97,19.8";

class Aethalometer : public SmallClientStation {
protected:
    // One line a second: the instrument's minute takes one.
    void SetUp() override { start_station(60.0); }
    std::vector<NET_AETHALOMETER_Report> reports() const
    {
        return from_client<NET_AETHALOMETER_Report>(MSG_AETHALOMETER_REPORT);
    }
    std::vector<int> statuses() const
    {
        std::vector<int> out;
        for (const auto &s : from_client<NET_AETHALOMETER_Status>(MSG_AETHALOMETER_STATUS))
            out.push_back(s.have_comms);
        return out;
    }
};

TEST_F(Aethalometer, EachLineIsOneRecordAndOneReport)
{
    device("aethalometer", {std::string("set report \"") + LINE_2CH + "\""});
    client("aethalometer", "Channels = 2\n");
    ASSERT_TRUE(wait_count(MSG_AETHALOMETER_REPORT, 2));
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1}));
    NET_AETHALOMETER_Report r = reports().front();
    EXPECT_EQ(r.conc[0], 2345);
    EXPECT_EQ(r.conc[1], 2567);
    EXPECT_EQ(r.Q, 3.9);
    EXPECT_EQ(r.fraction, 0.96);
    EXPECT_EQ(r.sz[0], 0.0123);
    EXPECT_EQ(r.sb[0], 1.2345);
    EXPECT_EQ(r.rz[0], 0.0118);
    EXPECT_EQ(r.rb[0], 1.4567);
    EXPECT_EQ(r.attn[0], 23.4);
    EXPECT_EQ(r.rb[1], 1.4568);
    EXPECT_EQ(r.attn[1], 19.8);
    EXPECT_EQ(r.wavelengths[0], 370.0);
    EXPECT_EQ(r.wavelengths[1], 470.0);
    for (int c = 2; c < 7; ++c) {
        EXPECT_EQ(r.wavelengths[c], MISSING_VALUE) << c;
        EXPECT_EQ(r.conc[c], MISSING_VALUE) << c;
        EXPECT_EQ(r.attn[c], MISSING_VALUE) << c;
    }

    DataFile f;
    ASSERT_TRUE(wait_records("a", 2, f));
    EXPECT_EQ(f.columns["a"],
              (std::vector<std::string>{"Q", "PCT", "X1c", "X2c", "ZIr1", "ZIr2", "Ipz1", "Ipz2",
                                        "Ip1", "Ip2", "Ifz1", "Ifz2", "If1", "If2"}));
    auto has = [&](const std::string &line) {
        return std::find(f.header.begin(), f.header.end(), line) != f.header.end();
    };
    EXPECT_TRUE(has("!var;X1c;Wavelength;0,370;Magee Aethalometer AE31"));
    EXPECT_TRUE(has("!var;If2;Wavelength;0,470;Magee Aethalometer AE31"));
    EXPECT_FALSE(has("!var;X3c;Wavelength;0,520;Magee Aethalometer AE31"));
    DataRecord a = f.of("a").front();
    EXPECT_EQ(f.value(a, "X1c"), "002345");
    EXPECT_EQ(f.value(a, "ZIr1"), "023.400");
    EXPECT_EQ(f.value(a, "Q"), "3.90");
    EXPECT_TRUE(texts().empty()) << texts().front();
}

TEST_F(Aethalometer, AWavelengthKeyReplacesThatChannelsLabel)
{
    device("aethalometer", {std::string("set report \"") + LINE_2CH + "\""});
    client("aethalometer", "Channels = 2\nConfig;Wavelength;2 = \"880;Other AE31\"\n");
    ASSERT_TRUE(wait_count(MSG_AETHALOMETER_REPORT, 1));
    EXPECT_EQ(reports().front().wavelengths[1], 880.0);
    DataFile f;
    ASSERT_TRUE(wait_records("a", 1, f));
    EXPECT_NE(std::find(f.header.begin(), f.header.end(), "!var;X2c;Wavelength;0,880;Other AE31"),
              f.header.end());
}

// A line short of one field ends comms at once; silence ends them after a period and a minute;
// a vanished port is retried, and comms come back when lines do.
TEST_F(Aethalometer, ShortLinesSilenceAndAVanishedPort)
{
    device("aethalometer", {std::string("set report \"") + LINE_2CH + "\""});
    client("aethalometer", "Channels = 2\n");
    ASSERT_TRUE(wait_count(MSG_AETHALOMETER_REPORT, 1));
    std::string line16 = LINE_2CH;
    line16 = line16.substr(0, line16.rfind(','));
    dev->must("set report \"" + line16 + "\"");
    ASSERT_TRUE(wait_monitor(*probe, "AETHALOMETER: Comms lost"));
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses().back() == 0; }));
    size_t n = count(MSG_AETHALOMETER_REPORT);
    dev->must(std::string("set report \"") + LINE_2CH + "\"");
    ASSERT_TRUE(wait_monitor(*probe, "AETHALOMETER: Comms restored", 1, 60.0));
    ASSERT_TRUE(wait_count(MSG_AETHALOMETER_REPORT, n + 1));

    dev->must("silence on");
    ASSERT_TRUE(wait_monitor(*probe, "AETHALOMETER: Comms lost", 2, 30.0));
    dev->must("silence off");
    ASSERT_TRUE(wait_monitor(*probe, "AETHALOMETER: Comms restored", 2, 60.0));

    dev->must("unplug");
    ASSERT_TRUE(wait_monitor(*probe, "AETHALOMETER: Comms lost", 3, 30.0));
    dev->must("replug");
    ASSERT_TRUE(wait_monitor(*probe, "AETHALOMETER: Comms restored", 3, 60.0));
    EXPECT_EQ(count_monitor(*probe, "AETHALOMETER: Comms lost"), 3u);
}


// On the real clock, a line a second: a line read after a file switch arrived goes into the new
// file, also when the client waited in its serial read for it while the switch came.
class AethalometerFiles : public Aethalometer {
protected:
    void SetUp() override { start_station(); }
};

TEST_F(AethalometerFiles, ALineReadAfterASwitchGoesIntoTheNewFile)
{
    device_at(SimDevice::write_profile(st, "aeth",
                                       std::string("eol \"\\n\\r\"\nvalue report \"") + LINE_2CH +
                                           "\"\nevery 1 line \"{report}\"\n"));
    client("aethalometer", "Channels = 2\n");
    ASSERT_TRUE(wait_count(MSG_AETHALOMETER_REPORT, 2));
    // The device falls silent and the client waits in its read (for a minute and more); the
    // switch comes, then the line that follows it, told apart by its first concentration.
    dev->must("silence on");
    usleep(400000);
    const double switch_time = std::floor(UTIL_ftime());
    ASSERT_TRUE(send_switch_files(*probe, switch_time));
    ASSERT_TRUE(probe->sync());
    std::string after = LINE_2CH;
    after.replace(after.find("2345"), 4, "7777");
    dev->must("silence off");
    dev->must("send \"" + after + "\\n\\r\"");
    ASSERT_TRUE(probe->wait_for([&](auto &) {
        for (const NET_AETHALOMETER_Report &r : reports())
            if (r.conc[0] == 7777)
                return true;
        return false;
    }));
    ASSERT_TRUE(send_log_flush(*probe));
    std::vector<std::string> paths;
    ASSERT_TRUE(wait_until([&] {
        paths = data_files(st.datadir());
        return paths.size() == 2 && !read_data_file(paths[1]).of("a").empty();
    }));
    auto holds_the_line = [&](const std::string &path) {
        DataFile f = read_data_file(path);
        for (const DataRecord &a : f.of("a"))
            if (f.value(a, "X1c") == "007777")
                return true;
        return false;
    };
    EXPECT_FALSE(holds_the_line(paths[0]));
    EXPECT_TRUE(holds_the_line(paths[1]));
    for (const DataRecord &a : read_data_file(paths[1]).of("a"))
        EXPECT_GE(a.epoch, switch_time) << a.time;
}

} // namespace
