// A program on a terminal of fixed size in a private tmux server, driven by keys and read
// back from the screen.
#include "tmux.h"

#include "harness.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kiv2test {

namespace {

const char *const SESSION = "main";

// The test's environment without TMUX, so that a test run from inside tmux starts its own
// server instead of talking to the one it runs in.
std::vector<std::string> own_environment()
{
    // The "=" belongs to the comparison: a variable that merely begins with TMUX, such as
    // TMUX_TMPDIR, is kept.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "TMUX=", 5) != 0)
            env.emplace_back(*e);
    return env;
}

std::vector<char *> c_strings(std::vector<std::string> &v)
{
    // The pointers refer into the strings of v, so v must stay alive and unchanged while they are
    // used. The closing null is what the spawn call takes as the end of the list.
    std::vector<char *> out;
    for (auto &s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

TmuxSession::TmuxSession()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiv2-tmux-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp: " + std::string(strerror(errno)));
    dir_ = pattern;
    socket_ = dir_ + "/socket";
}

TmuxSession::~TmuxSession()
{
    // The server goes first, then the files: rmdir removes the directory only when it is empty,
    // and kill() takes the socket away.
    kill();
    unlink((dir_ + "/output").c_str());
    rmdir(dir_.c_str());
}

// Runs one tmux client command on the private socket. Its output goes through a file: the
// server it may start must not hold a pipe of ours open.
bool TmuxSession::tmux(const std::vector<std::string> &args, std::string *out)
{
    std::string out_path = dir_ + "/output";
    // The socket path keeps these commands away from the user's own tmux server, and the empty
    // configuration keeps personal settings from changing what the tests see.
    std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = own_environment();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This must follow the opening of descriptor 1, so that error messages land in the same file
    // as the output and can go into last_error_.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid;
    // The temporary pointer arrays last until the end of this full expression, which is long
    // enough for the spawn. The error comes back as the result, so rc and not errno goes to
    // strerror.
    int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, c_strings(argv).data(),
                          c_strings(env).data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        last_error_ = "cannot start tmux: " + std::string(strerror(rc));
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would be read before the client
    // had ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Read after the client has exited, when its output is complete.
    std::string text = read_file(out_path);
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok)
        last_error_ = "tmux " + (args.empty() ? std::string() : args[0]) + ": " + text;
    // Filled on failure too, so callers must check the result before they use the text.
    if (out)
        *out = text;
    return ok;
}

bool TmuxSession::start(const std::vector<std::string> &argv,
                        const std::map<std::string, std::string> &env, int cols, int rows)
{
    // The whole window is the program's terminal (no status line), and a program that ends
    // leaves its pane, so its last screen and exit status can still be read.
    std::vector<std::string> args = {"start-server", ";", "set-option", "-g", "status", "off",
                                     ";", "set-option", "-g", "remain-on-exit", "on", ";",
                                     "new-session", "-d", "-s", SESSION, "-x",
                                     std::to_string(cols), "-y", std::to_string(rows)};
    for (const auto &[name, value] : env) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    // Ends tmux's own options, so that arguments of the program that start with a dash reach the
    // program.
    args.push_back("--");
    args.insert(args.end(), argv.begin(), argv.end());
    started_ = tmux(args);
    return started_;
}

bool TmuxSession::send_keys(const std::vector<std::string> &keys)
{
    std::vector<std::string> args = {"send-keys", "-t", SESSION};
    args.insert(args.end(), keys.begin(), keys.end());
    return tmux(args);
}

bool TmuxSession::send_text(const std::string &text)
{
    // With -l the text is not looked up as key names: "Enter" types five letters. The "--" lets a
    // text begin with a dash.
    return tmux({"send-keys", "-t", SESSION, "-l", "--", text});
}

bool TmuxSession::pipe_output(const std::string &path)
{
    // The path is put between single quotes in a shell command, and a quote within it would end
    // the quoting early.
    if (path.find('\'') != std::string::npos) {
        last_error_ = "pipe_output: a path with a quote: " + path;
        return false;
    }
    return tmux({"pipe-pane", "-o", "-t", SESSION, "cat >> '" + path + "'"});
}

bool TmuxSession::resize(int cols, int rows)
{
    return tmux({"resize-window", "-t", SESSION, "-x", std::to_string(cols), "-y",
                 std::to_string(rows)});
}

std::string TmuxSession::screen()
{
    std::string out;
    if (!tmux({"capture-pane", "-p", "-t", SESSION}, &out))
        return {};
    return out;
}

ScreenCells TmuxSession::cells()
{
    std::string out;
    if (!tmux({"capture-pane", "-p", "-e", "-t", SESSION}, &out))
        return {};
    return parse_screen_cells(out);
}

namespace {

// Applies the parameters of one SGR sequence ("1;4", "0", "38;5;12") to the attributes.
void apply_sgr(const std::string &params, ScreenCell &attr)
{
    std::vector<int> codes;
    size_t start = 0;
    for (;;) {
        size_t end = params.find(';', start);
        std::string p = params.substr(start, end == std::string::npos ? end : end - start);
        // An empty parameter means 0, so a bare "ESC[m" resets the attributes just as "ESC[0m"
        // does.
        codes.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (size_t k = 0; k < codes.size(); k++) {
        switch (codes[k]) {
        case 0: attr.bold = attr.underline = attr.reverse = false; break;
        case 1: attr.bold = true; break;
        case 4: attr.underline = true; break;
        case 7: attr.reverse = true; break;
        case 22: attr.bold = false; break;
        case 24: attr.underline = false; break;
        case 27: attr.reverse = false; break;
        case 38:
        // Colour arguments must be skipped or they would be read as attributes: the last 4 of
        // "38;5;4" would switch underline on. The form "38;5;n" has two arguments after the 38,
        // "38;2;r;g;b" has four.
        case 48: k += k + 1 < codes.size() && codes[k + 1] == 2 ? 4 : 2; break;
        default: break;
        }
    }
}

} // namespace

ScreenCells parse_screen_cells(const std::string &text)
{
    // Rows are opened by newlines, so a text that ends in one yields an empty last row.
    ScreenCells rows(1);
    // The attributes carry over from cell to cell and across newlines until a sequence changes
    // them.
    ScreenCell attr = {' ', false, false, false};
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\n') {
            rows.emplace_back();
        } else if (c == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
            // The first character that is no parameter is the sequence's final letter. If the text
            // ends before it, parsing stops and the cells so far are returned.
            size_t end = text.find_first_not_of("0123456789;?", i + 2);
            if (end == std::string::npos)
                break;
            if (text[end] == 'm')
                apply_sgr(text.substr(i + 2, end - i - 2), attr);
            // The loop's own increment then steps past the final letter, also for sequences other
            // than "m", which are dropped.
            i = end;
        } else if (c == '\033') {
            i++; // a two-character sequence (character set shifts)
        } else if ((unsigned char)c >= 0x20) {
            // Cells are made per byte, so a UTF-8 character of three bytes takes three cells and
            // shifts the later columns of its row.
            attr.c = c;
            rows.back().push_back(attr);
        }
    }
    return rows;
}

bool TmuxSession::wait_for_text(const std::string &text, double timeout)
{
    return wait_for_screen([&](const std::string &s) { return s.find(text) != std::string::npos; },
                           timeout);
}

bool TmuxSession::wait_for_screen(const std::function<bool(const std::string &)> &condition,
                                  double timeout)
{
    return wait_until([&] { return condition(screen()); }, timeout, 0.02);
}

bool TmuxSession::escape_until_gone(const std::string &text, const std::string &menu)
{
    auto gone = [&](const std::string &s) { return s.find(text) == std::string::npos; };
    // Each round presses ESC once and gives the screen up to two seconds to change before another
    // press, so a slow redraw is less likely to get a surplus ESC.
    if (!wait_until([&] { return send_keys({"Escape"}) && wait_for_screen(gone, 2.0); }, 20.0,
                    0.0))
        return false;
    return screen().find(menu) == std::string::npos || send_keys({"Escape"});
}

std::string TmuxSession::pane_format(const std::string &format)
{
    std::string out;
    if (!tmux({"display-message", "-p", "-t", SESSION, format}, &out))
        return {};
    // The trailing newline has to go, since callers compare the whole text with "0" or "1".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool TmuxSession::running()
{
    return started_ && pane_format("#{pane_dead}") == "0";
}

int TmuxSession::wait_exit(double timeout)
{
    // The pane outlives its program because start() sets remain-on-exit, which is what lets the
    // dead flag and the status be read here.
    if (!started_ || !wait_until([&] { return pane_format("#{pane_dead}") == "1"; }, timeout))
        return -1;
    std::string status = pane_format("#{pane_dead_status}");
    // An empty status gives -1, because atoi would turn it into 0 and make it look like success.
    return status.empty() ? -1 : std::atoi(status.c_str());
}

void TmuxSession::kill()
{
    // Makes a repeated call harmless: the destructor calls this again after a test has already
    // ended the session.
    if (!started_)
        return;
    tmux({"kill-server"});
    started_ = false;
    unlink(socket_.c_str());
}

} // namespace kiv2test
