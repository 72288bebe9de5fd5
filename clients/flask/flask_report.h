/* The flask package's pure parts: the fill state that its status lines move, and the window
 * in which a menu dialogue looks for the device's prompts. Unit-tested on their own. */
#ifndef KIV2_CLIENT_FLASK_REPORT_H
#define KIV2_CLIENT_FLASK_REPORT_H

#include "netmsg.h"

#include <string>
#include <vector>

/* What the client keeps of the package: the state it publishes and the values of the
 * current fill that its record logs. */
typedef struct FLASK_state {
    NET_FLASK_Info info;
    int last_flask;        /* index of the current or last fill, logged as "Fn"; -1 none */
    double final_flow;     /* last flow read during the current fill */
    double final_pressure; /* last pressure read during the current fill */
} FLASK_state;

/* What a status line did. */
typedef enum FLASK_outcome {
    FLASK_FAULT = 0,  /* no banner, or a phrase that does not fit the state: comms drop */
    FLASK_UNCHANGED,  /* nothing to publish */
    FLASK_CHANGED,    /* the state changed: publish it */
    FLASK_FILL_ENDED  /* a fill ended at the time given: write its record, then publish */
} FLASK_outcome;

/* The state at start-up: no flask active, no fill time, flows and pressures missing. */
void FLASK_init_state(FLASK_state *s);
/* After a loss of comms: idle with no active flask, nothing of a current fill; the fill
 * times, flows and pressures stay. */
void FLASK_drop_state(FLASK_state *s);
/* Applies one status line received at `now`. */
FLASK_outcome FLASK_parse_line(FLASK_state *s, const char *line, FTIME now);

/* Element access to the packed arrays of NET_FLASK_Info, which may lie off a double's
 * alignment. `i` must be 0 to 11. */
double FLASK_get(const double *array, int i);
void FLASK_set(double *array, int i, double value);

/* The last bytes a device sent during one prompt wait, and the prompts looked for in them. */
class FLASK_prompt_window {
public:
    /* `list`: prompts separated by "\n" (at most the first 127 characters are read; empty
     * prompts are skipped). */
    explicit FLASK_prompt_window(const char *list);
    /* Adds bytes one by one; TRUE as soon as any prompt stands anywhere in the window (the
     * bytes after it are not looked at). */
    bool feed(const char *bytes, size_t n);

    static constexpr size_t SIZE = 256;

private:
    bool seen() const;
    std::vector<std::string> prompts_;
    char window_[SIZE];
    size_t used_ = 0;
};

#endif
