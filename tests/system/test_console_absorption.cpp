// The console's displays of the absorption photometers whose clients run outside this
// system, on a real terminal (tmux) against the real message server: bus probes register as
// the outside clients and play their message families.
#include "test_console.h"

#include "net_ds/maap.h"
#include "net_ds/ozonemon.h"
#include "net_ds/pax.h"
#include "net_ds/psap.h"

#include <sstream>

using namespace kiv2test;

namespace {

// Marks a figure for which there is no measurement; the displays show it as a row of dashes.
const double M = MISSING_VALUE;

// Every 8-byte field of `rec` missing.
template <class T> void all_missing(T &rec)
{
    // Treats the record as a plain array of doubles, so it suits only records made up of doubles:
    // any other field would be filled with part of a double's bits. Bytes beyond the last whole 8
    // stay unset.
    double *d = reinterpret_cast<double *>(&rec);
    for (size_t i = 0; i < sizeof rec / sizeof(double); i++)
        d[i] = M;
}

// An outside client: a bus link registered as an instrument of `type`.
std::unique_ptr<BusProbe> outside(const std::string &name, const char *type, char id)
{
    // Returned by pointer so that a test can end the client with reset(). The display name, and so
    // the window's title, is the link's name plus " test", such as "PSAP3 test".
    auto p = std::make_unique<BusProbe>(name);
    NET_SERVER_InstrumentInfo ii;
    KIVMSG_register_init(&ii);
    UTIL_strncpynt(ii.type, type, sizeof ii.type);
    UTIL_strncpynt(ii.display_name, (name + " test").c_str(), sizeof ii.display_name);
    ii.id_ch = id;
    // An EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(KIVMSG_register_instrument(p->link(), &ii));
    return p;
}

// The coefficients are given in 1/m and displayed in 1/Mm, so 1.5e-6 shows as 1.50. Fields not set
// here stay missing and show as dashes.
NET_PSAP3_Instant psap3(double blue, double green, double red)
{
    NET_PSAP3_Instant in;
    all_missing(in);
    in.bap[0] = blue;
    in.bap[1] = green;
    in.bap[2] = red;
    in.Q = 1.25;
    return in;
}

// Runs the console on a terminal of 100 by 30. The base class's wait_status_char can't be used
// here, as it looks at row 23, which is the status line only on 24 rows; status_shows finds the
// last line itself.
class ConsoleAbsorption : public Console {
protected:
    // Starts the console, with an operator password when one is given.
    void begin(const std::string &password = "")
    {
        // The file has to exist before the console starts, which is when it is read. With an empty
        // password no file is written and the commands go out without a prompt.
        if (!password.empty())
            write_file(conf_path(), "[Settings]\nPassword = " + password + "\n");
        start({}, 100, 30);
    }
    // Looks at the screen once and doesn't wait, so a test first waits for something that shows
    // the screen is up to date. An empty result means that no row has the text, which the tests
    // use to check for absence.
    std::string row_with(const std::string &text)
    {
        std::istringstream in(tmux_.screen());
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos)
                return line;
        return "";
    }
    // Windows start hidden: once the instrument's character is on the status line, its
    // root-menu entry (the only instrument entry) shows and focuses the window titled
    // `title`.
    bool status_shows(char id)
    {
        return tmux_.wait_for_screen([&](const std::string &s) {
            // Skips the line ends at the bottom of the screen text, then finds the one before the
            // last line with content; the character after it is that line's first column. Both
            // positions are checked before use, so a blank screen gives false.
            size_t end = s.find_last_not_of('\n');
            size_t last = s.find_last_of('\n', end);
            return end != std::string::npos && last != std::string::npos && s[last + 1] == id;
        });
    }
    void open_window(char id, const std::string &title)
    {
        // Must come before the menu: until the instrument is registered, entry 5 is "Quit", and
        // choosing it would end the console.
        ASSERT_TRUE(status_shows(id)) << tmux_.screen();
        menu(5);
        ASSERT_TRUE(shows(title)) << tmux_.screen();
    }
    // Opens the focused window's menu and waits for its `entry`.
    void open_menu(const std::string &entry)
    {
        keys({"m"});
        ASSERT_TRUE(shows(entry)) << tmux_.screen();
    }
};

TEST_F(ConsoleAbsorption, Psap3ShowsEachColourAndTheFlowUnderBlue)
{
    begin();
    auto client = outside("PSAP3", "psap3", 'A');
    // Only a bus link, never registered as an instrument, so it gets no window or menu entry and
    // entry 5 remains the PSAP3's.
    BusProbe other("OTHER");
    open_window('A', "PSAP3 test");
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();
    EXPECT_TRUE(shows("Bap (1/Mm):      -------      -------        -------"))
        << tmux_.screen();

    ASSERT_TRUE(client->send(MSG_PSAP3_INSTANT, 1, nullptr, psap3(1.5e-6, 2.5e-6, 3.5e-6)));
    ASSERT_TRUE(shows("Bap (1/Mm):         1.50         2.50           3.50")) << tmux_.screen();
    EXPECT_TRUE(shows("Bap(I) (1/Mm):   -------      -------        -------"));
    EXPECT_TRUE(shows("Flow (slpm):        1.25 ")) << tmux_.screen();
    // The window is 58 columns wide, border included.
    std::string bap = row_with("Bap (1/Mm):");
    // Finds the left border, read as 'x', directly before the label. In a window of 58 columns the
    // right border is then 57 places further on, and the size check keeps that index inside the
    // row.
    size_t left = bap.find("xBap");
    ASSERT_NE(left, std::string::npos) << tmux_.screen();
    ASSERT_GT(bap.size(), left + 57);
    EXPECT_EQ(bap[left + 57], 'x') << bap;

    NET_PSAP3_Status comms = {TRUE};
    ASSERT_TRUE(client->send(MSG_PSAP3_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(gone("NO COMMS")) << tmux_.screen();

    // Another source's reading, a reading without data or of the wrong size change nothing;
    // the client's next reading shows, so those before it have been taken.
    ASSERT_TRUE(other.send(MSG_PSAP3_INSTANT, 1, nullptr, psap3(9e-6, 9e-6, 9e-6)));
    ASSERT_TRUE(client->send(MSG_PSAP3_INSTANT, 1, nullptr));
    uint8_t shorter[100] = {};
    client->send(MSG_PSAP3_INSTANT, 1, nullptr, shorter, sizeof shorter); // refused or dropped
    NET_PSAP3_Status lost = {FALSE};
    ASSERT_TRUE(other.send(MSG_PSAP3_STATUS, 1, nullptr, lost));
    // Red differs from the first reading (4.50, not 3.50), so this wait can't be met by what was
    // already on the screen.
    ASSERT_TRUE(client->send(MSG_PSAP3_INSTANT, 1, nullptr, psap3(1.5e-6, 2.5e-6, 4.5e-6)));
    ASSERT_TRUE(shows("Bap (1/Mm):         1.50         2.50           4.50")) << tmux_.screen();
    // The other link's 9e-6 would have shown as 9.00.
    EXPECT_EQ(row_with("9.00"), "") << tmux_.screen();
    EXPECT_EQ(row_with("NO COMMS"), "") << tmux_.screen();

    // The client's end removes its window.
    client.reset();
    ASSERT_TRUE(gone("PSAP3 test")) << tmux_.screen();
}

TEST_F(ConsoleAbsorption, Psap3FilterChangeFollowsTheClientAndAsksBeforeStopping)
{
    begin("secret");
    auto client = outside("PSAP3", "psap3", 'A');
    open_window('A', "PSAP3 test");

    open_menu("2 Start filter change");
    keys({"2"});
    answer_password("wrong");
    // commands() has the console send a flush and waits for it, so an empty list means that
    // nothing was sent, not that it is still on its way.
    EXPECT_TRUE(commands(*client, MSG_PSAP3_SETFILTERSATUS).empty());

    open_menu("2 Start filter change");
    keys({"2"});
    answer_password("secret");
    auto sent = commands(*client, MSG_PSAP3_SETFILTERSATUS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0u);
    EXPECT_EQ(sent[0].dest, "PSAP3");
    // One byte of data: 1 starts a filter change and 0 stops it.
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>{1});

    NET_PSAP3_FilterStatus changing = {TRUE};
    NET_PSAP3_Status comms = {TRUE};
    // The client's report, not the command sent before, is what turns the menu entry from "Start"
    // into "Stop" and puts the text in the window.
    ASSERT_TRUE(client->send(MSG_PSAP3_FILTERSTATUS, 1, nullptr, changing));
    ASSERT_TRUE(client->send(MSG_PSAP3_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(shows("Changing filter...")) << tmux_.screen();

    // "No" has the focus and sends nothing.
    open_menu("2 Stop filter change");
    keys({"2"});
    answer_password("secret");
    ASSERT_TRUE(shows("Have you pressed 'RESET Transmitance'?")) << tmux_.screen();
    keys({"Enter"});
    ASSERT_TRUE(gone("Have you pressed")) << tmux_.screen();
    // commands() returns everything received since the client connected, so the count stays at 1
    // after "No" and goes to 2 and 3 with the commands that follow.
    EXPECT_EQ(commands(*client, MSG_PSAP3_SETFILTERSATUS).size(), 1u);

    open_menu("2 Stop filter change");
    keys({"2"});
    answer_password("secret");
    ASSERT_TRUE(shows("Have you pressed 'RESET Transmitance'?")) << tmux_.screen();
    // One step back from "No" reaches the answer that sends the command.
    keys({"BTab", "Enter"});
    ASSERT_TRUE(gone("Have you pressed")) << tmux_.screen();
    sent = commands(*client, MSG_PSAP3_SETFILTERSATUS);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].data, std::vector<uint8_t>{0});
    // The display keeps what the client reports, not what it asked for.
    EXPECT_TRUE(shows("Changing filter...")) << tmux_.screen();

    // A change that ends while the password is asked is started again at once.
    open_menu("2 Stop filter change");
    keys({"2"});
    ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
    // Sent while the prompt is open, and seen on the display before the password is typed. The
    // console then acts on the new state: it asks no question and sends 1 for start, although the
    // entry chosen was "Stop".
    NET_PSAP3_FilterStatus ended = {FALSE};
    ASSERT_TRUE(client->send(MSG_PSAP3_FILTERSTATUS, 1, nullptr, ended));
    ASSERT_TRUE(gone("Changing filter...")) << tmux_.screen();
    answer_password("secret");
    EXPECT_EQ(row_with("Have you pressed"), "") << tmux_.screen();
    sent = commands(*client, MSG_PSAP3_SETFILTERSATUS);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].data, std::vector<uint8_t>{1});
}

TEST_F(ConsoleAbsorption, PsapShowsTheIntensitiesAsIntegers)
{
    begin();
    auto client = outside("PSAP", "psap", 'B');
    open_window('B', "PSAP test");
    // Before the first reading the intensities stand at 0, not at dashes like the missing
    // coefficients.
    EXPECT_TRUE(shows("I Sample:             0")) << tmux_.screen();
    NET_PSAP_Instant in;
    // Starts from zeros and marks a single field as missing, so the dashes below can come only
    // from bap_I.
    memset(&in, 0, sizeof in);
    // Shown with one decimal: 12.34e-6 1/m is 12.34 1/Mm and appears as 12.3.
    in.bap = 12.34e-6;
    in.bap_I = M;
    in.I_sample = 123456;
    in.I_reference = 654321;
    ASSERT_TRUE(client->send(MSG_PSAP_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(shows("I Sample:        123456")) << tmux_.screen();
    EXPECT_TRUE(shows("I Reference:     654321")) << tmux_.screen();
    EXPECT_TRUE(shows("Bap (1/Mm):     12.3")) << tmux_.screen();
    EXPECT_TRUE(shows("Bap(I) (1/Mm): ------")) << tmux_.screen();
    // 28 columns, border included.
    std::string row = row_with("I Sample:");
    // The same border check as for the PSAP3: 28 columns put the right border 27 places after the
    // left one.
    size_t left = row.find("xI Sample");
    ASSERT_NE(left, std::string::npos);
    ASSERT_GT(row.size(), left + 27);
    EXPECT_EQ(row[left + 27], 'x') << row;
}

TEST_F(ConsoleAbsorption, AVanishedDisplaySendsNothing)
{
    begin("secret");
    auto client = outside("PSAP", "psap", 'B');
    open_window('B', "PSAP test");
    open_menu("2 Start filter change");
    keys({"2"});
    ASSERT_TRUE(shows("Enter password")) << tmux_.screen();
    // The client goes while its password prompt is still open, so the prompt outlives the display
    // that asked for it.
    client.reset();
    ASSERT_TRUE(gone("PSAP test")) << tmux_.screen();
    // Takes the same name on the bus, so a command sent for the vanished display would reach this
    // link and be counted.
    auto again = outside("PSAP", "psap", 'B');
    // The new client's display exists once its character is back on the status line.
    ASSERT_TRUE(status_shows('B'));
    text("secret");
    keys({"Enter"});
    ASSERT_TRUE(gone("Enter password")) << tmux_.screen();
    EXPECT_TRUE(commands(*again, MSG_PSAP_SETFILTERSATUS).empty());
}

TEST_F(ConsoleAbsorption, MaapShowsItsStatusAndErrorWordsAndAdvancesTheTape)
{
    begin();
    auto client = outside("MAAP", "maap", 'C');
    open_window('C', "MAAP test");
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();
    EXPECT_TRUE(shows("Bap (1/Mm):      -------")) << tmux_.screen();

    NET_MAAP_Report r;
    all_missing(r);
    // Unlike the PSAP values this one is already in 1/Mm: 1.5 shows as 1.50 without scaling.
    r.abs = 1.5;
    r.S0 = 100;
    r.Sz0 = 2.25;
    ASSERT_TRUE(client->send(MSG_MAAP_REPORT, 1, nullptr, r));
    ASSERT_TRUE(shows("Bap (1/Mm):         1.50")) << tmux_.screen();
    EXPECT_TRUE(shows("S0/SZ0:           100.00/   2.25")) << tmux_.screen();

    // The last word is displayed as six hexadecimal digits, so 0x40 becomes 000040. The leading
    // TRUE is what takes "NO COMMS" away.
    NET_MAAP_Status st = {TRUE, 0, 0, 0x40};
    ASSERT_TRUE(client->send(MSG_MAAP_STATUS, 1, nullptr, st));
    ASSERT_TRUE(shows("Status: 000040")) << tmux_.screen();
    EXPECT_EQ(row_with("NO COMMS"), "");
    // The status word 0x40 is still set, but an error takes over the line: "Error:" replaces
    // "Status:" instead of joining it.
    st.global_errors = 0x100;
    ASSERT_TRUE(client->send(MSG_MAAP_STATUS, 1, nullptr, st));
    ASSERT_TRUE(shows("Error: 000100 0000000000000000")) << tmux_.screen();
    EXPECT_EQ(row_with("Status:"), "");
    // The error line stays steady: it never turns bold as the blinking line does.
    for (int i = 0; i < 5; i++)
        for (const auto &row : cells()) {
            std::string text;
            for (const ScreenCell &c : row)
                text += c.c;
            // The text holds one character for each cell, so the position found in it is also the
            // index of the cell whose boldness is checked.
            size_t at = text.find("Error: 000100");
            if (at != std::string::npos) {
                EXPECT_FALSE(row[at].bold);
            }
        }
    // A status of the wrong size changes nothing.
    uint8_t shorter[4] = {1, 0, 0, 0};
    client->send(MSG_MAAP_STATUS, 1, nullptr, shorter, sizeof shorter); // refused or dropped
    // All error words are zero again, so the error line has to go.
    st = {TRUE, 0, 0, 0};
    ASSERT_TRUE(client->send(MSG_MAAP_STATUS, 1, nullptr, st));
    ASSERT_TRUE(gone("Error: 000100")) << tmux_.screen();

    open_menu("Advance filter tape");
    keys({"2"});
    // Begun without a password, as none is configured. The message carries no data: its type and
    // its addressee are the whole command.
    auto sent = commands(*client, MSG_MAAP_ADVANCE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0u);
    EXPECT_EQ(sent[0].dest, "MAAP");
    EXPECT_TRUE(sent[0].data.empty());
}

TEST_F(ConsoleAbsorption, OzoneShowsFlagsOverThePhaseAndStartsZeroAndCalibration)
{
    begin();
    auto client = outside("OZONE", "ozonemon", 'D');
    open_window('D', "OZONE test");
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();
    EXPECT_TRUE(shows("CELL A")) << tmux_.screen();

    // Everything is missing until set below, so the ozone row has one figure and two dashed
    // columns.
    NET_OZONEMON_Reading r = {-1, M, M, M, M, M, M, M, M, M, 0};
    NET_OZONEMON_Instant in;
    in.start_time = -1;
    in.in = in.ra = r;
    in.in.ozone = 41.25;
    // The flags show as eight hexadecimal digits. As long as they aren't zero they take the place
    // of the phase, which is why "Zero" must not appear although the state is already 1.
    in.in.flags = 0x00400000;
    in.state = 1;
    NET_OZONEMON_Status comms = {TRUE};
    ASSERT_TRUE(client->send(MSG_OZONEMON_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(client->send(MSG_OZONEMON_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(shows("Flags:        00400000")) << tmux_.screen();
    EXPECT_TRUE(shows("Ozone (ppbv):       41.25  ---------  ---------")) << tmux_.screen();
    EXPECT_EQ(row_with("Zero "), "") << tmux_.screen();
    in.in.flags = 0;
    ASSERT_TRUE(client->send(MSG_OZONEMON_INSTANT, 1, nullptr, in));
    // The 'x' is the window's left border, so only a line that begins with "Zero" matches, not the
    // word somewhere inside another text.
    ASSERT_TRUE(shows("xZero ")) << tmux_.screen();

    open_menu("3 Start calibration now");
    keys({"2"});
    // Choosing an entry closes the menu, so it is opened again for the second command.
    open_menu("3 Start calibration now");
    keys({"3"});
    auto zeros = commands(*client, MSG_OZONEMON_STARTZERO);
    auto calibrations = commands(*client, MSG_OZONEMON_STARTCALIBRATE);
    ASSERT_EQ(zeros.size(), 1u);
    ASSERT_EQ(calibrations.size(), 1u);
    for (const BusMessage &m : {zeros[0], calibrations[0]}) {
        EXPECT_EQ(m.flags, 0u);
        EXPECT_EQ(m.dest, "OZONE");
        EXPECT_TRUE(m.data.empty());
    }
}

TEST_F(ConsoleAbsorption, PaxCyclesItsViewsAndShowsTheNextModeChange)
{
    begin();
    auto client = outside("PAX", "pax", 'E');
    BusProbe other("OTHER");
    open_window('E', "PAX test");
    ASSERT_TRUE(shows("NO COMMS")) << tmux_.screen();

    NET_PAX_Instant in;
    memset(&in, 0, sizeof in);
    // The three views get the figures 11, 22 and 33, so the number on the screen tells which of
    // them is shown.
    in.in.bs = 11;
    in.ra.bs = 22;
    in.mode = 2;
    // The first number is a midnight in UTC, a whole multiple of 86400 seconds, so the rest is the
    // time of day. The half second is rounded up and the display shows 01:01:02.
    in.next_mode = 1772409600 + 3600 + 60 + 1.5; // 01:01:01.5
    NET_PAX_Reading avg = in.in;
    avg.bs = 33;
    NET_PAX_Zero zero = {-1, 1, 0.5, 2, 3, 4};
    NET_PAX_Status comms = {TRUE};
    ASSERT_TRUE(client->send(MSG_PAX_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(client->send(MSG_PAX_AVERAGE, 1, nullptr, avg));
    ASSERT_TRUE(client->send(MSG_PAX_ZERO, 1, nullptr, zero));
    ASSERT_TRUE(client->send(MSG_PAX_STATUS, 1, nullptr, comms));
    ASSERT_TRUE(shows("Mode:                 Flush    NEXT AT 01:01:02")) << tmux_.screen();
    ASSERT_TRUE(shows("Scattering (Mm-1):    11.00    Scat Zero (Mm-1):      0.50"))
        << tmux_.screen();

    // Another source's zero changes nothing.
    NET_PAX_Zero foreign = {-1, 9, 9, 9, 9, 9};
    // Sent before the view changes, so that the next screens, drawn with new figures, must still
    // show the client's own 0.50 and not 9.00.
    ASSERT_TRUE(other.send(MSG_PAX_ZERO, 1, nullptr, foreign));
    keys({"d"});
    ASSERT_TRUE(shows("Scattering (Mm-1):    22.00    Scat Zero (Mm-1):      0.50"))
        << tmux_.screen();
    // The menu entry names the current view, here the running average that the first "d" brought
    // up. The key works from the open menu as well as from the window, and the third press, a
    // capital "D", returns to the first view.
    open_menu("D Displaying running average");
    keys({"d"});
    ASSERT_TRUE(shows("Scattering (Mm-1):    33.00    Scat Zero (Mm-1):      0.50"))
        << tmux_.screen();
    keys({"D"});
    ASSERT_TRUE(shows("Scattering (Mm-1):    11.00    Scat Zero (Mm-1):      0.50"))
        << tmux_.screen();

    // An out-of-range mode leaves the mode line empty.
    in.mode = 7;
    ASSERT_TRUE(client->send(MSG_PAX_INSTANT, 1, nullptr, in));
    ASSERT_TRUE(gone("Mode:")) << tmux_.screen();
}

} // namespace
