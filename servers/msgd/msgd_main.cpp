// kiv2.msgd: start-up of the message server. It takes no arguments; the runtime directory comes
// from the environment, TCP and the reader limit from the station configuration.
#include "libkiv.h"
#include "msgd.h"

#include "conf.h"
#include "kivmsg_addr.h"
#include "usage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Also returned when the socket path cannot be found; msgd::run() gives the same 1 for a failed
// start.
const int EXIT_USAGE = 1;
const int EXIT_CONFIG = 2;

// Takes whole decimal numbers from 65536 to 2^34 (17179869184) and leaves `out` alone otherwise.
// "64k" fails on the rest after the digits; "-1" wraps to the largest value and fails the upper
// bound.
bool parse_size(const char *text, size_t &out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno || end == text || *end || v < 65536 || v > (1ull << 34))
        return false;
    out = size_t(v);
    return true;
}

bool parse_seconds(const char *text, double &out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    // Written as a negated range so that "nan" is refused too: every comparison with it is false.
    if (end == text || *end || !(v >= 0.1 && v <= 3600))
        return false;
    out = v;
    return true;
}

// Port 0 passes and lets the system choose a port; "70000" and an empty text do not.
bool parse_port(const char *text)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    return end != text && !*end && v >= 0 && v <= 65535;
}

// Reads the server's keys; FALSE after reporting a value it cannot use.
bool read_keys(CONF_node *root, msgd::Config &config)
{
    const char *port = CONF_lookup(root, "Global;Server;TCPPort");
    const char *address = CONF_lookup(root, "Global;Server;Address");
    const char *limit = CONF_lookup(root, "Global;Server;ReaderQueueLimit");
    const char *total = CONF_lookup(root, "Global;Server;TotalQueueLimit");
    const char *greeting = CONF_lookup(root, "Global;Server;HandshakeTimeout");
    // Looked up as a node to tell a missing key from one without a value: a missing key keeps the
    // default set in main(), an empty one turns the state file off.
    if (CONF_node *state = CONF_lookup_tree(root, "Global;Server;StateFile"))
        config.state_file = CONF_value(state) ? CONF_value(state) : "";
    // Either key turns TCP on. A port alone keeps the address the Config already has; an address
    // alone takes the default port; an empty address counts as not given.
    if (port) {
        if (!parse_port(port)) {
            LIBKIV_report("Global;Server;TCPPort \"%s\" is not a port number", port);
            return false;
        }
        config.tcp = true;
        config.tcp_port = port;
    }
    if (address && *address)
        config.tcp_address = address;
    if (address && *address && !port) {
        config.tcp = true;
        config.tcp_port = std::to_string(KIVMSG_DEFAULT_TCP_PORT);
    }
    if (limit && !parse_size(limit, config.reader_limit)) {
        LIBKIV_report("Global;Server;ReaderQueueLimit \"%s\" is not a byte count from 65536 up", limit);
        return false;
    }
    if (total && !parse_size(total, config.total_limit)) {
        LIBKIV_report("Global;Server;TotalQueueLimit \"%s\" is not a byte count from 65536 up", total);
        return false;
    }
    if (greeting && !parse_seconds(greeting, config.handshake_timeout)) {
        LIBKIV_report("Global;Server;HandshakeTimeout \"%s\" is not a number of seconds from 0.1 to 3600",
                      greeting);
        return false;
    }
    return true;
}

bool load_config(msgd::Config &config)
{
    if (!CONF_default_exists())
        return true; // no station file: the local socket only, with the defaults
    CONF_node *root = CONF_get_default();
    // A station file that exists but gives no tree stops the start, rather than running with
    // defaults.
    if (!root)
        return false;
    bool ok = read_keys(root, config);
    // The texts looked up belong to the tree; read_keys() has copied what it keeps into the
    // Config's own strings.
    CONF_free(root);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    USAGE_on_request(argc, argv,
                     "\n  The message server: serves $KIV2_RUNDIR/msgd.sock (default "
                     "$KIV/var/run) and the\n  TCP port of Global;Server; takes no arguments.\n");
    LIBKIV_init("kiv2.msgd");
    if (argc > 1) {
        fprintf(stderr, "usage: %s\n(the message server takes no arguments; see the README)\n",
                argv[0]);
        return EXIT_USAGE;
    }
    msgd::Config config;
    std::string why;
    if (!KIVMSG_socket_path(config.socket_path, why)) {
        LIBKIV_report("%s", why.c_str());
        return EXIT_USAGE;
    }
    const char *kiv = getenv("KIV");
    // Set before load_config(), so that the StateFile key can replace it. Without KIV there is no
    // default path, and kept messages stay in memory unless the key names a file.
    if (kiv && *kiv)
        config.state_file = std::string(kiv) + "/var/lib/msgd.state";
    if (!load_config(config))
        return EXIT_CONFIG;
    return msgd::run(config);
}
