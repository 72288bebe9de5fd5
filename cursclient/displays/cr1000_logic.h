/* The datalogger display's pure parts: its top rows (temperature, supply voltage, the output
 * bytes), its mode line, and the command of its outputs dialog. The output word is that of
 * the uMAC module (same ports of 8 bits, same hexadecimal entry), so its text and parsing
 * are the uMAC display's. */
#ifndef KIV2_CURSCLIENT_CR1000_LOGIC_H
#define KIV2_CURSCLIENT_CR1000_LOGIC_H

#include "net_ds/cr1000.h"
#include "rowtext.h"

#include <string>
#include <vector>

/* The logger's output bytes, kept within 0 and 4 (the word has 32 bits). */
int CR1000_out_bytes(const NET_CR1000_DIO &dio);
/* The command of the outputs dialog's "Apply": the entry's word with the change mask against
 * the `current` word. FALSE when the text is no word or nothing changes (nothing is sent). */
bool CR1000_set_do_from(const char *text, const NET_CR1000_DIO &current, NET_CR1000_SetDO *set);

/* Rows 1 to 3: the internal temperature and supply voltage of the record shown, and "Dig: "
 * with the output bytes of the instant, the highest first. */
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
