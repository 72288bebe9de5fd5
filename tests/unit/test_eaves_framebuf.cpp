// The eavesdropper's incremental frame search against the search it replaces (every held
// place read again at every byte), on uMAC traffic: random traffic with frames in it, long
// "00 01" runs, replies that wait for their command, address changes, frames cut by the
// 512-byte bound; and the work it does per byte on the runs that cost the old search a core.
#include "framebuf.h"
#include "umac_proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

unsigned long g_tick = 1;

namespace {

using Bytes = std::vector<BYTE>;

Bytes frame(BYTE address, BYTE type, BYTE code, const Bytes &params, int seq = 0)
{
    WORD len = (WORD)((4 + params.size()) | (seq << 10));
    Bytes f = {address, 1, (BYTE)len, (BYTE)(len >> 8), type, code};
    for (BYTE p : params)
        f.push_back(p);
    WORD crc = CRC16_calccrc(f.data(), f.size());
    f.push_back((BYTE)crc);
    f.push_back((BYTE)(crc >> 8));
    return f;
}

// One step of the traffic: a byte from the device or of the echo, or a new module address.
struct Step {
    enum { RX, ECHO, ADDRESS } kind;
    BYTE value;
};

// What the filter shows: a command of the echo or a reply, with what it decoded.
struct Shown {
    bool reply;
    BYTE code;
    Bytes params;
    bool error;
    WORD error_code;
    size_t step; // the step that completed it
    bool operator==(const Shown &o) const
    {
        return reply == o.reply && code == o.code && params == o.params && error == o.error &&
               error_code == o.error_code && step == o.step;
    }
};

void PrintTo(const Shown &s, std::ostream *os)
{
    *os << (s.reply ? "reply " : "command ") << (int)s.code << " (" << s.params.size()
        << " bytes" << (s.error ? ", error" : "") << ") at step " << s.step;
}

// The filter's decoding state around a search: the address and the last command, which an
// echoed command sets and by which replies are read.
struct Decoder {
    BYTE address = 0;
    BYTE lastcommand = 0;
    std::vector<Shown> shown;
    size_t step = 0;

    void take(bool reply, const DF_UMAC_frame &f)
    {
        Bytes params(f.params ? f.params : nullptr, f.params ? f.params + f.n_params : nullptr);
        shown.push_back({reply, f.code, params, f.error != 0, f.error_code, step});
        if (!reply)
            lastcommand = f.code;
    }
    bool reply_row() const
    {
        return DF_UMAC_cmdstructfornumber(DF_UMAC_responses(), lastcommand) != 0;
    }
};

// The search as it was: from the front at every byte, every place read whole.
struct OldSearch : Decoder {
    Bytes rx, echo;

    void push(Bytes &buf, BYTE b, bool reply)
    {
        if (buf.size() == FRAMEBUF_SIZE)
            buf.erase(buf.begin());
        buf.push_back(b);
        for (size_t pos = 0; pos < buf.size();) {
            DF_UMAC_frame f;
            if ((reply && !reply_row()) ||
                !DF_UMAC_extract(buf.data() + pos, buf.size() - pos, address,
                                 reply ? lastcommand : -1, &f)) {
                pos++;
                continue;
            }
            take(reply, f);
            buf.erase(buf.begin(), buf.begin() + (long)std::min(pos + f.used, buf.size()));
            pos = 0;
        }
    }
    void run(const Step &s)
    {
        if (s.kind == Step::ADDRESS)
            address = s.value;
        else
            push(s.kind == Step::RX ? rx : echo, s.value, s.kind == Step::RX);
        step++;
    }
};

// The search of the filter, with the same contexts as the filter gives it.
struct NewSearch : Decoder {
    FRAMEBUF rx = {}, echo = {};
    size_t reads = 0;

    void run(const Step &s)
    {
        if (s.kind == Step::ADDRESS) {
            address = s.value;
        } else if (s.kind == Step::ECHO) {
            FRAMEBUF_accept(&echo, s.value, address, [&](const BYTE *at, size_t avail) {
                reads++;
                DF_UMAC_frame f;
                FRAMEBUF_verdict v = DF_UMAC_read(at, avail, address, -1, &f);
                if (v.used)
                    take(false, f);
                return v;
            });
        } else {
            FRAMEBUF_accept(&rx, s.value, address | (unsigned long)lastcommand << 8,
                            [&](const BYTE *at, size_t avail) {
                                reads++;
                                DF_UMAC_frame f;
                                FRAMEBUF_verdict v = {0, 0};
                                if (reply_row() &&
                                    (v = DF_UMAC_read(at, avail, address, lastcommand, &f)).used)
                                    take(true, f);
                                return v;
                            });
        }
        step++;
    }
};

void add(std::vector<Step> &steps, decltype(Step::RX) kind, const Bytes &bytes)
{
    for (BYTE b : bytes)
        steps.push_back({kind, b});
}

// Runs both searches over the steps; both must show the same frames at the same steps.
std::vector<Shown> same_frames(const std::vector<Step> &steps)
{
    OldSearch old_search;
    NewSearch new_search;
    for (const Step &s : steps) {
        old_search.run(s);
        new_search.run(s);
    }
    EXPECT_EQ(new_search.shown, old_search.shown);
    return new_search.shown;
}

Bytes run_of_00_01(size_t pairs)
{
    Bytes b;
    for (size_t i = 0; i < pairs; i++) {
        b.push_back(0x00);
        b.push_back(0x01);
    }
    return b;
}

TEST(EavesFrameSearch, TakesTheFramesTheOldSearchTookFromRandomTrafficAndRuns)
{
    std::mt19937 rng(11);
    auto byte = [&] { return (BYTE)rng(); };
    size_t frames = 0;
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        std::vector<Step> steps;
        for (int piece = 0; piece < 60; piece++) {
            auto kind = rng() % 2 ? Step::RX : Step::ECHO;
            Bytes params(rng() % 12);
            for (BYTE &p : params)
                p = byte();
            BYTE code = (BYTE)(rng() % 3 == 0 ? byte() : 0x09);
            BYTE address = (BYTE)(rng() % 4 == 0 ? 1 : 0);
            Bytes f = frame(address, kind == Step::RX ? (BYTE)(rng() % 3 ? 1 : 0x21) : 0, code,
                            params, (int)(rng() % 32));
            switch (rng() % 8) {
            case 0: f[6 + rng() % (f.size() - 6)] ^= 0x10; break; // a wrong CRC
            case 1: f.resize(rng() % f.size()); break;             // cut short
            case 2: f = run_of_00_01(rng() % 300); break;           // a run, no frame
            case 3: // a run with a frame at its end
                f.insert(f.begin(), 2 * (rng() % 200), 0);
                for (size_t i = 1; i < f.size() - 8; i += 2)
                    f[i] = 1;
                break;
            case 4: // garbage
                f.assign(rng() % 40, 0);
                for (BYTE &g : f)
                    g = rng() % 2 ? byte() : (BYTE)(rng() % 2);
                break;
            default: break;
            }
            add(steps, kind, f);
            if (rng() % 25 == 0)
                steps.push_back({Step::ADDRESS, (BYTE)(rng() % 2)});
        }
        frames += same_frames(steps).size();
    }
    EXPECT_GT(frames, 200u);
}

TEST(EavesFrameSearch, TakesTheFramesTheOldSearchTookInTheHardCases)
{
    const Bytes ain = frame(0, 0, 0x09, {1, 2});
    const Bytes reply = frame(0, 1, 0x09, {0, 0, 0xC0, 0x3F}, 31);
    struct Case {
        const char *name;
        std::vector<Step> steps;
        size_t frames;
    };
    std::vector<Case> cases;
    auto make = [&](const char *name, size_t frames, auto build) {
        Case c{name, {}, frames};
        build(c.steps);
        cases.push_back(c);
    };
    make("a reply waits for its command, then goes out with the next byte", 2,
         [&](std::vector<Step> &s) {
             add(s, Step::RX, reply);
             add(s, Step::ECHO, ain);
             add(s, Step::RX, {0x55});
         });
    make("a reply inside a run of 00 01", 2, [&](std::vector<Step> &s) {
        add(s, Step::ECHO, ain);
        add(s, Step::RX, run_of_00_01(255));
        add(s, Step::RX, reply);
    });
    make("a frame of 512 bytes is whole, one of 513 is not", 1, [&](std::vector<Step> &s) {
        add(s, Step::ECHO, frame(0, 0, 0x01, Bytes(504, 7)));
        add(s, Step::ECHO, frame(0, 0, 0x01, Bytes(505, 7)));
        add(s, Step::ECHO, Bytes(600, 0x33));
    });
    make("an address change finds a whole frame held", 1, [&](std::vector<Step> &s) {
        add(s, Step::ECHO, frame(5, 0, 0x09, {1, 2}));
        s.push_back({Step::ADDRESS, 5});
        add(s, Step::ECHO, {0x99});
    });
    make("a short error reply counts only for another command", 5, [&](std::vector<Step> &s) {
        const Bytes short_rev = frame(0, 1, 0xB4, {9});
        add(s, Step::ECHO, frame(0, 0, 0xB4, {}));
        add(s, Step::RX, short_rev);                 // the command's own code: a reply
        add(s, Step::ECHO, ain);
        add(s, Step::RX, short_rev);                 // a short error reply: not taken
        add(s, Step::ECHO, frame(0, 0, 0xB4, {}));
        add(s, Step::RX, {0x00});                    // taken once REV is the command again
    });
    make("a frame whose CRC bytes start the next one", 2, [&](std::vector<Step> &s) {
        Bytes a = frame(0, 0, 0x09, {1, 2});
        a.resize(a.size() - 1);
        add(s, Step::ECHO, a);
        add(s, Step::ECHO, ain);
        add(s, Step::ECHO, frame(0, 0, 0x0A, {1, 2, 3}));
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_frames(c.steps).size(), c.frames);
    }
}

// A run of 00 01 at address 0 looks like the header of a 260-byte frame at every other place;
// the old search computed the CRC of each at every byte. Here each place is read when it
// starts, when its header is whole and when its frame is: about two and a half reads a byte.
TEST(EavesFrameSearch, ReadsEachPlaceOnlyWhenItHoldsWhatItNeeds)
{
    std::vector<Step> steps;
    add(steps, Step::ECHO, frame(0, 0, 0x09, {1, 2})); // replies are read from now on
    for (int i = 0; i < 8; i++) {
        add(steps, Step::RX, run_of_00_01(1000));
        add(steps, Step::ECHO, run_of_00_01(1000));
    }
    NewSearch search;
    for (const Step &s : steps)
        search.run(s);
    EXPECT_LE(search.reads, steps.size() * 3);
}

} // namespace
