/* The uMAC I/O module display's pure parts: the rows above the channel pages, the bottom
 * row's state text, the digital output entry's hexadecimal form and the output commands
 * that "Apply" sends. */
#ifndef KIV2_CURSCLIENT_UMAC_LOGIC_H
#define KIV2_CURSCLIENT_UMAC_LOGIC_H

#include "net_ds/umac.h"

#include <cstdint>
#include <string>
#include <vector>

/* The input channels of one analog set: at most the 62 of the structure. */
#define UMAC_MAX_AI (int(sizeof(((NET_UMAC_AnalogIn *)nullptr)->ch) / sizeof(double)))
/* The digital ports a DIO can hold: at most 4 of 8 bits. */
#define UMAC_MAX_PORTS 4

/* `n_ch` of a DIO kept within 0..4. */
int UMAC_ports(const NET_UMAC_DIO &dio);
/* Rows 1 to 4: temperature and supply voltage of the analog set `s`, the two analog outputs
 * and the digital bits of the instant. */
std::vector<std::string> UMAC_rows(const NET_UMAC_Instant &in, const NET_UMAC_AnalogIn &s);
/* The text of a nonzero error status. */
std::string UMAC_error_text(int last_error);

/* What the bottom row shows. */
enum UMAC_bottom_kind { UMAC_BOTTOM_BLINK, UMAC_BOTTOM_BAR, UMAC_BOTTOM_WARN };
struct UMAC_bottom {
    UMAC_bottom_kind kind;
    std::string text;
};
/* The bottom row from the error, the comms state and the mode bar's text. */
UMAC_bottom UMAC_bottom_row(int last_error, bool have_comms, const char *bar_text);

/* `bits` cut to the ports' 8 x `ports` low bits, as 2 x `ports` upper-case hexadecimal
 * digits. */
std::string UMAC_do_text(uint32_t bits, int ports);
/* An entry's text read as the digital word of `ports` ports: FALSE for an empty text or any
 * character that is no hexadecimal digit; otherwise the low 8 x `ports` bits in *bits. */
bool UMAC_do_parse(const char *text, int ports, uint32_t *bits);

/* One analog output entry at "Apply": its text, the text it opened with, and the output's
 * value in force now. */
struct UMAC_ao_entry {
    std::string text;
    std::string preset;
    double current;
};
/* The analog commands of "Apply": an output goes only when the operator changed its text
 * from the preset and its value differs from the one in force (an entry left as opened
 * sends nothing, also before the first instant). */
std::vector<NET_UMAC_SetAO> UMAC_ao_commands(const std::vector<UMAC_ao_entry> &entries);
/* The digital command of "Apply": the entry's word and the bits it changes within the ports
 * in use. FALSE (nothing to send) when there is no port, the text is no word or nothing
 * changes. */
bool UMAC_do_command(const char *text, const NET_UMAC_DIO &current, NET_UMAC_SetDO *cmd);

#endif
