/* Bus names: the rule both ends of a link apply, and escaping for log lines. */
#include "kivmsg_name.h"

#include "kivmsg_frame.h"

#include <cstdio>

namespace {

// Checks bus names and makes texts fit for log lines; both use is_control, which catches bytes
// below 0x20 and 0x7f but lets 0x80 and above pass, so UTF-8 letters stay readable.
bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

} // namespace

std::string KIVMSG_printable(const std::string &text)
{
    std::string out;
    // The bytes must be unsigned: as a signed char, 0xc3 would be negative and count as a control
    // character.
    for (unsigned char c : text) {
        if (is_control(c)) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

BOOL KIVMSG_name_ok(const std::string &name, std::string &reason)
{
    // The limit counts bytes, not letters, so a two-byte UTF-8 letter uses up two.
    const size_t max = KIVMSG_FRAME_NAME_SIZE - 1;
    std::string shown = "bus name \"" + KIVMSG_printable(name) + "\"";
    if (name.empty()) {
        reason = "empty bus name";
        return FALSE;
    }
    if (name.size() > max) {
        reason = shown + " is longer than " + std::to_string(max) + " characters";
        return FALSE;
    }
    for (unsigned char c : name) {
        const char *what = is_control(c) ? "a control character" : c == ',' ? "a comma"
                           : c == '"'     ? "a double quote"
                                          : nullptr;
        if (what) {
            reason = shown + " holds " + what;
            return FALSE;
        }
    }
    return TRUE;
}
