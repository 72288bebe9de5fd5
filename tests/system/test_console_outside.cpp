// The console's displays of instruments whose clients run outside this system: a test link
// registers as the client's type and plays its message family; the console in tmux shows it.
#include "test_console.h"

#include "net_ds/io.h"
#include "net_ds/pils.h"
#include "net_ds/pwd22.h"
#include "net_ds/tsitmf.h"
#include "net_ds/watlow.h"
#include "net_ds/zeno.h"

#include <chrono>
#include <set>
#include <unistd.h>

using namespace kiv2test;

namespace {

// An outside instrument's client as the console sees it.
class OutsideClient {
public:
    // Registers over the probe's own link, so the messages sent later come from the source the
    // console has a display for. A failed connection or registration only leaves registered_
    // false, so the caller has to check it before relying on the window.
    OutsideClient(const std::string &name, const char *type, const std::string &display_name,
                  char id)
        : probe_(name)
    {
        NET_SERVER_InstrumentInfo ii;
        KIVMSG_register_init(&ii);
        UTIL_strncpynt(ii.type, type, sizeof ii.type);
        UTIL_strncpynt(ii.display_name, display_name.c_str(), sizeof ii.display_name);
        ii.id_ch = id;
        registered_ = probe_.connected() && KIVMSG_register_instrument(probe_.link(), &ii);
    }
    bool registered() const { return registered_; }
    template <class T> bool send(int type, const T &data)
    {
        return probe_.send(type, 3, nullptr, data);
    }
    BusProbe &probe() { return probe_; }

private:
    // The registration belongs to this link, so the object must live as long as a test needs the
    // display on screen.
    BusProbe probe_;
    bool registered_ = false;
};

// open() also starts the console, so a test calls it once and creates a further client directly as
// an OutsideClient. Whatever the console reads at its start has to be written before that call.
class ConsoleOutside : public Console {
protected:
    // Starts the console, registers the client and brings its window up by its character.
    std::unique_ptr<OutsideClient> open(const char *name, const char *type, const char *title,
                                        char id)
    {
        start();
        auto c = std::make_unique<OutsideClient>(name, type, title, id);
        // EXPECT is used because open() returns a value and ASSERT works only in functions
        // returning void. A failure here is recorded, but the test goes on with the client it got.
        EXPECT_TRUE(c->registered());
        // The identifier on the status line shows that the console has taken the registration. An
        // ALT key sent earlier could find no display to bring up.
        EXPECT_TRUE(wait_status_char(id, true)) << tmux_.screen();
        // The key is sent in lower case although the identifier may be a capital: 'W' becomes
        // "M-w".
        keys({std::string("M-") + char(tolower(id))});
        EXPECT_TRUE(shows(title)) << tmux_.screen();
        return c;
    }
};

} // namespace

TEST_F(ConsoleOutside, WatlowShowsErrorSteadyWithContactAndBlinkingWithout)
{
    auto c = open("WATLOW1", "watlow", "Oven controller", 'W');
    EXPECT_TRUE(shows("     Setpoint  Instant  Average")) << tmux_.screen();
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();
    NET_WATLOW_Channels sps = {35.0, 40.5};
    ASSERT_TRUE(c->send(MSG_WATLOW_SETPOINTS, sps));
    ASSERT_TRUE(shows("A:   35.0")) << tmux_.screen();
    EXPECT_TRUE(shows("B:   40.5")) << tmux_.screen();

    NET_WATLOW_Status with = {3, TRUE};
    ASSERT_TRUE(c->send(MSG_WATLOW_STATUS, with));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();
    EXPECT_TRUE(shows("ERROR 3")) << tmux_.screen();
    // The size is the number of different bold states seen in the given time: one means the text
    // stayed steady, two means it changed and so blinks. The error number is 3 in both messages,
    // so only the contact flag accounts for the difference.
    EXPECT_EQ(bold_states("ERROR 3", 2.0).size(), 1u) << "steady with contact";
    NET_WATLOW_Status without = {3, FALSE};
    ASSERT_TRUE(c->send(MSG_WATLOW_STATUS, without));
    EXPECT_TRUE(shows("NO COMMS: ERROR 3")) << tmux_.screen();
    EXPECT_EQ(bold_states("NO COMMS: ERROR 3", 10.0).size(), 2u) << "blinking without";
}

TEST_F(ConsoleOutside, Pwd22ShowsCodesAsTextAndTheAlarms)
{
    auto c = open("PWD1", "pwd22", "Present weather", 'P');
    // Before a report arrives the window holds the code -1, which has no text and is shown as a
    // number.
    EXPECT_TRUE(shows("PWC Instant:      INVALID PWC: -1")) << tmux_.screen();
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();
    NET_PWD22_Status st = {TRUE};
    ASSERT_TRUE(c->send(MSG_PWD22_STATUS, st));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();

    // The cases cover both kinds of invalid code: 26 lies within the range of known codes and
    // gives a bare "INVALID", while 88 and -300 lie outside it and are shown with their number.
    struct Case {
        short code;
        const char *text;
    } cases[] = {{0, "Clear"}, {25, "Old Fog/Freezing rain"}, {26, "INVALID"},
                 {61, "Light rain"}, {87, "Heavy snow showers"}, {88, "INVALID PWC: 88"},
                 {-300, "INVALID PWC: -300"}};
    for (const Case &k : cases) {
        NET_PWD22_Report r = {};
        r.pwc_instant = k.code;
        // The other two periods keep the same codes throughout. Their texts also occur among the
        // cases, so the check below includes the row's label.
        r.pwc_15min = 61;
        r.pwc_1hour = 0;
        r.hw_alarm = 1;
        ASSERT_TRUE(c->send(MSG_PWD22_REPORT, r));
        // The two trailing blanks prove that the text ends there. They tell "INVALID" from
        // "INVALID PWC: 88" and catch remains of a longer text, such as "Old Fog/Freezing rain"
        // shown just before code 26.
        EXPECT_TRUE(shows(std::string("PWC Instant:      ") + k.text + "  ")) << k.code << "\n"
                                                                          << tmux_.screen();
    }
    EXPECT_TRUE(shows("Alarms: vis: 0 hw: 1")) << tmux_.screen();
}

TEST_F(ConsoleOutside, ZenoShowsTheHeightsInOrderAndTheFlags)
{
    auto c = open("ZENO1", "zeno", "Weather station", 'Z');
    EXPECT_TRUE(shows("2m    10m   20m")) << tmux_.screen();
    NET_ZENO_Status st = {TRUE};
    ASSERT_TRUE(c->send(MSG_ZENO_STATUS, st));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();
    // Every height gets its own value, so two exchanged columns would show up in the rows checked
    // below.
    NET_ZENO_Report r = {};
    r.ws2m = 1.5;
    r.ws10m = 2.5;
    r.ws20m = 3.5;
    r.stddir2m = 11;
    r.stddir10m = 12;
    r.stddir20m = 13;
    r.va_rh = 55;
    // The flags appear as four hexadecimal digits: 0x41 gives "0041", not the decimal 65.
    r.flags = 0x41;
    ASSERT_TRUE(c->send(MSG_ZENO_REPORT, r));
    EXPECT_TRUE(shows("Wind Speed (m/s):           1.5    2.5    3.5")) << tmux_.screen();
    EXPECT_TRUE(shows("Std. Wind Dir:             11   12   13")) << tmux_.screen();
    EXPECT_TRUE(shows("Vaisala RH (%):            55")) << tmux_.screen();
    EXPECT_TRUE(shows("Flags: 0041")) << tmux_.screen();
}

namespace {

// Builds a channel message whose n is independent of the entries filled in, so a test can announce
// more channels than the array holds. At most 64 entries are copied; the rest keep empty names and
// zero values.
NET_IO_MultiReal channels(std::vector<std::pair<const char *, double>> chans, unsigned n)
{
    NET_IO_MultiReal m = {};
    for (size_t i = 0; i < chans.size() && i < 64; i++) {
        UTIL_strncpynt(m.chans[i].name, chans[i].first, sizeof m.chans[i].name);
        m.chans[i].val = chans[i].second;
    }
    m.n = n;
    return m;
}

} // namespace

TEST_F(ConsoleOutside, TsitmfKeepsTheFirstThreeChannelNamesAndVTogglesTheView)
{
    auto c = open("MF1", "tsitmf", "Mass flow", 'F');
    EXPECT_TRUE(shows("          Instant   Average")) << tmux_.screen();
    // A running average names a channel first; n above 64 takes only the 64 entries.
    ASSERT_TRUE(c->send(MSG_IO_RUNNINGAVG, channels({{"Qs", 1.5}}, 1000)));
    ASSERT_TRUE(shows("     Qs: --------     1.500")) << tmux_.screen();
    // "qs" matches the "Qs" already known without regard to case, and the row keeps its first
    // spelling. The unnamed channel takes no row, so "Ts" and "Ps" get the second and third, and
    // "Xs" comes too late for one.
    ASSERT_TRUE(c->send(MSG_IO_INSTANT,
                        channels({{"qs", 2.25}, {"", 7}, {"Ts", 21}, {"Ps", 980}, {"Xs", 4}}, 5)));
    ASSERT_TRUE(shows("     Qs:    2.250     1.500")) << tmux_.screen();
    EXPECT_TRUE(shows("     Ts:   21.000  --------")) << tmux_.screen();
    EXPECT_TRUE(shows("     Ps:  980.000")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Xs:"), std::string::npos) << tmux_.screen();

    NET_TSITMF_Instant in = {};
    in.Q = 16.7;
    in.running.Q = 16.65;
    in.T = 22.5;
    in.P = 1001.25;
    // This message arrives while the channel view is up, so the values checked after the key press
    // were stored without being on display.
    ASSERT_TRUE(c->send(MSG_TSITMF_INSTANT, in));
    text("v");
    ASSERT_TRUE(shows("Q (lpm):   16.70     16.65")) << tmux_.screen();
    EXPECT_TRUE(shows("P (hPa): 1001.25")) << tmux_.screen();
    EXPECT_TRUE(gone("Qs:")) << tmux_.screen();
    // The way back shows the channel values from before, so the other message family has not
    // overwritten them. Either case of the key toggles.
    text("V");
    EXPECT_TRUE(shows("     Qs:    2.250     1.500")) << tmux_.screen();
    EXPECT_TRUE(gone("Q (lpm)")) << tmux_.screen();
}

namespace {

class ConsolePils : public ConsoleOutside {
protected:
    void SetUp() override
    {
        // This runs before open() starts the console, so the password is already in its
        // configuration by then.
        ConsoleOutside::SetUp();
        write_file(conf_path(), "[Settings]\nPassword = secret\n");
    }
    // Opens the focused sampler's menu and picks `entry`, then gives the password.
    void command(const char *entry)
    {
        // Works on the sampler whose window has the focus. The shutdown entry serves only as the
        // sign that the menu is up, whichever entry is picked; `entry` is the hot key, such as
        // "2".
        text("m");
        ASSERT_TRUE(shows("4 Shutdown now")) << tmux_.screen();
        text(entry);
        answer_password("secret");
    }
    // The queue dialog with `presses` of the action button and `count` typed into the entry.
    void queue(int presses, const std::string &count)
    {
        command("2");
        ASSERT_TRUE(shows("Number to acquire:")) << tmux_.screen();
        // From the focus the dialog opens with, two steps back reach the count entry and one more
        // the action button. After the presses, two steps forward pass the entry and land on the
        // button that sends.
        keys({"BTab", "BTab"});
        // Clears the entry first, as the typed digits would otherwise be added to the value it
        // opens with.
        keys({"C-u"});
        text(count);
        // Enter makes the entry take or refuse the count before the focus leaves it.
        keys({"Enter", "BTab"});
        for (int i = 0; i < presses; i++)
            keys({"Enter"});
        keys({"Tab", "Tab", "Enter"});
        // Waits for the dialog to close, so that the keys of the next command do not end up in it.
        ASSERT_TRUE(gone("Number to acquire:")) << tmux_.screen();
    }
    // Everything `client` was sent, once a later message of the console has reached it.
    std::vector<BusMessage> sent_to(OutsideClient &client)
    {
        // The client's window must have the focus, because the closing clear command goes to the
        // focused sampler. With another window in front the wait below would not end in success.
        BusProbe &p = client.probe();
        EXPECT_TRUE(p.sync());
        // The console's commands go out in order; a clear queued last marks their end.
        command("3");
        EXPECT_TRUE(p.wait_for([&](const std::vector<BusMessage> &) {
            return p.count(MSG_PILS_QUEUE_CLEAR) > 0;
        })) << tmux_.screen();
        // The clear is left out as a mere end mark, and only what the console sent is kept.
        std::vector<BusMessage> got;
        for (const BusMessage &m : p.received())
            if (m.type != MSG_PILS_QUEUE_CLEAR && m.source == "CLIENT")
                got.push_back(m);
        // Without this the old clear would satisfy the wait of the next call at once, and messages
        // already checked would be returned again.
        p.clear();
        return got;
    }
};

// Gives -1 when the data is not the size of an acquire request. The queued shutdown is expected to
// give just that, which sets it apart from the two acquire actions.
int count_of(const BusMessage &m)
{
    NET_PILS_Acquire a = {};
    if (m.data.size() == sizeof a)
        memcpy(&a, m.data.data(), sizeof a);
    return m.data.size() == sizeof a ? a.n : -1;
}

} // namespace

TEST_F(ConsolePils, ShowsTheSamplerStateAndCutsLongTextsToTheWindow)
{
    auto c = open("PILS1", "pils", "Liquid sampler", 'L');
    // These are the values the window holds before the client's first message.
    EXPECT_TRUE(shows("Carousel position:  99")) << tmux_.screen();
    EXPECT_TRUE(shows("Vials remaining:    99")) << tmux_.screen();
    EXPECT_TRUE(shows("Valve position:     FILTER")) << tmux_.screen();
    EXPECT_TRUE(shows("Seconds remaining: 999")) << tmux_.screen();
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();

    NET_PILS_Status st = {TRUE};
    NET_PILS_Instant in = {};
    UTIL_strncpynt(in.mode, "Sampling", sizeof in.mode);
    UTIL_strncpynt(in.submode, "Vial 3", sizeof in.submode);
    in.T_tip = 97;
    in.T_heater = 150;
    in.Q = 1.2;
    in.sample = TRUE;
    in.tip_pos = 7;
    in.vials_left = 42;
    in.sec_rem = 120;
    ASSERT_TRUE(c->send(MSG_PILS_STATUS, st));
    ASSERT_TRUE(c->send(MSG_PILS_INSTANT, in));
    ASSERT_TRUE(shows("Carousel position:   7")) << tmux_.screen();
    EXPECT_TRUE(shows("Vials remaining:    42")) << tmux_.screen();
    EXPECT_TRUE(shows("Valve position:     SAMPLE")) << tmux_.screen();
    EXPECT_TRUE(shows("Seconds remaining: 120")) << tmux_.screen();
    EXPECT_TRUE(shows("Sampling: Vial 3 ")) << tmux_.screen();
    EXPECT_TRUE(gone("NO COMMS")) << tmux_.screen();

    // 63-character texts: the line stops at the border.
    std::string e(63, 'E');
    UTIL_strncpynt(in.error, e.c_str(), sizeof in.error);
    ASSERT_TRUE(c->send(MSG_PILS_INSTANT, in));
    // The line has 48 columns: "Sampling: Vial 3 - Error: " takes 26, which leaves 22 of the 63
    // letters before the "x" of the border.
    ASSERT_TRUE(shows("Sampling: Vial 3 - Error: EEEEEEEEEEEEEEEEEEEEEEx")) << tmux_.screen();
    std::string m(63, 'M');
    // The mode alone now fills all 48 columns, so neither the submode nor the error is visible.
    UTIL_strncpynt(in.mode, m.c_str(), sizeof in.mode);
    ASSERT_TRUE(c->send(MSG_PILS_INSTANT, in));
    EXPECT_TRUE(shows(std::string(48, 'M') + "x")) << tmux_.screen();
}

TEST_F(ConsolePils, MenuCommandsAndTheQueueDialogGoToTheirOwnSampler)
{
    auto one = open("PILS1", "pils", "Sampler one", 'L');
    // Created directly, since open() would start the console a second time.
    OutsideClient two("PILS2", "pils", "Sampler two", 'K');
    ASSERT_TRUE(two.registered());
    ASSERT_TRUE(wait_status_char('K', true)) << tmux_.screen();
    // Brings the first sampler to the front, as command() and sent_to() act on the focused window.
    keys({"M-l"});
    ASSERT_TRUE(shows("Sampler one")) << tmux_.screen();

    command("4");
    std::vector<BusMessage> got = sent_to(*one);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, MSG_PILS_SHUTDOWN);
    EXPECT_TRUE(got[0].data.empty());

    // Each case opens a new dialog that starts at "Acquire Sample" with a count of 1. Three
    // presses right after the queued shutdown therefore give a sample again, and the refused 0
    // after the accepted 7 sends 1, not 7.
    struct Case {
        int presses;
        const char *count;
        int type, n; // type 0: nothing beyond the previous entry's value
    } cases[] = {
        {0, "5", MSG_PILS_QUEUE_SAMPLE, 5},
        {1, "5", MSG_PILS_QUEUE_FILTER, 5},
        {2, "5", MSG_PILS_QUEUE_SHUTDOWN, -1},
        {3, "7", MSG_PILS_QUEUE_SAMPLE, 7}, // the cycle comes back to "Acquire Sample"
        {0, "0", MSG_PILS_QUEUE_SAMPLE, 1},   // refused: the entry keeps its "1"
        {0, "100", MSG_PILS_QUEUE_SAMPLE, 1}, // refused
    };
    for (const Case &k : cases) {
        queue(k.presses, k.count);
        got = sent_to(*one);
        // Exactly one message means that a refused count neither blocks the request nor sends an
        // extra one.
        ASSERT_EQ(got.size(), 1u) << k.count;
        EXPECT_EQ(got[0].type, k.type) << k.presses << " " << k.count;
        EXPECT_EQ(count_of(got[0]), k.n) << k.count;
    }

    // The second sampler's window and dialog command the second sampler only.
    keys({"M-k"});
    ASSERT_TRUE(shows("Sampler two")) << tmux_.screen();
    queue(0, "9");
    got = sent_to(two);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, MSG_PILS_QUEUE_SAMPLE);
    EXPECT_EQ(count_of(got[0]), 9);
    // The last sent_to() for the first sampler emptied its record, so a count of zero here covers
    // just the time since the second sampler came to the front.
    ASSERT_TRUE(one->probe().sync());
    EXPECT_EQ(one->probe().count(MSG_PILS_QUEUE_SAMPLE), 0u);
}
