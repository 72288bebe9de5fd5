/* Port strings: "device:baud,bits,parity,stop,flow..." split into the server's port name and
 * line settings, and line settings written back in the same form. */
#include "serialcom.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits a port text into device name and line settings, and formats settings back into text. The
// text after the last colon counts as settings only if its first field is empty or all digits; it
// is then cut at commas and passed field by field to small parsers that fill one settings record.
// That record starts from defaults and reaches the caller only when the whole text was accepted.
// Parsing and formatting share the flow word table, so written flow words can be parsed again.
struct FlowWord {
    const char *name;
    BYTE bit;
};

/* The first name of each bit is the one written back; "NONE" adds nothing. */
const FlowWord g_flow_words[] = {
    {"XONXOFF", SERIALD_FLOW_XONXOFF}, {"RTSCTS", SERIALD_FLOW_RTSCTS},
    {"RTSSEND", SERIALD_FLOW_RTS_SEND}, {"CTSGATE", SERIALD_FLOW_CTS_GATE},
    {"DTRDCD", SERIALD_FLOW_DTR_DCD},  {"XON", SERIALD_FLOW_XONXOFF},
    {"HW", SERIALD_FLOW_RTSCTS},       {"NONE", 0},
};

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a]))
        ++a;
    while (b > a && isspace((unsigned char)s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

// Always returns at least one part, so callers may use element 0 unchecked; an empty text gives
// one empty part. Parts are trimmed, and empty ones are kept because position decides a field's
// meaning.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        // For the last part, at is npos and the huge count is clipped by substr to the rest of the
        // text.
        parts.push_back(trim(s.substr(start, at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// True for an empty text too, which lets a list with an empty baud field pass as settings;
// parse_baud therefore tests for empty first.
bool all_digits(const std::string &s)
{
    for (char c : s)
        if (!isdigit((unsigned char)c))
            return false;
    return true;
}

/* A settings list begins with the baud rate (digits) or an empty first field. */
bool looks_like_settings(const std::string &s)
{
    return all_digits(trim(s.substr(0, s.find(','))));
}

bool parse_baud(const std::string &f, SERIALD_port_params &p)
{
    if (f.empty())
        return true;
    // Nine digits at most keep the value below 1000000000, so stoul cannot throw and the DWORD
    // cannot overflow.
    if (f.size() > 9 || !all_digits(f))
        return false;
    p.baud = (DWORD)std::stoul(f);
    return SERIALCOM_baud_supported(p.baud);
}

// An empty field succeeds and leaves out alone, which keeps the default; otherwise exactly one
// digit from lo to hi is accepted.
bool parse_digit(const std::string &f, int lo, int hi, BYTE &out)
{
    if (f.empty())
        return true;
    if (f.size() != 1 || f[0] < '0' + lo || f[0] > '0' + hi)
        return false;
    out = (BYTE)(f[0] - '0');
    return true;
}

bool parse_parity(const std::string &f, SERIALD_port_params &p)
{
    std::string w = upper(f);
    if (w.empty())
        return true;
    if (w == "N" || w == "NONE")
        p.parity = SERIALD_PARITY_NONE;
    else if (w == "O" || w == "ODD")
        p.parity = SERIALD_PARITY_ODD;
    else if (w == "E" || w == "EVEN")
        p.parity = SERIALD_PARITY_EVEN;
    else
        return false;
    return true;
}

// Words are ORed into the flow bits, within a field and across fields: "XON+HW" gives 0x01 | 0x02
// = 0x03. NONE therefore does not clear bits set by another word.
bool parse_flow(const std::string &f, SERIALD_port_params &p)
{
    for (const std::string &word : split(f, '+')) {
        std::string w = upper(word);
        if (w.empty())
            continue;
        const FlowWord *found = nullptr;
        for (const FlowWord &fw : g_flow_words)
            if (w == fw.name)
                found = &fw;
        if (!found)
            return false;
        p.flow_cont |= found->bit;
    }
    return true;
}

// Fields left out or empty keep what p already holds: with the defaults below, ",7,E" gives 9600
// baud, 7 bits, even parity, 1 stop bit.
bool parse_settings(const std::string &text, SERIALD_port_params &p)
{
    std::vector<std::string> f = split(text, ',');
    if (!parse_baud(f[0], p))
        return false;
    if (f.size() > 1 && !parse_digit(f[1], 5, 8, p.bits))
        return false;
    if (f.size() > 2 && !parse_parity(f[2], p))
        return false;
    if (f.size() > 3 && !parse_digit(f[3], 1, 2, p.stop_bits))
        return false;
    // Each field from the fifth on is a flow field, so flow words may be separated by commas as
    // well as by plus signs.
    for (size_t i = 4; i < f.size(); ++i)
        if (!parse_flow(f[i], p))
            return false;
    return true;
}

} // namespace

BOOL SERIALCOM_breakdown_port_string(const char *text, SERIALD_connect_params *connect,
                                     SERIALD_port_params *params)
{
    if (!text || !connect || !params)
        return FALSE;
    std::string s = text;
    std::string device = s;
    SERIALD_port_params p = {9600, 8, SERIALD_PARITY_NONE, 1, 0};
    // A name starting with '=' is taken whole, colons included, and keeps the default settings; a
    // lone '=' is refused.
    if (s[0] != '=') {
        size_t colon = s.rfind(':');
        if (colon != std::string::npos && looks_like_settings(s.substr(colon + 1))) {
            device = s.substr(0, colon);
            if (!parse_settings(s.substr(colon + 1), p))
                return FALSE;
        }
    } else if (s.size() < 2) {
        return FALSE;
    }
    // The name must leave room for its terminator, so 255 characters is the longest accepted.
    if (device.empty() || device.size() >= sizeof connect->port_name)
        return FALSE;
    // Clearing the whole array first supplies the terminator and leaves no stale bytes behind the
    // name in the record.
    memset(connect->port_name, 0, sizeof connect->port_name);
    memcpy(connect->port_name, device.data(), device.size());
    *params = p;
    return TRUE;
}

BOOL SERIALCOM_port_params_string(const SERIALD_port_params *params, char *out, size_t size)
{
    static const char parity[] = {'N', 'O', 'E'};
    if (!params || !out || size == 0)
        return FALSE;
    std::string s = std::to_string(params->baud) + "," + std::to_string(params->bits) + "," +
                    (params->parity <= 2 ? parity[params->parity] : '?') + "," +
                    std::to_string(params->stop_bits);
    // Remembers the bits already written, so an alias later in the table, such as XON after
    // XONXOFF, does not repeat them.
    BYTE written = 0;
    for (const FlowWord &fw : g_flow_words) {
        if (!fw.bit || !(params->flow_cont & fw.bit) || (written & fw.bit))
            continue;
        s += std::string(",") + fw.name;
        written |= fw.bit;
    }
    // The terminator needs a byte too: "9600,8,N,1" has 10 characters and needs a size of at least
    // 11.
    if (s.size() >= size) {
        out[0] = '\0';
        return FALSE;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return TRUE;
}
