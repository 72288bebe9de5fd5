/* C escapes in both directions, so any byte can be written in a profile and read in a log. */
#include "escape.h"

#include "util.h"

#include <cstdio>

// Converts between escaped text and raw bytes in one pass each way, with no shared state. Decoding
// the encoder's output gives the same bytes back, but the spelling may change: "\e" decodes to
// byte 27, which is encoded as "\x1B". When decoding fails, `out` keeps what came before the bad
// escape.
bool sim_unescape(const std::string &text, std::string &out, std::string &error)
{
    // This runs before `text` is read, so the two must be different strings.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            error = "text ends in a backslash";
            return false;
        }
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'e': out += '\033'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '/': out += '/'; break;
        case 'x': {
            // A digit past the end counts as -1, so a cut escape fails like a bad digit.
            int hi = i + 1 < text.size() ? UTIL_hex_digit(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? UTIL_hex_digit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x needs two hexadecimal digits";
                return false;
            }
            // "\x41" gives 4 * 16 + 1 = 65, 'A'; a third digit would be ordinary text.
            out += (char)(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    return true;
}

std::string sim_escape(const std::string &bytes)
{
    std::string out;
    // Unsigned, so that 0x80 and above print as two digits, without sign extension.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out += (char)c;
            } else {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    return out;
}
