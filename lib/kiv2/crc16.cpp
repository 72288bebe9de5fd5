/* CRC-16/MODBUS by table: the eavesdropper computes one per candidate frame position on
 * every received byte, so a byte costs one lookup instead of eight shifts. */
#include "crc16.h"

#include <array>

namespace {

constexpr WORD POLY_REFLECTED = 0xA001;

constexpr std::array<WORD, 256> make_table()
{
    std::array<WORD, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        WORD crc = (WORD)i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (WORD)((crc >> 1) ^ POLY_REFLECTED) : (WORD)(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<WORD, 256> TABLE = make_table();

} // namespace

WORD CRC16_calccrc(const void *data, size_t n)
{
    const BYTE *p = (const BYTE *)data;
    WORD crc = 0xFFFF;
    if (!p)
        return crc;
    for (size_t i = 0; i < n; ++i)
        crc = (WORD)((crc >> 8) ^ TABLE[(crc ^ p[i]) & 0xFF]);
    return crc;
}
