// The console's windows of the uMAC I/O module, the Love PID controllers and the raw serial
// recorder, whose clients run outside this system: a test link registers as the client's
// type and plays its messages; the console in tmux shows them and sends the commands.
#include "test_console.h"

#include "net_ds/io.h"
#include "net_ds/lovepid.h"
#include "net_ds/rawdatarec.h"
#include "net_ds/umac.h"

#include <cstring>

using namespace kiv2test;

namespace {

// Fixture for clients played by the test. open() registers one and shows its window, play() sends
// its messages, command() goes through the menu and the password, and sent() collects what the
// console sent back.
class ConsoleIoModules : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        // The password has to be in the configuration before start(), because command() answers
        // the console's prompt with it.
        write_file(conf_path(), "[Settings]\nPassword = secret\n");
        start();
    }
    // Registers the client and brings its window up by its character.
    std::unique_ptr<SkelClient> open(const char *name, const char *type, const char *title,
                                     char id)
    {
        // The returned object is the client's life: resetting it takes the client off the bus and
        // its window with it. The checks are EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        auto c = std::make_unique<SkelClient>(name, title, id, type);
        EXPECT_TRUE(c->registered());
        EXPECT_TRUE(wait_status_char(id, true)) << tmux_.screen();
        keys({std::string("M-") + char(tolower(id))});
        EXPECT_TRUE(shows(title)) << tmux_.screen();
        return c;
    }
    template <class T> void play(SkelClient &c, int type, const T &data)
    {
        ASSERT_TRUE(c.probe().send(type, 3, nullptr, data));
    }
    // Opens the focused window's menu, picks `key` and passes the password.
    void command(const std::string &label, const std::string &key)
    {
        // Waiting for the menu's label before pressing the key makes sure that the key reaches the
        // menu and not the window beneath it.
        text("m");
        ASSERT_TRUE(shows(label)) << tmux_.screen();
        text(key);
        answer_password("secret");
    }
    // What `p` got of `type` from the console, once a later broadcast of the console has
    // reached it.
    std::vector<BusMessage> sent(BusProbe &p, int type)
    {
        // The count is taken before the flush is triggered, so only a new broadcast ends the wait.
        // Whatever the console sent `p` earlier has then arrived too, which is what lets an empty
        // result prove that nothing was sent. The result covers all that the probe holds, so a
        // test clears the probe between two commands.
        size_t flushes = p.count(MSG_LOG_FLUSH, "CLIENT");
        flush_buffers();
        EXPECT_TRUE(p.wait_for([&](const std::vector<BusMessage> &) {
            return p.count(MSG_LOG_FLUSH, "CLIENT") > flushes;
        })) << tmux_.screen();
        std::vector<BusMessage> got;
        for (const BusMessage &m : p.received())
            if (m.type == type && m.source == "CLIENT")
                got.push_back(m);
        return got;
    }
    // The screen row holding `text`, -1 for none.
    int row_of(const std::string &text)
    {
        // Rows count from 0, as the number of line breaks before the first match. The screen is
        // read once, so wait for the text first.
        std::string s = tmux_.screen();
        size_t at = s.find(text);
        if (at == std::string::npos)
            return -1;
        return int(std::count(s.begin(), s.begin() + long(at), '\n'));
    }
};

template <class T> T data_of(const BusMessage &m)
{
    // A message of the wrong size fails the check and gives a zeroed value instead of a read past
    // its end.
    T v = {};
    EXPECT_EQ(m.data.size(), sizeof v);
    if (m.data.size() == sizeof v)
        memcpy(&v, m.data.data(), sizeof v);
    return v;
}

NET_IO_MultiReal channels(const char *name, double val)
{
    NET_IO_MultiReal m = {};
    UTIL_strncpynt(m.chans[0].name, name, sizeof m.chans[0].name);
    m.chans[0].val = val;
    m.n = 1;
    return m;
}

NET_UMAC_Instant umac_instant()
{
    NET_UMAC_Instant in = {};
    // All 62 channels get a value although `n_ch` is only 4, because a test later raises the count
    // and pages to I61. The averages are missing, so a change of mode shows as dashes.
    for (size_t i = 0; i < 62; i++) {
        in.analog_in.ch[i] = double(i) + 0.5;
        in.ra_analog_in.ch[i] = MISSING_VALUE;
    }
    in.analog_in.n_ch = 4;
    in.ra_analog_in.temp = in.ra_analog_in.psu_volts = MISSING_VALUE;
    in.analog_in.temp = 25.3;
    in.analog_in.psu_volts = 12.6;
    in.analog_out.ch[0] = 1.5;
    in.analog_out.ch[1] = -2.25;
    in.dio = {0x00FF, 2};
    return in;
}

TEST_F(ConsoleIoModules, UmacShowsItsRowsAndErrorAndSendsOnlyTheChangedDigitalWord)
{
    auto c = open("UMAC1", "umac", "uMAC module", 'U');
    EXPECT_TRUE(shows("NO COMMS")) << tmux_.screen();
    play(*c, MSG_UMAC_STATUS, NET_UMAC_Status{TRUE});
    play(*c, MSG_UMAC_INSTANT, umac_instant());
    ASSERT_TRUE(shows("AOT00:  1.5000  AOT01: -2.2500")) << tmux_.screen();
    EXPECT_TRUE(shows("Dig: 00FF")) << tmux_.screen();
    EXPECT_TRUE(shows("Internal temp (C): 25.30")) << tmux_.screen();
    EXPECT_TRUE(shows("Supply voltage:     12.600")) << tmux_.screen();
    EXPECT_TRUE(shows("INSTANT")) << tmux_.screen();

    // The client's named channels show first; another program's never enter the list.
    SkelClient other("OTHER", "Other", 'O', "inst_skel");
    play(other, MSG_IO_INSTANT, channels("Q_other", 7.0));
    play(*c, MSG_IO_INSTANT, channels("T_box", 21.5));
    ASSERT_TRUE(shows("         T_box:  21.500")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Q_other"), std::string::npos) << tmux_.screen();
    text("a");
    // No average was ever sent for T_box, so the placeholder shows that the named channels follow
    // the mode too.
    ASSERT_TRUE(shows("RUNNING AVG")) << tmux_.screen();
    EXPECT_TRUE(shows("         T_box: -------")) << tmux_.screen();
    EXPECT_TRUE(shows("Internal temp (C): -----")) << "the analog rows follow the mode\n"
                                                   << tmux_.screen();
    // The modes form a cycle of three: one press led to the running average, two more lead back to
    // the instant values.
    text("aa");
    ASSERT_TRUE(shows("Internal temp (C): 25.30")) << tmux_.screen();

    play(*c, MSG_UMAC_ERROR_STATUS, NET_UMAC_ErrorStatus{-4});
    ASSERT_TRUE(shows("Sequeuence error")) << tmux_.screen();
    // One bold state over the whole period means steady text; two, as checked further down, mean
    // that it blinks.
    EXPECT_EQ(bold_states("Sequeuence error", 2.0).size(), 1u) << "steady with comms";
    play(*c, MSG_UMAC_STATUS, NET_UMAC_Status{FALSE});
    ASSERT_TRUE(shows("NO COMMS: Sequeuence error")) << tmux_.screen();
    EXPECT_EQ(bold_states("NO COMMS: Sequeuence error", 10.0).size(), 2u) << "blinking without";
    play(*c, MSG_UMAC_STATUS, NET_UMAC_Status{TRUE});
    play(*c, MSG_UMAC_ERROR_STATUS, NET_UMAC_ErrorStatus{0});
    ASSERT_TRUE(gone("Sequeuence error")) << tmux_.screen();

    // A channel count beyond the structure's 62 shows the 62: three pages of 24.
    NET_UMAC_Instant in = umac_instant();
    in.analog_in.n_ch = 1000;
    play(*c, MSG_UMAC_INSTANT, in);
    text("v");
    ASSERT_TRUE(shows("INSTANT: PRESS PGUP/PGDN TO SCROLL")) << tmux_.screen();
    EXPECT_TRUE(shows("I00:   0.5000")) << tmux_.screen();
    // 62 channels make pages of 24, 24 and 14, so the last one runs from I48 to I61. Two presses
    // reach it and the third must leave it in place.
    keys({"NPage", "NPage", "NPage"});
    ASSERT_TRUE(shows("I61:  61.5000")) << tmux_.screen();
    EXPECT_TRUE(shows("I48:  48.5000")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("I62:"), std::string::npos) << tmux_.screen();

    // FF00 in the digital entry: SET_DO {0xFF00, 0xFFFF}; the analog entries left as they
    // opened send nothing.
    command("2 Change Outputs", "2");
    ASSERT_TRUE(shows("Change uMAC outputs")) << tmux_.screen();
    EXPECT_TRUE(shows("AOT00: 1.500")) << tmux_.screen();
    EXPECT_TRUE(shows("AOT01: -2.250")) << tmux_.screen();
    EXPECT_TRUE(shows("DOT:   00FF")) << tmux_.screen();
    // The dialog opens with the focus on its last button. Going back from there, BTab passes
    // Apply, then reaches the digital entry, then AOT01. C-u empties the entry before typing,
    // Enter ends the edit, and Tab then Enter presses Apply.
    keys({"BTab", "BTab", "C-u"});
    text("FF00");
    keys({"Enter", "Tab", "Enter"});
    ASSERT_TRUE(gone("Change uMAC outputs")) << tmux_.screen();
    std::vector<BusMessage> dos = sent(c->probe(), MSG_UMAC_SET_DO);
    ASSERT_EQ(dos.size(), 1u);
    // Going from 00FF to FF00 flips all 16 bits, so a mask of the changed bits and a mask of the
    // whole word are both FFFF here.
    NET_UMAC_SetDO d = data_of<NET_UMAC_SetDO>(dos[0]);
    EXPECT_EQ(d.bits, 0xFF00u);
    EXPECT_EQ(d.mask, 0xFFFFu);
    EXPECT_TRUE(sent(c->probe(), MSG_UMAC_SET_AO).empty());

    // A changed analog entry goes alone; a digital word typed as it stands sends nothing.
    c->probe().clear();
    command("2 Change Outputs", "2");
    ASSERT_TRUE(shows("Change uMAC outputs")) << tmux_.screen();
    keys({"BTab", "BTab", "BTab", "C-u"});
    text("3.25");
    keys({"Enter", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(gone("Change uMAC outputs")) << tmux_.screen();
    std::vector<BusMessage> aos = sent(c->probe(), MSG_UMAC_SET_AO);
    ASSERT_EQ(aos.size(), 1u);
    NET_UMAC_SetAO a = data_of<NET_UMAC_SetAO>(aos[0]);
    EXPECT_EQ(a.ch, 1);
    // 3.25 has an exact binary form, so the comparison holds even if the field is narrower than a
    // double.
    EXPECT_DOUBLE_EQ(double(a.val), 3.25);
    EXPECT_TRUE(sent(c->probe(), MSG_UMAC_SET_DO).empty());
}

TEST_F(ConsoleIoModules, UmacDialogWhoseWindowWentAwaySendsNothing)
{
    auto c = open("UMAC1", "umac", "uMAC module", 'U');
    play(*c, MSG_UMAC_INSTANT, umac_instant());
    ASSERT_TRUE(shows("Dig: 00FF")) << tmux_.screen();
    command("2 Change Outputs", "2");
    ASSERT_TRUE(shows("DOT:   00FF")) << tmux_.screen();
    c.reset();
    ASSERT_TRUE(gone("Dig: 00FF")) << "the window goes with its client\n" << tmux_.screen();
    // A link under the client's name would get what the console still sent it.
    BusProbe stand_in("UMAC1");
    ASSERT_TRUE(stand_in.connected());
    keys({"BTab", "BTab", "C-u"});
    text("FF00");
    // The digital and an analog entry are both changed, so with a live window Apply would have had
    // both kinds of message to send.
    keys({"Enter", "BTab", "C-u"});
    text("7");
    keys({"Enter", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(gone("Change uMAC outputs")) << tmux_.screen();
    EXPECT_TRUE(sent(stand_in, MSG_UMAC_SET_DO).empty());
    EXPECT_TRUE(sent(stand_in, MSG_UMAC_SET_AO).empty());
}

NET_LOVEPID_Status lovepid_status()
{
    NET_LOVEPID_Status s = {};
    // Address 0 marks an unused slot. The used ones are 0 and 2, with comms set for all four, so
    // it is the address alone that keeps a slot off the screen.
    const uint16_t addrs[4] = {0x31, 0, 0x32, 0};
    for (int k = 0; k < 4; k++) {
        s.addrs[k] = addrs[k];
        s.have_comms[k] = TRUE;
    }
    return s;
}

TEST_F(ConsoleIoModules, LovepidRowsCloseUpAndTheSetpointGoesToTheChosenAddress)
{
    auto c = open("LOVE1", "lovepid", "Love controllers", 'L');
    EXPECT_TRUE(shows("Addr      SP       PV      Avg  Last Avg")) << tmux_.screen();
    // Setpoints belong to slots, not to rows: 32 sits in slot 2 and must show 30.25 although it is
    // drawn second, and the 20 and 40 of the unused slots appear nowhere.
    play(*c, MSG_LOVEPID_SETPOINTS, NET_LOVEPID_Setpoints{{10.5, 20, 30.25, 40}});
    play(*c, MSG_LOVEPID_STATUS, lovepid_status());
    ASSERT_TRUE(shows("  31   10.50")) << tmux_.screen();
    ASSERT_TRUE(shows("  32   30.25")) << tmux_.screen();
    int heading = row_of("Addr      SP"), r31 = row_of("  31   10.50"), r32 = row_of("  32   30.25");
    EXPECT_EQ(r31, heading + 1) << tmux_.screen();
    EXPECT_EQ(r32, heading + 2) << "the unused slot takes no row\n" << tmux_.screen();

    command("2 Change setpoint", "2");
    ASSERT_TRUE(shows("Change setpoint")) << tmux_.screen();
    EXPECT_TRUE(shows("Setpoint: 10.50")) << tmux_.screen();
    ASSERT_TRUE(shows("Address:  31")) << tmux_.screen();
    // From the last button, two steps back lead past Apply to the address, where Enter opens the
    // list of controllers. The setpoint entry lies one step before it.
    keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(shows("Address ")) << tmux_.screen();
    keys({"Tab", "Enter"});
    ASSERT_TRUE(shows("Address:  32")) << tmux_.screen();
    EXPECT_TRUE(shows("Setpoint: 10.50")) << "the text stays\n" << tmux_.screen();
    keys({"BTab", "C-u"});
    text("12.5");
    keys({"Enter", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(gone("Change setpoint")) << tmux_.screen();
    std::vector<BusMessage> sets = sent(c->probe(), MSG_LOVEPID_SET);
    ASSERT_EQ(sets.size(), 1u);
    NET_LOVEPID_Setpoint s = data_of<NET_LOVEPID_Setpoint>(sets[0]);
    EXPECT_DOUBLE_EQ(double(s.sp), 12.5);
    EXPECT_EQ(s.addr, 0x32);

    // The next dialog offers the controller last sent to, with its setpoint.
    command("2 Change setpoint", "2");
    ASSERT_TRUE(shows("Address:  32")) << tmux_.screen();
    // Still 30.25 and not the 12.5 just sent: the client has reported no new setpoints, and the
    // dialog offers the reported one.
    EXPECT_TRUE(shows("Setpoint: 30.25")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Change setpoint")) << tmux_.screen();

    // A controller without comms shows it in its own row; the other keeps its values.
    NET_LOVEPID_Status st = lovepid_status();
    // Index 2 is the slot of address 32, the second row in the window.
    st.have_comms[2] = FALSE;
    UTIL_strncpynt(st.error[2].error, "No reply", sizeof st.error[2].error);
    play(*c, MSG_LOVEPID_STATUS, st);
    ASSERT_TRUE(shows("  32 NO COMMS: No reply")) << tmux_.screen();
    EXPECT_TRUE(shows("  31   10.50")) << tmux_.screen();
}

// The class of the Love PID tests that open the address dialog over the setpoint dialog.
class ConsoleLovepidDialogs : public ConsoleIoModules {
protected:
    void open_address_dialog(SkelClient &c)
    {
        // No setpoints are played here, so the row of controller 32 shows the placeholder; waiting
        // for it makes sure the dialog finds both addresses.
        play(c, MSG_LOVEPID_STATUS, lovepid_status());
        ASSERT_TRUE(shows("  32 -------")) << tmux_.screen();
        command("2 Change setpoint", "2");
        ASSERT_TRUE(shows("Address:  31")) << tmux_.screen();
        keys({"BTab", "BTab", "Enter"});
        ASSERT_TRUE(gone("Address:  31")) << "the address dialog covers it\n" << tmux_.screen();
    }
};

TEST_F(ConsoleLovepidDialogs, AddressDialogWhoseWindowWentAwaySendsNothing)
{
    auto c = open("LOVE1", "lovepid", "Love controllers", 'L');
    open_address_dialog(*c);
    c.reset();
    ASSERT_TRUE(gone("Love controllers")) << tmux_.screen();
    BusProbe stand_in("LOVE1");
    ASSERT_TRUE(stand_in.connected());
    // The address dialog still works on its own dialog; Apply finds no display.
    keys({"Tab", "Enter"});
    ASSERT_TRUE(shows("Address:  32")) << tmux_.screen();
    keys({"BTab", "C-u"});
    text("12.5");
    keys({"Enter", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(gone("Change setpoint")) << tmux_.screen();
    EXPECT_TRUE(sent(stand_in, MSG_LOVEPID_SET).empty());
}

TEST_F(ConsoleLovepidDialogs, DialogsOpenAtTheEndCloseCleanly)
{
    // The address dialog shares its data with the setpoint dialog; whichever closes last
    // at the console's end releases it.
    auto c = open("LOVE1", "lovepid", "Love controllers", 'L');
    open_address_dialog(*c);
    keys({"C-c"});
    expect_running_ = false;
    // A clean exit code is the actual check: a crash while the two dialogs release their shared
    // data would show up here.
    EXPECT_EQ(exit_code(), 0) << tmux_.screen();
}

NET_RAWDATAREC_Lines raw_lines(std::vector<std::pair<int, const char *>> l)
{
    const FTIME base = 1798761600.0; // 2027-01-01 00:00:00 UTC
    NET_RAWDATAREC_Lines m = {};
    // The message has four slots. Those beyond the list get the time -1 and an empty line; a
    // listed one gets its seconds after midnight, so {4, "line four"} is drawn as 00:00:04.
    for (size_t k = 0; k < 4; k++) {
        m.lines[k].reptime = k < l.size() ? base + l[k].first : -1.0;
        if (k < l.size())
            UTIL_strncpynt(m.lines[k].line, l[k].second, sizeof m.lines[k].line);
    }
    return m;
}

TEST_F(ConsoleIoModules, RawRecorderAddsEachNewLineOnceInTimeOrder)
{
    auto c = open("RAW1", "rawdatarec", "Raw recorder", 'R');
    play(*c, MSG_RAWDATAREC_LINES, raw_lines({{4, "line four"}, {3, "line three"}}));
    ASSERT_TRUE(shows("00:00:04 line four")) << tmux_.screen();
    // Lines three and four come again, now behind newer ones, so the window has to recognise them
    // and add only five and six.
    play(*c, MSG_RAWDATAREC_LINES,
         raw_lines({{5, "line five"}, {6, "line six"}, {3, "line three"}, {4, "line four"}}));
    ASSERT_TRUE(shows("00:00:06 line six")) << tmux_.screen();
    std::string s = tmux_.screen();
    int r3 = row_of("00:00:03 line three"), r4 = row_of("00:00:04 line four"),
        r5 = row_of("00:00:05 line five"), r6 = row_of("00:00:06 line six");
    EXPECT_EQ(r4, r3 + 1) << s;
    EXPECT_EQ(r5, r3 + 2) << s;
    EXPECT_EQ(r6, r3 + 3) << s;
    // The first and the last match being at the same position means that the line stands on the
    // screen once.
    EXPECT_EQ(s.find("line three"), s.rfind("line three")) << "shown once\n" << s;
    EXPECT_EQ(s.find("line four"), s.rfind("line four")) << "shown once\n" << s;
}

} // namespace
