/* The uMAC I/O module's driver: binary command frames (address, 1, length and sequence, type,
 * code, parameters, CRC-16 low byte first) answered with a reply frame of the same code and
 * sequence. Bytes that start no frame for the module's address are dropped one by one.
 *
 * Values it reads: "address" (decimal, default 0); "ain", the floats an AIN (0x09) reply
 * carries, separated by blanks; "error": when not 0, every reply is an error reply (code with
 * bit 7 set) carrying this error number. */
#include "device.h"

#include "crc16.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

std::string value_of(Device &d, const char *name, const char *dflt)
{
    auto it = d.values.find(name);
    return it == d.values.end() ? dflt : it->second.text;
}

unsigned get16(const std::string &s, size_t at)
{
    return (unsigned char)s[at] | ((unsigned char)s[at + 1] << 8);
}

std::string framed(unsigned char address, unsigned seq, unsigned char code,
                   const std::string &params)
{
    unsigned len = (unsigned)(4 + params.size()) | ((seq & 0x1F) << 10);
    std::string f = {(char)address, 1, (char)(len & 0xFF), (char)(len >> 8), 1, (char)code};
    f += params;
    WORD crc = CRC16_calccrc(f.data(), f.size());
    return f + (char)(crc & 0xFF) + (char)(crc >> 8);
}

std::string reply_params(Device &d, unsigned char code)
{
    std::string out;
    if (code != 0x09)
        return out;
    std::istringstream in(value_of(d, "ain", ""));
    for (float v; in >> v;) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }
    return out;
}

} // namespace

void sim_umac_input(Device &d, double now)
{
    unsigned char address = (unsigned char)std::atoi(value_of(d, "address", "0").c_str());
    while (d.input.size() >= 8) {
        std::string &in = d.input;
        size_t len = get16(in, 2) & 0x3FF;
        if ((unsigned char)in[0] != address || in[1] != 1 || len < 4) {
            in.erase(0, 1);
            continue;
        }
        if (len + 4 > in.size())
            return; /* the rest of the frame is still on its way */
        if (CRC16_calccrc(in.data(), len + 2) != get16(in, len + 2)) {
            in.erase(0, 1);
            continue;
        }
        unsigned seq = (get16(in, 2) >> 10) & 0x1F;
        unsigned char code = (unsigned char)in[5];
        in.erase(0, len + 4);
        int error = std::atoi(value_of(d, "error", "0").c_str());
        if (error)
            d.schedule(framed(address, seq, code | 0x80,
                              std::string{(char)(error & 0xFF), (char)(error >> 8)}),
                       now + 0.01);
        else
            d.schedule(framed(address, seq, code, reply_params(d, code)), now + 0.01);
    }
}
