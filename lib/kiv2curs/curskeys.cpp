// Key decoding and the reading of every pending key from the terminal.
#include "curskeys.h"

#include "cursdialog.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

namespace curskeys {

// Enough for any burst an operator or a paste produces; the rest waits for the next pass.
constexpr int MAX_KEYS_PER_PASS = 4096;

namespace {
constexpr int ESC = 27;
} // namespace

void Decoder::feed(int code, std::vector<int> &out)
{
    switch (state_) {
    case State::NORMAL:
        break;
    case State::ESC:
        if (code == '[') {
            state_ = State::ESC_BRACKET;
            return;
        }
        if (code == ESC) {
            out.push_back(ESC); // ESC ESC: two lone ESCs, the second may still start ALT
            return;
        }
        state_ = State::NORMAL;
        if (code >= 0 && code <= 0xFF) {
            out.push_back(CURSKEYS_ALT(code));
            return;
        }
        out.push_back(ESC); // ESC before a curses key code: both as they are
        break;
    case State::ESC_BRACKET:
        state_ = State::NORMAL;
        if (code == 'Z') {
            out.push_back(CURSKEYS_BACKTAB);
            return;
        }
        out.push_back(CURSKEYS_ALT('['));
        break;
    }
    if (code == ESC)
        state_ = State::ESC;
    else
        out.push_back(code == KEY_BTAB ? CURSKEYS_BACKTAB : code);
}

void Decoder::flush(std::vector<int> &out)
{
    if (state_ == State::ESC)
        out.push_back(ESC);
    else if (state_ == State::ESC_BRACKET)
        out.push_back(CURSKEYS_ALT('['));
    state_ = State::NORMAL;
}

std::vector<int> decode(const std::vector<int> &codes)
{
    Decoder dec;
    std::vector<int> out;
    for (int c : codes)
        dec.feed(c, out);
    dec.flush(out);
    return out;
}

} // namespace curskeys

BOOL CURSKEYS_handle_keys(CURSKEYS_key_callback raw_cb, CURSKEYS_key_callback key_cb)
{
    if (!is_nodelay(stdscr))
        nodelay(stdscr, TRUE);
    if (!is_keypad(stdscr))
        keypad(stdscr, TRUE);
    curskeys::Decoder dec;
    std::vector<int> keys;
    auto deliver = [&] {
        for (int k : keys)
            if (key_cb)
                key_cb(k);
        keys.clear();
    };
    int n = 0;
    for (int code; n < curskeys::MAX_KEYS_PER_PASS && (code = getch()) != ERR; ++n) {
        if (raw_cb)
            raw_cb(code);
        dec.feed(code, keys);
        deliver();
    }
    dec.flush(keys);
    deliver();
    return n > 0 ? TRUE : FALSE;
}

BOOL CURSKEYS_wait_key(double seconds)
{
    return UTIL_fsleep_fd(seconds, STDIN_FILENO);
}

BOOL CURSKEYS_terminal_lost(void)
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) < 0)
        return FALSE;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? TRUE : FALSE;
}
