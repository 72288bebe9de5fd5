// kiv2.cpsoutlet against the simulated outlet unit (sim/profiles/cpsoutlet.sim): the outlets
// that its "DIO" children make, their initial and exit states, and set requests by name.
#include "test_dio.h"

using namespace kiv2test;

namespace {

class CpsOutlet : public DioStation {
protected:
    CpsOutlet() { prefix = "PWR"; }
    Process &client(const std::string &keys)
    {
        device("cpsoutlet.sim", {}, "cps");
        return start_client("kiv2.cpsoutlet", keys);
    }
    void set(const std::vector<std::pair<const char *, bool>> &outlets)
    {
        NET_IO_DigitalOut o = {};
        for (size_t i = 0; i < outlets.size(); ++i) {
            strcpy(o.info[i].name, outlets[i].first);
            o.val |= uint32_t(outlets[i].second) << i;
            o.mask |= 1u << i;
        }
        ASSERT_TRUE(probe->send(MSG_IO_SET_DIGITAL, 1, nullptr, o));
    }
    bool wait_received(const std::string &text)
    {
        return wait_until([&] { return dev->received() == text; });
    }
};

const char OUTLETS[] =
    "[PWR;DIO;Pump]\nchan = 1;2\nInit = On\n"
    "[PWR;DIO;All3]\nchan = *,3\nInit = 1\n"
    "[PWR;DIO;Heater]\nchan = 4:7:9\nExit = 0\n"
    "[PWR;DIO;Lamp]\nchan = 5;6\nInit = off\n"
    "[PWR;DIO;BadAddress]\nchan = x;1\nInit = On\n"
    "[PWR;DIO;OneField]\nchan = 5\nInit = On\n";

// "Init" sends at the first pass (on or off); outlets with a bad "chan" are left out; a set
// request switches an outlet whose state changes and nothing else; "Exit" goes out at the end.
TEST_F(CpsOutlet, OutletsFollowInitSetsAndExit)
{
    Process &p = client(OUTLETS);
    ASSERT_TRUE(wait_received("*121\r*#31\r*562\r"));
    EXPECT_NE(p.err_text().find("PWR: outlet \"BadAddress\" left out"), std::string::npos) << p.err_text();
    EXPECT_NE(p.err_text().find("PWR: outlet \"OneField\" left out"), std::string::npos);
    EXPECT_EQ(p.err_text().find("PWR: PWR:"), std::string::npos) << "the title once";

    struct Step {
        std::vector<std::pair<const char *, bool>> request;
        std::string sends;
    } steps[] = {
        {{{"pump", false}}, "*122\r"},                            // names without case
        {{{"Pump", false}, {"All3", true}, {"BadAddress", true}}, ""}, // unchanged or unknown
        {{{"Heater", true}, {"Lamp", true}}, "*471\r*561\r"},     // in configuration order
    };
    std::string expect = dev->received();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.sends);
        set(s.request);
        expect += s.sends;
        ASSERT_TRUE(probe->sync());
        ASSERT_TRUE(wait_received(expect)) << dev->received();
    }
    set({{"Lamp", false}});
    expect += "*562\r";
    ASSERT_TRUE(wait_received(expect));
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(dev->received(), expect + "*472\r"); // only the outlet with an exit state

    DataFile f = read_data_dir(st.datadir(), "PWR_");
    EXPECT_EQ(f.header.front(), "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:55");
    EXPECT_EQ(f.columns["d"], (std::vector<std::string>{"F1"}));
}

// An outlet that could not be written stays marked and goes out once the unit is back.
TEST_F(CpsOutlet, AFailedWriteIsSentAgainAfterComms)
{
    client("[PWR;DIO;Pump]\nchan = 1;2\n");
    dev->must("unplug");
    set({{"Pump", true}});
    ASSERT_TRUE(wait_monitor(*probe, "PWR: Comms lost"));
    dev->must("replug");
    ASSERT_TRUE(wait_monitor(*probe, "PWR: Comms restored", 1, 60));
    ASSERT_TRUE(wait_until([&] { return dev->received().find("*121\r") != std::string::npos; }, 60));
}

} // namespace
