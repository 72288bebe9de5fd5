/* The conversation lines of the operator messaging window. */
#include "message_lines.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

char *line(MESSAGE_lines lines, int i)
{
    return lines + i * MESSAGE_LINE_WIDTH;
}

/* The first free line; when none is free, every line moves up by one and the cleared bottom
 * line is taken. */
char *take_line(MESSAGE_lines lines)
{
    for (int i = 0; i < MESSAGE_LINES; i++)
        if (line(lines, i)[0] == '\0')
            return line(lines, i);
    memmove(lines, line(lines, 1), (MESSAGE_LINES - 1) * MESSAGE_LINE_WIDTH);
    char *last = line(lines, MESSAGE_LINES - 1);
    memset(last, 0, MESSAGE_LINE_WIDTH);
    return last;
}

void write_time(char *l, FTIME time_sent)
{
    struct tm tm = {};
    /* A time that is no number or out of time_t's range shows as midnight. */
    if (std::isfinite(time_sent) && time_sent >= 0 && time_sent < 253402300800.0) {
        time_t t = time_t(std::floor(time_sent));
        gmtime_r(&t, &tm);
    }
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    memcpy(l, stamp, MESSAGE_TEXT_COLUMN);
}

} // namespace

void MESSAGE_add_lines(MESSAGE_lines lines, FTIME time_sent, const char *text, size_t size)
{
    char *l = take_line(lines);
    write_time(l, time_sent);
    int col = MESSAGE_TEXT_COLUMN;
    for (size_t i = 0; text && i < size && text[i]; i++) {
        if (col >= MESSAGE_LINE_WIDTH) {
            l = take_line(lines);
            l[0] = ' ';
            col = MESSAGE_TEXT_COLUMN;
        }
        l[col++] = text[i];
    }
}
