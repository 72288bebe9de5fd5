/* The device model: bytes in, faults applied to bytes out, output scheduled in time and
 * written to the pseudo-terminal when due (dropped while nobody has the line open). */
#include "device.h"

#include "sim_log.h"

#include "serialcom.h"
#include "util.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

/* Unmatched input kept for the rules; older bytes are dropped. */
constexpr size_t MAX_INPUT = 4096;
/* Output waiting for the line: a stream faster than the line can carry is cut here, as a
 * device's own transmit buffer would overflow. */
constexpr size_t MAX_PENDING = 65536;

} // namespace

// The fixed seed makes the random sequence the same in every run.
Device::Device() : driver(sim_find_driver("rules")), rng(1)
{
}

bool Device::speed_matches() const
{
    SERIALD_port_params p;
    bool raw;
    return baud == 0 || (pty.settings(p, raw) && p.baud == baud);
}

// Counts the start bit, data bits, parity bit if any, and stop bits: 8 data bits, no parity and 1
// stop bit make 10 bits, about 1.04 ms at 9600 baud.
double Device::char_time() const
{
    SERIALD_port_params p;
    bool raw;
    if (!pty.settings(p, raw) || p.baud == 0)
        return 0;
    double bits = 1 + p.bits + (p.parity != SERIALD_PARITY_NONE) + p.stop_bits;
    return bits / p.baud;
}

std::string Device::settings_text() const
{
    SERIALD_port_params p;
    bool raw;
    char text[64];
    if (!pty.settings(p, raw) || !SERIALCOM_port_params_string(&p, text, sizeof text))
        return "unknown";
    return std::string(text) + (raw ? " raw" : " cooked");
}

// The first call always logs, because the remembered text starts empty and the settings text never
// is.
void Device::note_settings()
{
    std::string now = settings_text();
    if (now != last_settings_)
        sim_log_event("settings %s", now.c_str());
    last_settings_ = now;
}

// The range leaves out blanks and control characters, so garbled bytes never form a line end. Each
// call advances the shared generator.
std::string Device::garble(size_t n)
{
    std::uniform_int_distribution<int> printable(0x21, 0x7e);
    std::string s(n, ' ');
    for (char &c : s)
        c = (char)printable(rng);
    return s;
}

void Device::on_bytes(const std::string &bytes, double now)
{
    sim_log_bytes('<', bytes, now);
    // Recorded before the speed check, so `received` also holds what the device could not
    // understand.
    received += bytes;
    note_settings();
    if (!speed_matches())
        return; /* at the wrong speed the device hears only noise */
    input += bytes;
    if (input.size() > MAX_INPUT)
        input.erase(0, input.size() - MAX_INPUT);
    driver->on_input(*this, now);
}

void Device::tick(double now)
{
    driver->on_tick(*this, now);
}

// Garbage is applied to each part before the line end is added, so the receiver still sees whole
// lines. A speed mismatch, handled in schedule(), garbles the line ends too.
void Device::emit(const Emission &e, const std::vector<std::string> *captures, double due)
{
    RenderContext ctx{values, rng, captures, faults.bad_checksums};
    std::string out;
    for (const Template &t : e.parts) {
        std::string text = t.render(ctx);
        if (faults.garbage)
            text = garble(text.size());
        out += text;
        if (e.eol)
            out += eol;
    }
    schedule(out, due);
}

void Device::schedule(const std::string &bytes, double due)
{
    if (faults.silent || bytes.empty())
        return;
    // The cut applies to the whole output, line ends included, and comes before garbling and the
    // queue limit, so only the bytes left count against the limit.
    std::string out = bytes;
    if (faults.truncate && out.size() > faults.truncate)
        out.resize(faults.truncate);
    if (!speed_matches())
        out = garble(out.size());
    // An output that does not fit is dropped whole, never in part. One message covers a run of
    // drops; the next output that fits rearms it.
    if (pending_ + out.size() > MAX_PENDING) {
        if (!overflowing_)
            sim_log_event("dropped %zu bytes: %zu wait for the line already", out.size(),
                          pending_);
        overflowing_ = true;
        return;
    }
    overflowing_ = false;
    pending_ += out.size();
    if (faults.drip <= 0) {
        output_.emplace(due, out);
        return;
    }
    // Each byte becomes its own entry: three bytes at a drip of 0.5 fall due at 0, 0.5 and 1 s
    // after `due`. The multimap keeps entries with equal times in the order they were added.
    for (size_t i = 0; i < out.size(); ++i)
        output_.emplace(due + i * faults.drip, out.substr(i, 1));
}

// Needs a non-empty queue. Clearing `sending_` makes the next output get its own crossing time.
void Device::drop_first()
{
    pending_ -= output_.begin()->second.size();
    output_.erase(output_.begin());
    sending_ = false;
}

double Device::write_due(double now)
{
    while (!output_.empty() && output_.begin()->first <= now) {
        auto it = output_.begin();
        if (!pty.plugged() || pty.hung_up()) {
            sim_log_event("dropped %zu bytes: the line is not open", it->second.size());
            drop_first();
            continue;
        }
        // Computed once per output, so repeated calls do not push the time back. With 1 ms per
        // character, 10 bytes due at 5.000 on a line busy until 5.004 have crossed at 5.014.
        if (!sending_) {
            sending_ = true;
            sent_at_ = std::max(it->first, line_free_) + it->second.size() * char_time();
            line_free_ = sent_at_;
        }
        if (sent_at_ > now)
            return sent_at_;
        ssize_t n = write(pty.fd(), it->second.data(), it->second.size());
        // The terminal's buffer is full: the output stays queued and is tried again in 10 ms.
        // Other failures drop it.
        if (n < 0 && errno == EAGAIN)
            return now + 0.01;
        if (n <= 0) {
            drop_first();
            continue;
        }
        sim_log_bytes('>', it->second.substr(0, (size_t)n), UTIL_ftime());
        sent += (size_t)n;
        if ((size_t)n == it->second.size()) {
            drop_first();
        } else {
            // After a short write the rest stays first in the queue with its crossing time already
            // past, so the loop tries it again at once.
            it->second.erase(0, (size_t)n);
            pending_ -= (size_t)n;
        }
    }
    return output_.empty() ? 1e300 : output_.begin()->first;
}

double Device::next_stream_due() const
{
    double due = driver->next_due ? driver->next_due(*this) : 1e300;
    for (const Stream &s : streams)
        due = std::min(due, s.next);
    return due;
}

// The carriage return is removed as well: "\n RE\r" gives "RE". A line of blanks alone gives an
// empty command and still TRUE, so callers must expect one.
bool sim_next_cr_command(std::string &input, std::string &command)
{
    size_t cr = input.find('\r');
    if (cr == std::string::npos)
        return false;
    command = input.substr(0, cr);
    input.erase(0, cr + 1);
    size_t start = command.find_first_not_of("\n ");
    command.erase(0, start == std::string::npos ? command.size() : start);
    return true;
}
