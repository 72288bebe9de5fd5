/* The data file on disk: naming, creating without ever overwriting, and appending whole lines
 * with the failures of a full disk or a lost directory reported once and retried. */
#include "log_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv2_log {

namespace {

std::string safe_part(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '+';
        if (!ok)
            c = '_';
    }
    return out;
}

std::string errno_text(int err)
{
    return strerror(err);
}

} // namespace

std::string file_name(const Place &place, time_t start, int seq)
{
    struct tm tm;
    char stamp[32] = "00000000T000000Z";
    if (gmtime_r(&start, &tm))
        strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string name;
    if (!place.station.empty())
        name = safe_part(place.station) + "_";
    name += place.prefix.empty() ? std::string("kiv2") : safe_part(place.prefix);
    name += std::string("_") + stamp;
    if (seq > 0)
        name += "_" + std::to_string(seq);
    return name + ".csv";
}

bool make_dirs(const std::string &dir)
{
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    for (size_t pos = 1;; ++pos) {
        pos = dir.find('/', pos);
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (pos == std::string::npos)
            break;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

Writer::Writer(Place place, Report report, Header header)
    : place_(std::move(place)), report_(std::move(report)), header_(std::move(header))
{
}

Writer::~Writer()
{
    stop();
}

void Writer::start(time_t start)
{
    /* Lines the old file cannot take go to the new one after its header: each carries its
     * own time, so nothing is lost by the move. */
    if (started_) {
        push();
        leave_file();
    }
    close_file();
    started_ = true;
    start_ = start;
    push();
}

void Writer::add(const std::string &lines)
{
    keep(lines);
    push();
}

void Writer::flush()
{
    if (!push() || fd_ < 0)
        return;
    if (fdatasync(fd_) != 0 && errno != EINVAL)
        fail("cannot flush data file " + path_ + ": " + errno_text(errno));
}

void Writer::stop()
{
    if (!started_)
        return;
    if (push() && fd_ >= 0)
        fdatasync(fd_);
    std::string where = path_.empty() ? place_.dir : path_;
    leave_file();
    if (!pending_.empty() && report_)
        report_(true, std::to_string(pending_.size()) + " bytes of records could not be written (" +
                          where + ")");
    pending_.clear();
    close_file();
    started_ = false;
}

/* Keeps lines for the file. Past the bound the oldest complete lines go, counted, so a
 * long outage costs the oldest records instead of the program's memory. */
void Writer::keep(const std::string &lines)
{
    pending_ += lines;
    if (pending_.size() <= max_pending)
        return;
    size_t cut = pending_.find('\n', pending_.size() - max_pending - 1);
    cut = (cut == std::string::npos) ? pending_.size() : cut + 1;
    for (size_t i = 0; i < cut; ++i)
        dropped_ += pending_[i] == '\n';
    pending_.erase(0, cut);
}

bool Writer::ensure_open()
{
    if (fd_ >= 0)
        return true;
    if (!make_dirs(place_.dir)) {
        fail("cannot create data directory " + place_.dir + ": " + errno_text(errno));
        return false;
    }
    for (int seq = 0; seq < 10000; ++seq) {
        std::string path = place_.dir + "/" + file_name(place_, start_, seq);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            fd_ = fd;
            size_ = 0;
            dirty_ = false;
            path_ = path;
            std::string header = header_ ? header_() : std::string();
            pending_.insert(0, header);
            header_left_ = header_size_ = header.size();
            return true;
        }
        if (errno != EEXIST) {
            fail("cannot create data file " + path + ": " + errno_text(errno));
            return false;
        }
    }
    fail("cannot create data file in " + place_.dir + ": every sequence number is taken");
    return false;
}

/* Cuts off a part line left by an earlier short write. */
bool Writer::repair()
{
    if (!dirty_)
        return true;
    if (ftruncate(fd_, size_) != 0) {
        fail("cannot cut back data file " + path_ + ": " + errno_text(errno));
        return false;
    }
    dirty_ = false;
    return true;
}

/* A file that someone removed takes records into nowhere: it is left for a new one. */
bool Writer::removed()
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_nlink > 0)
        return false;
    if (report_)
        report_(true, "data file " + path_ + " was removed; a new file is started");
    drop_header();
    close_file();
    return true;
}

bool Writer::push()
{
    if (!started_)
        return false;
    removed();
    if (pending_.empty() && fd_ >= 0)
        return true;
    if (!ensure_open() || !repair())
        return false;
    ssize_t n;
    do
        n = write(fd_, pending_.data(), pending_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        fail("cannot write data file " + path_ + ": " + errno_text(errno));
        return false;
    }
    if (size_t(n) == pending_.size()) {
        size_ += n;
        header_left_ = 0;
        pending_.clear();
        recovered();
        return true;
    }
    /* A short write: keep the complete lines that made it, cut off the part line. */
    size_t last = pending_.rfind('\n', size_t(n) - (n > 0));
    size_t whole = (n == 0 || last == std::string::npos) ? 0 : last + 1;
    if (whole < size_t(n)) {
        dirty_ = true;
        if (ftruncate(fd_, size_ + off_t(whole)) == 0)
            dirty_ = false;
    }
    size_ += off_t(whole);
    header_left_ -= std::min(header_left_, whole);
    pending_.erase(0, whole);
    fail("cannot write data file " + path_ + ": disk full or file size limit reached");
    return false;
}

/* The part of the file's header it never got stays with the file: the next file begins with
 * a header of its own. */
void Writer::drop_header()
{
    pending_.erase(0, header_left_);
    header_left_ = header_size_ = 0;
}

/* Before the layer moves on from the open file: a file that a write failure left without a
 * single record is removed, since its records go to the next file. */
void Writer::leave_file()
{
    if (fd_ < 0)
        return;
    bool left_empty = size_ <= off_t(header_size_) && (header_left_ > 0 || !pending_.empty());
    drop_header();
    if (!left_empty)
        return;
    if (unlink(path_.c_str()) == 0) {
        if (report_)
            report_(true, "data file " + path_ + " removed: no record could be written to it");
    } else if (report_) {
        report_(true, "data file " + path_ + " holds no record and cannot be removed: " +
                          errno_text(errno));
    }
}

void Writer::close_file()
{
    if (fd_ >= 0) {
        if (dirty_ && ftruncate(fd_, size_) != 0 && report_)
            report_(true, "data file " + path_ + " ends in a part line: " + errno_text(errno));
        close(fd_);
    }
    fd_ = -1;
    dirty_ = false;
    path_.clear();
}

void Writer::fail(const std::string &text)
{
    if (failing_)
        return;
    failing_ = true;
    if (report_)
        report_(true, text + "; records are kept and retried at the next record");
}

void Writer::recovered()
{
    if (!failing_)
        return;
    failing_ = false;
    std::string text = "data file " + path_ + " written again";
    if (dropped_)
        text += "; " + std::to_string(dropped_) + " records lost while it could not be written";
    dropped_ = 0;
    if (report_)
        report_(false, text);
}

} // namespace kiv2_log
