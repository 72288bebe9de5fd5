// Simulated devices and the serial server started for whole-program tests.
#include "sim_device.h"
#include "sim/escape.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kiv2test {

namespace {

// The control protocol: one line out, one line back.
bool control_request(const std::string &path, const std::string &command, std::string &answer)
{
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero too, so a path exactly as long as sun_path is
    // refused: with the 108 bytes of Linux, 107 characters is the longest that fits.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket() skips the connect, and the close below runs just for a descriptor that was
    // really opened.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    std::string line = command + "\n";
    // MSG_NOSIGNAL turns a peer that has closed into an error return; without it SIGPIPE would end
    // the whole test program. A partial send counts as failure.
    bool ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == (ssize_t)line.size();
    answer.clear();
    char buf[4096];
    // A stream may deliver the answer in pieces, so reading goes on to the newline. End of stream
    // or an error stops it without clearing ok: the result tells that the command was sent, and an
    // answer cut short is left for the caller to judge.
    while (ok && answer.find('\n') == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, (size_t)n);
    }
    close(fd);
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return ok;
}

} // namespace

bool open_serial(SERIALCOM_link &link, const std::string &port)
{
    SERIALD_connect_params cp;
    SERIALD_port_params pp;
    // The order matters: the parse fills both parameter sets, the connect uses the first, and the
    // line settings go out once the link is up. The first failure skips the rest.
    return SERIALCOM_breakdown_port_string(port.c_str(), &cp, &pp) &&
           SERIALCOM_connect(&cp, &link) && SERIALCOM_wait_connected(&link) &&
           SERIALCOM_set_port_params(&link, &pp);
}

std::string read_segment(SERIALCOM_link &link, const char *term, double timeout, double burst,
                         int size)
{
    std::string buf((size_t)size, '\0');
    int n = SERIALCOM_read_until_string(&link, buf.data(), size, term, timeout, burst);
    if (n <= 0)
        return "(failed)";
    // A zero byte inside the segment would make strlen stop early, so this catches a count that
    // does not match the text.
    EXPECT_EQ(strlen(buf.c_str()), (size_t)n) << "read length and text disagree";
    return buf.substr(0, (size_t)n);
}

Process &start_seriald(Station &st)
{
    Process &p = st.start("kiv2.seriald");
    EXPECT_TRUE(wait_until([&] { return p.err_text().find("listening on") != std::string::npos; }))
        << p.err_text();
    return p;
}

std::string SimDevice::write_profile(Station &st, const std::string &name, const std::string &text)
{
    std::string path = st.path(name + ".sim");
    write_file(path, text);
    return path;
}

SimDevice::SimDevice(Station &st, const std::string &name, const std::string &profile,
                     const std::vector<std::string> &options)
{
    // The result is ignored because the directory already exists when a station gets its second
    // device.
    mkdir(st.path("dev").c_str(), 0755);
    link_ = st.path("dev/" + name);
    control_ = st.path("var/run/" + name + ".ctl");
    log_ = st.path("logs/" + name + ".bytes");
    std::string ready = st.path("dev/" + name + ".ready");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-l", log_, "-c", control_, "-L", link_, "-p", ready, profile});
    process_ = &st.start("kiv2.sim", args);
    // The wait also ends when the simulator exits, so a bad profile or option does not use up the
    // timeout. The check after it then tells the two cases apart and shows the simulator's error
    // text.
    EXPECT_TRUE(wait_until([&] { return file_exists(ready) || !process_->running(); }))
        << "simulator did not start";
    EXPECT_TRUE(process_->running()) << process_->err_text();
}

std::string SimDevice::command(const std::string &command) const
{
    std::string answer;
    EXPECT_TRUE(control_request(control_, command, answer)) << "simulator unreachable";
    return answer;
}

void SimDevice::must(const std::string &command) const
{
    std::string answer = this->command(command);
    // An empty answer compares unequal as well, so a connection closed without a reply fails the
    // test here.
    EXPECT_EQ(answer.compare(0, 2, "ok"), 0) << command << ": " << answer;
}

std::string SimDevice::status(const std::string &key) const
{
    std::string answer = command("status");
    // The leading space keeps a key from matching the tail of a longer one: "ups" does not find
    // "hangups=3".
    size_t at = answer.find(" " + key + "=");
    if (at == std::string::npos)
        return "";
    // Steps over the space, the key and the "=": for " hangups=3" that is 7 + 2 = 9 characters,
    // which lands on the 3.
    at += key.size() + 2;
    size_t end = answer.find(' ', at);
    std::string value = answer.substr(at, end == std::string::npos ? end : end - at);
    // "settings=9600,8,N,1 raw": the settings carry their raw mark as a second word.
    if (key == "settings" && end != std::string::npos)
        value += answer.substr(end, answer.find(' ', end + 1) - end);
    return value;
}

int SimDevice::hangups() const
{
    // A missing field comes back as "", which atoi turns into 0.
    return atoi(status("hangups").c_str());
}

std::string SimDevice::received() const
{
    std::string answer = command("received");
    // Searching from both ends keeps quotes inside the received data as part of it. A lone quote
    // gives open == close and so an empty result.
    size_t open = answer.find('"'), close = answer.rfind('"');
    if (open == std::string::npos || close <= open)
        return "";
    std::string bytes, error;
    EXPECT_TRUE(sim_unescape(answer.substr(open + 1, close - open - 1), bytes, error))
        << "received: " << error << ": " << answer;
    return bytes;
}

std::string SimDevice::log() const
{
    return read_file(log_);
}

} // namespace kiv2test
