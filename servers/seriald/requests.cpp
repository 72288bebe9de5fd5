/* The steps that serve each request kind, and the table that names them. */
#include "requests.h"

#include "libkiv.h"

#include <algorithm>
#include <cstring>

namespace {

// Serves requests by one step function per kind, which callers reach through request_kind(). A
// step replies and gives Done, or gives Wait and is later run again from its top, so what must
// happen once is remembered in the Request (reset_begun, job). The reads take bytes from the front
// of the connection's queues, and rx_resync tells read_until() that the front of rx may be the
// middle of a segment. Data sizes are checked against the table when a request is decoded, which
// is why the steps copy records out of r.data without looking at its length.
Step succeed(Client &c, const std::string &data = "")
{
    c.reply(SERIALD_RESP_SUCCESS, data);
    return Step::Done;
}

Step fail(Client &c, const std::string &reason = "")
{
    c.reply(SERIALD_RESP_FAILURE, reason);
    return Step::Done;
}

DWORD data_dword(const Request &r)
{
    DWORD v;
    // Copied because the data bytes need not be aligned for a DWORD; the table's minimum size D
    // guarantees that enough of them are there.
    memcpy(&v, r.data.data(), sizeof v);
    return v;
}

bool port_down(Client &c)
{
    return c.port()->state() == Port::State::Down;
}

/* Where a quiet gap is measured from: the request's start or the last byte, the later. */
double gap_start(const Client &c, const Request &r)
{
    // With a request started at 10.0, the last byte at 9.2 and a burst of 0.5, the gap ends at
    // 10.5: silence before the request does not count.
    return std::max(r.start, c.last_byte);
}

Step step_heartbeat(Client &c, Request &, double)
{
    c.reply(SERIALD_RESP_HEARTBEAT);
    return Step::Done;
}

Step step_close(Client &c, Request &, double)
{
    // The reply has to come before the connection is closed.
    succeed(c);
    c.close_connection(true);
    return Step::Done;
}

Step take_new(Client &c, ByteQueue &from, const Request &r)
{
    if (port_down(c))
        return fail(c);
    // Takes what is there, up to the number asked for, and never waits; an empty queue is a
    // success without data.
    size_t n = std::min<size_t>(data_dword(r), from.size());
    succeed(c, from.substr(0, n));
    from.drop(n);
    return Step::Done;
}

Step step_readnew(Client &c, Request &r, double)
{
    return take_new(c, c.rx, r);
}

Step step_readnew_echo(Client &c, Request &r, double)
{
    return take_new(c, c.echo, r);
}

/* After bytes were lost at the front, the first segment is a fragment: drop it. */
void resync(Client &c, const std::string &terms)
{
    size_t at = c.rx.find_first_of(terms);
    // With a newline as terminator, "34\n56" leaves "56" and ends the resync. Without a terminator
    // everything goes and the flag stays set, so the next call goes on looking.
    c.rx.drop(at == ByteQueue::npos ? c.rx.size() : at + 1);
    c.rx_resync = at == ByteQueue::npos;
}

Step read_until(Client &c, Request &r, double now, bool skip_empty)
{
    DWORD max = data_dword(r);
    std::string terms = r.data.substr(sizeof(DWORD));
    if (port_down(c) || max == 0)
        return fail(c);
    if (c.rx_resync)
        resync(c, terms);
    if (!c.rx_resync) {
        size_t skip, length, used;
        const BYTE *data = reinterpret_cast<const BYTE *>(c.rx.data());
        BOOL whole = SERIALD_find_segment(data, c.rx.size(),
                                          reinterpret_cast<const BYTE *>(terms.data()),
                                          terms.size(), skip_empty, &skip, &length, &used);
        if (whole) {
            std::string segment = c.rx.substr(skip, length);
            c.rx.drop(used);
            // An overlong segment has already been dropped whole, terminator included, so the next
            // read begins at a segment's start and needs no resync.
            return length > max ? fail(c, SERIALD_FAIL_OVERLONG) : succeed(c, segment);
        }
        // Bytes to be skipped go even when no segment is whole yet, so they do not count against
        // max below.
        c.rx.drop(skip);
        if (c.rx.size() > max) {
            c.rx.drop(c.rx.size());
            // The rest of this segment is still to come; the flag makes the next read drop it up
            // to its terminator instead of returning it as a segment.
            c.rx_resync = true;
            return fail(c, SERIALD_FAIL_OVERLONG);
        }
        if (!c.rx.empty() && r.burst > 0) {
            // A gap in mid-segment throws the fragment away, whereas a request that merely reaches
            // its deadline leaves the fragment in rx for the next read.
            if (now - gap_start(c, r) >= r.burst) {
                c.rx.drop(c.rx.size());
                return fail(c);
            }
            r.wake = gap_start(c, r) + r.burst;
        }
    }
    return now >= r.deadline ? fail(c) : Step::Wait;
}

Step step_readuntil(Client &c, Request &r, double now)
{
    return read_until(c, r, now, TRUE);
}

Step step_readuntil_empty(Client &c, Request &r, double now)
{
    return read_until(c, r, now, FALSE);
}

Step step_readburst(Client &c, Request &r, double now)
{
    DWORD max = data_dword(r);
    if (port_down(c) || max == 0)
        return fail(c);
    auto take = [&](size_t n) {
        std::string bytes = c.rx.substr(0, n);
        c.rx.drop(n);
        return succeed(c, bytes);
    };
    // A full load is given at once; bytes beyond max stay for the next read.
    if (c.rx.size() >= max)
        return take(max);
    if (!c.rx.empty() && r.burst > 0) {
        if (now - gap_start(c, r) >= r.burst)
            return take(c.rx.size());
        r.wake = gap_start(c, r) + r.burst;
    }
    // Running out of time still delivers what has come, and fails only when nothing has.
    if (now >= r.deadline)
        return c.rx.empty() ? fail(c) : take(c.rx.size());
    return Step::Wait;
}

Step step_flush(Client &c, Request &r, double now)
{
    if (port_down(c))
        return fail(c);
    // Done on every call, so bytes that arrive during the wait are discarded too, and each arrival
    // starts the gap anew.
    c.rx.drop(c.rx.size());
    c.rx_resync = false;
    // Success comes with the quiet gap or with the deadline, so a device that never falls silent
    // does not make a flush fail.
    if (r.burst <= 0 || now - gap_start(c, r) >= r.burst || now >= r.deadline)
        return succeed(c);
    r.wake = gap_start(c, r) + r.burst;
    return Step::Wait;
}

Step step_reset(Client &c, Request &r, double now)
{
    Port *p = c.port();
    if (p->is_virtual())
        return succeed(c);
    if (!r.reset_begun) {
        // Without this mark, a call after the reset had ended would start another. A reset already
        // under way is joined, not restarted.
        r.reset_begun = true;
        if (p->state() != Port::State::Resetting)
            p->begin_reset(now);
    }
    if (p->state() == Port::State::Resetting)
        return now >= r.deadline ? fail(c) : Step::Wait;
    return p->state() == Port::State::Open ? succeed(c) : fail(c);
}

Step step_set_port_params(Client &c, Request &r, double)
{
    SERIALD_port_params pp;
    memcpy(&pp, r.data.data(), sizeof pp);
    return c.port()->set_params(pp) ? succeed(c) : fail(c);
}

Step step_set_int_params(Client &c, Request &r, double)
{
    SERIALD_int_params ip;
    memcpy(&ip, r.data.data(), sizeof ip);
    Port *p = c.port();
    Client *holder = p->exclusive_holder();
    // All checks come before the first change, so a refused request leaves sizes, queues and
    // holder as they were.
    if (ip.max_buffer_size < 1 || ip.max_buffer_size > SERIALD_MAX_BUFFER ||
        ip.max_echo_size > SERIALD_MAX_BUFFER || (ip.exclusive_mode && holder && holder != &c))
        return fail(c);
    c.max_buffer = ip.max_buffer_size;
    c.max_echo = ip.max_echo_size;
    // Cutting bytes off the front may leave a partial segment there, hence the resync.
    if (c.rx.keep_newest(c.max_buffer))
        c.rx_resync = true;
    c.echo.keep_newest(c.max_echo);
    if (ip.exclusive_mode && holder != &c) {
        p->set_exclusive_holder(&c);
        LIBKIV_report("port %s: exclusive use by connection %u", p->name().c_str(), c.id());
    } else if (!ip.exclusive_mode && holder == &c) {
        p->set_exclusive_holder(nullptr);
        LIBKIV_report("port %s: exclusive use ended", p->name().c_str());
    }
    return succeed(c);
}

Step step_write(Client &c, Request &r, double now)
{
    // Success here means that the port was given the bytes, not that they have gone out;
    // step_blocking_write() waits for that.
    c.port()->write(&c, r.data, now);
    return succeed(c);
}

Step step_blocking_write(Client &c, Request &r, double now)
{
    // The step runs again after each event, so the job is kept in the request; otherwise the data
    // would be written once per call.
    if (!r.job)
        r.job = c.port()->write(&c, r.data, now);
    // Tested first, so a finished write succeeds even if the deadline has passed or the port has
    // gone down since.
    if (r.job->finished())
        return succeed(c);
    if (r.job->cancelled || port_down(c))
        return fail(c);
    if (now >= r.deadline) {
        r.job->cancelled = true;
        return fail(c);
    }
    return Step::Wait;
}

bool repeater_record(const Request &r, SERIALD_repeater_params &rp)
{
    memcpy(&rp, r.data.data(), sizeof rp);
    // The path must end inside its array, as it is used as a C string afterwards.
    return memchr(rp.path, '\0', sizeof rp.path) != nullptr && rp.path[0] != '\0';
}

Step step_add_repeater(Client &c, Request &r, double)
{
    SERIALD_repeater_params rp;
    if (!repeater_record(r, rp) || c.port()->is_virtual())
        return fail(c);
    return c.port()->add_repeater(rp) ? succeed(c) : fail(c);
}

Step step_del_repeater(Client &c, Request &r, double)
{
    SERIALD_repeater_params rp;
    if (!repeater_record(r, rp))
        return fail(c);
    return c.port()->del_repeater(rp.path) ? succeed(c) : fail(c);
}

// A row with the same size twice takes data of exactly that length; the read-until kinds need the
// DWORD and at least one terminator byte, hence D + 1.
constexpr size_t D = sizeof(DWORD);
constexpr size_t PP = sizeof(SERIALD_port_params);
constexpr size_t IP = sizeof(SERIALD_int_params);
constexpr size_t RP = sizeof(SERIALD_repeater_params);

/* Indexed by SERIALD_REQUEST_TYPE. */
const RequestKind g_kinds[SERIALD_REQUEST_COUNT] = {
    {"HEARTBEAT", 0, 0, false, false, true, step_heartbeat},
    {"CLOSE", 0, 0, false, false, false, step_close},
    {"READNEW", D, D, true, false, false, step_readnew},
    {"READNEW_ECHO", D, D, true, false, false, step_readnew_echo},
    {"READUNTIL", D + 1, D + SERIALD_MAX_TERMINATORS, true, false, false, step_readuntil},
    {"READUNTIL_EMPTY", D + 1, D + SERIALD_MAX_TERMINATORS, true, false, false,
     step_readuntil_empty},
    {"READBURST", D, D, true, false, false, step_readburst},
    {"FLUSH", 0, 0, true, false, false, step_flush},
    {"RESET", 0, 0, true, true, false, step_reset},
    {"SET_PORT_PARAMS", PP, PP, true, true, false, step_set_port_params},
    {"SET_INT_PARAMS", IP, IP, false, false, false, step_set_int_params},
    {"WRITE", 0, SERIALD_MAX_DATA, true, true, false, step_write},
    {"BLOCKING_WRITE", 0, SERIALD_MAX_DATA, true, true, false, step_blocking_write},
    {"ADD_REPEATER", RP, RP, true, true, false, step_add_repeater},
    {"DEL_REPEATER", RP, RP, false, true, false, step_del_repeater},
};

} // namespace

const RequestKind *request_kind(DWORD kind)
{
    // DWORD is unsigned, so one comparison covers the whole range.
    return kind < SERIALD_REQUEST_COUNT ? &g_kinds[kind] : nullptr;
}
