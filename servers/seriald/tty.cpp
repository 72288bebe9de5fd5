/* Terminal devices opened raw: every device the server owns goes through here, so none is
 * ever left with echo, line editing or character translation. */
#include "tty.h"

#include "seriald_termios.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

/* A pseudo-terminal has no data size or parity: the kernel keeps CS8 and the C library
 * then reports EINVAL although every other setting was taken. That counts as applied. */
static bool applied_but_size(int fd, const struct termios &want)
{
    struct termios got;
    constexpr tcflag_t size_bits = CSIZE | PARENB | PARODD;
    return tcgetattr(fd, &got) == 0 && got.c_iflag == want.c_iflag &&
           got.c_oflag == want.c_oflag && got.c_lflag == want.c_lflag &&
           (got.c_cflag & ~size_bits) == (want.c_cflag & ~size_bits) &&
           cfgetospeed(&got) == cfgetospeed(&want);
}

bool tty_apply(int fd, const SERIALD_port_params &params, std::string &error)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        error = errno == ENOTTY ? "not a terminal device" : strerror(errno);
        return false;
    }
    if (!SERIALD_make_termios(&params, &t)) {
        error = "line settings the device cannot take";
        return false;
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0 && !(errno == EINVAL && applied_but_size(fd, t))) {
        error = strerror(errno);
        return false;
    }
    return true;
}

int tty_open(const std::string &path, const SERIALD_port_params &params, std::string &error)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = strerror(errno);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "in use by another program" : strerror(errno);
        close(fd);
        return -1;
    }
    if (!tty_apply(fd, params, error)) {
        close(fd);
        return -1;
    }
    tcflush(fd, TCIFLUSH);
    return fd;
}
