// Bus names: the server refuses a greeting whose name could forge log or bridge lines, and
// the library refuses such a name before it connects.
#include "bus_probe.h"
#include "kivmsg_frame.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv2test;

namespace {

class BusNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        station.export_env();
        msgd = &start_msgd(station);
    }

    bool log_says(const std::string &text)
    {
        return wait_until([&] { return msgd->err_text().find(text) != std::string::npos; });
    }

    Station station;
    Process *msgd = nullptr;
};

// A greeting with exactly these name bytes (up to the whole field, unterminated).
std::vector<uint8_t> greeting(const std::string &name)
{
    NET_SERVER_ClientHandshake hello = {};
    memcpy(hello.name, name.data(), std::min(name.size(), sizeof hello.name));
    hello.version = KIVMSG_FRAME_VERSION;
    return encode_frame(MSG_SERVER_CLIENTHANDSHAKE, 0, "", "NET_SERVER_ClientHandshake", &hello,
                        sizeof hello);
}

const struct BadName {
    const char *what;
    std::string name;
    const char *logged; // how the log shows the name
} bad_names[] = {
    {"empty", "", "empty bus name"},
    {"32 characters", std::string(32, 'N'), "is longer than 31 characters"},
    {"comma", "A,B,C", "\"A,B,C\" holds"},
    {"line feed", "CPC1\nMSG_FORGED", "\"CPC1\\x0aMSG_FORGED\" holds"},
    {"terminal escape", "X\x1b[2J", "\"X\\x1b[2J\" holds"},
    {"double quote", "SAY\"HI", "\"SAY\"HI\" holds"},
    {"delete", "DEL\x7f", "\"DEL\\x7f\" holds"},
};

TEST_F(BusNames, TheServerRefusesNamesThatCouldForgeLines)
{
    BusProbe watcher("WATCHER");
    ASSERT_TRUE(watcher.connected());
    for (const BadName &c : bad_names) {
        SCOPED_TRACE(c.what);
        RawBusSocket raw;
        ASSERT_TRUE(raw.ok());
        ASSERT_TRUE(raw.write_bytes(greeting(c.name)));
        EXPECT_TRUE(raw.wait_closed());
        EXPECT_TRUE(log_says(c.logged)) << msgd->err_text();
    }
    std::string log = msgd->err_text();
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find("\nMSG_FORGED"), std::string::npos);
    EXPECT_EQ(log.find(" connected"), log.rfind(" connected")) << "only WATCHER greeted:\n" << log;
    // Nobody was greeted, so nobody left.
    ASSERT_TRUE(watcher.sync());
    EXPECT_EQ(watcher.count(MSG_NOTIFY_CLIENT_TERMINATE), 0u);
}

// A destination that no program can have is refused too: receivers of broadcasts print it.
TEST_F(BusNames, DestinationsThatAreNoBusNamesAreRefused)
{
    BusProbe watcher("WATCHER");
    ASSERT_TRUE(watcher.connected());
    RawBusSocket raw;
    ASSERT_TRUE(raw.handshake("RAW"));
    for (const BadName &c : bad_names) {
        if (c.name.empty() || c.name.size() > 31)
            continue; // empty means none; a long one does not fit the frame's field
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(raw.write_bytes(encode_frame(MSG_LOG_FLUSH, 1, c.name, "", nullptr, 0)));
        EXPECT_TRUE(log_says("destination refused: bus name " + std::string(c.logged))) << msgd->err_text();
        EXPECT_FALSE(watcher.send(MSG_LOG_FLUSH, 1, c.name.c_str())) << "the library refuses it";
    }
    ASSERT_TRUE(raw.write_bytes(encode_frame(MSG_LOG_FLUSH, 1, "", "", nullptr, 0)));
    ASSERT_TRUE(watcher.wait_type(MSG_LOG_FLUSH, "RAW"));
    EXPECT_EQ(watcher.count(MSG_LOG_FLUSH), 1u) << "only the broadcast without a destination";
}

TEST_F(BusNames, SoundNamesAreTakenAsTheyAre)
{
    for (std::string name : {std::string(31, 'N'), std::string("KIV-CONTROL"),
                             std::string("cpc 1 (roof)"), std::string("Zürich")}) {
        SCOPED_TRACE(name);
        RawBusSocket raw;
        ASSERT_TRUE(raw.handshake(name));
        EXPECT_TRUE(log_says("\"" + name + "\", connection"));
    }
}

TEST_F(BusNames, TheLibraryRefusesBadNamesBeforeConnecting)
{
    for (const BadName &c : bad_names) {
        if (c.name.size() > 31)
            continue; // the library's parameter is a C text: see the long one below
        SCOPED_TRACE(c.what);
        KIVMSG_connect_params params;
        KIVMSG_init_params(&params);
        params.id_str = c.name.c_str();
        KIVMSG_link link = {};
        EXPECT_FALSE(KIVMSG_connect(&params, &link));
        EXPECT_FALSE(KIVMSG_multi_connect(&params, &link));
    }
    std::string longname(40, 'L');
    KIVMSG_connect_params params;
    KIVMSG_init_params(&params);
    params.id_str = longname.c_str();
    KIVMSG_link link = {};
    EXPECT_FALSE(KIVMSG_connect(&params, &link));
    // None of them reached the server.
    BusProbe check("CHECK");
    ASSERT_TRUE(check.connected());
    EXPECT_EQ(msgd->err_text().find("before its handshake"), std::string::npos) << msgd->err_text();
}

} // namespace
