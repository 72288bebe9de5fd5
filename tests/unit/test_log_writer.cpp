// The data file writer: names, never overwriting, switching, and surviving unwritable
// directories and short writes without half lines or lost records.
#include "harness.h"
#include "log_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using kiv2_log::Place;
using kiv2_log::Writer;

namespace {

// Makes a fresh directory and removes it with its contents at the end of the scope. The tests
// declare it before their Writer, so the writer is destroyed first and does not lose its directory
// while in use.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char buf[] = "/tmp/kiv2-logw-XXXXXX";
        root = mkdtemp(buf);
    }
    ~TempDir() { std::system(("rm -rf '" + root + "'").c_str()); }
    std::string root;
};

// The text is captured by value, so the function stays valid after the argument is gone and gives
// the same header for each file the writer opens.
Writer::Header header(const std::string &text)
{
    return [text] { return text; };
}

// Keeps the writer's reports in order, with true for an error and false for the notice of
// recovery.
struct Reports {
    std::vector<std::pair<bool, std::string>> seen;
    Writer::Report fn()
    {
        // Captures this, so the Reports object must stay in place and outlive the writer holding
        // the function.
        return [this](bool error, const std::string &text) { seen.emplace_back(error, text); };
    }
};

// Gives 20261221T100000Z in the file names; the switch tests add to it or subtract from it.
const time_t kStart = 1797847200; // 2026-12-21T10:00:00Z

} // namespace

TEST(LogWriterName, CarriesStationPrefixAndUtcStart)
{
    struct Case {
        Place place;
        time_t start;
        // Number 0 adds no suffix; higher ones are appended, so 3 ends the name in _3.
        int seq;
        const char *name;
    } cases[] = {
        {{"d", "SPO", "cpc1"}, kStart, 0, "SPO_cpc1_20261221T100000Z.csv"},
        {{"d", "SPO", "cpc1"}, kStart, 3, "SPO_cpc1_20261221T100000Z_3.csv"},
        {{"d", "", "cpc1"}, 0, 0, "cpc1_19700101T000000Z.csv"},
        {{"d", "S/P O", "../x"}, kStart, 0, "S_P_O_.._x_20261221T100000Z.csv"},
        {{"d", "", ""}, kStart, 0, "kiv2_20261221T100000Z.csv"},
    };
    // The directory "d" takes no part in the name. An empty part drops out with its underscore,
    // slashes and spaces become underscores so that "../x" turns into ".._x", and with both parts
    // empty the name falls back to kiv2.
    for (const Case &c : cases)
        EXPECT_EQ(kiv2_log::file_name(c.place, c.start, c.seq), c.name);
}

TEST(LogWriter, NewFileBeginsWithHeaderAndTakesLines)
{
    TempDir tmp;
    Reports rep;
    // None of a, b and data exists yet, so start has to create the whole chain.
    std::string dir = tmp.root + "/a/b/data";
    Writer w({dir, "SPO", "cpc1"}, rep.fn(), header("!fil;test\n"));
    w.start(kStart);
    w.add("a,2026-12-21T10:00:00Z,1\n");
    w.add("a,2026-12-21T10:01:00Z,2\n");
    // Read while the writer still holds the file, so the lines must have reached it without
    // waiting for a close.
    EXPECT_EQ(kiv2test::read_file(dir + "/SPO_cpc1_20261221T100000Z.csv"),
              "!fil;test\na,2026-12-21T10:00:00Z,1\na,2026-12-21T10:01:00Z,2\n");
    EXPECT_TRUE(rep.seen.empty());
}

TEST(LogWriter, NeverOverwritesAnExistingFile)
{
    TempDir tmp;
    Reports rep;
    std::string taken = tmp.root + "/SPO_cpc1_20261221T100000Z.csv";
    // The temporary stream closes at the end of this statement, so the old file is complete before
    // the writer looks for a free name.
    std::ofstream(taken) << "old data\n";
    Writer w({tmp.root, "SPO", "cpc1"}, rep.fn(), header("!h\n"));
    w.start(kStart);
    w.add("a,1\n");
    // A repeated switch to the same time, and one to a time in the past, make new files too.
    w.start(kStart);
    // A day earlier has its own free name, so its numbering starts afresh: no suffix first, then
    // _1.
    w.start(kStart - 86400);
    w.start(kStart - 86400);
    EXPECT_EQ(kiv2test::read_file(taken), "old data\n");
    EXPECT_EQ(kiv2test::read_file(tmp.root + "/SPO_cpc1_20261221T100000Z_1.csv"), "!h\na,1\n");
    EXPECT_EQ(kiv2test::read_file(tmp.root + "/SPO_cpc1_20261221T100000Z_2.csv"), "!h\n");
    EXPECT_EQ(kiv2test::read_file(tmp.root + "/SPO_cpc1_20261220T100000Z.csv"), "!h\n");
    EXPECT_EQ(kiv2test::read_file(tmp.root + "/SPO_cpc1_20261220T100000Z_1.csv"), "!h\n");
    // The old file plus one for each of the four starts.
    EXPECT_EQ(kiv2test::list_dir(tmp.root).size(), 5u);
}

TEST(LogWriter, SwitchLeavesTheOldFileComplete)
{
    TempDir tmp;
    Reports rep;
    Writer w({tmp.root, "", "p"}, rep.fn(), header("!h\n"));
    w.start(kStart);
    w.add("a,1\n");
    // Taken before the switch, because path() then names the new file.
    std::string first = w.path();
    w.start(kStart + 3600);
    w.add("a,2\n");
    EXPECT_EQ(kiv2test::read_file(first), "!h\na,1\n");
    EXPECT_EQ(kiv2test::read_file(w.path()), "!h\na,2\n");
    EXPECT_NE(first, w.path());
}

TEST(LogWriter, RemovedFileIsFollowedByANewOne)
{
    TempDir tmp;
    Reports rep;
    std::string dir = tmp.root + "/data";
    Writer w({dir, "", "p"}, rep.fn(), header("!h\n"));
    w.start(kStart);
    w.add("a,1\n");
    // On POSIX an open file that has been unlinked still accepts writes, so a failing write would
    // not tell the writer that its lines go nowhere.
    std::system(("rm -rf '" + dir + "'").c_str());
    w.add("a,2\n");
    ASSERT_EQ(rep.seen.size(), 1u);
    EXPECT_NE(rep.seen[0].second.find("was removed"), std::string::npos) << rep.seen[0].second;
    // The first name is free again, so no suffix is added. The line written before the removal
    // went with the old file; the new one starts with its own header.
    EXPECT_EQ(kiv2test::read_file(dir + "/p_20261221T100000Z.csv"), "!h\na,2\n");
}

// A path whose parent is a regular file cannot be made even by root.
TEST(LogWriter, UnwritableDirectoryReportsOnceAndRecovers)
{
    TempDir tmp;
    Reports rep;
    std::string blocker = tmp.root + "/blocker";
    std::ofstream(blocker) << "x";
    std::string dir = blocker + "/data";
    Writer w({dir, "", "p"}, rep.fn(), header("!h\n"));
    w.start(kStart);
    // Each add meets the same failure, yet the single report expected below shows that an outage
    // is announced once and the lines are held meanwhile.
    for (int i = 0; i < 5; ++i)
        w.add("a," + std::to_string(i) + "\n");
    w.flush();
    ASSERT_EQ(rep.seen.size(), 1u);
    EXPECT_TRUE(rep.seen[0].first);
    EXPECT_NE(rep.seen[0].second.find("cannot create data directory " + dir), std::string::npos)
        << rep.seen[0].second;

    // With the regular file gone the path can be created, and the next add alone must recover: it
    // makes the directory, then writes the header and the held lines in their order.
    unlink(blocker.c_str());
    w.add("a,5\n");
    ASSERT_EQ(rep.seen.size(), 2u);
    EXPECT_FALSE(rep.seen[1].first);
    EXPECT_EQ(kiv2test::read_file(w.path()), "!h\na,0\na,1\na,2\na,3\na,4\na,5\n");
}

TEST(LogWriter, OutageBeyondTheBoundLosesOnlyTheOldestCounted)
{
    TempDir tmp;
    Reports rep;
    std::string blocker = tmp.root + "/blocker";
    std::ofstream(blocker) << "x";
    Writer w({blocker + "/data", "", "p"}, rep.fn(), header(""));
    w.start(kStart);
    // With the line feed a line is 1024 bytes, which makes the sizes below easy to count.
    std::string line(1023, 'x');
    line += '\n';
    // Ten lines more than the bound can hold, so the oldest must be dropped while the directory is
    // still blocked.
    size_t lines = Writer::max_pending / line.size() + 10;
    for (size_t i = 0; i < lines; ++i)
        w.add(line);
    EXPECT_LE(w.pending_bytes(), Writer::max_pending);
    unlink(blocker.c_str());
    w.add(line);
    ASSERT_EQ(rep.seen.size(), 2u);
    size_t kept = Writer::max_pending / line.size();
    // The last add counts against the bound as well, before anything is written: kept + 10 + 1
    // lines were added and kept remain, so 11 are reported lost.
    std::string lost = std::to_string(lines + 1 - kept) + " records lost";
    EXPECT_NE(rep.seen[1].second.find(lost), std::string::npos) << rep.seen[1].second;
    // The header is empty in this test, so the file size is that of the kept lines alone.
    EXPECT_EQ(kiv2test::read_file(w.path()).size(), kept * line.size());
}

// Runs in a child process: the file size limit stands for a full disk.
static void short_writes_keep_whole_lines(const std::string &dir)
{
    // By default this signal ends the process when the limit is passed; ignored, it lets the write
    // fail with an error that the writer can handle.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::pair<bool, std::string>> seen;
    Writer w({dir, "", "p"}, [&](bool e, const std::string &t) { seen.emplace_back(e, t); },
             header("!h\n"));
    w.start(kStart);
    // The header takes 3 bytes and a record with a one-digit number 25, so three records reach 78
    // and the fourth would end at 103. It can be written only in part and must be cut back. The
    // hard limit stays open so that the soft one can be raised again.
    struct rlimit lim = {100, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::string expected = "!h\n";
    for (int i = 0; i < 20; ++i) {
        std::string line = "a,2026-12-21T10:00:00Z," + std::to_string(i) + "\n";
        expected += line;
        w.add(line);
        std::string text = kiv2test::read_file(w.path());
        // Looked at after each record, since a part line left by one call could be completed by a
        // later one and escape a check at the end.
        if (text.empty() || text.back() != '\n' || text.size() > 100) {
            fprintf(stderr, "part line after record %d: [%s]\n", i, text.c_str());
            exit(1);
        }
    }
    // Records 3 to 19 all fail to fit, but they belong to one outage and give one report.
    if (seen.size() != 1 || !seen[0].first) {
        fprintf(stderr, "expected one error report, got %zu\n", seen.size());
        exit(2);
    }
    lim.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &lim);
    w.flush();
    // After the flush the held records must follow the first three with no gap or repeat, and a
    // second report, not an error, must announce the recovery.
    if (kiv2test::read_file(w.path()) != expected || seen.size() != 2 || seen[1].first) {
        fprintf(stderr, "not recovered: [%s]\n", kiv2test::read_file(w.path()).c_str());
        exit(3);
    }
    fprintf(stderr, "whole lines kept\n");
    exit(0);
}

TEST(LogWriter, ShortWritesCutBackToWholeLinesAndRetry)
{
    TempDir tmp;
    // The limit and the ignored signal would affect the whole test program, hence the child. It
    // leaves through exit, which skips the destructors of locals, so the parent's TempDir does the
    // removal.
    EXPECT_EXIT(short_writes_keep_whole_lines(tmp.root), ::testing::ExitedWithCode(0),
                "whole lines kept");
}

// Runs in a child process: a file size limit of 0 stands for a disk that is full from the
// start, across a switch. The file that got nothing is removed; the next one holds its own
// header once and then every line, once the limit is lifted.
static void full_disk_across_a_switch(const std::string &dir)
{
    signal(SIGXFSZ, SIG_IGN);
    Writer w({dir, "", "p"}, [](bool, const std::string &) {}, header("!h\n"));
    // Set before start, so that not even the header can be written into the first file.
    struct rlimit lim = {0, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &lim);
    w.start(kStart);
    std::string first = w.path();
    w.add("a,1\n");
    // The record still waiting must move on to the new file, while the first one, holding nothing,
    // must be gone.
    w.start(kStart + 60);
    if (kiv2test::file_exists(first)) {
        fprintf(stderr, "the empty file stays\n");
        exit(1);
    }
    lim.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &lim);
    w.add("a,2\n");
    std::vector<std::string> names = kiv2test::list_dir(dir);
    std::string text = kiv2test::read_file(w.path());
    // The header that failed to reach the first file must not be carried over with the waiting
    // record, or it would stand twice in this one.
    if (names.size() != 1 || text != "!h\na,1\na,2\n") {
        fprintf(stderr, "%zu files, the last: [%s]\n", names.size(), text.c_str());
        exit(2);
    }
    fprintf(stderr, "one header per file\n");
    exit(0);
}

TEST(LogWriter, AFileLeftEmptyByAFullDiskIsRemovedAndTheNextHasOneHeader)
{
    TempDir tmp;
    EXPECT_EXIT(full_disk_across_a_switch(tmp.root), ::testing::ExitedWithCode(0),
                "one header per file");
}
