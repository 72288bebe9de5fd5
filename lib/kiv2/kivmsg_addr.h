/* Where the message server listens: the runtime directory and its socket, the TCP port, and
 * the connection a link opens to it. Shared by the server and the link. */
#ifndef KIV2_KIVMSG_ADDR_H
#define KIV2_KIVMSG_ADDR_H

#include "consts.h"
#include <string>

#define KIVMSG_SOCKET_NAME "msgd.sock"
#define KIVMSG_DEFAULT_TCP_PORT 7580

/* $KIV2_RUNDIR, else $KIV/var/run; FALSE with the reason when neither is set. */
BOOL KIVMSG_runtime_dir(std::string &dir, std::string &reason);
/* The local server's socket path; FALSE when there is no runtime directory or the path is
 * too long for a Unix socket. */
BOOL KIVMSG_socket_path(std::string &path, std::string &reason);
/* Splits "host", "host:port" or "[v6 address]:port"; the port defaults to the bus port. */
BOOL KIVMSG_split_host(const std::string &text, std::string &host, std::string &port,
                       std::string &reason);

/* The server as the link's texts name it: "host:port" (the bus port when the host text gives
 * none) or the local socket's path. */
std::string KIVMSG_server_name(const char *host);

/* Opens a non-blocking connection to the server: the local socket for a NULL or empty host,
 * else TCP. Gives the descriptor, or -1 with the reason; *in_progress is TRUE while a TCP
 * connection is still being made (wait until the descriptor is writable). */
int KIVMSG_dial(const char *host, BOOL *in_progress, std::string &reason);
/* After the descriptor of a connection in progress became writable: TRUE when it succeeded,
 * else FALSE with the system's reason. */
BOOL KIVMSG_dial_finished(int fd, std::string &reason);

#endif
