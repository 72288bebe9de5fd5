// One connection of the message server: reading and checking frames, the bounded queue of
// frames to write.
#include "msgd.h"

#include "kivmsg_name.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace msgd {

namespace {

const unsigned LOGGED_BAD_FRAMES = 10;
const int READ_ROUNDS = 4; // reads per readiness, so one busy sender cannot starve the rest

} // namespace

Conn::Conn(int fd, uint64_t id, std::string peer, size_t limit, size_t *total)
    : fd_(fd), id_(id), peer_(std::move(peer)), limit_(limit), total_(total)
{
}

// Bytes still queued are given back to the shared total, which would otherwise count them for
// good. The connection owns its descriptor and closes it here.
Conn::~Conn()
{
    *total_ -= out_bytes_;
    if (bad_frames_ > LOGGED_BAD_FRAMES)
        LIBKIV_report("%s: %u frames refused in all", who().c_str(), bad_frames_);
    close(fd_);
}

std::string Conn::who() const
{
    std::string base = "connection " + std::to_string(id_) + " (" + peer_ + ")";
    return greeted ? "\"" + name + "\", " + base : base;
}

// Refusals 1 to 10 are logged, the tenth followed by the notice; from the eleventh on they are
// only counted, and the destructor logs the sum.
void Conn::bad_frame(const std::string &reason)
{
    bad_frames_++;
    if (bad_frames_ <= LOGGED_BAD_FRAMES)
        LIBKIV_report("%s: frame dropped: %s", who().c_str(), KIVMSG_printable(reason).c_str());
    if (bad_frames_ == LOGGED_BAD_FRAMES)
        LIBKIV_report("%s: further refused frames are counted, not logged", who().c_str());
}

// Frames decoded before the connection ended stay in `frames` even when this gives false, and
// read_frames hands them on before it reports the end.
bool Conn::read_chunk(std::vector<KIVMSG_frame> &frames, std::string &why)
{
    uint8_t buffer[65536];
    for (int round = 0; round < READ_ROUNDS; round++) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0) {
            why = std::string("read failed: ") + strerror(errno);
            return false;
        }
        if (n == 0) {
            if (decoder_.mid_frame())
                bad_frame("truncated frame at the end of the stream (" +
                          std::to_string(decoder_.frame_received()) + " of " +
                          std::to_string(decoder_.frame_expected()) + " bytes)");
            why = "closed";
            return false;
        }
        const uint8_t *at = buffer;
        size_t left = size_t(n);
        // One read may hold several frames or only part of one, so the buffer is decoded until the
        // decoder asks for more.
        for (;;) {
            KIVMSG_frame frame;
            std::string reason;
            KIVMSG_frame_decoder::Result r = decoder_.next(&at, &left, frame, reason);
            if (r == KIVMSG_frame_decoder::NEED_MORE)
                break;
            // Broken framing ends the connection, whereas a dropped or failed frame costs only
            // itself and decoding goes on with the next.
            if (r == KIVMSG_frame_decoder::BROKEN) {
                why = "broken framing: " + reason;
                return false;
            }
            if (r == KIVMSG_frame_decoder::DROPPED) {
                bad_frame(reason);
                continue;
            }
            // The greeting's name is judged as sent, before the check ends its text inside
            // the field.
            if (frame.type == MSG_SERVER_CLIENTHANDSHAKE && !greeted &&
                frame.data.size() == sizeof(NET_SERVER_ClientHandshake)) {
                const char *field = reinterpret_cast<const char *>(frame.data.data());
                // strnlen stops at the field's width, as a name that fills it has no terminating
                // zero.
                greeting_name = std::string(field, strnlen(field, KIVMSG_FRAME_NAME_SIZE));
            }
            if (!KIVMSG_frame_check(frame, reason)) {
                bad_frame(reason);
                continue;
            }
            frames.push_back(std::move(frame));
        }
        // A short read means the socket had no more for now, which spares a read that would only
        // give EAGAIN.
        if (size_t(n) < sizeof buffer)
            return true;
    }
    return true;
}

// The first reason stands. `why` must not be empty, because doomed() tests for a reason text. The
// descriptor stays open until the destructor.
void Conn::doom(const std::string &why)
{
    if (doom_reason_.empty())
        doom_reason_ = why;
    out_.clear();
    *total_ -= out_bytes_;
    out_bytes_ = 0;
    out_offset_ = 0;
}

void Conn::enqueue(const FramePtr &frame)
{
    if (doomed() || write_broken_)
        return;
    // The limit is on what the reader's socket does not take: write out before judging.
    if (out_bytes_ + frame->size() > limit_)
        flush();
    // A single frame larger than the limit dooms the reader even when its queue is empty.
    if (!doomed() && out_bytes_ + frame->size() > limit_) {
        doom("reader does not keep up: " + std::to_string(out_bytes_) +
             " bytes wait for it (limit " + std::to_string(limit_) + ")");
        return;
    }
    // The queue shares the frame's buffer instead of copying it, but the total counts its bytes
    // once for each queue that holds it.
    out_.push_back(frame);
    out_bytes_ += frame->size();
    *total_ += frame->size();
}

// Also gives true when the socket is full and frames remain; has_output() tells the two apart.
// out_bytes_ counts only unwritten bytes, so the part of the front frame already sent is not in
// it.
bool Conn::flush()
{
    while (!out_.empty() && !doomed() && !write_broken_) {
        iovec iov[64];
        int n_iov = 0;
        for (auto it = out_.begin(); it != out_.end() && n_iov < 64; ++it, ++n_iov) {
            // Only the front frame can be partly written, and out_offset_ is how much of it has
            // gone out.
            size_t skip = n_iov == 0 ? out_offset_ : 0;
            iov[n_iov].iov_base = const_cast<uint8_t *>((*it)->data() + skip);
            iov[n_iov].iov_len = (*it)->size() - skip;
        }
        msghdr msg = {};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(n_iov);
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE,
        // which by default would end the whole server.
        ssize_t n = sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0) {
            stop_writing(std::string("write failed: ") + strerror(errno));
            return false;
        }
        size_t done = size_t(n);
        out_bytes_ -= done;
        *total_ -= done;
        // Takes the written bytes off the front. With frames of 100, 50 and 80 bytes, offset 20
        // and 150 bytes written, the first uses 80 and the second 50, both are popped, and the
        // last 20 become the third's offset.
        while (done > 0) {
            size_t rest = out_.front()->size() - out_offset_;
            if (done < rest) {
                out_offset_ += done;
                break;
            }
            done -= rest;
            out_.pop_front();
            out_offset_ = 0;
        }
    }
    return !doomed();
}

// A peer that has closed its socket may still have frames waiting in ours: they are read to
// the end of the stream and delivered before the connection closes.
void Conn::stop_writing(const std::string &why)
{
    write_broken_ = true;
    if (doom_reason_.empty())
        write_error_ = why;
    out_.clear();
    *total_ -= out_bytes_;
    out_bytes_ = 0;
    out_offset_ = 0;
}

} // namespace msgd
