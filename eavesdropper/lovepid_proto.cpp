// Love PID frames: framing, reading and checksums.
#include "lovepid_proto.h"

#include "util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

/* Two hexadecimal digits' value, as the controllers' frames are read: a character that is no
 * digit counts as 0. */
unsigned hex2(const BYTE *p)
{
    int hi = UTIL_hex_digit((char)p[0]), lo = UTIL_hex_digit((char)p[1]);
    return (unsigned)(std::max(hi, 0) * 16 + std::max(lo, 0));
}

unsigned sum8(const BYTE *from, const BYTE *to)
{
    unsigned s = 0;
    for (const BYTE *p = from; p < to; p++)
        s += *p;
    // The frames carry the sum as two hexadecimal digits, so just its low byte counts.
    return s & 0xFF;
}

/* The first `end` byte at or after `from`; 0 when none. */
size_t find_end(const BYTE *at, size_t avail, size_t from, BYTE end)
{
    // 0 can stand for "none" because the callers start looking at position 4 or 5.
    for (size_t i = from; i < avail; i++)
        if (at[i] == end)
            return i;
    return 0;
}

/* The frame between address and checksum, when its end byte leaves room for the checksum
 * and the checksum over [sum_from, checksum) holds. */
bool checked_frame(const BYTE *at, size_t end, size_t sum_from, DF_LOVEPID_frame *f)
{
    // The length test comes first, as it also keeps end - 6 from wrapping around. With the end
    // byte at 8, the checksum is at 6 and 7 and the text is the two bytes at 4 and 5.
    if (end < 6 || hex2(at + end - 2) != sum8(at + sum_from, at + end - 2))
        return false;
    f->data.assign(reinterpret_cast<const char *>(at + 4), end - 6);
    f->used = end;
    f->error = FALSE;
    return true;
}

} // namespace

char DF_LOVEPID_ident_char(unsigned addr)
{
    // Address 0x234 gives index 2, the letter V.
    return addr < 0x400 ? "LOVE"[addr / 256] : 'X';
}

std::string DF_LOVEPID_translateto(const std::string &text, unsigned addr, size_t max)
{
    // Seven bytes surround the text: STX, letter, two address digits, two checksum digits and ETX.
    if (text.size() + 7 > max)
        return {};
    char digits[3];
    snprintf(digits, sizeof digits, "%02X", addr & 0xFF);
    // The checksum covers the address digits and the text, not the letter. Text "00" for address
    // 0x105 gives the body "0500", whose bytes add up to 0xC5, so the frame is STX, "O0500C5",
    // ETX.
    std::string body = std::string(digits) + text;
    char sum[3];
    snprintf(sum, sizeof sum, "%02X",
             sum8(reinterpret_cast<const BYTE *>(body.data()),
                  reinterpret_cast<const BYTE *>(body.data()) + body.size()));
    return std::string(1, LOVEPID_STX) + DF_LOVEPID_ident_char(addr) + body + sum +
           std::string(1, LOVEPID_ETX);
}

BOOL DF_LOVEPID_extractcommand(const BYTE *at, size_t avail, unsigned addr, DF_LOVEPID_frame *f)
{
    if (avail < 7 || at[0] != LOVEPID_STX)
        return FALSE;
    // For address 0 the letter must be one of the four. strchr also finds the string's terminator,
    // hence the separate test for a zero byte.
    if (addr != 0) {
        if (at[1] != (BYTE)DF_LOVEPID_ident_char(addr) || hex2(at + 2) != (addr & 0xFF))
            return FALSE;
    } else if (!std::strchr("LOVE", at[1]) || at[1] == 0 || !isxdigit(at[2]) ||
               !isxdigit(at[3])) {
        return FALSE;
    }
    size_t end = find_end(at, avail, 4, LOVEPID_ETX);
    // A command's sum starts at the address digits, position 2; a reply's sum starts at the
    // letter, position 1.
    return end && checked_frame(at, end, 2, f);
}

BOOL DF_LOVEPID_extractresponse(const BYTE *at, size_t avail, unsigned addr,
                                DF_LOVEPID_frame *f)
{
    if (avail < 7 || at[0] != LOVEPID_STX || at[1] != (BYTE)DF_LOVEPID_ident_char(addr) ||
        hex2(at + 2) != (addr & 0xFF))
        return FALSE;
    // An error reply is taken without a checksum test: its text is what lies between the N and the
    // ACK.
    if (at[4] == 'N') {
        size_t end = find_end(at, avail, 5, LOVEPID_ACK);
        if (!end)
            return FALSE;
        f->data.assign(reinterpret_cast<const char *>(at + 5), end - 5);
        f->used = end + 1;
        f->error = TRUE;
        return TRUE;
    }
    size_t end = find_end(at, avail, 4, LOVEPID_ACK);
    return end && checked_frame(at, end, 1, f);
}

BOOL DF_LOVEPID_parse_address(const char *text, unsigned *addr)
{
    unsigned v = 0;
    for (const char *p = text; *p; p++) {
        if (!isxdigit((unsigned char)*p))
            return FALSE;
        // Testing the range after each digit keeps v from overflowing on long input: "3FF" passes,
        // "400" fails.
        v = v * 16 + (unsigned)UTIL_hex_digit(*p);
        if (v >= 0x400)
            return FALSE;
    }
    *addr = v;
    return TRUE;
}
