/* kiv2.dmtmodel: the CCN model program that kiv2.ccn runs on pipes. This is the station's
 * small stand-in for it. Its first input line names a settings file ("key = value" lines,
 * '#' comments; a file that cannot be read means the defaults). Each further line is a
 * request, six numbers and 'nul' separated by ", ":
 *     Q_tot (m^3/s), sheath/sample ratio, P (Pa), T_inlet, T_cold, T_hot (K), 'nul'
 * and is answered with one line, flushed at once, that begins with the supersaturation in
 * percent:
 *     SS = Offset + Slope * (T_hot - T_cold)
 * (defaults: Offset 0, Slope 0.1 percent per kelvin). A request that cannot be read is
 * answered "unreadable request", a line without a number. Settings for tests:
 * "AnswerDelay" (seconds before each answer) and "NeverAnswer" (true: read, never answer).
 * Nothing is written on stderr; the program exits 0 at the end of its input or on SIGTERM
 * or SIGINT. */
#include "usage.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

struct Settings {
    double offset = 0;
    double slope = 0.1;
    double answer_delay = 0;
    bool never_answer = false;
};

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool number(const std::string &text, double &v)
{
    char *end = nullptr;
    errno = 0;
    double x = strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(x))
        return false;
    v = x;
    return true;
}

/* Unknown keys and values that are no number are ignored: the defaults hold. */
Settings read_settings(const std::string &path)
{
    Settings s;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return s;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) {
        std::string line = buf;
        line = trim(line.substr(0, line.find('#')));
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        double v;
        if (key == "NeverAnswer")
            s.never_answer = !value.empty() && (value[0] == 't' || value[0] == 'T' ||
                                                (number(value, v) && v != 0));
        else if (!number(value, v))
            continue;
        else if (key == "Offset")
            s.offset = v;
        else if (key == "Slope")
            s.slope = v;
        else if (key == "AnswerDelay" && v >= 0)
            s.answer_delay = v;
    }
    fclose(f);
    return s;
}

/* The six numbers of a request, followed by 'nul'. */
bool parse_request(const std::string &line, double v[6])
{
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        size_t comma = line.find(',', at);
        if (comma == std::string::npos || !number(trim(line.substr(at, comma - at)), v[i]))
            return false;
        at = comma + 1;
    }
    return trim(line.substr(at)) == "'nul'";
}

void pause_for(double seconds)
{
    struct timespec ts = {(time_t)seconds, (long)((seconds - std::floor(seconds)) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
        ;
}

void on_stop(int)
{
    _exit(0);
}

bool read_line(std::string &line)
{
    line.clear();
    for (int c; (c = getchar()) != EOF;) {
        if (c == '\n')
            return true;
        line += (char)c;
    }
    return !line.empty();
}

} // namespace

int main(int argc, char **argv)
{
    /* Without arguments it runs on its pipes, as the CCN client starts it. */
    USAGE_on_request(argc, argv,
                     "\n  The CCN counter's supersaturation model: reads its settings line and "
                     "then requests\n  on stdin, answers on stdout. The CCN client starts it; "
                     "takes no arguments.\n");
    signal(SIGTERM, on_stop);
    signal(SIGINT, on_stop);
    signal(SIGPIPE, on_stop); /* the client is gone */
    std::string line;
    if (!read_line(line))
        return 0;
    Settings s = read_settings(trim(line));
    while (read_line(line)) {
        if (s.never_answer)
            continue;
        if (s.answer_delay > 0)
            pause_for(s.answer_delay);
        double v[6];
        if (parse_request(line, v))
            printf("%.4f\n", s.offset + s.slope * (v[5] - v[4]));
        else
            printf("unreadable request\n");
        fflush(stdout);
    }
    return 0;
}
