/* The Love PID controller's driver: ASCII commands STX, letter, two address digits, text,
 * two checksum digits, ETX, answered by STX, letter, digits, data, checksum, ACK. Bytes that
 * start no command for the controller's address are dropped.
 *
 * Values it reads: "address" (three hexadecimal digits, default 031); "reply", the data of
 * every reply (default 25.0); "error": when not empty, every reply is an error reply ('N'
 * and this text). */
#include "device.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string value_of(Device &d, const char *name, const char *dflt)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? dflt : it->second.text;
}

std::string hex2(unsigned v)
{
    char b[3];
    snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

unsigned sum(const std::string &s)
{
    unsigned total = 0;
    for (unsigned char c : s)
        total += c;
    return total;
}

} // namespace

void sim_lovepid_input(Device &d, double now)
{
    unsigned addr = (unsigned)std::strtoul(value_of(d, "address", "031").c_str(), nullptr, 16);
    std::string head = std::string(1, "LOVEX"[addr < 0x400 ? addr / 256 : 4]) + hex2(addr);
    for (;;) {
        size_t stx = d.input.find('\x02');
        if (stx == std::string::npos) {
            d.input.clear();
            return;
        }
        d.input.erase(0, stx);
        size_t etx = d.input.find('\x03');
        if (etx == std::string::npos)
            return; /* the rest of the command is still on its way */
        std::string cmd = d.input.substr(0, etx);
        d.input.erase(0, etx + 1);
        if (cmd.size() < 6 || cmd.compare(1, 3, head) != 0 ||
            cmd.substr(cmd.size() - 2) != hex2(sum(cmd.substr(2, cmd.size() - 4))))
            continue;
        std::string error = value_of(d, "error", "");
        std::string body = error.empty() ? head + value_of(d, "reply", "25.0") : head + "N" + error;
        std::string out = "\x02" + body + (error.empty() ? hex2(sum(body)) : "") + "\x06";
        d.schedule(out, now + 0.01);
    }
}
