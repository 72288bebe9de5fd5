// The kept messages: the last copy per type, source and destination of every message whose
// flags ask for keeping, replayed to programs that connect later; flags-15 copies also in the
// state file.
#include "msgd.h"

namespace msgd {

namespace {

// Flag bit 3 (flags 15): the sender reads the message back after its own restart.
const uint32_t DURABLE_FLAG = 8;

} // namespace

void KeptStore::use_state_file(const std::string &path)
{
    state_path_ = path;
    std::vector<KIVMSG_frame> frames;
    std::string why;
    if (!state_read(path, frames, why)) {
        LIBKIV_report("state file %s not used: %s", path.c_str(), why.c_str());
        return;
    }
    loading_ = true;
    for (const KIVMSG_frame &f : frames) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        KIVMSG_frame_encode(*bytes, f.type, f.flags, f.source, f.dest, f.dsname, f.data.data(),
                            f.data.size());
        store(f.type, f.flags, f.source, f.dest, bytes);
    }
    loading_ = false;
    if (!frames.empty())
        LIBKIV_report("%zu kept messages taken back from %s", frames.size(), path.c_str());
}

void KeptStore::save_changes()
{
    if (!changed_ || state_path_.empty())
        return;
    changed_ = false;
    std::vector<FramePtr> frames;
    for (const auto &[seq, key] : order_)
        if (auto it = durable_.find(key); it != durable_.end())
            frames.push_back(it->second);
    std::string why;
    bool ok = state_write(state_path_, frames, why);
    // Said once per change, not for every message while the disk stays full.
    if (!ok && !save_failed_)
        LIBKIV_report("state file not saved: %s; kept messages of flags 15 may not outlive a restart",
                      why.c_str());
    if (ok && save_failed_)
        LIBKIV_report("state file %s saved again", state_path_.c_str());
    save_failed_ = !ok;
}

void KeptStore::store(int type, uint32_t flags, const std::string &source, const std::string &dest,
                      const FramePtr &frame)
{
    Key key{type, source, dest};
    auto it = by_key_.find(key);
    if (it != by_key_.end()) {
        order_.erase(it->second.seq);
        by_key_.erase(it);
    }
    bool durable_changed = false;
    if (by_key_.size() >= limit_) {
        auto oldest = order_.begin();
        LIBKIV_report("more than %zu kept messages: the oldest (type %d from \"%s\") is forgotten", limit_,
            std::get<0>(oldest->second), std::get<1>(oldest->second).c_str());
        durable_changed = durable_.erase(oldest->second) > 0;
        by_key_.erase(oldest->second);
        order_.erase(oldest);
    }
    uint64_t seq = next_seq_++;
    by_key_[key] = Entry{flags, frame, seq};
    order_[seq] = key;
    if (flags & DURABLE_FLAG) {
        FramePtr &copy = durable_[key];
        durable_changed = durable_changed || !copy || *copy != *frame;
        copy = frame;
    }
    if (durable_changed && !loading_)
        changed_ = true;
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
