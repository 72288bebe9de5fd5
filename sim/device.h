/* The simulated device: its profile (values, reply rules, streams, line end), its faults, the
 * bytes it received and the output it has scheduled, and the driver that decides replies. */
#ifndef SIM_DEVICE_H
#define SIM_DEVICE_H

#include "pty_device.h"
#include "template.h"

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

/* What the device sends for one event: lines (each followed by the line end) or raw bytes. */
struct Emission {
    std::vector<Template> parts;
    bool eol = true;
};

struct Rule {
    bool is_regex = false;
    std::string literal;
    std::regex re;
    std::string source; /* as written, for messages */
    Emission reply;
    double delay = -1; /* seconds before the reply; < 0: the device's own reply delay */
};

struct Stream {
    double period = 1;
    double next = 0;
    Emission emission;
};

struct Faults {
    bool silent = false;  /* sends nothing */
    bool garbage = false; /* every line's text replaced by random printable bytes */
    bool bad_checksums = false;
    size_t truncate = 0;  /* every output cut to this many bytes; 0: off */
    double drip = 0;      /* seconds between the bytes of an output; 0: all at once */
};

class Device;

/* Per-instrument logic: one row per driver. The table-driven "rules" driver serves every
 * profile that needs no bespoke code; a protocol that does adds its own row. */
struct SimDriver {
    const char *name;
    /* New bytes were appended to d.input: consume what is understood, schedule replies. */
    void (*on_input)(Device &d, double now);
    /* Called every pass: unsolicited output that is due. */
    void (*on_tick)(Device &d, double now);
    /* When the driver's own unsolicited output next falls due (NULL: it has none). */
    double (*next_due)(const Device &d) = nullptr;
};
const SimDriver *sim_find_driver(const std::string &name);

/* Takes the next command ended by "\r" out of `input` into `command`, without its leading
 * line feeds and blanks (what a terminal sends before a command). FALSE when no whole
 * command has come yet. */
bool sim_next_cr_command(std::string &input, std::string &command);

class Device {
public:
    Device();

    /* Profile. */
    std::string eol = "\r\n";
    SimValues values;
    std::vector<Rule> rules;
    std::vector<Stream> streams;
    DWORD baud = 0; /* the only speed it talks at; 0: any */
    double reply_delay = 0; /* the instrument's own time to answer, before its reply leaves */
    const SimDriver *driver;
    std::mt19937 rng;

    Faults faults;
    PtyDevice pty;
    std::string input;    /* received and not yet consumed */
    std::string received; /* everything received since start or the last "clear" */
    size_t sent = 0;
    bool quit = false;

    /* Bytes arrived from the port. */
    void on_bytes(const std::string &bytes, double now);
    void tick(double now);
    /* Renders an emission with the faults applied and schedules it at `due`. */
    void emit(const Emission &e, const std::vector<std::string> *captures, double due);
    /* Schedules bytes as they are (a "send" command). */
    void schedule(const std::string &bytes, double due);
    /* Writes what is due; gives the time the next output is due (or a huge value). Output
     * leaves at the pace of the line: one output after the other, each written once its last
     * byte would have crossed a line at the applied settings. */
    double write_due(double now);
    /* Seconds one character takes on the line at the applied settings; 0 when unknown. */
    double char_time() const;
    double next_stream_due() const;
    bool speed_matches() const;
    /* Logs the line settings when they differ from the last ones seen. */
    void note_settings();
    std::string settings_text() const;

private:
    std::string garble(size_t n);
    void drop_first();
    std::multimap<double, std::string> output_;
    size_t pending_ = 0;       /* bytes in output_ */
    bool overflowing_ = false; /* output is being dropped for a full queue */
    bool sending_ = false;     /* the first output is on the line */
    double sent_at_ = 0;       /* when it has crossed the line */
    double line_free_ = 0;     /* when the line is free again */
    std::string last_settings_;
};

#endif
