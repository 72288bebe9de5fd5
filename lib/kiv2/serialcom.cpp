/* The SERIALCOM_ calls: each one request (or a few) to the serial server on the link's
 * transport, with the library's defaults filled in and the clock's rate applied. */
#include "serialcom_internal.h"

#include "libkiv.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A null link and an unconnected one both give null, so the callers need a single check for the
// two cases.
SERIALCOM_link_state *state_of(SERIALCOM_link *link)
{
    return link ? link->state : nullptr;
}

/* Real seconds for a timeout of the library clock; a negative value stands for the default. */
double real_seconds(double seconds, double fallback)
{
    // The default is picked before the conversion, so it is scaled by the clock's rate just like a
    // caller's own value.
    return UTIL_real_duration(seconds < 0 ? fallback : seconds);
}

std::string dword_data(DWORD v)
{
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

// Takes the bytes as they lie in memory, so T must be a plain record without pointers, laid out
// the same way on the server's side.
template <typename T> std::string record_data(const T &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

/* Burst time of a line: 40 characters, at least the default. */
double line_burst(const SERIALD_port_params &p)
{
    // A speed of 0 would divide by zero below.
    if (p.baud == 0)
        return SERIALCOM_DEFAULT_BURST;
    // One start bit plus data, parity and stop bits. With 8 data bits, no parity and 1 stop bit
    // that is 10 bits, so 40 characters take 400 / baud seconds: about 0.04 at 9600, where the
    // default 0.5 wins, and about 1.33 at 300.
    double bits = 1.0 + p.bits + (p.parity ? 1 : 0) + p.stop_bits;
    return std::max(SERIALCOM_DEFAULT_BURST, 40.0 * bits / p.baud);
}

bool send_port_params(SERIALCOM_link_state *s, const SERIALD_port_params &p)
{
    if (!s->request(SERIALD_REQUEST_SET_PORT_PARAMS, real_seconds(-1, SERIALCOM_DEFAULT_TIMEOUT),
                    0, record_data(p)))
        return false;
    // Remembered only after the server accepted them, so that reconnect() replays settings that
    // worked; the burst time follows the same settings.
    s->port_params = p;
    s->have_port_params = true;
    s->burst = line_burst(p);
    return true;
}

bool send_int_params(SERIALCOM_link_state *s, const SERIALD_int_params &p)
{
    if (!s->request(SERIALD_REQUEST_SET_INT_PARAMS,
                    real_seconds(-1, SERIALCOM_DEFAULT_TIMEOUT), 0, record_data(p)))
        return false;
    s->int_params = p;
    s->have_int_params = true;
    return true;
}

/* A link whose server went away: a new connection to the same port, with what the old one
 * had set. The old state stays when that does not work. */
bool reconnect(SERIALCOM_link *link)
{
    SERIALCOM_link_state *old = link->state;
    auto fresh = std::make_unique<SERIALCOM_link_state>();
    // open() returns once the thread is started, so wait_connected() is needed to learn the
    // server's answer. On each early return here `fresh` is destroyed, which closes the new
    // connection and leaves the link as it was.
    if (!fresh->open(old->connect_params) || !fresh->wait_connected())
        return false;
    if (old->have_port_params && !send_port_params(fresh.get(), old->port_params))
        return false;
    if (old->have_int_params && !send_int_params(fresh.get(), old->int_params))
        return false;
    // The old state's asynchronous read and its overlong count go with it; the new state starts
    // without a read and counts from 0. Its burst time was set again by send_port_params() if
    // there were settings to replay.
    delete old;
    link->state = fresh.release();
    return true;
}

/* Writes in pieces the server takes; with `wait`, each piece must be taken in time. */
bool write_bytes(SERIALCOM_link_state *s, const char *bytes, size_t count, bool wait,
                 double timeout)
{
    SERIALD_REQUEST_TYPE kind = wait ? SERIALD_REQUEST_BLOCKING_WRITE : SERIALD_REQUEST_WRITE;
    // The body runs at least once, so a count of 0 still sends one empty request. When a later
    // piece fails, the earlier ones have already been handed over.
    do {
        size_t n = std::min(count, (size_t)SERIALD_MAX_DATA);
        std::string piece(bytes, n);
        // Without `wait` the reply handle from submit() is dropped: success then means that the
        // piece was queued, and a failure the server reports later is not seen here.
        if (wait ? !s->request(kind, timeout, 0, piece) : !s->submit(kind, timeout, 0, piece))
            return false;
        bytes += n;
        count -= n;
    } while (count > 0);
    return true;
}

/* A repeater record for `path`; FALSE when the path is empty or too long. */
bool repeater_record(const char *path, SERIALD_repeater_params &r)
{
    // Zeroing the record first supplies the NUL after the path, because the memcpy below leaves it
    // out and the length check keeps at least one byte free.
    r = {};
    if (!path || !*path || strlen(path) >= sizeof r.path)
        return false;
    memcpy(r.path, path, strlen(path));
    return true;
}

// Payload of a read-until request: the longest segment wanted as a DWORD, then the terminator
// bytes without a NUL, their number following from the payload's size.
std::string read_until_data(int max, const char *term)
{
    return dword_data((DWORD)max) + term;
}

bool valid_terminators(const char *term)
{
    return term && *term && strlen(term) <= SERIALD_MAX_TERMINATORS;
}

int read_raw(SERIALCOM_link *link, SERIALD_REQUEST_TYPE kind, void *buf, int size)
{
    SERIALCOM_link_state *s = state_of(link);
    if (!s || !buf || size <= 0)
        return -1;
    std::string reply;
    // One call fetches at most SERIALD_MAX_DATA bytes even into a larger buffer.
    DWORD max = (DWORD)std::min(size, SERIALD_MAX_DATA);
    // The reply's size is checked against what was asked for, since the memcpy below would
    // otherwise write past `buf`.
    if (!s->request(kind, 0, 0, dword_data(max), &reply) || reply.size() > max)
        return -1;
    memcpy(buf, reply.data(), reply.size());
    return (int)reply.size();
}

} // namespace

BOOL SERIALCOM_connect(const SERIALD_connect_params *params, SERIALCOM_link *link)
{
    if (!link)
        return FALSE;
    // The old value is overwritten and not deleted, because the record may hold anything before
    // its first use. Each failure below therefore leaves the link unconnected.
    link->state = nullptr;
    if (!params)
        return FALSE;
    auto s = std::make_unique<SERIALCOM_link_state>();
    std::string reason;
    if (!s->open(*params, &reason)) {
        LIBKIV_report("%s", reason.c_str());
        return FALSE;
    }
    // The link owns the state from here on, until SERIALCOM_disconnect or reconnect() deletes it.
    link->state = s.release();
    return TRUE;
}

int SERIALCOM_test_connected_ext(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    return s ? s->status() : -1;
}

BOOL SERIALCOM_test_connected(SERIALCOM_link *link)
{
    return SERIALCOM_test_connected_ext(link) == 1;
}

BOOL SERIALCOM_wait_connected(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    return s && s->wait_connected();
}

void SERIALCOM_disconnect(SERIALCOM_link *link)
{
    if (!link)
        return;
    // The destructor closes the connection and joins the link thread. Clearing the pointer
    // afterwards makes a second disconnect do nothing.
    delete link->state;
    link->state = nullptr;
}

BOOL SERIALCOM_set_port_params(SERIALCOM_link *link, const SERIALD_port_params *params)
{
    SERIALCOM_link_state *s = state_of(link);
    return s && params && send_port_params(s, *params);
}

BOOL SERIALCOM_set_int_params(SERIALCOM_link *link, const SERIALD_int_params *params)
{
    SERIALCOM_link_state *s = state_of(link);
    return s && params && send_int_params(s, *params);
}

BOOL SERIALCOM_reset(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    if (!s)
        return FALSE;
    if (s->status() == -1) {
        if (!reconnect(link))
            return FALSE;
        // reconnect() deleted the state that `s` pointed to, so it must be fetched again before
        // the reset request goes out on the new connection.
        s = link->state;
    }
    // The server's hold time comes on top of the usual timeout; the sum is passed as real seconds,
    // without the clock conversion.
    double hold = SERIALD_RESET_HOLD + SERIALCOM_DEFAULT_TIMEOUT;
    return s->request(SERIALD_REQUEST_RESET, hold, 0, "");
}

double SERIALCOM_burst_timeout(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    return s ? s->burst : SERIALCOM_DEFAULT_BURST;
}

BOOL SERIALCOM_add_repeater(SERIALCOM_link *link, const char *path, int to_device,
                            int from_device)
{
    SERIALCOM_link_state *s = state_of(link);
    SERIALD_repeater_params r;
    if (!s || !repeater_record(path, r))
        return FALSE;
    r.to_device = to_device ? TRUE : FALSE;
    r.from_device = from_device ? TRUE : FALSE;
    return s->request(SERIALD_REQUEST_ADD_REPEATER, real_seconds(-1, SERIALCOM_DEFAULT_TIMEOUT),
                      0, record_data(r));
}

BOOL SERIALCOM_del_repeater(SERIALCOM_link *link, const char *path)
{
    SERIALCOM_link_state *s = state_of(link);
    SERIALD_repeater_params r;
    if (!s || !repeater_record(path, r))
        return FALSE;
    // Only the path is filled in; both direction flags stay zero from repeater_record().
    return s->request(SERIALD_REQUEST_DEL_REPEATER, real_seconds(-1, SERIALCOM_DEFAULT_TIMEOUT),
                      0, record_data(r));
}

int SERIALCOM_read_until_string(SERIALCOM_link *link, char *buf, int size, const char *term,
                                double timeout, double burst)
{
    SERIALCOM_link_state *s = state_of(link);
    if (!buf || size <= 0)
        return -1;
    // Emptied before the remaining checks, so that every failure after this point leaves an empty
    // text.
    buf[0] = '\0';
    // A size of 1 has room for the NUL but for no character of a segment.
    if (!s || size < 2 || !valid_terminators(term))
        return -1;
    std::string reply;
    if (!s->request(SERIALD_REQUEST_READUNTIL, real_seconds(timeout, SERIALCOM_DEFAULT_TIMEOUT),
                    real_seconds(burst, s->burst), read_until_data(size - 1, term), &reply)) {
        // A failed request can carry its reason as reply data, which is how a dropped segment is
        // told from a timeout.
        if (reply == SERIALD_FAIL_OVERLONG)
            ++s->overlong_lines;
        // 0 means that the link still stands and another read may succeed, -1 that the link itself
        // has failed.
        return s->status() == -1 ? -1 : 0;
    }
    // The server was asked for at most size - 1 bytes; a longer reply is dropped and counted like
    // an overlong segment, keeping room for the NUL.
    if (reply.size() > (size_t)size - 1) {
        ++s->overlong_lines;
        return -1;
    }
    memcpy(buf, reply.data(), reply.size());
    buf[reply.size()] = '\0';
    return (int)reply.size();
}

unsigned long SERIALCOM_overlong_lines(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    return s ? s->overlong_lines : 0;
}

BOOL SERIALCOM_flush(SERIALCOM_link *link, double timeout, double burst)
{
    SERIALCOM_link_state *s = state_of(link);
    return s && s->request(SERIALD_REQUEST_FLUSH, real_seconds(timeout, SERIALCOM_DEFAULT_TIMEOUT),
                           real_seconds(burst, s->burst), "");
}

int SERIALCOM_read_new(SERIALCOM_link *link, void *buf, int size)
{
    return read_raw(link, SERIALD_REQUEST_READNEW, buf, size);
}

int SERIALCOM_read_new_echo(SERIALCOM_link *link, void *buf, int size)
{
    return read_raw(link, SERIALD_REQUEST_READNEW_ECHO, buf, size);
}

BOOL SERIALCOM_issue_read_until_string(SERIALCOM_link *link, const char *term, double timeout,
                                       double burst)
{
    SERIALCOM_link_state *s = state_of(link);
    // A read still under way blocks a new one. A finished read whose text was not retrieved does
    // not: it is replaced and its text is lost.
    if (!s || !valid_terminators(term) || (s->async && !s->finished(s->async)))
        return FALSE;
    // If the link has failed this stores null, after which poll_request_done gives TRUE and
    // poll_request_success FALSE.
    s->async = s->submit(SERIALD_REQUEST_READUNTIL,
                         real_seconds(timeout, SERIALCOM_DEFAULT_TIMEOUT),
                         real_seconds(burst, s->burst), read_until_data(SERIALCOM_ASYNC_MAX, term));
    return s->async != nullptr;
}

BOOL SERIALCOM_poll_request_done(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    return !s || !s->async || s->finished(s->async);
}

BOOL SERIALCOM_poll_request_success(SERIALCOM_link *link)
{
    SERIALCOM_link_state *s = state_of(link);
    // finished() has to be asked before `ok` is read: it takes the link's mutex, and once `done`
    // is set the link thread no longer changes the reply.
    return s && s->async && s->finished(s->async) && s->async->ok;
}

int SERIALCOM_retrive_request_data(SERIALCOM_link *link, char *buf, int size)
{
    if (!SERIALCOM_poll_request_success(link) || !buf || size <= 0)
        return -1;
    std::string data = link->state->async->data;
    // Consumed before the size check, so a text that does not fit is gone as well; `data` is a
    // copy and outlives the reply.
    link->state->async.reset();
    if (data.size() + 1 > (size_t)size)
        return -1;
    memcpy(buf, data.data(), data.size());
    buf[data.size()] = '\0';
    return (int)data.size();
}

BOOL SERIALCOM_write_string_blocking(SERIALCOM_link *link, const char *text, double timeout)
{
    SERIALCOM_link_state *s = state_of(link);
    if (!s || !text)
        return FALSE;
    double real = real_seconds(timeout, SERIALCOM_DEFAULT_TIMEOUT);
    return write_bytes(s, text, strlen(text), true, real);
}

BOOL SERIALCOM_issue_write(SERIALCOM_link *link, const void *bytes, int count)
{
    SERIALCOM_link_state *s = state_of(link);
    // A count of 0 passes and queues one empty write.
    if (!s || !bytes || count < 0)
        return FALSE;
    return write_bytes(s, static_cast<const char *>(bytes), (size_t)count, false,
                       real_seconds(-1, SERIALCOM_DEFAULT_TIMEOUT));
}
