/* The data file on disk: where it lives, its name, and appending whole lines to it so that a
 * full disk or an unwritable directory never leaves half a line and never loses a record
 * while memory lasts. Library-internal; programs use the LOG_ calls of log.h. */
#ifndef KIV2_LOG_WRITER_H
#define KIV2_LOG_WRITER_H

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

namespace kiv2_log {

/* Where files go and what their names carry. */
struct Place {
    std::string dir;     /* created when missing */
    std::string station; /* "Disk;StationID"; may be empty */
    std::string prefix;  /* the program's prefix */
};

/* The file name for a file started at `start`: "<station>_<prefix>_<YYYYMMDDTHHMMSSZ>.csv",
 * and with `seq` above 0 "..._<seq>.csv". Characters other than letters, digits, '.', '-'
 * and '+' in the station id or the prefix become '_'. */
std::string file_name(const Place &place, time_t start, int seq);

/* Creates `dir` and its missing parents; FALSE with errno set when that fails. */
bool make_dirs(const std::string &dir);

/* One data file at a time. A new file is always created, never reopened: an existing name
 * gets a sequence suffix. Each file begins with the header text of the moment it is created.
 * Lines are complete ("...\n") and are written with one write() each batch; a short write is
 * cut back to its last complete line and the rest is kept. While the file cannot be written,
 * lines wait in memory (up to a bound, then the oldest go) and every later call retries. Each
 * change between writing and failing is reported once. A file removed while open is followed
 * by a new one. A file holds its header once, at its start: a file left without a record by a
 * write failure is removed when the writer moves on, and its lines go to the next file after
 * that file's own header. */
class Writer {
public:
    using Report = std::function<void(bool error, const std::string &text)>;
    using Header = std::function<std::string()>;
    static constexpr size_t max_pending = 8u << 20;

    Writer(Place place, Report report, Header header);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    /* Ends the current file (what it can still take goes there) and starts a new one named
     * after `start`. */
    void start(time_t start);
    /* Appends complete lines and writes out everything pending. */
    void add(const std::string &lines);
    /* Writes out what is pending and asks the system to put the file on the disk. */
    void flush();
    /* Writes out what it can, puts it on the disk and closes the file; no file until the
     * next start(). */
    void stop();

    bool started() const { return started_; }
    /* A file exists and holds its header: lines added now follow it. */
    bool file_open() const { return fd_ >= 0; }
    time_t start_time() const { return start_; }
    /* The path of the open file ("" when none is open). */
    const std::string &path() const { return path_; }
    size_t pending_bytes() const { return pending_.size(); }

private:
    bool ensure_open();
    bool repair();
    bool removed();
    bool push();
    void keep(const std::string &lines);
    void drop_header();
    void leave_file();
    void close_file();
    void fail(const std::string &text);
    void recovered();

    Place place_;
    Report report_;
    Header header_;
    bool started_ = false;
    time_t start_ = 0;
    std::string pending_; /* complete lines not yet in the file */
    int fd_ = -1;
    off_t size_ = 0;    /* bytes of complete lines in the file */
    size_t header_size_ = 0; /* the open file's header */
    size_t header_left_ = 0; /* the part of it not yet in the file, at the front of pending_ */
    bool dirty_ = false; /* the file ends in a part line that could not be cut off yet */
    std::string path_;
    bool failing_ = false;
    size_t dropped_ = 0;
};

} // namespace kiv2_log

#endif
