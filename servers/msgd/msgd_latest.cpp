// The latest store: the last state message (flags 3) each connected program broadcast of each
// type, handed to a program that asks for it when it joins.
#include "msgd.h"

#include <climits>

namespace msgd {

// Takes one copy out of both maps and gives its bytes back. The by_key_ entry goes last, since the
// lines before it still read its frame and seq.
void LatestStore::erase(std::map<Key, Entry>::iterator it)
{
    bytes_ -= it->second.frame->size();
    order_.erase(it->second.seq);
    by_key_.erase(it);
}

void LatestStore::store(uint64_t conn, const std::string &source, int type, const FramePtr &frame)
{
    Key key{conn, type};
    // The old copy goes before the room is checked, so a type already held can be replaced even
    // when max_copies_ is reached.
    if (auto it = by_key_.find(key); it != by_key_.end())
        erase(it);
    if (by_key_.size() >= max_copies_ || bytes_ + frame->size() > max_bytes_) {
        if (!full_reported_)
            LIBKIV_report("latest state full (%zu copies, %zu bytes): type %d from \"%s\" and "
                          "further state is not kept for programs that join later",
                          by_key_.size(), bytes_, type, source.c_str());
        full_reported_ = true;
        return;
    }
    if (full_reported_)
        LIBKIV_report("latest state has room again");
    full_reported_ = false;
    uint64_t seq = next_seq_++;
    by_key_[key] = Entry{frame, seq};
    // A newer copy gets a new seq and so moves to the end of the replay.
    order_[seq] = key;
    bytes_ += frame->size();
}

void LatestStore::forget(uint64_t conn)
{
    // INT_MIN sorts before every other type, so this finds the connection's first key.
    auto it = by_key_.lower_bound(Key{conn, INT_MIN});
    while (it != by_key_.end() && it->first.first == conn)
        erase(it++);
}

std::vector<FramePtr> LatestStore::replay() const
{
    std::vector<FramePtr> out;
    out.reserve(order_.size());
    for (const auto &[seq, key] : order_)
        out.push_back(by_key_.at(key).frame);
    return out;
}

} // namespace msgd
