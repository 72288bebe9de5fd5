/* The datalogger display's pure parts: its top rows (temperature, supply voltage, the output
 * bytes), its mode line, and the hexadecimal output word of its outputs dialog. */
#ifndef KIV2_CURSCLIENT_CR1000_LOGIC_H
#define KIV2_CURSCLIENT_CR1000_LOGIC_H

#include "net_ds/cr1000.h"
#include "rowtext.h"

#include <cstdint>
#include <string>
#include <vector>

/* The number of output bytes of the logger's word, kept within 0 and 4 (the word has 32
 * bits). */
int CR1000_out_bytes(int n_ch);
/* The bits that `n` output bytes cover (every bit from four on). */
uint32_t CR1000_out_mask(int n);
/* `bits` as 2 x n upper-case hexadecimal digits, zero-filled. */
std::string CR1000_hex_text(uint32_t bits, int n);
/* An entry's text as the output word of `n` bytes: only hexadecimal digits, at least one;
 * the low 8 x n bits are kept. FALSE for any other text. */
bool CR1000_parse_hex(const char *text, int n, uint32_t *bits);
/* The command of the outputs dialog's "Apply": the entry's word with the change mask against
 * the `current` word. FALSE when the text is no word or nothing changes (nothing is sent). */
bool CR1000_set_do_from(const char *text, int n, uint32_t current, NET_CR1000_SetDO *set);

/* "Dig: " and the output bytes from the highest down. */
std::string CR1000_dig_row(const NET_CR1000_DIO &dio);
/* Rows 1 to 3: the internal temperature and supply voltage of the record shown, and the
 * output bytes of the instant. */
std::vector<ROWTEXT_piece> CR1000_head_rows(const NET_CR1000_AnalogIn &shown,
                                            const NET_CR1000_DIO &dio);

/* How the mode line is drawn. */
enum CR1000_mode_kind {
    CR1000_MODE_BAR,      /* the mode in reverse video across the window */
    CR1000_MODE_BLINK,    /* no contact: blinking */
    CR1000_MODE_WARNING,  /* the logger's error text with contact: steady warning colour */
};
struct CR1000_mode_line {
    CR1000_mode_kind kind;
    std::string text;
};
/* From the error text (empty for none), the contact and the bar's text. */
CR1000_mode_line CR1000_mode(const char *error, bool have_comms, const char *bar_text);

#endif
