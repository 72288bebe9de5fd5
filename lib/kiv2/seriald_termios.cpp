/* Line settings to terminal attributes and back, and the table of line speeds. */
#include "seriald_termios.h"
#include "serialcom.h"

namespace {

// Translates line settings into terminal attributes and back, using one table that pairs baud
// rates with the system's speed codes. Making attributes looks a speed up by rate, reading them
// looks it up by code, so both directions accept the same speeds. Both build their result in a
// local copy and store it only on success. The raw check is separate and looks at mode flags
// alone.
struct Speed {
    DWORD baud;
    speed_t code;
};

const Speed g_speeds[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

const Speed *speed_of_baud(DWORD baud)
{
    for (const Speed &s : g_speeds)
        if (s.baud == baud)
            return &s;
    return nullptr;
}

const Speed *speed_of_code(speed_t code)
{
    for (const Speed &s : g_speeds)
        if (s.code == code)
            return &s;
    return nullptr;
}

/* Input and local processing that a raw line must not have. */
constexpr tcflag_t COOKED_IFLAG = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                  IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL;
// Cleared as a whole before the requested settings are added, so nothing of the terminal's earlier
// line editing or echo survives.
constexpr tcflag_t COOKED_LFLAG =
    ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN;

} // namespace

BOOL SERIALCOM_baud_supported(DWORD baud)
{
    return speed_of_baud(baud) != nullptr;
}

BOOL SERIALD_make_termios(const SERIALD_port_params *params, struct termios *t)
{
    const Speed *speed = speed_of_baud(params->baud);
    // These checks also protect the sizes lookup below: bits from 5 to 8 become indexes 0 to 3.
    // Unknown flow bits are refused as well.
    if (!speed || params->bits < 5 || params->bits > 8 || params->parity > SERIALD_PARITY_EVEN ||
        params->stop_bits < 1 || params->stop_bits > 2 || (params->flow_cont & ~SERIALD_FLOW_ALL))
        return FALSE;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};

    // Starting from the present attributes keeps the flags and control characters that are not set
    // here.
    struct termios n = *t;
    n.c_iflag &= ~COOKED_IFLAG;
    n.c_oflag &= ~OPOST;
    n.c_lflag &= ~COOKED_LFLAG;
    // Every control flag decided below is cleared first; otherwise parity or a second stop bit
    // from earlier settings would remain when the new ones do not ask for it.
    n.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | HUPCL);
    n.c_cflag |= CREAD | sizes[params->bits - 5];
    if (params->parity != SERIALD_PARITY_NONE)
        n.c_cflag |= PARENB;
    if (params->parity == SERIALD_PARITY_ODD)
        n.c_cflag |= PARODD;
    if (params->stop_bits == 2)
        n.c_cflag |= CSTOPB;
    // Puts back the software flow control flags that COOKED_IFLAG has just removed, only when
    // asked for.
    if (params->flow_cont & SERIALD_FLOW_XONXOFF)
        n.c_iflag |= IXON | IXOFF | IXANY;
    if (params->flow_cont & SERIALD_FLOW_RTSCTS)
        n.c_cflag |= CRTSCTS;
    // Exactly one of the two flags ends up set: HUPCL drops the modem lines on the last close,
    // while CLOCAL makes the terminal ignore them.
    if (params->flow_cont & SERIALD_FLOW_DTR_DCD)
        n.c_cflag |= HUPCL;
    else
        n.c_cflag |= CLOCAL;
    // VMIN 1 with VTIME 0 makes a blocking read wait for at least one byte, with no timer.
    n.c_cc[VMIN] = 1;
    n.c_cc[VTIME] = 0;
    cfsetispeed(&n, speed->code);
    cfsetospeed(&n, speed->code);
    *t = n;
    return TRUE;
}

BOOL SERIALD_read_termios(const struct termios *t, SERIALD_port_params *params)
{
    // Only the output speed is consulted; SERIALD_make_termios sets input and output alike.
    const Speed *speed = speed_of_code(cfgetospeed(t));
    if (!speed)
        return FALSE;
    // Zero-filling matters: parity stays SERIALD_PARITY_NONE without PARENB, and the flow bits are
    // ORed in from zero.
    SERIALD_port_params p = {};
    p.baud = speed->baud;
    switch (t->c_cflag & CSIZE) {
    case CS5: p.bits = 5; break;
    case CS6: p.bits = 6; break;
    case CS7: p.bits = 7; break;
    default: p.bits = 8; break;
    }
    if (t->c_cflag & PARENB)
        p.parity = (t->c_cflag & PARODD) ? SERIALD_PARITY_ODD : SERIALD_PARITY_EVEN;
    p.stop_bits = (t->c_cflag & CSTOPB) ? 2 : 1;
    if (t->c_iflag & IXON)
        p.flow_cont |= SERIALD_FLOW_XONXOFF;
    if (t->c_cflag & CRTSCTS)
        p.flow_cont |= SERIALD_FLOW_RTSCTS;
    // The inverse of the choice made in SERIALD_make_termios: a clear CLOCAL means that the modem
    // lines are in use.
    if (!(t->c_cflag & CLOCAL))
        p.flow_cont |= SERIALD_FLOW_DTR_DCD;
    *params = p;
    return TRUE;
}

// IXON, IXOFF and IXANY are left out of the test because SERIALD_make_termios sets them on a raw
// line with software flow control.
BOOL SERIALD_termios_is_raw(const struct termios *t)
{
    constexpr tcflag_t translating = ISTRIP | INLCR | IGNCR | ICRNL | IUCLC;
    return !(t->c_iflag & translating) && !(t->c_oflag & OPOST) &&
           !(t->c_lflag & (ISIG | ICANON | ECHO | ECHONL | IEXTEN));
}
