/* The datalogger display's pure parts. */
#include "cr1000_logic.h"

#include "umac_logic.h"

namespace {

// Copies the word and its channel count into the uMAC type, so the uMAC functions can be called
// without a cast between the two structures.
NET_UMAC_DIO as_umac(const NET_CR1000_DIO &dio)
{
    return {dio.bits, dio.n_ch};
}

} // namespace

int CR1000_out_bytes(const NET_CR1000_DIO &dio)
{
    return UMAC_ports(as_umac(dio));
}

bool CR1000_set_do_from(const char *text, const NET_CR1000_DIO &current, NET_CR1000_SetDO *set)
{
    // The command is built in a local and copied only on success, so the caller's set is untouched
    // when the result is false.
    NET_UMAC_SetDO cmd;
    if (!UMAC_do_command(text, as_umac(current), &cmd))
        return false;
    *set = {cmd.bits, cmd.mask};
    return true;
}

std::vector<ROWTEXT_piece> CR1000_head_rows(const NET_CR1000_AnalogIn &shown,
                                            const NET_CR1000_DIO &dio)
{
    return {
        {1, 1, ROWTEXT_alt("Internal temp (C): *~2.2f", double(shown.temp))},
        {2, 1, ROWTEXT_alt("Supply voltage:    *~2.2f", double(shown.psu_volts))},
        {3, 1, "Dig: " + UMAC_do_text(dio.bits, CR1000_out_bytes(dio))},
    };
}

CR1000_mode_line CR1000_mode(const char *error, bool have_comms, const char *bar_text)
{
    // A NULL text counts as no error. With an error, contact decides the look: "x" gives a steady
    // "x" with contact and a blinking "NO COMMS: x" without.
    bool err = error && error[0];
    if (!err)
        return have_comms ? CR1000_mode_line{CR1000_MODE_BAR, bar_text}
                          : CR1000_mode_line{CR1000_MODE_BLINK, "NO COMMS"};
    if (!have_comms)
        return {CR1000_MODE_BLINK, std::string("NO COMMS: ") + error};
    return {CR1000_MODE_WARNING, error};
}
