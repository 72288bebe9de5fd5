/*
 * Turns the latest averages into CSV text and puts that text in place of a file as a whole.
 * Entries added to the ring come back oldest first, each becomes one row, and the finished text
 * goes to a temporary file that is renamed over the old one. The mode's numeric value directly
 * indexes the tables of missing texts, so their order must match the enum's.
 */
#include "orba_buffer.h"

#include "util.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char ORBABUF_HEADER[] = "DateTime,SystemFlags,ORBAFlags,BaB,BaG,BaR,IrB,IrG,IrR,Q,Tsample,Tcase\n";

ORBABUF_mvc_mode ORBABUF_parse_mvc_mode(const char *text)
{
    if (!text)
        return MVCM_NORMAL;
    if (!UTIL_strcasecmp(text, "BLANK"))
        return MVCM_BLANK;
    if (!UTIL_strcasecmp(text, "ZERO"))
        return MVCM_ZERO;
    if (!UTIL_strcasecmp(text, "SINGLEZERO"))
        return MVCM_ZERORAW;
    return MVCM_NORMAL;
}

// A capacity of 0 becomes 1, which also keeps the modulo in add() and at() from dividing by zero.
ORBABUF_ring::ORBABUF_ring(size_t capacity)
    : entries_(static_cast<BUFFER_ENTRY *>(calloc(capacity ? capacity : 1, sizeof(BUFFER_ENTRY)))),
      capacity_(capacity ? capacity : 1)
{
    if (!entries_)
        throw std::bad_alloc();
}

void ORBABUF_ring::add(const BUFFER_ENTRY &e)
{
    entries_[next_] = e;
    // With capacity 3 the fourth add overwrites position 0 and leaves next_ at 1, so at(0) then
    // reads position 1, the oldest entry left.
    next_ = (next_ + 1) % capacity_;
    if (n_ < capacity_)
        ++n_;
}

// The caller keeps i below size(); it is not checked here.
const BUFFER_ENTRY &ORBABUF_ring::at(size_t i) const
{
    /* Until the ring is full its entries stand from position 0; then the oldest is at next_. */
    size_t start = n_ < capacity_ ? 0 : next_;
    return entries_[(start + i) % capacity_];
}

namespace {

/* A column's format and its missing texts, by mode. */
struct column {
    const char *format;
    double scale;
    // Each text carries its own leading comma because it replaces the whole formatted column.
    const char *missing[4];
};

// The scale turns m^-1 into Mm^-1: 1.234e-5 becomes 12.34 and prints as ",0012.34".
const column BA = {",%07.2f", 1e6, {",9999.99", ",", ",0000.00", ",0"}};
const column IR = {",%010.7f", 1, {",99.999999", ",", ",00.0000000", ",0"}};
const column FLOW = {",%05.3f", 1, {",9.999", ",", ",0.000", ",0"}};
const column TEMP = {",%05.1f", 1, {",999.99", ",", ",000.0", ",0"}};

bool is_missing(double v)
{
    return UTIL_is_missing(v) || !std::isfinite(v);
}

/* The start of the period, or by mode the missing text of the date: a time that is missing,
 * not finite, before 1970 or after 9999 is no date the column can hold. */
const char *const DATE_MISSING[4] = {"9999-99-99 99:99:99", "", "0000-00-00 00:00:00", "0"};
// The first second of year 10000, whose year would need a fifth digit.
constexpr double YEAR_10000 = 253402300800.0;

std::string date_column(FTIME t, ORBABUF_mvc_mode mode)
{
    if (is_missing(t) || t < 0 || t >= YEAR_10000)
        return DATE_MISSING[mode];
    time_t s = time_t(std::floor(t));
    struct tm tm = {};
    if (!gmtime_r(&s, &tm))
        return DATE_MISSING[mode];
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

void put(std::string &out, const column &c, double v, ORBABUF_mvc_mode mode)
{
    if (is_missing(v)) {
        out += c.missing[mode];
        return;
    }
    char buf[64];
    snprintf(buf, sizeof buf, c.format, v * c.scale);
    out += buf;
}

} // namespace

std::string ORBABUF_format_row(const BUFFER_ENTRY &e, ORBABUF_mvc_mode mode)
{
    char flags[32];
    snprintf(flags, sizeof flags, ",%04X,%04X", unsigned(e.system_flags), unsigned(e.orba_flags));
    // The date is the first column and so has no leading comma; in blank mode the row starts with
    // the comma of the flags.
    std::string out = date_column(e.start_time, mode) + flags;
    for (double v : e.ba)
        put(out, BA, v, mode);
    for (double v : e.ir)
        put(out, IR, v, mode);
    // The order of these calls must stay that of ORBABUF_HEADER.
    put(out, FLOW, e.Q, mode);
    put(out, TEMP, e.T_sample, mode);
    put(out, TEMP, e.T_case, mode);
    out += "\n";
    return out;
}

std::string ORBABUF_format_file(const ORBABUF_ring &ring, ORBABUF_mvc_mode mode)
{
    std::string out = ORBABUF_HEADER;
    for (size_t i = 0; i < ring.size(); ++i)
        out += ORBABUF_format_row(ring.at(i), mode);
    return out;
}

bool ORBABUF_replace_file(const std::string &path, const std::string &text, std::string &error)
{
    size_t slash = path.rfind('/');
    // The temporary file shares the target's directory because rename cannot cross file systems.
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "." + base + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    /* Readers outside the system take the file: it gets the usual permissions, not mkstemp's. */
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives the
    // file mode 0644.
    umask(mask);
    int err = fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
    const char *p = text.data();
    size_t left = text.size();
    while (!err && left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            // An interrupted write is tried again; any other error ends the loop through its
            // condition.
            if (errno != EINTR)
                err = errno;
            continue;
        }
        // write may take only part of the text, so the rest is offered again.
        p += n;
        left -= size_t(n);
    }
    // close can report a write error that came late; an earlier error is kept in preference to it.
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(name.data(), path.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(name.data());
        error = strerror(err);
        return false;
    }
    return true;
}
