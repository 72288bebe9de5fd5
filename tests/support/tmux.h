// A program on a terminal of fixed size, run in a private tmux server: keys are sent in,
// the screen is read back as text. For tests of the programs that draw with curses.
#ifndef KIV2_TEST_TMUX_H
#define KIV2_TEST_TMUX_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kiv2test {

// One character of the screen and the attributes it is drawn in (colours are not followed).
struct ScreenCell {
    char c;
    bool bold, underline, reverse;
};
using ScreenCells = std::vector<std::vector<ScreenCell>>;

// The rows of a capture with escape sequences (tmux capture-pane -e), as cells.
ScreenCells parse_screen_cells(const std::string &escaped);

class TmuxSession {
public:
    TmuxSession();
    // Ends the server, the program with it, and removes the socket.
    ~TmuxSession();
    TmuxSession(const TmuxSession &) = delete;
    TmuxSession &operator=(const TmuxSession &) = delete;

    // Starts `argv` (argv[0] a path or a name on PATH) in a new session of cols x rows,
    // with `env` added to the test's own environment. Nothing else shares the server.
    bool start(const std::vector<std::string> &argv,
               const std::map<std::string, std::string> &env = {}, int cols = 80,
               int rows = 24);
    // Keys by tmux's names: "Enter", "Escape", "Tab", "BTab", "Down", "C-h", "M-x", "F1".
    bool send_keys(const std::vector<std::string> &keys);
    // Text typed as it is, character by character.
    bool send_text(const std::string &text);
    // Appends every byte the program writes to its terminal from now on to `path` (a path
    // without quotes), escape sequences included.
    bool pipe_output(const std::string &path);
    // Changes the terminal's size; the program gets SIGWINCH as from a real terminal.
    bool resize(int cols, int rows);
    // The screen as text: one line per row, trailing blanks removed.
    std::string screen();
    // The screen with its attributes, one row of cells per screen row.
    ScreenCells cells();
    bool wait_for_text(const std::string &text, double timeout = 20.0);
    bool wait_for_screen(const std::function<bool(const std::string &)> &condition,
                         double timeout = 20.0);
    // Presses ESC until `text` is off the screen: a window that appeared meanwhile may take
    // the first one. When an ESC that nothing took opened a menu (it shows `menu`), one more
    // ESC closes it.
    bool escape_until_gone(const std::string &text, const std::string &menu);
    // While the program runs; after it ended, its exit status (-1 while it runs).
    bool running();
    int wait_exit(double timeout = 20.0);
    void kill();
    // What the last failing tmux command printed, for test messages.
    const std::string &last_error() const { return last_error_; }

private:
    bool tmux(const std::vector<std::string> &args, std::string *out = nullptr);
    std::string pane_format(const std::string &format);

    std::string dir_, socket_;
    bool started_ = false;
    std::string last_error_;
};

} // namespace kiv2test

#endif
