/* A queue of bytes read from the front and filled at the back, for the per-program buffers:
 * dropping from the front costs nothing until half the storage is dead, then it is compacted
 * once, so a full buffer at device speed does not copy itself for every read. */
#ifndef SERIALD_BYTE_QUEUE_H
#define SERIALD_BYTE_QUEUE_H

#include <algorithm>
#include <string>

class ByteQueue {
public:
    static constexpr size_t npos = std::string::npos;

    const char *data() const { return buf_.data() + head_; }
    size_t size() const { return buf_.size() - head_; }
    bool empty() const { return size() == 0; }
    void append(const char *bytes, size_t n) { buf_.append(bytes, n); }
    std::string substr(size_t pos, size_t n) const { return buf_.substr(head_ + pos, n); }
    /* Position of the first byte that is in `set`, npos when none. */
    size_t find_first_of(const std::string &set) const
    {
        size_t at = buf_.find_first_of(set, head_);
        return at == npos ? npos : at - head_;
    }
    void drop(size_t n)
    {
        head_ += std::min(n, size());
        if (head_ == buf_.size()) {
            buf_.clear();
            head_ = 0;
        } else if (head_ > buf_.size() / 2) {
            buf_.erase(0, head_);
            head_ = 0;
        }
    }
    /* Keeps the newest `max` bytes; TRUE when older ones were dropped. */
    bool keep_newest(size_t max)
    {
        if (size() <= max)
            return false;
        drop(size() - max);
        return true;
    }

private:
    std::string buf_;
    size_t head_ = 0;
};

#endif
