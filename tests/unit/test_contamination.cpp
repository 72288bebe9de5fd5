// The contamination builtin's pure decisions: lock lists and their flags word, wind sectors
// (through north too), the particle-count criterion and a criterion's hold and release.
#include "builtins/contamination.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns a lock list for one test. The destructor clears it also when an ASSERT leaves the test
// early. Do not copy it: the copy would point to the same nodes and both would clear them.
struct Locks {
    LL_TYPE list = {};
    ~Locks() { LL_clear(&list); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (LL_NODE *n = list.head; n; n = n->next) {
            auto *l = static_cast<const CONTAMINATION_lock *>(n->data);
            // A lock of the builtin itself can have the same name and number as one from the bus,
            // so the prefix is needed to tell them apart in the checks.
            out.push_back(std::string(l->internal ? "own:" : "") + l->name + "/" +
                          std::to_string(l->lid.id));
        }
        return out;
    }
};

// The number is copied into the lock, which can therefore outlive the local id passed by address
// here.
CONTAMINATION_lock bus(int id, const char *source)
{
    NET_IO_LockID lid = {id};
    return CONTAMINATION_bus_lock(&lid, source);
}

using Names = std::vector<std::string>;

TEST(ContaminationLocks, ALockIsThePairOfNumberAndSender)
{
    Locks l;
    CONTAMINATION_lock console = CONTAMINATION_bus_lock(nullptr, "CLIENT"); // no data: lock 0
    ASSERT_TRUE(CONTAMINATION_lock_add(&l.list, &console));
    // Adding a lock that is already there succeeds as well; a sender may repeat its command
    // without getting a failure or a second entry.
    ASSERT_TRUE(CONTAMINATION_lock_add(&l.list, &console));
    EXPECT_EQ(l.names(), (Names{"CLIENT/0"})) << "the second command adds nothing new";
    CONTAMINATION_lock five = bus(5, "EXTPROG"), other = bus(5, "CLIENT"), six = bus(6, "EXTPROG");
    ASSERT_TRUE(CONTAMINATION_lock_add(&l.list, &five));
    // A release has to match in both parts: "other" has the right number but another sender, "six"
    // the right sender but another number. Both remove nothing and return 0, the count of locks
    // removed.
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &other), 0u);
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &six), 0u);
    EXPECT_EQ(l.names(), (Names{"CLIENT/0", "EXTPROG/5"}));
    CONTAMINATION_lock zero = bus(0, "CLIENT");
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &zero), 1u) << "data {0} is the same lock";
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &five), 1u);
    EXPECT_EQ(l.list.count, 0u);
}

// Re-adding a lock moves it to the end, as a fresh lock.
TEST(ContaminationLocks, AddingAgainReplacesTheLock)
{
    Locks l;
    CONTAMINATION_lock a = bus(1, "A"), b = bus(2, "B");
    CONTAMINATION_lock_add(&l.list, &a);
    CONTAMINATION_lock_add(&l.list, &b);
    CONTAMINATION_lock_add(&l.list, &a);
    EXPECT_EQ(l.names(), (Names{"B/2", "A/1"}));
}

// A bridged program's messages go out as "KIV-CONTROL"; its locks and releases never meet the
// builtin's own.
TEST(ContaminationLocks, TheBuiltinsOwnLocksAreOutOfReachOfTheBus)
{
    Locks l;
    // Both locks have the name "KIV-CONTROL" and the number 1, so what keeps them apart is the
    // internal mark. Comparing name and number alone would let a bridged program release a lock
    // the builtin still needs.
    CONTAMINATION_lock own = CONTAMINATION_internal_lock(1);
    CONTAMINATION_lock child = bus(1, "KIV-CONTROL");
    ASSERT_TRUE(CONTAMINATION_lock_add(&l.list, &own));
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &child), 0u);
    ASSERT_TRUE(CONTAMINATION_lock_add(&l.list, &child));
    EXPECT_EQ(l.names(), (Names{"own:KIV-CONTROL/1", "KIV-CONTROL/1"}));
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &child), 1u);
    EXPECT_EQ(l.names(), (Names{"own:KIV-CONTROL/1"}));
    EXPECT_EQ(CONTAMINATION_lock_remove(&l.list, &own), 1u);
}

TEST(ContaminationLocks, TheSendersNameIsCutTo31Characters)
{
    std::string longname(40, 'x');
    CONTAMINATION_lock l = bus(3, longname.c_str());
    EXPECT_EQ(std::string(l.name), longname.substr(0, 31));
    // A null sender gives an empty name, so the name can be compared without a check for null.
    EXPECT_STREQ(CONTAMINATION_bus_lock(nullptr, nullptr).name, "");
}

TEST(ContaminationLocks, TheFlagsWordTellsWhichCriterionHolds)
{
    // Value 1 is set by a lock of whatever kind. The builtin's own locks 1 and 2 add 4, its locks
    // 3 and 4 add 2, and lock 5 adds nothing: locks 2 and 4 together give 1 + 4 + 2 = 7.
    // AVGSTATUS_contam_row shows the same bits as "Wind" and "CNC".
    struct Case {
        std::vector<CONTAMINATION_lock> locks;
        unsigned short flags;
    } cases[] = {
        {{}, 0},
        {{bus(0, "CLIENT")}, 1},
        {{bus(1, "KIV-CONTROL"), bus(3, "KIV-CONTROL")}, 1}, // a child's locks are no criterion
        {{CONTAMINATION_internal_lock(1)}, 5},
        {{CONTAMINATION_internal_lock(2)}, 5},
        {{CONTAMINATION_internal_lock(3)}, 3},
        {{CONTAMINATION_internal_lock(4)}, 3},
        {{CONTAMINATION_internal_lock(2), CONTAMINATION_internal_lock(4), bus(9, "X")}, 7},
        {{CONTAMINATION_internal_lock(5)}, 1},
    };
    for (const Case &c : cases) {
        // A new list for each case, so that no lock carries over into the next flags word.
        Locks l;
        for (const CONTAMINATION_lock &x : c.locks)
            CONTAMINATION_lock_add(&l.list, &x);
        EXPECT_EQ(CONTAMINATION_flags(&l.list), c.flags) << testing::PrintToString(l.names());
    }
}

// ---- Sectors ----

std::vector<CONTAMINATION_sector> parse(const char *text)
{
    // One text gives up to two sectors, and 0 means that it was refused, with the reason in "why".
    // The array is not initialised, so nothing beyond the first n may be read.
    CONTAMINATION_sector s[2];
    const char *why = nullptr;
    int n = CONTAMINATION_parse_sector(text, s, &why);
    if (n == 0) {
        EXPECT_NE(why, nullptr) << text;
    }
    return std::vector<CONTAMINATION_sector>(s, s + n);
}

bool inside(const std::vector<CONTAMINATION_sector> &sectors, double d)
{
    // A direction is inside when one part holds it. It is wrapped to the circle first, as the
    // table has values outside it: 450 and -270 both become 90, and 720 becomes 0.
    for (const CONTAMINATION_sector &s : sectors)
        if (CONTAMINATION_in_sector(&s, UTIL_wrap(d, 0, 360)))
            return true;
    return false;
}

TEST(ContaminationSectors, OnlyTwoDistinctNonNegativeBoundsMakeASector)
{
    EXPECT_EQ(parse("80;100").size(), 1u);
    EXPECT_EQ(parse("80-100").size(), 1u);
    EXPECT_EQ(parse(" 80 ; 100 ").size(), 1u);
    // A sector through north is split in two: "350;10" covers the part up to north and the part
    // from north to 10. "300-400" is split likewise, its upper end being 400 - 360 = 40.
    EXPECT_EQ(parse("350;10").size(), 2u);
    EXPECT_EQ(parse("300-400").size(), 2u);
    // The minus sign is also a separator, so "-5;10" and "10;-5" check that a negative bound is
    // refused and not read as some other pair. Equal bounds are refused since they leave nothing
    // between them.
    for (const char *bad : {"10;10", "-5;10", "10;-5", "5", "", "abc;10", "10;x", ";10", "10;"})
        EXPECT_TRUE(parse(bad).empty()) << bad;
}

TEST(ContaminationSectors, DirectionsInsideAndOutside)
{
    // The bounds themselves are outside, hence the pairs such as 80 and 80.01. North needs care
    // because wrapping turns 360 into 0: it has to be inside for "350;10" and outside for both
    // "340;360" and "0;20".
    struct Case {
        const char *sector;
        double d;
        bool inside;
    } cases[] = {
        {"80;100", 80, false},   {"80;100", 80.01, true}, {"80;100", 99.9, true},
        {"80;100", 100, false},  {"80;100", 450, true},   {"80;100", -270, true},
        // Through north: north itself is inside, by either name.
        {"350;10", 350, false},  {"350;10", 350.5, true}, {"350;10", 0, true},
        {"350;10", 360, true},   {"350;10", 720, true},   {"350;10", -0.0, true},
        {"350;10", 9.99, true},  {"350;10", 10, false},   {"350;10", 180, false},
        // An upper bound above 360 goes on past north.
        {"300-400", 300, false}, {"300-400", 330, true},  {"300-400", 0, true},
        {"300-400", 39, true},   {"300-400", 40, false},  {"300-400", 100, false},
        // A sector ending at north leaves north out, as a sector leaves out its bounds.
        {"340;360", 359, true},  {"340;360", 360, false}, {"340;360", 0, false},
        {"0;20", 0, false},      {"0;20", 10, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inside(parse(c.sector), c.d), c.inside) << c.sector << " at " << c.d;
}

// ---- Counts ----

TEST(ContaminationCounts, TheLimitTheMultipleOfTheMeanAndTheCleanLevel)
{
    const double OFF = -1;
    // "dirty" is an absolute limit that must be exceeded, "risk" a multiple of the mean that need
    // only be reached: 3 times 100 makes 300 dirty and 299 not. A count below "clean" is not
    // dirty, even when 9000 exceeds a limit of 5000. With the mean missing, the multiple cannot
    // apply.
    struct Case {
        double in, mean, dirty, risk, clean;
        bool dirty_result;
    } cases[] = {
        {5001, 100, 5000, OFF, OFF, true},
        {5000, 100, 5000, OFF, OFF, false}, // above the limit, not at it
        {300, 100, OFF, 3, OFF, true},      // at three times the mean
        {299, 100, OFF, 3, OFF, false},
        {300, 100, OFF, 3, 400, false},     // still below the clean level
        {9000, 100, 5000, 3, 10000, false},
        {400, 100, OFF, 3, 400, true},      // not below the clean level
        {1e9, 100, 0, 0, OFF, false},       // limits of 0 are off
        {300, MISSING_VALUE, OFF, 3, OFF, false},
    };
    // The C function returns an integer truth value; comparing it with 0 makes it a bool like the
    // expected one.
    for (const Case &c : cases)
        EXPECT_EQ(CONTAMINATION_count_dirty(c.in, c.mean, c.dirty, c.risk, c.clean) != 0,
                  c.dirty_result)
            << c.in << " mean " << c.mean << " dirty " << c.dirty << " risk " << c.risk
            << " clean " << c.clean;
}

// ---- Hold and release ----

TEST(ContaminationHold, ReleasedAtOnceWithoutACleanupTime)
{
    // The steps report changes, not states: ADD when the condition appears, KEEP while it lasts,
    // RELEASE when it ends. With a cleanup time of 0 or below the release comes at once, so
    // nothing is left for hold_due even at 1e9.
    for (double cleanup : {0.0, -1.0}) {
        CONTAMINATION_hold h;
        CONTAMINATION_hold_init(&h, cleanup);
        EXPECT_EQ(CONTAMINATION_hold_step(&h, FALSE, 10), CONTAM_KEEP);
        EXPECT_EQ(CONTAMINATION_hold_step(&h, TRUE, 11), CONTAM_ADD);
        EXPECT_EQ(CONTAMINATION_hold_step(&h, TRUE, 12), CONTAM_KEEP);
        EXPECT_EQ(CONTAMINATION_hold_step(&h, FALSE, 13), CONTAM_RELEASE);
        EXPECT_EQ(CONTAMINATION_hold_due(&h, 1e9), CONTAM_KEEP);
    }
}

TEST(ContaminationHold, ACleanupTimeDelaysTheRelease)
{
    CONTAMINATION_hold h;
    CONTAMINATION_hold_init(&h, 30);
    EXPECT_EQ(CONTAMINATION_hold_step(&h, TRUE, 100), CONTAM_ADD);
    // The condition ends at 110, but the lock stays for the cleanup time: 110 + 30 = 140. The
    // caller has to keep asking hold_due, since this step returns KEEP and the release comes from
    // there.
    EXPECT_EQ(CONTAMINATION_hold_step(&h, FALSE, 110), CONTAM_KEEP);
    EXPECT_EQ(CONTAMINATION_hold_due(&h, 140), CONTAM_KEEP) << "due after 140, not at it";
    EXPECT_EQ(CONTAMINATION_hold_due(&h, 140.5), CONTAM_RELEASE);
    EXPECT_EQ(CONTAMINATION_hold_due(&h, 141), CONTAM_KEEP) << "once";

    // The condition coming back in the meantime keeps the lock and drops the release.
    EXPECT_EQ(CONTAMINATION_hold_step(&h, TRUE, 200), CONTAM_ADD);
    EXPECT_EQ(CONTAMINATION_hold_step(&h, FALSE, 210), CONTAM_KEEP);
    // ADD comes a second time while the lock is still held. This does not double it, because
    // CONTAMINATION_lock_add replaces an equal lock.
    EXPECT_EQ(CONTAMINATION_hold_step(&h, TRUE, 220), CONTAM_ADD);
    // The release set at 210 was due after 240. At 300 it must be gone, or the lock would drop
    // while the condition still holds.
    EXPECT_EQ(CONTAMINATION_hold_due(&h, 300), CONTAM_KEEP);
    // A new end starts the wait afresh: 310 + 30 = 340, so the release comes at 341.
    EXPECT_EQ(CONTAMINATION_hold_step(&h, FALSE, 310), CONTAM_KEEP);
    EXPECT_EQ(CONTAMINATION_hold_due(&h, 341), CONTAM_RELEASE);
}

} // namespace
