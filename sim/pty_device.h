/* The simulator's end of the line: a pseudo-terminal master whose slave the serial server
 * opens, published under a stable link path, with hang-ups (the slave closed, as a reset
 * does) noticed and counted, and the line settings the server applied read back. */
#ifndef SIM_PTY_DEVICE_H
#define SIM_PTY_DEVICE_H

#include "seriald_proto.h"

#include <string>

class PtyDevice {
public:
    ~PtyDevice();

    /* Where the device is published: a symbolic link to the slave (made again at every
     * replug) and a file that receives the path once the device is ready. Both optional. */
    std::string link_path, path_file;

    /* A new pseudo-terminal (the old one, if any, is closed first). */
    bool plug(std::string &error);
    /* Closes the master (the server sees the device vanish) and removes the link. */
    void unplug();
    bool plugged() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    /* The path a port string should name: the link when there is one, else the slave. */
    std::string path() const { return link_path.empty() ? slave_ : link_path; }

    /* Hang-up tracking: the slave was open and is now closed. While hung up the master is
     * left out of the main poll (it would report the hang-up without pause) and checked
     * with check_hangup instead. */
    bool hung_up() const { return hung_up_; }
    int hangups() const { return hangups_; }
    /* Looks at the master's state; gives TRUE when it changed. */
    bool check_hangup();

    /* The line settings on the slave; a pseudo-terminal always shows 8 data bits and no
     * parity, so only speed, stop bits and flow control tell. FALSE when unplugged. */
    bool settings(SERIALD_port_params &params, bool &raw) const;

private:
    bool publish(std::string &error);

    int fd_ = -1;
    std::string slave_;
    bool hung_up_ = false;
    int hangups_ = 0;
};

#endif
