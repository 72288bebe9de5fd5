/* Fuzzes the port-string grammar: any text is split or refused without harm; a refused text
 * leaves both records as they were; an accepted one gives a device name that fits its record
 * and line settings the server can take (a supported speed, 5 to 8 bits, parity 0 to 2, 1 or
 * 2 stop bits, only known flow bits); and those settings, written back as a port string,
 * read back to the same device and settings. */
#include "serialcom.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool params_in_range(const SERIALD_port_params &p)
{
    return SERIALCOM_baud_supported(p.baud) && p.bits >= 5 && p.bits <= 8 &&
           p.parity <= SERIALD_PARITY_EVEN && p.stop_bits >= 1 && p.stop_bits <= 2 &&
           (p.flow_cont & ~SERIALD_FLOW_ALL) == 0;
}

bool same_params(const SERIALD_port_params &a, const SERIALD_port_params &b)
{
    return a.baud == b.baud && a.bits == b.bits && a.parity == b.parity &&
           a.stop_bits == b.stop_bits && a.flow_cont == b.flow_cont;
}

/* Writes `p` back after `device` and reads the text again. A virtual port keeps its whole
 * text, settings and all, so its settings go back after a device path. */
void check_round_trip(const char *device, const SERIALD_port_params &p)
{
    if (device[0] == '=')
        device = "/dev/ttyFUZZ";
    char settings[128];
    if (!SERIALCOM_port_params_string(&p, settings, sizeof settings))
        abort();
    std::string text = std::string(device) + ":" + settings;
    SERIALD_connect_params cp;
    SERIALD_port_params again;
    if (!SERIALCOM_breakdown_port_string(text.c_str(), &cp, &again))
        abort();
    if (strcmp(cp.port_name, device) != 0)
        abort();
    if (!same_params(again, p))
        abort();
    /* Too small an output is refused with the empty text, never cut. */
    char tiny[4];
    if (strlen(settings) >= sizeof tiny &&
        (SERIALCOM_port_params_string(&p, tiny, sizeof tiny) || tiny[0] != '\0'))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    SERIALD_connect_params cp;
    SERIALD_port_params pp;
    memset(&cp, 'x', sizeof cp);
    memset(&pp, 0x55, sizeof pp);
    if (!SERIALCOM_breakdown_port_string(text.c_str(), &cp, &pp)) {
        if (cp.port_name[0] != 'x' || pp.baud != 0x55555555u)
            abort();
        return 0;
    }
    size_t len = strnlen(cp.port_name, sizeof cp.port_name);
    if (len == 0 || len == sizeof cp.port_name || !params_in_range(pp))
        abort();
    check_round_trip(cp.port_name, pp);
    return 0;
}
