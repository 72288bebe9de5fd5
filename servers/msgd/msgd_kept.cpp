// The kept messages: the last copy per type, source and destination of every message whose
// flags ask for keeping, replayed to programs that connect later.
#include "msgd.h"

namespace msgd {

void KeptStore::store(int type, uint32_t flags, const std::string &source, const std::string &dest,
                      const FramePtr &frame)
{
    Key key{type, source, dest};
    auto it = by_key_.find(key);
    if (it != by_key_.end()) {
        order_.erase(it->second.seq);
        by_key_.erase(it);
    }
    if (by_key_.size() >= limit_) {
        auto oldest = order_.begin();
        LIBKIV_report("more than %zu kept messages: the oldest (type %d from \"%s\") is forgotten", limit_,
            std::get<0>(oldest->second), std::get<1>(oldest->second).c_str());
        by_key_.erase(oldest->second);
        order_.erase(oldest);
    }
    uint64_t seq = next_seq_++;
    by_key_[key] = Entry{flags, frame, seq};
    order_[seq] = key;
}

std::vector<FramePtr> KeptStore::replay_for(const std::string &name) const
{
    std::vector<FramePtr> out;
    for (const auto &[seq, key] : order_) {
        const Entry &e = by_key_.at(key);
        const std::string &dest = std::get<2>(key);
        if (dest.empty() || dest == name || (e.flags & 1))
            out.push_back(e.frame);
    }
    return out;
}

} // namespace msgd
