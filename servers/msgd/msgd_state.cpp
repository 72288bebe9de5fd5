// The state file: the kept messages that their senders read back after their own restart
// (flags 15), so that they outlive a restart of the server or of the machine.
//
// The file is one header line, "KIV2 msgd state 1 bytes=N crc=XXXX", then N bytes of frames
// as they travel on the bus; the CRC (CRC-16/MODBUS, hexadecimal) covers those N bytes. It is
// written whole to a temporary file, synced and renamed over the old one, so a reader finds
// either the old state or the new one, never a part.
#include "msgd.h"

#include "crc16.h"
#include "rundir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace msgd {

namespace {

const char MAGIC[] = "KIV2 msgd state 1";
const size_t MAX_STATE_BYTES = 64u << 20;

std::string errno_text(const std::string &what)
{
    return what + ": " + strerror(errno);
}

bool write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string header_of(const std::string &body)
{
    char line[80];
    snprintf(line, sizeof line, "%s bytes=%zu crc=%04x\n", MAGIC, body.size(),
             unsigned(CRC16_calccrc(body.data(), body.size())));
    return line;
}

} // namespace

bool state_write(const std::string &path, const std::vector<FramePtr> &frames, std::string &why)
{
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !RUNDIR_make(path.substr(0, slash), why))
        return false;
    std::string body;
    for (const FramePtr &f : frames)
        body.append(reinterpret_cast<const char *>(f->data()), f->size());
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = errno_text("cannot create " + temp);
        return false;
    }
    bool ok = write_all(fd, header_of(body)) && write_all(fd, body) && fsync(fd) == 0;
    if (!ok)
        why = errno_text("cannot write " + temp);
    if (close(fd) != 0 && ok) {
        why = errno_text("cannot write " + temp);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        why = errno_text("cannot rename " + temp + " to " + path);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool state_read(const std::string &path, std::vector<KIVMSG_frame> &frames, std::string &why)
{
    frames.clear();
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp && errno == ENOENT)
        return true; // a first start: nothing kept yet
    if (!fp) {
        why = errno_text("cannot open");
        return false;
    }
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0 && text.size() <= MAX_STATE_BYTES)
        text.append(chunk, n);
    bool read_error = ferror(fp);
    fclose(fp);
    if (read_error) {
        why = "cannot read it";
        return false;
    }
    size_t eol = text.find('\n');
    std::string body = eol == std::string::npos ? "" : text.substr(eol + 1);
    if (eol == std::string::npos || text.substr(0, eol + 1) != header_of(body)) {
        why = "its header or check sum does not match its contents";
        return false;
    }
    KIVMSG_frame_decoder decoder;
    const uint8_t *at = reinterpret_cast<const uint8_t *>(body.data());
    size_t left = body.size();
    KIVMSG_frame frame;
    std::string reason;
    for (KIVMSG_frame_decoder::Result r;
         (r = decoder.next(&at, &left, frame, reason)) != KIVMSG_frame_decoder::NEED_MORE;) {
        if (r != KIVMSG_frame_decoder::FRAME || !KIVMSG_frame_check(frame, reason)) {
            why = "a kept message is damaged: " + reason;
            return false;
        }
        frames.push_back(std::move(frame));
        frame = KIVMSG_frame();
    }
    if (decoder.mid_frame()) {
        why = "its last kept message is cut short";
        return false;
    }
    return true;
}

} // namespace msgd
