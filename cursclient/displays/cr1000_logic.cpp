/* The datalogger display's pure parts. */
#include "cr1000_logic.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int CR1000_out_bytes(int n_ch)
{
    return n_ch < 0 ? 0 : n_ch > 4 ? 4 : n_ch;
}

uint32_t CR1000_out_mask(int n)
{
    n = CR1000_out_bytes(n);
    return n >= 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u;
}

std::string CR1000_hex_text(uint32_t bits, int n)
{
    char fmt[16], out[16];
    snprintf(fmt, sizeof fmt, "%%0%dlX", 2 * CR1000_out_bytes(n));
    snprintf(out, sizeof out, fmt, (unsigned long)(bits & CR1000_out_mask(n)));
    return out;
}

bool CR1000_parse_hex(const char *text, int n, uint32_t *bits)
{
    if (!text || !text[0] || strlen(text) > 16)
        return false;
    for (const char *c = text; *c; c++)
        if (!isxdigit((unsigned char)*c))
            return false;
    *bits = uint32_t(strtoull(text, nullptr, 16)) & CR1000_out_mask(n);
    return true;
}

bool CR1000_set_do_from(const char *text, int n, uint32_t current, NET_CR1000_SetDO *set)
{
    uint32_t bits;
    if (CR1000_out_bytes(n) < 1 || !CR1000_parse_hex(text, n, &bits))
        return false;
    uint32_t mask = bits ^ (current & CR1000_out_mask(n));
    *set = {bits, mask};
    return mask != 0;
}

std::string CR1000_dig_row(const NET_CR1000_DIO &dio)
{
    std::string row = "Dig: ";
    uint32_t bits = dio.bits;
    for (int byte = CR1000_out_bytes(dio.n_ch) - 1; byte >= 0; byte--) {
        char hex[4];
        snprintf(hex, sizeof hex, "%02X", unsigned((bits >> (8 * byte)) & 0xFFu));
        row += hex;
    }
    return row;
}

std::vector<ROWTEXT_piece> CR1000_head_rows(const NET_CR1000_AnalogIn &shown,
                                            const NET_CR1000_DIO &dio)
{
    return {
        {1, 1, ROWTEXT_alt("Internal temp (C): *~2.2f", double(shown.temp))},
        {2, 1, ROWTEXT_alt("Supply voltage:    *~2.2f", double(shown.psu_volts))},
        {3, 1, CR1000_dig_row(dio)},
    };
}

CR1000_mode_line CR1000_mode(const char *error, bool have_comms, const char *bar_text)
{
    bool err = error && error[0];
    if (!err)
        return have_comms ? CR1000_mode_line{CR1000_MODE_BAR, bar_text}
                          : CR1000_mode_line{CR1000_MODE_BLINK, "NO COMMS"};
    if (!have_comms)
        return {CR1000_MODE_BLINK, std::string("NO COMMS: ") + error};
    return {CR1000_MODE_WARNING, error};
}
