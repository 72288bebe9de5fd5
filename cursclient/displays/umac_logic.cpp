/* The rows, state texts and output commands of the uMAC I/O module display. */
#include "umac_logic.h"

#include "rowtext.h"

#include <cctype>
#include <cstdlib>

namespace {

// One port gives 0xFF, two give 0xFFFF, none gives 0. Four ports are handled apart because
// shifting a 32-bit value by 32 is undefined in C++. Callers must pass a count that is not
// negative, which clamp_ports ensures.
uint32_t port_mask(int ports)
{
    return ports >= UMAC_MAX_PORTS ? 0xFFFFFFFFu : (uint32_t(1) << (8 * ports)) - 1;
}

int clamp_ports(int n)
{
    return n < 0 ? 0 : n > UMAC_MAX_PORTS ? UMAC_MAX_PORTS : n;
}

} // namespace

int UMAC_ports(const NET_UMAC_DIO &dio)
{
    // The count comes from the network, so it is limited before it sets shifts, masks or entry
    // lengths.
    return clamp_ports(dio.n_ch);
}

std::vector<std::string> UMAC_rows(const NET_UMAC_Instant &in, const NET_UMAC_AnalogIn &s)
{
    double ao0 = ROWTEXT_value(&in.analog_out.ch[0]), ao1 = ROWTEXT_value(&in.analog_out.ch[1]);
    return {
        ROWTEXT_alt("Internal temp (C): *~2.2f", double(s.temp)),
        /* Two places before the point: the supply is 12 or 24 V, which one would overflow. */
        ROWTEXT_alt("Supply voltage:     *~2.3f", double(s.psu_volts)),
        ROWTEXT_alt("%sAOT%02d: *~2.4f", "", 0, ao0) + ROWTEXT_alt("%sAOT%02d: *~2.4f", "  ", 1, ao1),
        "Dig: " + UMAC_do_text(in.dio.bits, UMAC_ports(in.dio)),
    };
}

std::string UMAC_error_text(int last_error)
{
    // Positive codes are shown as plain numbers and negative ones have fixed texts. Zero means no
    // error and is filtered out by UMAC_bottom_row before this is called.
    if (last_error > 0)
        return ROWTEXT_alt("uMAC error code: %d", last_error);
    switch (last_error) {
    case -1: return "Timeout";
    case -2: return "CRC error";
    case -3: return "Parse error";
    case -4: return "Sequeuence error";
    default: return "Unkown error";
    }
}

UMAC_bottom UMAC_bottom_row(int last_error, bool have_comms, const char *bar_text)
{
    // Lost comms outrank an error, but the error stays visible: -1 without comms blinks "NO COMMS:
    // Timeout", with comms it is the warning "Timeout". The mode bar appears only with comms and
    // no error.
    if (last_error == 0)
        return have_comms ? UMAC_bottom{UMAC_BOTTOM_BAR, bar_text}
                          : UMAC_bottom{UMAC_BOTTOM_BLINK, "NO COMMS"};
    std::string text = UMAC_error_text(last_error);
    return have_comms ? UMAC_bottom{UMAC_BOTTOM_WARN, text}
                      : UMAC_bottom{UMAC_BOTTOM_BLINK, "NO COMMS: " + text};
}

std::string UMAC_do_text(uint32_t bits, int ports)
{
    ports = clamp_ports(ports);
    std::string out;
    // The highest port is written first, so the text reads as one number: 0x1A2B with two ports
    // gives "1A" then "2B". No ports give an empty text.
    for (int port = ports - 1; port >= 0; port--)
        out += ROWTEXT_alt("%02X", unsigned((bits >> (8 * port)) & 0xFF));
    return out;
}

bool UMAC_do_parse(const char *text, int ports, uint32_t *bits)
{
    if (!text || !text[0])
        return false;
    // strtoull would also accept leading blanks, a sign or "0x"; this loop refuses them all. The
    // cast matters because isxdigit is undefined for negative char values. On refusal *bits is
    // left unwritten.
    for (const char *c = text; *c; c++)
        if (!isxdigit((unsigned char)*c))
            return false;
    /* At most 2 x 4 + 1 digits are typed, which an unsigned 64-bit value holds whole. */
    unsigned long long v = strtoull(text, nullptr, 16);
    *bits = uint32_t(v & port_mask(clamp_ports(ports)));
    return true;
}

std::vector<NET_UMAC_SetAO> UMAC_ao_commands(const std::vector<UMAC_ao_entry> &entries)
{
    std::vector<NET_UMAC_SetAO> out;
    for (size_t i = 0; i < entries.size(); i++) {
        const UMAC_ao_entry &e = entries[i];
        double v = atof(e.text.c_str());
        // Both tests are needed. The text test skips an entry that differs from the output only by
        // rounding; the value test skips a mere respelling, such as "1.0" for "1.000" when the
        // output is at 1.0.
        if (e.text != e.preset && v != e.current) {
            NET_UMAC_SetAO cmd;
            cmd.ch = int32_t(i);
            cmd.val = v;
            out.push_back(cmd);
        }
    }
    return out;
}

bool UMAC_do_command(const char *text, const NET_UMAC_DIO &current, NET_UMAC_SetDO *cmd)
{
    int ports = UMAC_ports(current);
    uint32_t bits;
    if (ports < 1 || !UMAC_do_parse(text, ports, &bits))
        return false;
    // XOR leaves the bits that differ: 0x0F in force and "1F" entered give bits 0x1F and mask
    // 0x10. The port mask drops differences above the ports in use, and *cmd is written only when
    // a command results.
    uint32_t mask = (bits ^ current.bits) & port_mask(ports);
    if (!mask)
        return false;
    cmd->bits = bits;
    cmd->mask = mask;
    return true;
}
