// The three-wavelength nephelometer displays ("neph", "neph_passive") and the Aurora 3000
// display on a real terminal (tmux) against the real message server; bus probes play the
// nephelometer clients, which run outside this system, and kiv2.control with the
// contamination builtin reports the station's bypass.
#include "test_console_neph.h"

#include "net_ds/io.h"
#include "net_ds/neph.h"
#include "net_ds/nephaurora3000.h"

using namespace kiv2test;
using namespace kiv2test::neph;

namespace {

template <class T> T all_missing()
{
    T rec;
    for (size_t off = 0; off + sizeof M <= sizeof rec; off += sizeof M)
        memcpy(reinterpret_cast<char *>(&rec) + off, &M, sizeof M);
    return rec;
}

template <class T> T data_of(const BusMessage &m)
{
    T v{};
    EXPECT_EQ(m.data.size(), sizeof v);
    memcpy(&v, m.data.data(), std::min(sizeof v, m.data.size()));
    return v;
}

class ConsoleNeph3w : public ConsoleNeph {
protected:
    // The text of the window row that begins with `label`, from the window's column `col`
    // for `n` characters; "" while no such row is shown.
    std::string window_text(const std::string &screen, const std::string &label, size_t col,
                            size_t n)
    {
        size_t at = screen.find("x" + label); // the left border, the window's column 0
        if (at == std::string::npos || at + col > screen.size())
            return "";
        return screen.substr(at + col, n);
    }
    bool window_shows(const std::string &label, size_t col, const std::string &text)
    {
        return tmux_.wait_for_screen([&](const std::string &s) {
            return window_text(s, label, col, text.size()) == text;
        });
    }
    // Opens the menu and presses `key` once `entry` is offered.
    void menu_entry(const std::string &entry)
    {
        open_menu(entry);
        keys({entry.substr(0, 1)});
        ASSERT_TRUE(gone(entry)) << tmux_.screen();
    }
};

NET_NEPH_Instant neph_instant()
{
    auto in = all_missing<NET_NEPH_Instant>();
    const double bsp[3] = {2.5e-5, 1.5e-5, 1e-5};
    memcpy(in.s.bsp, bsp, sizeof bsp);
    in.pc.sampTS[0] = 12345;
    in.running.s.bsp[0] = 3e-6;
    in.ambient = FALSE;
    return in;
}

// Values before and after the client's messages, at the window's columns; the counts view;
// the three data views; what other sources send is not taken.
TEST_F(ConsoleNeph3w, ValuesViewsAndCounts)
{
    start_at(utc(10, 40));
    auto neph = nephelometer("NEPH", "neph", "TSI Neph", 'T');
    BusProbe other("OTHER");
    focus_display('T');
    ASSERT_TRUE(shows("TSI Neph")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Bsp:", 18, "-------")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Mode:", 18, "   9999")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Flags:", 18, "   FFFF")) << tmux_.screen();
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();

    NET_NEPH_Status comms = {TRUE};
    NET_NEPH_Modes modes = {0x12, "NORM"};
    NET_NEPH_ZeroSchedule next = {utc(12, 10, 0.7)};
    ASSERT_TRUE(neph->send(MSG_NEPH_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(neph->send(MSG_NEPH_MODES, 1, nullptr, modes));
    ASSERT_TRUE(neph->send(MSG_NEPH_INSTANT, 1, nullptr, neph_instant()));
    ASSERT_TRUE(neph->send(MSG_NEPH_ZEROSCHEDULE, 1, nullptr, next));
    ASSERT_TRUE(window_shows("Bsp:", 18, "   25.0")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Bsp:", 30, "   15.0")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Bsp:", 44, "   10.0")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Mode:", 18, "   NORM")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Flags:", 18, "   0012")) << tmux_.screen();
    ASSERT_TRUE(shows("xNext zero:      12:10:00")) << tmux_.screen();
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();

    NET_NEPH_Zero zero = all_missing<NET_NEPH_Zero>();
    zero.bspBK[0] = 1e-6;
    zero.bbspBK[2] = 2e-6;
    ASSERT_TRUE(neph->send(MSG_NEPH_ZERO, 1, nullptr, zero));
    ASSERT_TRUE(window_shows("BspBK:", 18, "    1.0")) << tmux_.screen();
    ASSERT_TRUE(window_shows("BbspBK:", 44, "    2.0")) << tmux_.screen();

    // Another source's reading and a mode text without its terminator.
    NET_NEPH_Instant foreign = neph_instant();
    foreign.s.bsp[0] = 9e-5;
    ASSERT_TRUE(other.send(MSG_NEPH_INSTANT, 1, nullptr, foreign));
    NET_NEPH_Modes full = {0x12, {'N', 'O', 'R', 'M', 'X'}};
    ASSERT_TRUE(neph->send(MSG_NEPH_MODES, 1, nullptr, full));
    ASSERT_TRUE(window_shows("Mode:", 18, "   NORM ")) << tmux_.screen();
    EXPECT_EQ(window_text(tmux_.screen(), "Bsp:", 18, 7), "   25.0");

    // 'S' and the menu's 'S' entry toggle the counts.
    keys({"S"});
    ASSERT_TRUE(window_shows("SampTS:", 18, " 1.23e+04")) << tmux_.screen();
    menu_entry("S Display scattering");
    ASSERT_TRUE(window_shows("Bsp:", 18, "   25.0")) << tmux_.screen();

    // The three views in turn, back to the first.
    NET_NEPH_Avg avg = all_missing<NET_NEPH_Avg>();
    avg.s.bsp[0] = 4e-6;
    ASSERT_TRUE(neph->send(MSG_NEPH_AVERAGE, 1, nullptr, avg));
    const struct {
        const char *entry, *bsp;
    } views[] = {
        {"2 Displaying instantanous data", "    3.0"},
        {"2 Displaying running average", "    4.0"},
        {"2 Displaying last average", "   25.0"},
    };
    for (const auto &v : views) {
        menu_entry(v.entry);
        ASSERT_TRUE(window_shows("Bsp:", 18, v.bsp)) << v.entry << "\n" << tmux_.screen();
    }
    open_menu("2 Displaying instantanous data");
    keys({"Escape"});
}

// Zero and the parameters: Apply returns the client's parameters with only the changes,
// and the zero valve's override only when it was set; an STP above 32767 is refused.
TEST_F(ConsoleNeph3w, ZeroAndParameters)
{
    start_at(utc(10, 40));
    auto neph = nephelometer("NEPH", "neph", "TSI Neph", 'T');
    focus_display('T');
    ASSERT_TRUE(shows("TSI Neph")) << tmux_.screen();
    NET_NEPH_Config config = {2, 300, 62, 1800, 310, FALSE, 80, TRUE, 5, 200, 700, 710, 720};
    ASSERT_TRUE(neph->send(MSG_NEPH_CONFIG, 1, nullptr, config));
    // The console has taken the parameters once it shows what the client sent after them.
    NET_NEPH_Modes modes = {0x12, "CONF"};
    ASSERT_TRUE(neph->send(MSG_NEPH_MODES, 1, nullptr, modes));
    ASSERT_TRUE(window_shows("Mode:", 18, "   CONF")) << tmux_.screen();

    menu_entry("3 Start zero now");
    ASSERT_TRUE(console_sent(*neph, MSG_NEPH_ISSUE_ZERO)) << tmux_.screen();
    BusMessage z = console_messages(*neph, MSG_NEPH_ISSUE_ZERO)[0];
    EXPECT_EQ(z.flags, 0u);
    EXPECT_EQ(z.dest, "NEPH");
    EXPECT_TRUE(z.data.empty());

    auto configs = [&] { return console_messages(*neph, MSG_NEPH_CONFIG); };
    auto overrides = [&] { return console_messages(*neph, MSG_NEPH_OVERRIDEPARAMS); };
    // Unchanged: the client's own parameters, no override.
    menu_entry("4 Change parameters");
    ASSERT_TRUE(shows("Change paramters")) << tmux_.screen();
    ASSERT_TRUE(shows("STP - Time (sec) between autozeros: 1800")) << tmux_.screen();
    ASSERT_TRUE(shows("Total mode")) << tmux_.screen();
    ASSERT_TRUE(shows("Zero valve unchanged")) << tmux_.screen();
    keys({"BTab", "Enter"});
    ASSERT_TRUE(console_sent(*neph, MSG_NEPH_CONFIG)) << tmux_.screen();
    NET_NEPH_Config back = data_of<NET_NEPH_Config>(configs()[0]);
    EXPECT_EQ(memcmp(&back, &config, sizeof config), 0);
    EXPECT_EQ(configs()[0].dest, "NEPH");
    EXPECT_EQ(configs()[0].flags, 0u);

    // STP 40000 is refused, 32767 taken; the valve off, then on.
    const struct {
        int presses;
        short v;
    } valves[] = {{1, 0}, {2, 1}};
    for (size_t i = 0; i < 2; i++) {
        menu_entry("4 Change parameters");
        ASSERT_TRUE(shows("Change paramters")) << tmux_.screen();
        keys({"Tab", "Tab", "Tab", "Tab", "C-e", "C-u"}); // from "Cancel" to STP
        text("40000");
        keys({"Enter"});
        ASSERT_TRUE(shows("STP - Time (sec) between autozeros: 1800")) << tmux_.screen();
        keys({"C-e", "C-u"});
        text("32767");
        keys({"Enter"});
        ASSERT_TRUE(shows("STP - Time (sec) between autozeros: 32767")) << tmux_.screen();
        keys({"BTab", "BTab", "BTab", "BTab", "BTab", "BTab"}); // from STP to the valve
        for (int k = 0; k < valves[i].presses; k++)
            keys({"Enter"});
        ASSERT_TRUE(shows(valves[i].v ? "Zero valve on" : "Zero valve off")) << tmux_.screen();
        keys({"Tab", "Enter"}); // "Apply"
        ASSERT_TRUE(console_sent(*neph, MSG_NEPH_OVERRIDEPARAMS, i + 1)) << tmux_.screen();
        ASSERT_EQ(configs().size(), i + 2);
        NET_NEPH_Config sent = data_of<NET_NEPH_Config>(configs()[i + 1]);
        EXPECT_EQ(int(sent.stp), 32767);
        EXPECT_EQ(int(sent.smz), 2);
        EXPECT_EQ(int(sent.svr), 720);
        EXPECT_EQ(int(data_of<NET_NEPH_OverrideParams>(overrides()[i]).v), valves[i].v);
        EXPECT_EQ(overrides()[i].dest, "NEPH");
    }
    // The config goes before the override.
    neph->pump();
    std::vector<int> order;
    for (const BusMessage &m : neph->received())
        if (m.source == "CLIENT" &&
            (m.type == MSG_NEPH_CONFIG || m.type == MSG_NEPH_OVERRIDEPARAMS))
            order.push_back(m.type);
    EXPECT_EQ(order, (std::vector<int>{MSG_NEPH_CONFIG, MSG_NEPH_CONFIG, MSG_NEPH_OVERRIDEPARAMS,
                                       MSG_NEPH_CONFIG, MSG_NEPH_OVERRIDEPARAMS}));
}

// The passive display offers only its views; its nephelometer still takes part in span
// checks begun elsewhere.
TEST_F(ConsoleNeph3w, PassiveOffersOnlyItsViews)
{
    start_at(utc(10, 40));
    auto passive = nephelometer("PASS", "neph_passive", "Passive Neph", 'P');
    auto active = nephelometer("NEPH", "neph", "TSI Neph", 'T');
    focus_display('P');
    ASSERT_TRUE(shows("Passive Neph")) << tmux_.screen();
    open_menu("S Display counts");
    std::string screen = tmux_.screen();
    EXPECT_NE(screen.find("1 Hide window"), std::string::npos) << screen;
    EXPECT_NE(screen.find("2 Displaying instantanous data"), std::string::npos) << screen;
    for (const char *absent : {"3 Start zero now", "4 Change parameters", "Begin spancheck"})
        EXPECT_EQ(screen.find(absent), std::string::npos) << absent << "\n" << screen;
    keys({"S"});
    ASSERT_TRUE(shows("SampTS:")) << tmux_.screen();

    focus_display('T');
    configure("5 Begin spancheck");
    keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(shows("[*] Passive Neph")) << tmux_.screen();
    ASSERT_TRUE(shows("[*] TSI Neph")) << tmux_.screen();
}

// The station's bypass (147 from the control program) refuses a span check; the
// nephelometer's own 147 does not count. During a check the status row names the phase.
TEST_F(ConsoleNeph3w, BypassRefusesAndTheStatusRowNamesThePhase)
{
    start_at(utc(10, 40));
    start_control("[Control;Contam]\nType = CONTAMINATION\n", utc(10, 40));
    auto neph = nephelometer("NEPH", "neph", "TSI Neph", 'T');
    focus_display('T');
    ASSERT_TRUE(shows("TSI Neph")) << tmux_.screen();
    NET_NEPH_Status comms = {TRUE};
    ASSERT_TRUE(neph->send(MSG_NEPH_STATUS, 1, nullptr, comms));
    NET_LOG_AVG_Bypass own = {TRUE, -1};
    ASSERT_TRUE(neph->send(MSG_LOG_AVG_BYPASS, 1, nullptr, own));
    // A mark the console shows once it has taken what came before.
    auto caught_up = [&](const char *mode) {
        NET_NEPH_Modes m = {0x12, {}};
        memcpy(m.mode, mode, 4);
        ASSERT_TRUE(neph->send(MSG_NEPH_MODES, 1, nullptr, m));
        ASSERT_TRUE(window_shows("Mode:", 18, std::string("   ") + mode)) << tmux_.screen();
    };
    caught_up("AAAA");
    configure("5 Begin spancheck");
    keys({"Escape"});
    ASSERT_TRUE(gone("Configure spancheck")) << tmux_.screen();

    BusProbe locker("LOCKER");
    ASSERT_TRUE(lock_and_wait(locker, MSG_CONTAMINATION_BYPASS, MSG_LOG_AVG_BYPASS, true));
    caught_up("BBBB");
    menu_entry("5 Begin spancheck");
    ASSERT_TRUE(shows("Spancheck Error")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Spancheck Error")) << tmux_.screen();
    EXPECT_TRUE(console_messages(*neph, MSG_COMMON_NEPH_SPANCHECK_ISSUE).empty());

    NET_NEPH_ZeroSchedule next = {utc(12, 0)};
    ASSERT_TRUE(neph->send(MSG_NEPH_ZEROSCHEDULE, 1, nullptr, next));
    ASSERT_TRUE(shows("xNext zero:      12:00:00")) << tmux_.screen();
    NET_COMMON_Neph_SpancheckPhase ph = {2, utc(10, 55, 30.8)};
    ASSERT_TRUE(neph->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
    ASSERT_TRUE(shows("xSPANCHECK: FLUSH CO2 UNTIL 10:55:30")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("Next zero:"), std::string::npos);
    open_menu("5 Abort spancheck");
    ASSERT_TRUE(shows("6 Show spancheck window")) << tmux_.screen();
    keys({"Escape"});
}

NET_NEPHAURORA3000_Instant aurora_instant()
{
    auto in = all_missing<NET_NEPHAURORA3000_Instant>();
    in.s.bsp[0] = 25.0;
    in.c.total[1] = 12345;
    in.c.dark = 300;
    in.ambient = FALSE;
    return in;
}

// The Aurora: scattering as received, the counts with one dark count, its zero command and
// the numbers of its span-check entries.
TEST_F(ConsoleNeph3w, Aurora)
{
    start_at(utc(10, 40));
    auto aur = nephelometer("AUR", "neph_aurora3000", "Aurora Neph", 'U');
    focus_display('U');
    ASSERT_TRUE(shows("Aurora Neph")) << tmux_.screen();
    ASSERT_TRUE(window_shows("Flags:", 18, "   FFFF")) << tmux_.screen();
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();
    NET_NEPHAURORA3000_Status comms = {TRUE};
    ASSERT_TRUE(aur->send(MSG_NEPHAURORA3000_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(aur->send(MSG_NEPHAURORA3000_INSTANT, 1, nullptr, aurora_instant()));
    ASSERT_TRUE(window_shows("Bsp:", 18, "   25.0")) << tmux_.screen();
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();
    keys({"s"});
    ASSERT_TRUE(window_shows("NTotal:", 30, "1.2345e+04")) << tmux_.screen();
    ASSERT_TRUE(window_shows("NDark:", 18, "3.0000e+02           ")) << tmux_.screen();

    menu_entry("3 Start zero now");
    ASSERT_TRUE(console_sent(*aur, MSG_NEPHAURORA3000_ISSUE_ZERO)) << tmux_.screen();
    EXPECT_EQ(console_messages(*aur, MSG_NEPHAURORA3000_ISSUE_ZERO)[0].dest, "AUR");
    EXPECT_EQ(console_messages(*aur, MSG_NEPHAURORA3000_ISSUE_ZERO)[0].flags, 0u);

    open_menu("4 Begin spancheck");
    EXPECT_EQ(tmux_.screen().find("Show spancheck window"), std::string::npos);
    keys({"Escape"});
    ASSERT_TRUE(gone("4 Begin spancheck")) << tmux_.screen();
    ASSERT_TRUE(aur->send(MSG_COMMON_NEPH_SPANCHECK_RESULTS, 1, nullptr, results(1.0)));
    ASSERT_TRUE(shows("Spancheck Results")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Spancheck Results")) << tmux_.screen();
    focus_display('U');
    open_menu("5 Show spancheck window");
    ASSERT_TRUE(shows("4 Begin spancheck")) << tmux_.screen();
    keys({"Escape"});
    ASSERT_TRUE(gone("4 Begin spancheck")) << tmux_.screen();

    NET_COMMON_Neph_SpancheckPhase ph = {1, utc(10, 50)};
    ASSERT_TRUE(aur->send(MSG_COMMON_NEPH_SPANCHECK_PHASE, 1, nullptr, ph));
    ASSERT_TRUE(shows("xSPANCHECK: FLUSH AIR (INIT) UNTIL 10:50:00")) << tmux_.screen();
    open_menu("4 Abort spancheck");
    ASSERT_TRUE(shows("6 Show spancheck window")) << tmux_.screen();
    keys({"6"});
    ASSERT_TRUE(shows("The CO2 span check will begin at 10:50:00")) << tmux_.screen();
}

} // namespace
