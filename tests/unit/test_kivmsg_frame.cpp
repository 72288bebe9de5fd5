// The bus frame: wire layout, decoding from any split of the stream, refusals and the
// catalogue check.
#include "kivmsg_frame.h"
#include "netmsg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Encodes one frame into an empty buffer and returns its bytes, so a test can join several into a
// stream, cut them, or spoil a field with put_u32 before decoding. An empty `data` may pass a null
// pointer with size 0, which the encoder has to accept.
std::vector<uint8_t> frame_bytes(int type, uint32_t flags, const std::string &src,
                                 const std::string &dest, const std::string &dsname,
                                 const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out;
    KIVMSG_frame_encode(out, type, flags, src, dest, dsname, data.data(), data.size());
    return out;
}

// Builds the number from single bytes, so the result does not depend on the host's byte order: 02
// 01 00 00 gives 0x0102. The caller must make sure that at + 3 lies inside the buffer.
uint32_t u32_at(const std::vector<uint8_t> &b, size_t at)
{
    // Each byte is widened before the shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would run into the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Overwrites four bytes in place, lowest first, and never grows the buffer: the value 2 at offset
// 4 makes bytes 4 to 7 read 02 00 00 00.
void put_u32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Decodes everything, feeding `chunk` bytes at a time; records each result.
struct Decoded {
    std::vector<KIVMSG_frame> frames;
    std::vector<std::string> dropped;
    // The reason the stream broke. Empty means intact, and decode() also uses it as its stop
    // signal.
    std::string broken;
};

// One decoder lives through all chunks, so a frame cut by a chunk's end is finished from the
// decoder's own state. `chunk` must be above 0, or the outer loop would not advance.
Decoded decode(const std::vector<uint8_t> &bytes, size_t chunk)
{
    Decoded d;
    KIVMSG_frame_decoder dec;
    for (size_t at = 0; at < bytes.size() && d.broken.empty(); at += chunk) {
        const uint8_t *p = bytes.data() + at;
        // The last chunk may be short: 10 bytes in chunks of 7 are fed as 7 and then 3.
        size_t left = std::min(chunk, bytes.size() - at);
        // A chunk can complete several frames, so next() is called until it asks for more; it
        // moves `p` and `left` past what it has taken.
        for (;;) {
            KIVMSG_frame f;
            std::string reason;
            auto r = dec.next(&p, &left, f, reason);
            if (r == KIVMSG_frame_decoder::NEED_MORE)
                break;
            if (r == KIVMSG_frame_decoder::FRAME)
                d.frames.push_back(f);
            else if (r == KIVMSG_frame_decoder::DROPPED)
                d.dropped.push_back(reason);
            else {
                // The break below leaves just the inner loop. The outer one ends because `broken`
                // is no longer empty, so this relies on the decoder giving a reason with BROKEN.
                d.broken = reason;
                break;
            }
        }
    }
    return d;
}

// Pins the layout by absolute offset, so a change on the encoding side shows up even if the
// decoder is changed to match.
TEST(KivmsgFrame, HeaderLayoutIsLittleEndianAtFixedOffsets)
{
    // The flags have two different non-zero bytes, so byte order shows: stored the other way
    // round, 0x0102 would be read back as 0x02010000.
    auto b = frame_bytes(153, 0x0102, "SRC", "DEST", "NET_LOG_MonitorMessage", {1, 2, 3});
    ASSERT_EQ(b.size(), size_t(KIVMSG_FRAME_HEADER_SIZE) + 3);
    EXPECT_EQ(0, memcmp(b.data(), "KVB2", 4));
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(u32_at(b, 8), 3u);
    EXPECT_EQ(u32_at(b, 12), 153u);
    EXPECT_EQ(u32_at(b, 16), 0x0102u);
    // The string comparisons also need a zero after each name inside its field. The fields start
    // at 20, 52 and 84, which leaves 32, 32 and 48 bytes.
    EXPECT_STREQ(reinterpret_cast<const char *>(&b[20]), "SRC");
    EXPECT_STREQ(reinterpret_cast<const char *>(&b[52]), "DEST");
    EXPECT_STREQ(reinterpret_cast<const char *>(&b[84]), "NET_LOG_MonitorMessage");
    // The first data byte follows the last name field directly: 84 + 48 = 132, the header size.
    EXPECT_EQ(b[132], 1);
}

TEST(KivmsgFrame, DecodesTheSameFramesFromEverySplitOfTheStream)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; i++) {
        // The frames carry 0, 50 and 100 bytes. The first one also has an empty destination and
        // structure name, so a frame that ends with its header is covered.
        std::vector<uint8_t> data(size_t(i * 50), uint8_t(i + 1));
        auto f = frame_bytes(200 + i, uint32_t(i), "S" + std::to_string(i), i ? "D" : "",
                             i ? "X" : "", data);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // With a header of 132 bytes, 131 stops one byte short of its end and 133 reaches one byte
    // into the data. A chunk of 1 cuts at each possible place, and the full size brings three
    // frames in one call.
    for (size_t chunk : {size_t(1), size_t(7), size_t(131), size_t(133), stream.size()}) {
        SCOPED_TRACE(chunk);
        Decoded d = decode(stream, chunk);
        ASSERT_EQ(d.frames.size(), 3u);
        EXPECT_TRUE(d.dropped.empty());
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(d.frames[i].type, 200 + i);
            EXPECT_EQ(d.frames[i].flags, uint32_t(i));
            EXPECT_EQ(d.frames[i].source, "S" + std::to_string(i));
            EXPECT_EQ(d.frames[i].dest, i ? "D" : "");
            EXPECT_EQ(d.frames[i].data, std::vector<uint8_t>(size_t(i * 50), uint8_t(i + 1)));
        }
    }
}

// Damage to the magic, the version or the length leaves no trustworthy frame boundary, so the
// decoder must give up instead of searching for the next header.
TEST(KivmsgFrame, BrokenFramingStopsTheStreamForGood)
{
    struct Case {
        const char *what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"bad magic", 0, 0x12345678},
        {"other protocol version", 4, 2},
        {"absurd length", 8, KIVMSG_FRAME_BROKEN_DATA + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = frame_bytes(1, 1, "S", "", "", {});
        put_u32(bad, c.offset, c.value);
        // An intact frame follows the damaged one. A decoder that found its way back to it would
        // return a frame and fail the check for none.
        auto good = frame_bytes(1, 1, "S", "", "", {});
        bad.insert(bad.end(), good.begin(), good.end());
        Decoded d = decode(bad, bad.size());
        EXPECT_FALSE(d.broken.empty());
        EXPECT_TRUE(d.frames.empty());

        // decode() stops at the first BROKEN, so a second decoder is called by hand to show that
        // the state lasts into the next call.
        KIVMSG_frame_decoder dec;
        const uint8_t *p = bad.data();
        size_t left = bad.size();
        KIVMSG_frame f;
        std::string reason;
        EXPECT_EQ(dec.next(&p, &left, f, reason), KIVMSG_frame_decoder::BROKEN);
        EXPECT_EQ(dec.next(&p, &left, f, reason), KIVMSG_frame_decoder::BROKEN);
    }
}

// These frames are refused one by one, yet their headers still tell their length, so the decoder
// can step over them and find the next frame.
TEST(KivmsgFrame, OverlongAndUnnamedFramesAreSkippedAndTheStreamGoesOn)
{
    // One byte over the limit for a message. This must be dropped, whereas a length above
    // KIVMSG_FRAME_BROKEN_DATA ends the stream, so the two limits have different effects.
    std::vector<uint8_t> longdata(KIVMSG_FRAME_MAX_DATA + 1, 0xAA);
    auto stream = frame_bytes(5, 1, "S", "", "X", longdata);
    // The two data bytes have to be skipped together with the bad header, or the following frame
    // would be read from the wrong place.
    auto unterminated = frame_bytes(6, 1, "S", "", "", {9, 9});
    memset(&unterminated[52], 'x', KIVMSG_FRAME_NAME_SIZE); // destination without its zero
    stream.insert(stream.end(), unterminated.begin(), unterminated.end());
    auto good = frame_bytes(7, 1, "S", "", "", {});
    stream.insert(stream.end(), good.begin(), good.end());
    for (size_t chunk : {size_t(1000), stream.size()}) {
        Decoded d = decode(stream, chunk);
        // However the stream is cut, each refused frame is reported once, not once for each piece
        // of it.
        ASSERT_EQ(d.dropped.size(), 2u);
        EXPECT_NE(d.dropped[0].find("longer than any message"), std::string::npos);
        EXPECT_NE(d.dropped[1].find("unterminated"), std::string::npos);
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.frames[0].type, 7);
    }
}

// Feeds a frame of 132 + 40 = 172 bytes as 100, 50 and 22, so the first cut falls inside the
// header and the second inside the data.
TEST(KivmsgFrame, ACutFrameIsSeenAsUnfinished)
{
    auto b = frame_bytes(1, 1, "S", "", "X", std::vector<uint8_t>(40, 1));
    KIVMSG_frame_decoder dec;
    KIVMSG_frame f;
    std::string reason;
    const uint8_t *p = b.data();
    size_t left = 100;
    EXPECT_EQ(dec.next(&p, &left, f, reason), KIVMSG_frame_decoder::NEED_MORE);
    EXPECT_TRUE(dec.mid_frame());
    EXPECT_EQ(dec.frame_received(), 100u);
    // Only the count is renewed: next() has already moved `p` past the first 100 bytes.
    left = 50;
    EXPECT_EQ(dec.next(&p, &left, f, reason), KIVMSG_frame_decoder::NEED_MORE);
    EXPECT_EQ(dec.frame_received(), 150u);
    EXPECT_EQ(dec.frame_expected(), b.size());
    left = b.size() - 150;
    EXPECT_EQ(dec.next(&p, &left, f, reason), KIVMSG_frame_decoder::FRAME);
    // Once the frame is handed out the decoder stands between frames, so a stream that ended here
    // would not have cut one.
    EXPECT_FALSE(dec.mid_frame());
}

// A frame passes when its type is known and its size and structure name fit that type. The last
// row has the right size but another type's name, so size alone is not enough.
TEST(KivmsgFrame, CatalogueCheckRefusesWhatNoProgramMayReceive)
{
    struct Case {
        const char *what;
        int type;
        size_t size;
        const char *dsname;
        bool ok;
    } cases[] = {
        {"no data where data is allowed", MSG_LOG_FLUSH, 0, "", true},
        {"lock command without data", MSG_CONTAMINATION_BYPASS, 0, "", true},
        {"structure of the right size", MSG_IO_INSTANT, sizeof(NET_IO_MultiReal), "NET_IO_MultiReal", true},
        {"unknown type", 4000, 0, "", false},
        {"negative type", -3, 0, "", false},
        {"one byte short", MSG_IO_INSTANT, sizeof(NET_IO_MultiReal) - 1, "NET_IO_MultiReal", false},
        {"data on a type without structure", MSG_LOG_FLUSH, 4, "", false},
        {"structure name of another type", MSG_IO_INSTANT, sizeof(NET_IO_MultiReal), "NET_IO_Real", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KIVMSG_frame f;
        f.type = c.type;
        f.dsname = c.dsname;
        f.data.assign(c.size, 0);
        std::string reason;
        EXPECT_EQ(bool(KIVMSG_frame_check(f, reason)), c.ok) << reason;
        // The reason doubles as a result: it stays empty on acceptance and is filled on each
        // refusal.
        EXPECT_EQ(reason.empty(), c.ok);
    }
}

// The check may change the frame it is given: it puts a zero at the end of text fields that arrive
// without one, so later code can read them as strings.
TEST(KivmsgFrame, CheckedDataHasEveryTextEnded)
{
    KIVMSG_frame f;
    f.type = MSG_SERVER_INSTRUMENTINFO;
    f.dsname = "NET_SERVER_InstrumentInfo";
    // No byte is zero beforehand, so each terminator found below was written by the check.
    f.data.assign(sizeof(NET_SERVER_InstrumentInfo), 'A');
    std::string reason;
    ASSERT_TRUE(KIVMSG_frame_check(f, reason));
    NET_SERVER_InstrumentInfo info;
    memcpy(&info, f.data.data(), sizeof info);
    // A length of exactly size - 1 means that just the last byte was replaced and the rest of the
    // text kept. strnlen stays within the field even if the zero is absent.
    EXPECT_EQ(strnlen(info.type, sizeof info.type), sizeof info.type - 1);
    EXPECT_EQ(strnlen(info.display_name, sizeof info.display_name), sizeof info.display_name - 1);
    // Text inside an array of nested structures has to be ended too, not just the top-level
    // fields.
    EXPECT_EQ(strnlen(info.tags[7].tag, sizeof info.tags[7].tag), sizeof info.tags[7].tag - 1);
}

// The limits leave room for the ending zero: 31 characters in a field of 32 and 47 in one of 48.
// Each refused call has one name too long and the others empty, which tests each limit separately.
TEST(KivmsgFrame, NamesMustFitTheirFields)
{
    EXPECT_TRUE(KIVMSG_frame_names_fit(std::string(31, 'a'), std::string(31, 'b'), std::string(47, 'c')));
    EXPECT_FALSE(KIVMSG_frame_names_fit(std::string(32, 'a'), "", ""));
    EXPECT_FALSE(KIVMSG_frame_names_fit("", std::string(32, 'b'), ""));
    EXPECT_FALSE(KIVMSG_frame_names_fit("", "", std::string(48, 'c')));
}

} // namespace
