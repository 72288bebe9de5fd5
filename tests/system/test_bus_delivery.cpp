// The message server and real library links: who receives what (addressed, broadcast, own
// broadcasts, group, type and tag filters, shared names), what a program that connects later
// learns (kept messages, registrations), and the departure notice.
#include "bus_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

using namespace kiv2test;

namespace {

// Fills a registration whose type doubles as its display name; a test that needs another name
// overwrites it before registering. Tags take the slots from 0 up in the order given, and the rest
// stay as KIVMSG_register_init left them.
NET_SERVER_InstrumentInfo registration(const char *type, std::initializer_list<const char *> tags)
{
    NET_SERVER_InstrumentInfo ii;
    KIVMSG_register_init(&ii);
    strcpy(ii.type, type);
    strcpy(ii.display_name, type);
    int i = 0;
    for (const char *t : tags)
        strcpy(ii.tags[i++].tag, t);
    return ii;
}

// Each test gets a new fixture, and so a new server with no kept messages or registrations from
// the test before. The probes are locals of the tests, so they are gone before the station is
// destroyed.
class Bus : public ::testing::Test {
protected:
    void SetUp() override
    {
        station.export_env();
        msgd = &start_msgd(station);
    }

    // Waits until `who` has taken every message `from` sent it before this call: `from` sends
    // a marker to the name of `who`, which arrives after them. Several links may share a name,
    // so markers are counted per sender and name, not waited for one by one.
    void settle(BusProbe &from, BusProbe &who)
    {
        // Suppose client1 and client2 both bear the name CLIENT. Settling client1 sends marker 1,
        // which reaches both; settling client2 then sends marker 2. A wait for just one marker on
        // client2 could end on the first, before the messages sent in between have arrived, so the
        // wait is for a total of 2.
        std::string source = KIVMSG_link_name(from.link()), name = KIVMSG_link_name(who.link());
        size_t expected = ++markers_[source + ">" + name];
        // With flags 0 and a destination the marker is addressed only: it gets past the filters of
        // `who`, and links of other names do not see it.
        ASSERT_TRUE(from.send(MSG_TEST_THREE, 0, name.c_str()));
        ASSERT_TRUE(who.wait_for([&](const std::vector<BusMessage> &) {
            return who.count(MSG_TEST_THREE, source) >= expected;
        })) << name << " never got the marker";
    }

    // Markers sent so far, under the key "sender>receiver". A pair not seen before starts at zero.
    std::map<std::string, size_t> markers_;
    Station station;
    Process *msgd = nullptr;
};

// One link of the delivery table. A type of -2 leaves the link without filters, -1 filters on tag
// or group for whatever type, and a null tag or group sets no condition.
struct Receiver {
    const char *label;
    const char *name;
    int type;
    const char *tag;
    const char *group;
};

// One message and the links it must reach. Since `reach` holds labels, it can tell the two links
// named CLIENT apart. A label left out is a check too: that link must receive nothing.
struct DeliveryCase {
    const char *what;
    const char *sender; // label of the sending link
    int type;
    uint32_t flags;
    const char *dest;
    std::vector<std::string> reach; // labels that receive it (each once)
};

TEST_F(Bus, DeliveryFollowsAddressesFlagsAndFilters)
{
    const Receiver receivers[] = {
        {"tagged", "CPC1", -2, nullptr, nullptr}, // sends; registered with tags cnc and cncc
        {"plain", "PLAIN", -2, nullptr, nullptr}, // sends; not registered
        {"all", "CONTROL", -2, nullptr, nullptr},
        {"log", "LOGGER", -1, nullptr, "log"},
        {"ioout", "OUTLET", -1, nullptr, "io,output"},
        {"type", "TYPED", MSG_IO_INSTANT, nullptr, nullptr},
        {"tag", "TAGGED", -1, "cnc", nullptr},
        {"tagtype", "TAGTYPE", MSG_IO_INSTANT, "cncc", nullptr},
        {"client1", "CLIENT", -2, nullptr, nullptr},
        {"client2", "CLIENT", -2, nullptr, nullptr},
    };
    // Keyed by label, because CLIENT as a key would hold only one of the two links that share it.
    std::map<std::string, std::unique_ptr<BusProbe>> links;
    for (const Receiver &r : receivers) {
        links[r.label] = std::make_unique<BusProbe>(r.name);
        ASSERT_TRUE(links[r.label]->connected()) << r.label;
        if (r.type != -2)
            links[r.label]->filter(r.type, r.tag, r.group);
    }
    // The tag filters are already in place here, but no case has been sent, so every case sees the
    // tags cnc and cncc on CPC1.
    NET_SERVER_InstrumentInfo cpc = registration("cpc_3010", {"cnc", "cncc"});
    ASSERT_TRUE(KIVMSG_register_instrument(links["tagged"]->link(), &cpc));

    // Zeroed values will do, since only delivery is checked; the size must still be right, because
    // the library refuses a structure of the wrong length.
    NET_IO_MultiReal values = {};
    NET_IO_DigitalOut digital = {};
    // The filtered links tell the rules apart. MSG_IO_INSTANT from "plain" adds only "type" to the
    // unfiltered links. The same type from "tagged" also adds "tag", which asks for cnc, and
    // "tagtype", which asks for both the type and cncc. "log" and "ioout" stay out of both, as
    // their group words do not match.
    const std::vector<DeliveryCase> cases = {
        {"addressed reaches only the addressee, filters or not", "plain", MSG_LOG_FLUSH, 0, "OUTLET", {"ioout"}},
        {"addressed to a shared name reaches every link of that name", "plain", MSG_LOG_FLUSH, 0, "CLIENT", {"client1", "client2"}},
        {"a broadcast reaches unfiltered links, the sender's own too", "plain", MSG_IO_RESEND_REAL, 1, nullptr,
         {"plain", "all", "client1", "client2", "tagged"}},
        {"group filters pick their groups", "plain", MSG_LOG_FLUSH, 1, nullptr,
         {"plain", "all", "client1", "client2", "tagged", "log"}},
        {"a two-word group needs both words", "plain", MSG_IO_SET_DIGITAL, 1, nullptr,
         {"plain", "all", "client1", "client2", "tagged", "ioout"}},
        {"type filters pick their type", "plain", MSG_IO_INSTANT, 1, nullptr,
         {"plain", "all", "client1", "client2", "tagged", "type"}},
        {"tag filters pick every type of a tagged source", "tagged", MSG_IO_RESEND_REAL, 1, nullptr,
         {"plain", "all", "client1", "client2", "tagged", "tag"}},
        {"type and tag together", "tagged", MSG_IO_INSTANT, 1, nullptr,
         {"plain", "all", "client1", "client2", "tagged", "tag", "type", "tagtype"}},
        {"a destination with bit 0 also broadcasts, once per link", "plain", MSG_LOG_FLUSH, 1, "TYPED",
         {"plain", "all", "client1", "client2", "tagged", "log", "type"}},
        {"a destination without bit 0 does not", "plain", MSG_LOG_FLUSH, 2, "TYPED", {"type"}},
    };
    for (const DeliveryCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Types recur from case to case and the records are not emptied, so each case is judged by
        // the growth of the count. "log", for example, gets one MSG_LOG_FLUSH in the group case
        // and another in a later broadcast.
        std::map<std::string, size_t> before;
        for (auto &[label, link] : links)
            before[label] = link->count(c.type);
        const void *data = nullptr;
        size_t size = 0;
        if (c.type == MSG_IO_INSTANT)
            data = &values, size = sizeof values;
        if (c.type == MSG_IO_SET_DIGITAL)
            data = &digital, size = sizeof digital;
        BusProbe &sender = *links[c.sender];
        ASSERT_TRUE(sender.send(c.type, c.flags, c.dest, data, size));
        // Links that must get nothing are settled as well: once the marker is there, a message
        // that has not come will not come, and no fixed delay is needed. The sender settles with
        // itself too, since its own broadcasts return to it.
        for (auto &[label, link] : links) {
            settle(sender, *link);
            // This is 1 for a label in `reach` and 0 otherwise. A link that got two copies, one by
            // address and one by broadcast, would show a growth of 2 and fail.
            size_t expected = std::count(c.reach.begin(), c.reach.end(), label);
            EXPECT_EQ(link->count(c.type) - before[label], expected) << label;
        }
    }
}

TEST_F(Bus, ReceivedMessagesCarryTheStampedSourceFlagsAndData)
{
    BusProbe a("SENDER"), b("RECEIVER");
    ASSERT_TRUE(a.connected() && b.connected());
    NET_IO_MultiReal values = {};
    values.curtime = 1234.5;
    values.n = 1;
    strcpy(values.chans[0].name, "T1");
    values.chans[0].val = 21.5;
    ASSERT_TRUE(a.send(MSG_IO_INSTANT, 3, nullptr, values));
    ASSERT_TRUE(b.wait_type(MSG_IO_INSTANT));
    // The reference points into b's record, which the next wait can extend and so move in memory.
    // All checks through it come before that wait.
    const BusMessage &m = b.received().back();
    EXPECT_EQ(m.source, "SENDER");
    EXPECT_EQ(m.dest, "");
    EXPECT_EQ(m.flags, 3u);
    ASSERT_EQ(m.data.size(), sizeof values);
    EXPECT_EQ(0, memcmp(m.data.data(), &values, sizeof values));

    // Without a destination, bit 0 is always set; a message without data arrives without data.
    ASSERT_TRUE(a.send(MSG_LOG_FLUSH, 0, nullptr));
    ASSERT_TRUE(b.wait_type(MSG_LOG_FLUSH));
    EXPECT_EQ(b.received().back().flags, 1u);
    EXPECT_TRUE(b.received().back().data.empty());
}

TEST_F(Bus, EachSendersOrderIsKept)
{
    BusProbe a("A"), b("B");
    ASSERT_TRUE(a.connected() && b.connected());
    // With only this type in b's record, index i there is the message that was sent as number i.
    b.filter(MSG_IO_INSTANT, nullptr, nullptr);
    NET_IO_MultiReal values = {};
    const unsigned count = 2000;
    for (unsigned i = 0; i < count; i++) {
        // The count field runs from 0 to 64 and starts again: i = 64 gives 64 and i = 65 gives 0.
        // The sequence number itself travels in curtime.
        values.n = i % 65;
        values.curtime = i;
        ASSERT_TRUE(a.send(MSG_IO_INSTANT, 1, nullptr, values));
    }
    ASSERT_TRUE(b.wait_for([&](const std::vector<BusMessage> &r) { return r.size() >= count; }));
    for (unsigned i = 0; i < count; i++) {
        NET_IO_MultiReal got;
        memcpy(&got, b.received()[i].data.data(), sizeof got);
        // Copied to a local first, because the assertion takes its arguments by reference and the
        // packed field may not be aligned for one.
        double t = got.curtime;
        ASSERT_EQ(t, double(i));
    }
}

TEST_F(Bus, TagsRegisteredAfterTheFilterCount)
{
    BusProbe watcher("WATCHER"), cpc("CPC2");
    ASSERT_TRUE(watcher.connected() && cpc.connected());
    watcher.filter(-1, "cncc", nullptr);
    ASSERT_TRUE(cpc.send(MSG_LOG_FLUSH, 1, nullptr));
    // The marker gets through although the watcher's filter asks for a tag that CPC2 does not have
    // yet, so the zero below is a real refusal and not a message still on its way.
    settle(cpc, watcher);
    EXPECT_EQ(watcher.count(MSG_LOG_FLUSH), 0u);

    NET_SERVER_InstrumentInfo ii = registration("cpc_3010", {"cncc"});
    ASSERT_TRUE(KIVMSG_register_instrument(cpc.link(), &ii));
    ASSERT_TRUE(cpc.send(MSG_LOG_FLUSH, 1, nullptr));
    // The filter was not set again: the server matches it against the tags the source has when it
    // sends.
    EXPECT_TRUE(watcher.wait_type(MSG_LOG_FLUSH, "CPC2"));
    EXPECT_TRUE(KIVMSG_filter_name_and_tag(watcher.link(), "CPC2", "cncc"));
}

// The flag value 4 is what makes the server keep a message here. Those sent with 7, 15 and 4
// outlive their senders, while the one with 3 does not. The links in the inner block must be gone
// before the later ones connect, or live traffic could pass for kept messages.
TEST_F(Bus, KeptMessagesReachProgramsThatConnectLater)
{
    {
        BusProbe orba("ORBA1"), console("CONSOLE");
        ASSERT_TRUE(orba.connected() && console.connected());
        NET_IO_LockID first = {1}, last = {2};
        // Its own state to its own name (kept, bit 0 so consoles see it), sent twice: the
        // last copy is the one kept.
        ASSERT_TRUE(orba.send(MSG_ORBA3W_LASTSTABLITY, 7, nullptr));
        ASSERT_TRUE(orba.send(MSG_ORBA3W_FILTERSTATUS, 15, "ORBA1"));
        ASSERT_TRUE(console.send(MSG_CONTAMINATION_BYPASS, 7, nullptr, first));
        // Same sender and type as the line above, so this copy replaces the first; the check for
        // id 2 further down depends on that order.
        ASSERT_TRUE(console.send(MSG_CONTAMINATION_BYPASS, 7, nullptr, last));
        ASSERT_TRUE(console.send(MSG_LOG_FLUSH, 3, nullptr)); // state, but not kept
        ASSERT_TRUE(console.send(MSG_CAPS_ZERO, 4, "SOMEONE")); // kept for SOMEONE only
        // Each marker shows that the server has handled everything its sender sent before it. Both
        // directions are needed, since order holds only within one sender.
        settle(orba, console);
        settle(console, orba);
    } // both leave: what was kept stays

    BusProbe later("CONSOLE2");
    ASSERT_TRUE(later.connected());
    ASSERT_TRUE(later.wait_type(MSG_CONTAMINATION_BYPASS));
    // The wait above ends at the first message of its type. The sync lets the rest come in, so
    // that the counts of 0 and 1 below mean something.
    later.sync();
    EXPECT_EQ(later.count(MSG_ORBA3W_LASTSTABLITY, "ORBA1"), 1u);
    EXPECT_EQ(later.count(MSG_ORBA3W_FILTERSTATUS, "ORBA1"), 1u);
    EXPECT_EQ(later.count(MSG_CONTAMINATION_BYPASS, "CONSOLE"), 1u);
    EXPECT_EQ(later.count(MSG_LOG_FLUSH), 0u);
    EXPECT_EQ(later.count(MSG_CAPS_ZERO), 0u);
    for (const BusMessage &m : later.received())
        if (m.type == MSG_CONTAMINATION_BYPASS) {
            NET_IO_LockID id;
            memcpy(&id, m.data.data(), sizeof id);
            EXPECT_EQ(id.id, 2);
            EXPECT_EQ(m.flags, 7u);
        }

    // A program that filters before its first pass gets only the kept messages its filters
    // take, and those addressed to it.
    BusProbe orba("ORBA1");
    orba.filter(-1, nullptr, "orba3w,state");
    ASSERT_TRUE(orba.wait_type(MSG_ORBA3W_FILTERSTATUS));
    orba.sync();
    EXPECT_EQ(orba.count(MSG_ORBA3W_LASTSTABLITY), 1u);
    // Two grounds apply to this message, its address ORBA1 and the group filter, yet a single copy
    // must arrive.
    EXPECT_EQ(orba.count(MSG_ORBA3W_FILTERSTATUS), 1u);
    EXPECT_EQ(orba.count(MSG_CONTAMINATION_BYPASS), 0u);
    EXPECT_EQ(orba.received().front().flags & 1, 1u);

    // The message kept for this name is handed over although CONSOLE, which sent it, has left.
    BusProbe someone("SOMEONE");
    ASSERT_TRUE(someone.wait_type(MSG_CAPS_ZERO, "CONSOLE"));
}

// What a link took of the state traffic, in order: "type source first-data-byte".
std::vector<std::string> state_seen(const BusProbe &p)
{
    std::vector<std::string> out;
    // Addressed MSG_TEST_THREE messages are left out because settle uses them as markers; those
    // without a destination belong to the traffic under test.
    for (const BusMessage &m : p.received())
        if (m.type == MSG_SERVER_INSTRUMENTINFO || m.type == MSG_CONTAMINATION_BYPASS ||
            m.type == MSG_HYGROMETER_STATUS || m.type == MSG_LOG_INFO ||
            (m.type == MSG_TEST_THREE && m.dest.empty())) {
            // The first byte is enough to tell this test's payloads apart: a lock id of 4 prints
            // as 4, and a hygrometer status {1, 0, 1} as 1. Registrations and empty messages print
            // "-".
            std::string value = m.type == MSG_SERVER_INSTRUMENTINFO || m.data.empty()
                                    ? "-"
                                    : std::to_string(m.data[0]);
            out.push_back(std::to_string(m.type) + " " + m.source + " " + value + " flags " +
                          std::to_string(m.flags));
        }
    return out;
}

// A program that asks on joining (the console does) gets the latest state that each program
// still connected broadcast with flags 3: one copy per type and connection, the oldest first,
// after the registrations and the kept messages and before live traffic. A program that
// leaves takes its state with it; a program that does not ask gets none of it.
TEST_F(Bus, ALateProgramThatAsksGetsTheStateOfThoseStillConnected)
{
    // Held by pointer so that the test can make these links leave at a chosen moment; `shared`
    // stays connected to the end.
    auto cpc = std::make_unique<BusProbe>("CPC1");
    auto gone = std::make_unique<BusProbe>("GONE");
    auto twin = std::make_unique<BusProbe>("SHARED"); // a second link of the same name
    BusProbe shared("SHARED");
    ASSERT_TRUE(cpc->connected() && gone->connected() && twin->connected() && shared.connected());
    NET_SERVER_InstrumentInfo ii = registration("hygrometer", {});
    ASSERT_TRUE(KIVMSG_register_instrument(cpc->link(), &ii));
    // Each link's messages have reached the server (a sync) before the next link sends.
    ASSERT_TRUE(cpc->send(MSG_LOG_INFO, 3, nullptr, NET_LOG_Info{FALSE})); // replaced below
    ASSERT_TRUE(cpc->send(MSG_HYGROMETER_STATUS, 3, nullptr, NET_HYGROMETER_Status{1, 0, 1}));
    ASSERT_TRUE(cpc->sync());
    ASSERT_TRUE(gone->send(MSG_HYGROMETER_STATUS, 3, nullptr, NET_HYGROMETER_Status{1, 1, 1}));
    ASSERT_TRUE(gone->sync());
    ASSERT_TRUE(shared.send(MSG_LOG_INFO, 3, nullptr, NET_LOG_Info{FALSE}));
    ASSERT_TRUE(shared.sync());
    // State belongs to the connection and not to the name. When this link leaves, its TRUE must go
    // with it while the FALSE of `shared` remains, hence "SHARED 0" in the expected list.
    ASSERT_TRUE(twin->send(MSG_LOG_INFO, 3, nullptr, NET_LOG_Info{TRUE}));
    ASSERT_TRUE(twin->sync());
    // Replaces the FALSE that this link sent first and counts as new from here on. That is why
    // cpc_log comes last in the expected list, after the status and the log state of SHARED.
    ASSERT_TRUE(cpc->send(MSG_LOG_INFO, 3, nullptr, NET_LOG_Info{TRUE}));
    ASSERT_TRUE(cpc->send(MSG_TEST_THREE, 1, nullptr));   // live only
    ASSERT_TRUE(cpc->send(MSG_TEST_THREE, 3, "SOMEONE")); // addressed: no broadcast
    ASSERT_TRUE(cpc->send(MSG_CONTAMINATION_BYPASS, 7, nullptr, NET_IO_LockID{4})); // kept
    ASSERT_TRUE(cpc->sync());
    gone.reset();
    twin.reset();
    // Only after both notices has the server surely dropped the two links. A console that joined
    // sooner might still be given their state.
    ASSERT_TRUE(cpc->wait_for([&](const std::vector<BusMessage> &) {
        return cpc->count(MSG_NOTIFY_CLIENT_TERMINATE, "GONE") == 1 &&
               cpc->count(MSG_NOTIFY_CLIENT_TERMINATE, "SHARED") == 1;
    }));

    // The last argument makes `console` ask for the state on joining; `plain` leaves it out and so
    // serves as the comparison.
    BusProbe console("CLIENT", nullptr, false, true), plain("PLAIN");
    ASSERT_TRUE(console.connected() && plain.connected());
    // Sent once both links are connected, so this status is live for both. The console then holds
    // two, value 1 from the stored state and value 0 from here, and the second marks the end of
    // the list to compare.
    ASSERT_TRUE(cpc->send(MSG_HYGROMETER_STATUS, 3, nullptr, NET_HYGROMETER_Status{0, 0, 1}));
    ASSERT_TRUE(console.wait_for([&](const std::vector<BusMessage> &) {
        return console.count(MSG_HYGROMETER_STATUS) == 2;
    }));
    const std::string info = std::to_string(MSG_SERVER_INSTRUMENTINFO) + " CPC1 - flags 1",
                      kept = std::to_string(MSG_CONTAMINATION_BYPASS) + " CPC1 4 flags 7",
                      status = std::to_string(MSG_HYGROMETER_STATUS) + " CPC1 1 flags 3",
                      live = std::to_string(MSG_HYGROMETER_STATUS) + " CPC1 0 flags 3",
                      shared_log = std::to_string(MSG_LOG_INFO) + " SHARED 0 flags 3",
                      cpc_log = std::to_string(MSG_LOG_INFO) + " CPC1 1 flags 3";
    EXPECT_EQ(state_seen(console),
              (std::vector<std::string>{info, kept, status, shared_log, cpc_log, live}));
    // The live status is the last message `plain` is to get, so once it is there the list is
    // complete and the absence of state is proven.
    ASSERT_TRUE(plain.wait_type(MSG_HYGROMETER_STATUS));
    EXPECT_EQ(state_seen(plain), (std::vector<std::string>{info, kept, live}));

    // Once it leaves, its state is no more handed out; the kept message stays.
    cpc.reset();
    ASSERT_TRUE(console.wait_type(MSG_NOTIFY_CLIENT_TERMINATE, "CPC1"));
    BusProbe later("CLIENT", nullptr, false, true);
    ASSERT_TRUE(later.sync());
    // The registration, the status and the log state of CPC1 have gone with it. The log state of
    // SHARED is still handed out because that link is connected.
    EXPECT_EQ(state_seen(later), (std::vector<std::string>{kept, shared_log}));
}

TEST_F(Bus, RegistrationsReachEveryoneAndProgramsThatConnectLater)
{
    BusProbe cpc("CPC1"), early("EARLY");
    ASSERT_TRUE(cpc.connected() && early.connected());
    NET_SERVER_InstrumentInfo ii = registration("cpc_3010", {"cnc"});
    // A display name unlike the type and an id_ch show that the whole structure travels. Both must
    // be set before registering, since `ii` is later compared byte by byte with what arrived.
    strcpy(ii.display_name, "Main CPC");
    ii.id_ch = 'C';
    ASSERT_TRUE(KIVMSG_register_instrument(cpc.link(), &ii));
    ASSERT_TRUE(early.wait_type(MSG_SERVER_INSTRUMENTINFO, "CPC1"));

    BusProbe later("LATER"), filtered("FILTERED");
    filtered.filter(-1, nullptr, "log");
    ASSERT_TRUE(later.wait_type(MSG_SERVER_INSTRUMENTINFO, "CPC1"));
    // The registration must be the very first message a newly connected link receives.
    const BusMessage &m = later.received().front();
    ASSERT_EQ(m.data.size(), sizeof ii);
    EXPECT_EQ(0, memcmp(m.data.data(), &ii, sizeof ii));
    NET_SERVER_InstrumentInfo *found = KIVMSG_instrument_info_by_name(later.link(), "CPC1");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->display_name, "Main CPC");
    EXPECT_EQ(found->id_ch, 'C');
    EXPECT_TRUE(KIVMSG_filter_name_and_tag(later.link(), "CPC1", "cnc"));
    // A program's own name passes as a tag although it was never registered as one; "ref", which
    // is neither, fails.
    EXPECT_TRUE(KIVMSG_filter_name_and_tag(later.link(), "CPC1", "CPC1"));
    EXPECT_FALSE(KIVMSG_filter_name_and_tag(later.link(), "CPC1", "ref"));

    // A filtered link keeps the table too, but its program does not see the announcement.
    settle(cpc, filtered);
    EXPECT_TRUE(KIVMSG_filter_name_and_tag(filtered.link(), "CPC1", "cnc"));
    EXPECT_EQ(filtered.count(MSG_SERVER_INSTRUMENTINFO), 0u);
}

TEST_F(Bus, ALeavingProgramIsAnnouncedAndItsRegistrationDropped)
{
    BusProbe watcher("CLIENT"), filtered("FILTERED");
    ASSERT_TRUE(watcher.connected() && filtered.connected());
    filtered.filter(-1, nullptr, "log");
    {
        BusProbe leaving("HYGRO");
        NET_SERVER_InstrumentInfo ii = registration("hygrometer", {"rh"});
        ASSERT_TRUE(KIVMSG_register_instrument(leaving.link(), &ii));
        ASSERT_TRUE(watcher.wait_type(MSG_SERVER_INSTRUMENTINFO, "HYGRO"));
        // The check of the filtered link's table must come while HYGRO is still connected, and the
        // marker shows that the registration has got there by then.
        settle(leaving, filtered);
        EXPECT_TRUE(KIVMSG_filter_name_and_tag(filtered.link(), "HYGRO", "rh"));
    }
    ASSERT_TRUE(watcher.wait_type(MSG_NOTIFY_CLIENT_TERMINATE, "HYGRO"));
    // The notice has no data: its source alone tells who left.
    const BusMessage &m = watcher.received().back();
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(KIVMSG_instrument_info_by_name(watcher.link(), "HYGRO"), nullptr);
    // The log filter keeps the notice from this link's program, so there is no message to wait
    // for. The wait watches the library's table instead, until the tag is gone.
    ASSERT_TRUE(filtered.wait_for([&](const std::vector<BusMessage> &) {
        return !KIVMSG_filter_name_and_tag(filtered.link(), "HYGRO", "rh");
    }));

    BusProbe later("LATER");
    later.sync();
    EXPECT_EQ(later.count(MSG_SERVER_INSTRUMENTINFO), 0u);
}

TEST_F(Bus, ASharedNameKeepsTheRegistrationOfTheOneThatStays)
{
    BusProbe watcher("WATCHER"), first("DUP");
    NET_SERVER_InstrumentInfo a = registration("first", {"one"});
    ASSERT_TRUE(KIVMSG_register_instrument(first.link(), &a));
    ASSERT_TRUE(watcher.wait_type(MSG_SERVER_INSTRUMENTINFO, "DUP"));
    {
        BusProbe second("DUP");
        NET_SERVER_InstrumentInfo b = registration("second", {"two"});
        ASSERT_TRUE(KIVMSG_register_instrument(second.link(), &b));
        ASSERT_TRUE(watcher.wait_for([&](const std::vector<BusMessage> &) {
            return watcher.count(MSG_SERVER_INSTRUMENTINFO, "DUP") == 2;
        }));
    }
    ASSERT_TRUE(watcher.wait_type(MSG_NOTIFY_CLIENT_TERMINATE, "DUP"));
    // The three announcements are the first link's, the second's, and the first's again after the
    // second has left. The last one is needed because the second registration and the departure of
    // a DUP have both touched the entry under that name.
    ASSERT_TRUE(watcher.wait_for([&](const std::vector<BusMessage> &) {
        return watcher.count(MSG_SERVER_INSTRUMENTINFO, "DUP") == 3;
    }));
    NET_SERVER_InstrumentInfo *found = KIVMSG_instrument_info_by_name(watcher.link(), "DUP");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->type, "first");
}

// Counts messages by type in the map passed as `user`, which has to live as long as the hook is
// installed.
void count_hook(KIVMSG_link *, KIVMSG_proc_msg *pm, void *user)
{
    (*static_cast<std::map<int, int> *>(user))[pm->msg->msg]++;
}

TEST_F(Bus, LibraryLayersGetWhatTheyAskForWithoutTheProgram)
{
    BusProbe layered("LAYERED"), sender("SENDER");
    std::map<int, int> seen;
    ASSERT_TRUE(KIVMSG_add_hook(layered.link(), count_hook, &seen));
    ASSERT_TRUE(KIVMSG_add_hook(layered.link(), count_hook, &seen)); // once is enough
    // Asked for before the program subscribes: sent along with its first filter.
    ASSERT_TRUE(KIVMSG_want_type(layered.link(), MSG_IO_RESEND_REAL));
    layered.filter(-1, nullptr, "log");
    // Each of the three types tests one path: the first is wanted by the layer only, the second by
    // nobody, and the third passes the program's own log filter.
    ASSERT_TRUE(sender.send(MSG_IO_RESEND_REAL, 1, nullptr));
    ASSERT_TRUE(sender.send(MSG_IO_RESEND_DIGITAL, 1, nullptr));
    ASSERT_TRUE(sender.send(MSG_LOG_FLUSH, 1, nullptr));
    settle(sender, layered);
    // A count of 1 and not 2 shows that adding the same hook with the same data twice had no
    // further effect.
    EXPECT_EQ(seen[MSG_IO_RESEND_REAL], 1);
    EXPECT_EQ(seen[MSG_IO_RESEND_DIGITAL], 0);
    EXPECT_EQ(seen[MSG_LOG_FLUSH], 1);
    EXPECT_EQ(layered.count(MSG_IO_RESEND_REAL), 0u); // the program never sees it
    EXPECT_EQ(layered.count(MSG_LOG_FLUSH), 1u);

    // The hook is named by function and data together, as it was added. After this the layer's
    // count stays at 1 while the program's rises to 2, so its own filter is unaffected.
    KIVMSG_remove_hook(layered.link(), count_hook, &seen);
    ASSERT_TRUE(sender.send(MSG_LOG_FLUSH, 1, nullptr));
    settle(sender, layered);
    EXPECT_EQ(seen[MSG_LOG_FLUSH], 1);
    EXPECT_EQ(layered.count(MSG_LOG_FLUSH), 2u);
}

TEST_F(Bus, MonitorTextsArriveWholeUpToTheirLimit)
{
    BusProbe a("A"), b("B");
    ASSERT_TRUE(a.connected() && b.connected());
    // With the terminating zero the text takes 8192 bytes.
    std::string text(8191, 'm');
    ASSERT_TRUE(KIVMSG_writemonitor(a.link(), 1, 1000.0, "%s", text.c_str()));
    ASSERT_TRUE(KIVMSG_writemonitor(a.link(), 0, 2000.0, "%s: %d", "cut", 7));
    ASSERT_TRUE(b.wait_for([&](const std::vector<BusMessage> &) { return b.count(MSG_LOG_MONITOR) == 2; }));
    NET_LOG_MonitorMessage m;
    memcpy(&m, b.received()[0].data.data(), sizeof m);
    EXPECT_EQ(m.flags, 1);
    double msgtime = m.msgtime; // copied: the packed field is not aligned for a reference
    EXPECT_EQ(msgtime, 1000.0);
    EXPECT_EQ(std::string(m.msg), text);
    memcpy(&m, b.received()[1].data.data(), sizeof m);
    EXPECT_EQ(m.flags, 0);
    EXPECT_STREQ(m.msg, "cut: 7");
    // These are the flags of the bus message, which make it a broadcast. The 1 and 0 checked above
    // are the first number given to KIVMSG_writemonitor and travel inside the data.
    EXPECT_EQ(b.received()[1].flags, 1u);
}

TEST_F(Bus, MultiModeLinksRunOnTheCallersDispatchThread)
{
    BusProbe control("KIV-CONTROL", nullptr, true), client("CLIENT");
    ASSERT_TRUE(control.connected() && client.connected());
    // Across these tests the call has three results: 1 for an open link, 0 for one still being
    // opened, and -1 for one never set up.
    EXPECT_EQ(KIVMSG_test_connected_ext(control.link()), 1);
    ASSERT_TRUE(client.send(MSG_LOG_FLUSH, 0, "KIV-CONTROL"));
    EXPECT_TRUE(control.wait_type(MSG_LOG_FLUSH, "CLIENT"));
    ASSERT_TRUE(control.send(MSG_IO_RESEND_REAL, 1, nullptr));
    EXPECT_TRUE(client.wait_type(MSG_IO_RESEND_REAL, "KIV-CONTROL"));
    // Its own broadcast comes back to a multi-mode link as it does to others.
    EXPECT_TRUE(control.wait_type(MSG_IO_RESEND_REAL, "KIV-CONTROL"));
}

TEST_F(Bus, MessagesQueuedBeforeTheLinkOpensGoOutInOrder)
{
    BusProbe receiver("RECEIVER");
    KIVMSG_connect_params params;
    KIVMSG_init_params(&params);
    params.id_str = "EARLY";
    KIVMSG_link link = {};
    ASSERT_TRUE(KIVMSG_multi_connect(&params, &link));
    // The connect call returned before the link was open, so the messages below have to wait in
    // the link's queue.
    EXPECT_EQ(KIVMSG_test_connected_ext(&link), 0);
    NET_IO_LockID ids[3] = {{1}, {2}, {3}};
    for (const NET_IO_LockID &id : ids)
        ASSERT_TRUE(KIVMSG_queue_message(&link, MSG_CONTAMINATION_BYPASS, 0, "RECEIVER", &id,
                                         sizeof id, "NET_IO_LockID"));
    // Only now does anything drive the link.
    fd_set rset, wset;
    FD_ZERO(&rset);
    FD_ZERO(&wset);
    int maxfd = 0;
    ASSERT_TRUE(KIVMSG_dispatch_init(&link, &rset, &wset, &maxfd, nullptr));
    bool got = wait_until([&] {
        KIVMSG_dispatch_pre_select(&link, &rset, &wset, &maxfd);
        // select overwrites the sets it is given, so it works on copies while rset and wset keep
        // what the link wants watched.
        fd_set r = rset, w = wset;
        // The 10 ms limit keeps the loop turning, because the receiver is pumped in this same
        // thread. The value is set afresh on each pass, as select may change it.
        timeval tv = {0, 10000};
        if (select(maxfd + 1, &r, &w, nullptr, &tv) > 0)
            KIVMSG_dispatch_post_select(&link, &rset, &wset, &r, &w, &maxfd);
        else
            KIVMSG_dispatch_loop_continue(&link, &rset, &wset, &maxfd);
        receiver.pump();
        return receiver.count(MSG_CONTAMINATION_BYPASS) == 3;
    });
    ASSERT_TRUE(got);
    // Nothing else is addressed or broadcast to the receiver, so indexes 0 to 2 must hold the ids
    // 1 to 3 in the order they were queued.
    for (int i = 0; i < 3; i++) {
        NET_IO_LockID id;
        memcpy(&id, receiver.received()[i].data.data(), sizeof id);
        EXPECT_EQ(id.id, i + 1);
    }
    KIVMSG_multi_disconnect(&link);
    KIVMSG_multi_destroy(&link);
}

TEST_F(Bus, TheLibraryRefusesMessagesItCannotSendSoundly)
{
    BusProbe a("A");
    ASSERT_TRUE(a.connected());
    NET_IO_MultiReal values = {};
    // Four bytes short of the structure that belongs to this type.
    EXPECT_FALSE(KIVMSG_queue_message(a.link(), MSG_IO_INSTANT, 1, nullptr, &values, sizeof values - 4,
                                      "NET_IO_MultiReal"));
    // The size is right this time, but the structure name is not the one for the type.
    EXPECT_FALSE(KIVMSG_queue_message(a.link(), MSG_IO_INSTANT, 1, nullptr, &values, sizeof values,
                                      "NET_IO_Real"));
    EXPECT_FALSE(KIVMSG_queue_message(a.link(), 5000, 1, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(KIVMSG_queue_message(a.link(), MSG_LOG_FLUSH, 1, std::string(32, 'x').c_str(),
                                      nullptr, 0, nullptr));
    // Departure notices come from the server, so a program may not send one itself.
    EXPECT_FALSE(KIVMSG_queue_message(a.link(), MSG_NOTIFY_CLIENT_TERMINATE, 1, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(KIVMSG_add_filter(a.link(), 0, 0, 0, -1, 0, nullptr, "log"));
    EXPECT_FALSE(KIVMSG_add_filter(a.link(), 1, 0, 0, 777, 0, nullptr, nullptr));
    // A zeroed link that was never connected must give plain failures from these calls.
    KIVMSG_link none = {};
    EXPECT_FALSE(KIVMSG_queue_message(&none, MSG_LOG_FLUSH, 1, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(KIVMSG_test_connected(&none));
    EXPECT_EQ(KIVMSG_test_connected_ext(&none), -1);
}

} // namespace
