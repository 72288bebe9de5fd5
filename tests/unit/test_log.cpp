// The data file layer and the averaging control driven by the logging messages, handed to
// them as the bus hook does (no server): callbacks, switching, repeated and malformed clock
// messages, and averaging paused by bypass, contamination and flush periods.
#include "harness.h"
#include "log.h"

#include "avg.h"
#include "kivmsg.h"
#include "log_bus.h"
#include "netmsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

using kiv2_log::Message;

// Full paths of a directory's files, in name order.
std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> paths;
    for (const std::string &name : kiv2test::list_dir(dir))
        paths.push_back(dir + "/" + name);
    return paths;
}

// Hands a message to the layer as if it came from the bus. The size is that of T, so a test can
// send a malformed message just by passing another type. The data is a pointer to the caller's
// value, and the handlers have run when this returns.
template <class T> void send(KIVMSG_link *link, int type, const T &data, const char *dest = "")
{
    kiv2_log::deliver(link, Message{type, 1, "KIV-CONTROL", dest, &data, sizeof data});
}

// A message with a null pointer and size 0, which is right for a flush and a fault for types that
// need data.
void send_empty(KIVMSG_link *link, int type)
{
    kiv2_log::deliver(link, Message{type, 1, "KIV-CONTROL", "", nullptr, 0});
}

// Each callback with the time it was given. The callbacks are plain functions without a user
// argument, so they share their state with the tests through these globals; SetUp empties this
// list.
std::vector<std::pair<std::string, FTIME>> g_calls;
LOG_file g_lf;
AVG_shifting g_avg;
LOG_avg_control g_lac;
// The period's flags as the average callback saw them. They are copied there because they are
// reset for the new period afterwards.
WORD g_flags_seen;

// Plays a program's average callback: write the record for the time the layer names, then start a
// new average. In the other order the record would hold the missing value 999.9.
void on_avg(LOG_file *lf, FTIME t)
{
    EXPECT_EQ(lf, &g_lf);
    g_calls.emplace_back("avg", t);
    g_flags_seen = g_lac.systemflags;
    // The cast gives the null a type, since LOG_write accepts more than one kind of link.
    LOG_write(lf, (KIVMSG_link *)nullptr, "a", t);
    AVG_shift_clear(&g_avg);
}

// Writes a snapshot and leaves the running average alone, because a monitor record does not end
// the averaging period.
void on_monitor(LOG_file *lf, FTIME t)
{
    g_calls.emplace_back("mon", t);
    LOG_write(lf, (KIVMSG_link *)nullptr, "m", t);
}

// Prepares a configuration, a variable table and a temporary directory, but opens nothing: a test
// calls open_log() or does those steps itself. TearDown closes in any case, so closing and
// deleting must also work when a test has already done both.
class LogLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name into its argument, so this has to be an array and not a
        // literal.
        char buf[] = "/tmp/kiv2-log-XXXXXX";
        root_dir = mkdtemp(buf);
        // The directory is not created here, so opening the log has to make it.
        data_dir = root_dir + "/data";
        root = CONF_alloc();
        CONF_set(root, "Disk;DataDir", data_dir.c_str());
        CONF_set(root, "Disk;StationID", "SPO");
        CONF_set(root, "CPC1;Port", "/dev/null");
        // A branch of the tree under `root`, not a copy, so freeing `root` is enough. Its name and
        // the station's form the start of the file names, SPO_CPC1_.
        local = CONF_lookup_tree(root, "CPC1");
        g_calls.clear();
        AVG_shift_init(&g_avg);
        // The rows hold addresses, so a record shows what g_avg and the flags contain at the
        // moment it is written.
        table.push_back({"Var", "*@03.1f", nullptr, LVT_AVG_SHIFTING, &g_avg, nullptr, nullptr,
                         nullptr, "Averaged Variable 1"});
        table.push_back({"F", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr,
                         nullptr, "System flags"});
        // LOG_define_record receives a bare pointer to the rows, so this end row is what tells it
        // where the table stops.
        table.push_back({nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr,
                         nullptr});
    }
    void TearDown() override
    {
        // The log and the control were set up from the configuration, so they are shut down before
        // it is freed and before the directory is removed.
        LOG_close(&g_lf);
        LOG_avg_control_delete(&g_lac);
        AVG_shift_delete(&g_avg);
        CONF_free(root);
        std::system(("rm -rf '" + root_dir + "'").c_str());
    }
    // Follows the order a program needs: set up both objects, define the records, open the file,
    // then register with the link. Records defined before the opening are described at the top of
    // the file.
    void open_log()
    {
        ASSERT_TRUE(LOG_avg_control_init(&g_lac, root, local));
        ASSERT_TRUE(LOG_init(&g_lf));
        // The names between semicolons are looked up in the table, and their order is the order of
        // the columns after the time.
        LOG_define_record(&g_lf, "a", "F;Var", table.data(), local, TRUE);
        LOG_define_record(&g_lf, "m", "F", table.data(), local, TRUE);
        // Takes any number of header lines, so the list must end with NULL.
        ASSERT_TRUE(LOG_open_n(&g_lf, root, local, &link, "!fil;kiv2;revision,$Revision: 1 $",
                               NULL));
        LOG_register_link(&g_lf, &link, on_monitor, on_avg);
        LOG_avg_register_link(&g_lac, &link);
    }

    std::string root_dir, data_dir;
    CONF_node *root = nullptr, *local = nullptr;
    std::vector<LOG_map_defn> table;
    KIVMSG_link link{}; /* not connected: messages are handed over directly */
};

} // namespace

// Follows messages through to the file. 12.25 and 12.35 average to 12.3, written as 012.3. The
// repeated start makes no second record, and the next period has no values, so it shows 999.9.
TEST_F(LogLayer, ClockMessagesCallTheProgramAndWriteRecords)
{
    open_log();
    std::vector<std::string> files = files_in(data_dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("/SPO_CPC1_"), std::string::npos) << files[0];

    AVG_shift_add(&g_avg, 12.25);
    AVG_shift_add(&g_avg, 12.35);
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0}); // a second clock
    send(&link, MSG_LOG_MONITOR_RECORD, NET_LOG_MonitorSnapshot{1797848100.0});
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847260.0});
    send_empty(&link, MSG_LOG_FLUSH);

    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0], std::make_pair(std::string("avg"), 1797847200.0));
    EXPECT_EQ(g_calls[1], std::make_pair(std::string("mon"), 1797848100.0));
    EXPECT_EQ(g_calls[2], std::make_pair(std::string("avg"), 1797847260.0));
    // The whole text is compared, so nothing extra may be written. F is described under the first
    // record that uses it and not again under "m". Records stand in the order their messages came,
    // even where the times do not.
    EXPECT_EQ(kiv2test::read_file(files[0]), "!fil;kiv2;revision,$Revision: 1 $\n"
                               "!row;a,Time,F,Var\n"
                               "!var;F;Description,System flags\n"
                               "!var;Var;Description,Averaged Variable 1\n"
                               "!row;m,Time,F\n"
                               "a,2026-12-21T10:00:00Z,0000,012.3\n"
                               "m,2026-12-21T10:15:00Z,0000\n"
                               "a,2026-12-21T10:01:00Z,0000,999.9\n");
}

TEST_F(LogLayer, ClockMessagesWithoutDataOrOfTheWrongSizeAreIgnored)
{
    open_log();
    // Started after the opening, so that just the refusals of the messages below are captured.
    testing::internal::CaptureStderr();
    send_empty(&link, MSG_LOG_NEW_AVERAGE);
    send_empty(&link, MSG_LOG_NEW_AVERAGE);
    // Four bytes where the record's time needs eight. Taken as a time anyway, it would read past
    // the end of the value.
    send(&link, MSG_LOG_MONITOR_RECORD, uint32_t(5));
    send(&link, MSG_LOG_SWITCHFILES, double(5));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_calls.empty());
    // The switch was refused as well, so there is still one file.
    EXPECT_EQ(files_in(data_dir).size(), 1u);
    // Each kind of fault is reported once, not for every message.
    EXPECT_NE(err.find("ignored MSG_LOG_NEW_AVERAGE from \"KIV-CONTROL\": no data"), std::string::npos)
        << err;
    // The first and the last occurrence are the same, so two bad messages gave one report.
    EXPECT_EQ(err.find("MSG_LOG_NEW_AVERAGE"), err.rfind("MSG_LOG_NEW_AVERAGE")) << err;
    EXPECT_NE(err.find("MSG_LOG_MONITOR_RECORD from \"KIV-CONTROL\": 4 bytes of data, not 8"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("MSG_LOG_SWITCHFILES"), std::string::npos) << err;
}

TEST_F(LogLayer, SwitchStartsANewFileAndLeavesTheOldOneComplete)
{
    open_log();
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    // The name is noted before the switch, because afterwards the listing alone does not tell
    // which file is the old one.
    std::string first = files_in(data_dir)[0];
    std::string before = kiv2test::read_file(first);

    NET_LOG_SwitchFiles sw{1797897600}; // 2026-12-22T00:00:00Z
    send(&link, MSG_LOG_SWITCHFILES, sw);
    send(&link, MSG_LOG_SWITCHFILES, sw); // repeated: no second file
    // An average that starts at the switch time belongs to the new file.
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797897600.0});

    std::vector<std::string> files = files_in(data_dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(kiv2test::read_file(first), before);
    // The first file is named by the time of the test run, so it can sort before or after the one
    // dated 2026.
    std::string second = files[0] == first ? files[1] : files[0];
    EXPECT_NE(second.find("SPO_CPC1_20261222T000000Z.csv"), std::string::npos) << second;
    std::string text = kiv2test::read_file(second);
    // Searching backwards from position 0 can match just there, so this tests how the text begins.
    // The new file repeats the header and the record descriptions, which makes it readable without
    // the old one.
    EXPECT_EQ(text.rfind("!fil;kiv2;revision,$Revision: 1 $\n!row;a,Time,F,Var\n", 0), 0u) << text;
    EXPECT_NE(text.find("\na,2026-12-22T00:00:00Z,0000,999.9\n"), std::string::npos) << text;
}

TEST_F(LogLayer, StateSwitchAddressedToNobodyIsIgnored)
{
    open_log();
    // The link has no bus name here: no destination can be this program's.
    send(&link, MSG_LOG_SET_STATE, NET_LOG_SetState{FALSE}, "");
    send(&link, MSG_LOG_SET_STATE, NET_LOG_SetState{FALSE}, "CPC1");
    // The average is still recorded, so neither message has switched the logging off.
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    EXPECT_NE(kiv2test::read_file(files_in(data_dir)[0]).find("\na,2026-12-21T10:00:00Z"), std::string::npos);
}

TEST_F(LogLayer, RecordsDefinedLaterAreDescribedInTheOpenFile)
{
    open_log();
    LOG_define_record(&g_lf, "x", "Var", table.data(), local, TRUE);
    // The new !row line comes directly before the first "x" record. Var was described when the
    // file was opened, so no second !var line stands between them.
    LOG_write(&g_lf, &link, "x", 1797847200.0);
    testing::internal::CaptureStderr();
    // An unknown record name writes nothing and is reported once, however many times it is used.
    LOG_write(&g_lf, &link, "nope", 1797847200.0);
    LOG_write(&g_lf, &link, "nope", 1797847200.0);
    std::string err = testing::internal::GetCapturedStderr();
    std::string text = kiv2test::read_file(files_in(data_dir)[0]);
    EXPECT_NE(text.find("\n!row;x,Time,Var\nx,2026-12-21T10:00:00Z,999.9\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("nope"), std::string::npos);
    EXPECT_NE(err.find("no record \"nope\""), std::string::npos) << err;
    EXPECT_EQ(err.find("nope"), err.rfind("nope\"")) << "reported once: " << err;
}

// In the open file the new definition is added as another !row line, and later records follow it.
// A file opened afterwards shows just the new one, still in the place of the old, before "m".
TEST_F(LogLayer, RedefiningARecordReplacesIt)
{
    open_log();
    LOG_define_record(&g_lf, "a", "Var", table.data(), local, TRUE);
    LOG_write(&g_lf, &link, "a", 1797847200.0);
    std::string text = kiv2test::read_file(files_in(data_dir)[0]);
    EXPECT_NE(text.find("\n!row;a,Time,Var\na,2026-12-21T10:00:00Z,999.9\n"), std::string::npos)
        << text;
    send(&link, MSG_LOG_SWITCHFILES, NET_LOG_SwitchFiles{1797897600});
    std::string next = kiv2test::read_file(data_dir + "/SPO_CPC1_20261222T000000Z.csv");
    EXPECT_EQ(next, "!fil;kiv2;revision,$Revision: 1 $\n"
                    "!row;a,Time,Var\n"
                    "!var;Var;Description,Averaged Variable 1\n"
                    "!row;m,Time,F\n"
                    "!var;F;Description,System flags\n");
}

// The client frame passes its combined link; the calls take its bus link.
struct CombinedLink {
    // Messages are handed to this member while the handlers are registered with the whole
    // structure, so the calls must lead to the same link.
    KIVMSG_link msg_lnk;
    int sc_lnk;
};

TEST_F(LogLayer, CombinedLinkIsTakenWhereABusLinkIs)
{
    CombinedLink lnk{};
    // An array next to a literal: the list of header lines has to take both, and it puts each on
    // its own line.
    char second[] = "!second;line";
    ASSERT_TRUE(LOG_avg_control_init(&g_lac, root, local));
    ASSERT_TRUE(LOG_init(&g_lf));
    LOG_define_record(&g_lf, "a", "F", table.data(), local, TRUE);
    ASSERT_TRUE(LOG_open_n(&g_lf, root, local, &lnk, "!first", second, NULL));
    // The monitor callback may be null when a program has no such record.
    LOG_register_link(&g_lf, &lnk, nullptr, on_avg);
    LOG_avg_register_link(&g_lac, &lnk);
    // The bypass is still on when the new period begins, so that period is marked from its start
    // and both records below show 0042.
    send(&lnk.msg_lnk, MSG_LOG_AVG_BYPASS, NET_LOG_AVG_Bypass{TRUE, -1});
    send(&lnk.msg_lnk, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    LOG_write(&g_lf, &lnk, "a", 1797847201.0);
    EXPECT_EQ(kiv2test::read_file(files_in(data_dir)[0]), "!first\n!second;line\n"
                                            "!row;a,Time,F\n"
                                            "!var;F;Description,System flags\n"
                                            "a,2026-12-21T10:00:00Z,0042\n"
                                            "a,2026-12-21T10:00:01Z,0042\n");
    // `lnk` is local and gone by the time TearDown runs, so whatever was registered with it is
    // closed here.
    LOG_close(&g_lf);
    LOG_avg_control_delete(&g_lac);
}

// ---- Averaging control ------------------------------------------------------------------

class AvgControl : public LogLayer {
protected:
    void SetUp() override
    {
        LogLayer::SetUp();
        // Flush ends are compared with the real clock, so the tests place them around this value:
        // now + 1000 cannot pass during a test, and now - 1 is already over.
        now = floor(UTIL_ftime());
    }
    // `flush_until` is the absolute time up to which averaging stays paused after the bypass has
    // ended. The default of -1 lies in the past and so means no flush.
    void bypass(bool on, FTIME flush_until = -1)
    {
        send(&link, MSG_LOG_AVG_BYPASS, NET_LOG_AVG_Bypass{BOOL(on), flush_until});
    }
    void contaminate(bool on, FTIME flush_until = -1)
    {
        send(&link, MSG_LOG_AVG_CONTAMINATION,
             NET_LOG_AVG_Contamination{BOOL(on), flush_until});
    }
    FTIME now;
};

// The state before any message: a program that hears nothing from the station averages, with no
// flags set.
TEST_F(AvgControl, AveragesUntilTheStationSaysOtherwise)
{
    open_log();
    EXPECT_TRUE(LOG_avg_averaging(&g_lac));
    EXPECT_EQ(LOG_avg_effective_flags(&g_lac), 0);
    EXPECT_EQ(g_lac.systemflags, 0);
}

// Separates two sets of flags: the effective ones follow the present state, while
// g_lac.systemflags collects what happened during the period.
TEST_F(AvgControl, BypassPausesThenItsFlushPeriod)
{
    open_log();
    bypass(true);
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));
    EXPECT_EQ(LOG_avg_effective_flags(&g_lac), LOG_SF_BYPASSED | LOG_SF_NOT_AVERAGING);

    // Ending the bypass replaces its flag with the flushing one, and averaging stays paused until
    // the given time.
    bypass(false, now + 1000);
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));
    EXPECT_EQ(LOG_avg_effective_flags(&g_lac), LOG_SF_FLUSHING | LOG_SF_NOT_AVERAGING);

    // A later bypass message replaces the end of its own flush, so this one stops it at once.
    bypass(false, now - 1); // the flush is over
    EXPECT_TRUE(LOG_avg_averaging(&g_lac));
    EXPECT_EQ(LOG_avg_effective_flags(&g_lac), 0);
    // The period's flags keep what happened in it, until the next period begins.
    EXPECT_EQ(g_lac.systemflags, LOG_SF_BYPASSED | LOG_SF_FLUSHING | LOG_SF_NOT_AVERAGING);
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    // The callback still sees the flags of the period that ended. They are reset only after it, so
    // its record shows them: 0042 from the bypass plus 0008 from the flush is 004A.
    EXPECT_EQ(g_flags_seen, LOG_SF_BYPASSED | LOG_SF_FLUSHING | LOG_SF_NOT_AVERAGING);
    EXPECT_EQ(g_lac.systemflags, 0);
    EXPECT_NE(kiv2test::read_file(files_in(data_dir)[0]).find("\na,2026-12-21T10:00:00Z,004A,"),
              std::string::npos);
}

TEST_F(AvgControl, ContaminationFlagsAndFlushWindows)
{
    open_log();
    contaminate(true);
    // The reasons come in a message of their own and appear beside the contamination flag, so both
    // are reset separately below.
    send(&link, MSG_LOG_AVG_CONTAM_FLAGS, NET_LOG_AVG_ContamFlags{1 | 2 | 4});
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));
    EXPECT_EQ(LOG_avg_effective_flags(&g_lac), LOG_SF_CONTAMINATED | LOG_SF_CONTAM_COUNT |
                                                   LOG_SF_CONTAM_WIND | LOG_SF_NOT_AVERAGING);
    contaminate(false, -1);
    send(&link, MSG_LOG_AVG_CONTAM_FLAGS, NET_LOG_AVG_ContamFlags{0});
    EXPECT_TRUE(LOG_avg_averaging(&g_lac));

    // A cut-point flush; a later, shorter one does not end it early.
    send(&link, MSG_LOG_AVG_FLUSH, NET_LOG_AVG_Flush{now + 1000});
    // Unlike the end given with a bypass, a flush message can extend the window but not shorten
    // it.
    send(&link, MSG_LOG_AVG_FLUSH, NET_LOG_AVG_Flush{now - 5});
    EXPECT_FALSE(LOG_avg_averaging(&g_lac));
    // A new period that starts inside a flush is marked from its start.
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    // The contamination of the last period is gone from the flags, and just the state that still
    // holds is carried over.
    EXPECT_EQ(g_lac.systemflags, LOG_SF_FLUSHING | LOG_SF_NOT_AVERAGING);
}

TEST_F(AvgControl, ProgramBitsSurviveTheNewPeriod)
{
    open_log();
    // A program may set bits of its own here. The new period clears the ones the layer has
    // collected, such as the bypass below, and must leave this one alone.
    g_lac.systemflags |= LOG_SF_FLUSHED;
    bypass(true);
    bypass(false);
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{1797847200.0});
    EXPECT_EQ(g_lac.systemflags, LOG_SF_FLUSHED);
    EXPECT_EQ(LOG_avg_effective_flags(&g_lac), LOG_SF_FLUSHED);
}

// Each row turns on one switch and the state it covers, and expects averaging to go on while the
// flags still report that state.
TEST_F(AvgControl, SwitchesKeepAveragingThroughStates)
{
    struct Case {
        const char *key;
        bool bypassed, contaminated, flushing;
    } cases[] = {
        {"AverageDuringBypass", true, false, false},
        {"AverageDuringContamination", false, true, false},
        {"IgnoreFlush", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The setting is read when the control is initialised, so it has to be in place before
        // that.
        CONF_set(root, (std::string("AvgControl;") + c.key).c_str(), "TRUE");
        LOG_avg_control lac{};
        ASSERT_TRUE(LOG_avg_control_init(&lac, root, local));
        LOG_avg_register_link(&lac, &link);
        bypass(c.bypassed, c.flushing ? now + 1000 : -1);
        contaminate(c.contaminated);
        EXPECT_TRUE(LOG_avg_averaging(&lac));
        // The state still shows in the flags.
        EXPECT_NE(LOG_avg_effective_flags(&lac), 0);
        // The control is local to this pass and registered with the link, so it must be removed
        // before it goes out of scope.
        LOG_avg_control_delete(&lac);
        CONF_set(root, (std::string("AvgControl;") + c.key).c_str(), "FALSE");
        bypass(false);
    }
    // A program's own setting wins over the station's.
    CONF_set(root, "AvgControl;AverageDuringBypass", "TRUE");
    // The same key below the program's own node. With the station's value TRUE, averaging would go
    // on during the bypass; it pauses, so this FALSE was used.
    CONF_set(root, "CPC1;AvgControl;AverageDuringBypass", "FALSE");
    LOG_avg_control lac{};
    ASSERT_TRUE(LOG_avg_control_init(&lac, root, local));
    LOG_avg_register_link(&lac, &link);
    bypass(true);
    EXPECT_FALSE(LOG_avg_averaging(&lac));
    LOG_avg_control_delete(&lac);
}

// Three kinds of bad message: no data, too few bytes, and the right size with a value that is no
// time. None of them may pause averaging.
TEST_F(AvgControl, MalformedStatesChangeNothing)
{
    open_log();
    testing::internal::CaptureStderr();
    send_empty(&link, MSG_LOG_AVG_BYPASS);
    send(&link, MSG_LOG_AVG_CONTAMINATION, BYTE(1));
    // Comparisons with NaN are false, so a check of the form "earlier than" would let it through.
    send(&link, MSG_LOG_AVG_FLUSH, NET_LOG_AVG_Flush{NAN});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(LOG_avg_averaging(&g_lac));
    EXPECT_NE(err.find("ignored MSG_LOG_AVG_BYPASS"), std::string::npos) << err;
    EXPECT_NE(err.find("ignored MSG_LOG_AVG_CONTAMINATION"), std::string::npos) << err;
}

// An average record is stamped with its message's start, or with the end of the previous
// record where that is later. The layer's guess of a record's end (its start plus the length
// of the one before) is bounded by the time its message is handled: each case is played as if
// now were its last start, when the clock sent the message before it.
TEST_F(LogLayer, AverageRecordsNeverOverlap)
{
    // Inside a period: the record at 120 should last 60 and end at 180, so the start at 150 is
    // stamped 180. Shorter period: 900 + 300 would give 1200, but the message is handled at 960,
    // which bounds the guess. No measure: a length of 110 taken from the first record would move
    // 120 to 60 + 110 = 170.
    struct Case {
        const char *what;
        std::vector<double> starts, stamps;
    } cases[] = {
        {"steady periods", {0, 60, 120, 180}, {0, 60, 120, 180}},
        {"clock restarted inside a period", {0, 60, 120, 150, 240}, {0, 60, 120, 180, 240}},
        {"clock restarted after a gap", {0, 60, 120, 500, 560}, {0, 60, 120, 500, 560}},
        {"longer period", {0, 60, 120, 180, 480}, {0, 60, 120, 180, 480}},
        {"shorter period", {0, 300, 600, 900, 960}, {0, 300, 600, 900, 960}},
        {"the first record is no measure", {-50, 60, 120, 180}, {-50, 60, 120, 180}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Start times and lengths remembered from the previous case would shift the stamps of this
        // one, so each case gets a newly opened log.
        LOG_close(&g_lf);
        LOG_avg_control_delete(&g_lac);
        open_log();
        g_calls.clear();
        // Early in a second, so that the case runs within it.
        while (std::fmod(UTIL_ftime(), 1.0) > 0.5)
            usleep(10000);
        // Puts the case's last start at the present second. For the shorter period the base is 960
        // seconds ago. Whole seconds keep the differences exact, so the stamps can be compared for
        // equality.
        const double base = std::floor(UTIL_ftime()) - c.starts.back();
        for (double t : c.starts)
            send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{base + t});
        ASSERT_EQ(g_calls.size(), c.stamps.size());
        for (size_t i = 0; i < c.stamps.size(); ++i)
            EXPECT_EQ(g_calls[i].second - base, c.stamps[i]) << i;
    }
}

// A program whose average record waits for a computation holds the file switch at that
// boundary: the old file closes once the record is in it, and the monitor record of the
// switch time waits for the new file. A close carries out a switch still held.
TEST_F(LogLayer, ASwitchWaitsForThePendingAverageRecord)
{
    open_log();
    const double S = 1797897600; // 2026-12-22T00:00:00Z, the switch
    std::string first = files_in(data_dir)[0];
    // Must be set before the switch message arrives, or the old file would be closed at once.
    LOG_avg_record_pending(&g_lf, TRUE);
    send(&link, MSG_LOG_SWITCHFILES, NET_LOG_SwitchFiles{uint32_t(S)});
    send(&link, MSG_LOG_SWITCHFILES, NET_LOG_SwitchFiles{uint32_t(S)}); // repeated: still one switch
    send(&link, MSG_LOG_MONITOR_RECORD, NET_LOG_MonitorSnapshot{S});
    ASSERT_EQ(files_in(data_dir).size(), 1u) << "the switch waits";
    LOG_write(&g_lf, &link, "a", S - 60); // the pending record, of the period that ended
    // Ending the wait carries out the switch and then writes the monitor record that was kept
    // back.
    LOG_avg_record_pending(&g_lf, FALSE);

    std::vector<std::string> files = files_in(data_dir);
    ASSERT_EQ(files.size(), 2u);
    std::string second = files[0] == first ? files[1] : files[0];
    EXPECT_NE(second.find("SPO_CPC1_20261222T000000Z.csv"), std::string::npos) << second;
    std::string old_text = kiv2test::read_file(first);
    // S - 60 is 23:59:00, so the late record stands in the file of its own day.
    EXPECT_NE(old_text.find("\na,2026-12-21T23:59:00Z,0000,999.9\n"), std::string::npos)
        << old_text;
    // The kept monitor record must not have been written to the old file while the switch was
    // waiting.
    EXPECT_EQ(old_text.find("\nm,"), std::string::npos) << old_text;
    std::string new_text = kiv2test::read_file(second);
    EXPECT_EQ(new_text.rfind("!fil;kiv2;revision,$Revision: 1 $\n", 0), 0u) << new_text;
    EXPECT_NE(new_text.find("\n!row;m,Time,F\nm,2026-12-22T00:00:00Z,0000\n"), std::string::npos)
        << new_text;

    // Held at a close: the kept record still reaches its file.
    LOG_avg_record_pending(&g_lf, TRUE);
    // The wait is not ended this time, so closing has to create the 01:00 file and write the kept
    // record into it.
    send(&link, MSG_LOG_SWITCHFILES, NET_LOG_SwitchFiles{uint32_t(S + 3600)});
    send(&link, MSG_LOG_MONITOR_RECORD, NET_LOG_MonitorSnapshot{S + 3600});
    LOG_close(&g_lf);
    files = files_in(data_dir);
    ASSERT_EQ(files.size(), 3u);
    std::string third = data_dir + "/SPO_CPC1_20261222T010000Z.csv";
    EXPECT_NE(kiv2test::read_file(third).find("\nm,2026-12-22T01:00:00Z,0000\n"),
              std::string::npos)
        << third;
}

// The clock's first message may name a start before the program began: the first record
// is stamped no earlier than the time the program names, later records as the clock says.
TEST_F(LogLayer, TheFirstRecordIsNotStampedBeforeTheProgramsStart)
{
    open_log();
    const double T = 1797847200;
    // Of several limits the latest counts: T - 20 is raised to T + 9.25, and T + 5 does not lower
    // it.
    LOG_first_avg_not_before(&g_lf, T - 20);
    LOG_first_avg_not_before(&g_lf, T + 9.25);
    LOG_first_avg_not_before(&g_lf, T + 5); // never earlier again
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{T});
    LOG_first_avg_not_before(&g_lf, T + 50); // after the first record: no effect
    // Stamped T + 10 as the clock says. Had the limit of T + 50 been accepted, this record would
    // have been moved to it.
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{T + 10});
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{T + 20});
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].second, T + 9.25);
    EXPECT_EQ(g_calls[1].second, T + 10);
    EXPECT_EQ(g_calls[2].second, T + 20);
    std::string text = kiv2test::read_file(files_in(data_dir)[0]);
    // A stamp with a fraction is written with milliseconds, unlike the whole seconds of the other
    // records.
    EXPECT_NE(text.find("\na,2026-12-21T10:00:09.250Z,"), std::string::npos) << text;

    // A message that names a later start than the program's start is kept.
    LOG_close(&g_lf);
    LOG_avg_control_delete(&g_lac);
    g_calls.clear();
    open_log();
    // The new log starts without the earlier limits. If T + 9.25 still applied, the start T would
    // be moved; with T - 5 it stays as it is.
    LOG_first_avg_not_before(&g_lf, T - 5);
    send(&link, MSG_LOG_NEW_AVERAGE, NET_LOG_NewAverage{T});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].second, T);
}
