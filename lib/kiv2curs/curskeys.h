// Key decoding: the codes curses delivers, one pass of pending keys at a time, turned into
// the codes the programs dispatch on (ALT as 0x10000 + c, reverse tab as 0x20001).
// Pure logic, no curses calls, so any byte sequence can be checked.
#ifndef KIV2_CURSKEYS_H
#define KIV2_CURSKEYS_H

#include <vector>

namespace curskeys {

class Decoder {
public:
    // One code as read; the decoded keys it completes are appended to `out`.
    void feed(int code, std::vector<int> &out);
    // The pass has no more keys: a pending ESC is a lone ESC.
    void flush(std::vector<int> &out);

private:
    enum class State { NORMAL, ESC, ESC_BRACKET };
    State state_ = State::NORMAL;
};

// The decoded keys of one pass of raw codes.
std::vector<int> decode(const std::vector<int> &codes);

} // namespace curskeys

#endif
