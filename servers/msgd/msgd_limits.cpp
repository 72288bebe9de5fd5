// The server's own clock and the limit on connect and leave lines.
#include "msgd.h"

#include <ctime>
#include <limits>

namespace msgd {

namespace {

const double LINE_WINDOW = 10.0; // seconds
const unsigned LINE_BURST = 50;  // lines logged in each window

} // namespace

double mono_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

bool LineLimit::allow(double now)
{
    tick(now);
    if (now - window_start_ >= LINE_WINDOW) {
        window_start_ = now;
        lines_ = 0;
    }
    if (lines_ < LINE_BURST) {
        lines_++;
        return true;
    }
    suppressed_++;
    return false;
}

double LineLimit::due() const
{
    return suppressed_ ? window_start_ + LINE_WINDOW : std::numeric_limits<double>::infinity();
}

void LineLimit::tick(double now)
{
    if (!suppressed_ || now < due())
        return;
    LIBKIV_report("%u connect and leave lines not logged in the last %.0f s", suppressed_,
                  LINE_WINDOW);
    suppressed_ = 0;
}

} // namespace msgd
