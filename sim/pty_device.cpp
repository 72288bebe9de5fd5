/* Pseudo-terminal handling for the simulator. On Linux the master reports POLLHUP while no
 * slave descriptor is open after one was, and the master shares the slave's terminal
 * attributes, so both a reset and the applied line settings can be seen from this side. */
#include "pty_device.h"

#include "sim_log.h"

#include "seriald_termios.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyDevice::~PtyDevice()
{
    unplug();
}

bool PtyDevice::plug(std::string &error)
{
    unplug();
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    /* Raw until the server sets the line up, so nothing is translated before it does. */
    struct termios t;
    SERIALD_port_params initial = {9600, 8, SERIALD_PARITY_NONE, 1, 0};
    if (tcgetattr(fd, &t) == 0 && SERIALD_make_termios(&initial, &t))
        tcsetattr(fd, TCSANOW, &t);
    fd_ = fd;
    slave_ = ptsname(fd);
    hung_up_ = false;
    if (!publish(error)) {
        unplug();
        return false;
    }
    sim_log_event("plugged in as %s", path().c_str());
    return true;
}

/* The link and the path file are replaced by rename, so a reader never sees half of one. */
bool PtyDevice::publish(std::string &error)
{
    if (!link_path.empty()) {
        std::string tmp = link_path + ".new";
        unlink(tmp.c_str());
        if (symlink(slave_.c_str(), tmp.c_str()) != 0 ||
            rename(tmp.c_str(), link_path.c_str()) != 0) {
            error = "cannot make the link " + link_path + ": " + strerror(errno);
            return false;
        }
    }
    if (!path_file.empty()) {
        std::string tmp = path_file + ".new";
        FILE *f = fopen(tmp.c_str(), "w");
        if (!f || fprintf(f, "%s\n", path().c_str()) < 0 || fclose(f) != 0 ||
            rename(tmp.c_str(), path_file.c_str()) != 0) {
            error = "cannot write " + path_file + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

void PtyDevice::unplug()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = -1;
    if (!link_path.empty())
        unlink(link_path.c_str());
    sim_log_event("unplugged");
}

bool PtyDevice::check_hangup()
{
    if (fd_ < 0)
        return false;
    pollfd p = {fd_, POLLIN, 0};
    bool hup = poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
    if (hup == hung_up_)
        return false;
    hung_up_ = hup;
    if (hup) {
        ++hangups_;
        sim_log_event("hang-up %d", hangups_);
    } else {
        sim_log_event("line open");
    }
    return true;
}

bool PtyDevice::settings(SERIALD_port_params &params, bool &raw) const
{
    struct termios t;
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0 || !SERIALD_read_termios(&t, &params))
        return false;
    raw = SERIALD_termios_is_raw(&t);
    return true;
}
