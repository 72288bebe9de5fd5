/* The buffer logger's ring of the latest photometer averages and the CSV file it rewrites from
 * it. Pure: no bus, no configuration; the program (orba_bufferlogger.cpp) feeds it. */
#ifndef KIV2_ORBA_BUFFER_H
#define KIV2_ORBA_BUFFER_H

#include "consts.h"

#include <cstdlib>
#include <memory>
#include <string>

/* How a missing value is written. */
typedef enum ORBABUF_mvc_mode {
    MVCM_NORMAL = 0, /* the column's fixed placeholder (",9999.99") */
    MVCM_BLANK = 1,  /* an empty column */
    MVCM_ZERO = 2,   /* zeros in the column's format (",0000.00") */
    MVCM_ZERORAW = 3 /* a single zero */
} ORBABUF_mvc_mode;

/* "MVCMode", compared without case; NULL and unknown words give MVCM_NORMAL. */
ORBABUF_mvc_mode ORBABUF_parse_mvc_mode(const char *text);

/* One buffered average. Missing values are MISSING_VALUE. */
typedef struct BUFFER_ENTRY {
    FTIME start_time = 0;
    DWORD system_flags = 0; /* the station's system flags in force when it arrived */
    DWORD orba_flags = 0;   /* the photometer's latest instrument flags then */
    double ba[3] = {};      /* absorption coefficients blue, green, red, m^-1 */
    double ir[3] = {};      /* transmittances blue, green, red */
    double Q = 0;           /* flow */
    double T_sample = 0;
    double T_case = 0;
} BUFFER_ENTRY;

/* The ring: grows to its capacity, then overwrites its oldest entry. */
class ORBABUF_ring {
public:
    /* Throws std::bad_alloc when the capacity (at least 1) cannot be had. The entries are
     * zeroed pages, not written, so a large ring costs memory only as it fills. */
    explicit ORBABUF_ring(size_t capacity);
    void add(const BUFFER_ENTRY &e);
    size_t size() const { return n_; }
    /* The i-th entry, oldest first. */
    const BUFFER_ENTRY &at(size_t i) const;

private:
    struct release {
        void operator()(BUFFER_ENTRY *p) const { free(p); }
    };
    std::unique_ptr<BUFFER_ENTRY[], release> entries_;
    size_t capacity_;
    size_t n_ = 0;    /* entries in use */
    size_t next_ = 0; /* position of the next entry; once full, also the oldest */
};

extern const char ORBABUF_HEADER[];

/* One CSV row, ended by "\n". */
std::string ORBABUF_format_row(const BUFFER_ENTRY &e, ORBABUF_mvc_mode mode);
/* The whole file: the header, then the rows oldest first. */
std::string ORBABUF_format_file(const ORBABUF_ring &ring, ORBABUF_mvc_mode mode);

/* Replaces `path` with `text` in one step: a temporary file in the same directory, every write
 * and the close checked, then renamed over it. On failure the old file stays, the temporary is
 * removed, and `error` holds the system's error text. */
bool ORBABUF_replace_file(const std::string &path, const std::string &text, std::string &error);

#endif
