// kiv2.bestups against the simulated UPS with the real servers: the start of comms with the
// access code, the status page's values in the instants, averages and record "a", the UPS
// flags, the inverter change with its flush requests, and lost comms.
#include "test_small_clients.h"

using namespace kiv2test;

namespace {

// Both helpers build their list anew from what the probe has recorded, so a wait can call them in
// its condition and see each new message.
class BestUps : public SmallClientStation {
protected:
    // The 10 s pause between polls takes 0.5 s.
    void SetUp() override { start_station(20.0); }
    std::vector<NET_BESTUPS_Parameters> instants() const
    {
        return from_client<NET_BESTUPS_Parameters>(MSG_BESTUPS_INSTANT);
    }
    // Reduces the status messages to have_comms in order of arrival, so a test can compare the
    // whole history: {0, 1} is a client that reported no comms first and comms after.
    std::vector<int> statuses() const
    {
        std::vector<int> out;
        for (const auto &s : from_client<NET_BESTUPS_Status>(MSG_BESTUPS_STATUS))
            out.push_back(s.have_comms);
        return out;
    }
};

TEST_F(BestUps, PollsThePageAfterTheAccessCodeAndPublishesItsValues)
{
    device("bestups");
    client("bestups");
    ASSERT_TRUE(wait_count(MSG_BESTUPS_INSTANT, 1));
    // The first instant does not prove that the second status has arrived, so the list is compared
    // only after a wait of its own.
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses().size() >= 2; }));
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1}));
    std::string heard = dev->received();
    // The 17 characters are 7 for the access code, 8 for the PR line and 2 for the first S, each
    // with its \r. Later polls append more, hence the prefix.
    EXPECT_EQ(heard.substr(0, 17), "BU2107\rPR 79 1\rS\r");
    NET_BESTUPS_Parameters p = instants().front();
    EXPECT_EQ(double(p.V_in), 230.1);
    EXPECT_EQ(double(p.V_out), 229.8);
    EXPECT_EQ(double(p.I_out), 1.2);
    EXPECT_EQ(double(p.V_batt), 27.1);
    EXPECT_EQ(double(p.I_batt), 0.3);
    EXPECT_EQ(double(p.freq), 50.0);
    EXPECT_EQ(double(p.watts), 250);
    EXPECT_EQ(double(p.VA_out), 300);
    EXPECT_EQ(double(p.load), 25);
    EXPECT_EQ(double(p.runtime), 720);
    EXPECT_EQ(double(p.temp), 24);
    EXPECT_TRUE(p.ready);
    EXPECT_FALSE(p.inverter);
    EXPECT_TRUE(p.charger);
    NET_SERVER_InstrumentInfo ii;
    ASSERT_TRUE(registration(*probe, "BESTUPS", ii));
    EXPECT_STREQ(ii.type, "bestups");

    // Not ready and a runtime in hours; the period's flags gather every poll.
    dev->must("set ready No");
    dev->must("set runtime 2h");
    ASSERT_TRUE(probe->wait_for([&](auto &) { return !instants().back().ready; }));
    EXPECT_EQ(double(instants().back().runtime), 7200);
    const double t = 1.8e9;
    ASSERT_TRUE(send_new_average(*probe, t));
    ASSERT_TRUE(wait_count(MSG_BESTUPS_AVERAGE, 1));
    NET_BESTUPS_Parameters avg = from_client<NET_BESTUPS_Parameters>(MSG_BESTUPS_AVERAGE).back();
    EXPECT_EQ(double(avg.start_time), t);
    // The mean of many equal readings may differ from 230.1 in the last bits, so a tolerance is
    // allowed.
    EXPECT_NEAR(double(avg.V_in), 230.1, 1e-9);
    // The first poll gave 720 s and later ones 7200 s, so a plain mean over them would fall below
    // 7200.
    EXPECT_EQ(double(avg.runtime), 7200);
    EXPECT_FALSE(avg.ready);
    EXPECT_TRUE(avg.charger);
    DataRecord a;
    DataFile f;
    ASSERT_TRUE(wait_record("a", t, a, f));
    EXPECT_EQ(f.columns["a"], (std::vector<std::string>{"F1", "F2", "V1", "V2", "V3", "A1", "A2",
                                                        "C", "VA1", "VA2", "V", "PCT", "S", "T"}));
    EXPECT_EQ(f.value(a, "V1"), "230.1");
    EXPECT_EQ(f.value(a, "F2"), "0005");
    // The 7200 s are written as six digits, padded with zeros on the left.
    EXPECT_EQ(f.value(a, "S"), "007200");
    EXPECT_EQ(f.value(a, "V"), "");
    // The first contact raises no text, although the status went from 0 to 1. The streamed front()
    // is evaluated only on failure, when the list has an element.
    EXPECT_TRUE(texts().empty()) << texts().front();
}

TEST_F(BestUps, AnInverterChangeIsAnnouncedAndFlushesOnce)
{
    // The inverter is on before the first poll, so the very first page must count as a change.
    device("bestups", {"set inverter On"});
    client("bestups");
    ASSERT_TRUE(wait_monitor(*probe, "BESTUPS: Inverter turned ON"));
    ASSERT_TRUE(wait_count(MSG_LOG_FLUSH, 1));
    // Three more polls with the same inverter state give a repeated flush time to show up before
    // the count is checked.
    size_t polls = count(MSG_BESTUPS_INSTANT);
    ASSERT_TRUE(wait_count(MSG_BESTUPS_INSTANT, polls + 3));
    EXPECT_EQ(count(MSG_LOG_FLUSH), 1u);
    dev->must("set inverter Off");
    ASSERT_TRUE(wait_monitor(*probe, "BESTUPS: Inverter turned OFF"));
    ASSERT_TRUE(wait_count(MSG_LOG_FLUSH, 2));
    polls = count(MSG_BESTUPS_INSTANT);
    ASSERT_TRUE(wait_count(MSG_BESTUPS_INSTANT, polls + 3));
    EXPECT_EQ(count(MSG_LOG_FLUSH), 2u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"BESTUPS: Inverter turned ON",
                                                 "BESTUPS: Inverter turned OFF"}));
}

// Bad pages: a runtime without digits is missing; a page without any tag, or silence, ends
// comms once; values return with the tags.
TEST_F(BestUps, BadPagesAndSilence)
{
    // This device answers S with a page that the test can replace. The page starts with a runtime
    // of "x" and V In as its only good value.
    std::string profile = SimDevice::write_profile(st, "ups", "eol \"\\n\\r\"\nvalue page \"RunTime x V In 231.0\"\n"
                                        "on \"S\\r\" line \"{page}\"\n");
    dev = std::make_unique<SimDevice>(st, "ups", profile);
    client("bestups");
    ASSERT_TRUE(wait_count(MSG_BESTUPS_INSTANT, 1));
    NET_BESTUPS_Parameters p = instants().front();
    EXPECT_EQ(double(p.runtime), MISSING_VALUE);
    EXPECT_EQ(double(p.V_in), 231.0);
    EXPECT_EQ(double(p.V_out), MISSING_VALUE);
    // The page says nothing about readiness, and the flag then stays true.
    EXPECT_TRUE(p.ready);
    dev->must("set page \"no tags here\"");
    ASSERT_TRUE(wait_monitor(*probe, "BESTUPS: Comms lost"));
    // The text and the status are separate messages, so seeing one does not prove the other has
    // arrived.
    ASSERT_TRUE(probe->wait_for([&](auto &) { return statuses().back() == 0; }));
    dev->must("set page \"V In 229.0\"");
    ASSERT_TRUE(wait_monitor(*probe, "BESTUPS: Comms restored", 1, 60.0));
    dev->must("silence on");
    // The first loss is still in the record, so a wait for one text would end at once; the second
    // must be counted.
    ASSERT_TRUE(wait_monitor(*probe, "BESTUPS: Comms lost", 2));
    EXPECT_EQ(statuses().back(), 0);
}

} // namespace
