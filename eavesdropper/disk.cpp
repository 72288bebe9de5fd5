// The traffic log and the replay file, and their dialogs.
#include "disk.h"
#include "datafilter.h"
#include "eavesdropper.h"
#include "toggle.h"

#include "cursdialog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FILE *g_disk_write_file = nullptr;
FILE *g_disk_read_file = nullptr;
BOOL g_do_log = FALSE;
BOOL g_log_echo = FALSE;
BOOL g_log_local_echo = FALSE;
char g_log_write_file[256] = "eavesdropper.log";
char g_log_old_write_file[256] = "/dev/null";
char g_read_file[256] = "";

/* Entries take at most this many characters. */
constexpr int NAME_ENTRY_MAX = 63;
constexpr int DISK_DIALOG_WIDTH = 64;

/* The "Disk options" row that tells why a file was refused; none while the dialog is shut. */
CURSDIALOG_widget *g_disk_refusal = nullptr;

void close_file(FILE *&f)
{
    if (f)
        fclose(f);
    f = nullptr;
}

/* Opens the log (`for_log`: appending, made when missing) or the replay file without
 * waiting: open() on a FIFO would block the whole program until a peer opened it too. Only a
 * regular file is taken, or for the log a terminal; null with the reason otherwise. */
FILE *open_checked(const char *name, bool for_log, std::string &why)
{
    const char *wrong_kind = for_log ? "not a regular file or terminal" : "not a regular file";
    int flags = (for_log ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOCTTY |
                O_CLOEXEC;
    int fd = open(name, flags, 0666);
    struct stat st;
    if (fd < 0) {
        int err = errno; // a FIFO without a reader refuses a writer with ENXIO
        why = err == ENXIO && stat(name, &st) == 0 && !S_ISREG(st.st_mode) ? wrong_kind
                                                                             : strerror(err);
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (for_log && isatty(fd)))) {
        close(fd);
        why = wrong_kind;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, for_log ? "a" : "r");
    if (!f) {
        why = strerror(errno);
        close(fd);
    }
    return f;
}

/* Shows on the disk options why a file was refused; an empty text clears the row. */
void tell_refusal(const std::string &text)
{
    if (g_disk_refusal)
        CURSDIALOG_setlabel(g_disk_refusal, text.substr(0, DISK_DIALOG_WIDTH - 4).c_str());
}

/* A refused log keeps the dialog open with the reason. */
void DISK_config_button_apply(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                              CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    bool open = g_disk_write_file != nullptr;
    if (std::strcmp(g_log_write_file, g_log_old_write_file) == 0 && open == (g_do_log != 0))
        return;
    close_file(g_disk_write_file);
    UTIL_strncpynt(g_log_old_write_file, g_log_write_file, sizeof g_log_old_write_file);
    if (!g_do_log)
        return;
    std::string why;
    g_disk_write_file = open_checked(g_log_write_file, true, why);
    if (!g_disk_write_file) {
        tell_refusal("No log: " + why);
        act->close_dialog = FALSE;
    }
}

void log_name_entered(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                      const char *text, CURSDIALOG_entry_action *)
{
    UTIL_strncpynt(g_log_write_file, text, sizeof g_log_write_file);
}

void replay_name_entered(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                         const char *text, CURSDIALOG_entry_action *)
{
    UTIL_strncpynt(g_read_file, text, sizeof g_read_file);
}

void replay_start(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                  CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    close_file(g_disk_read_file);
    tell_refusal("");
    std::string why;
    if (g_read_file[0] && !(g_disk_read_file = open_checked(g_read_file, false, why)))
        tell_refusal("No replay: " + why);
}

void disk_dialog_closed(CURSDIALOG_dialog *, void *)
{
    g_disk_refusal = nullptr;
}

void show_replay(CURSDIALOG_dialog *, void *, CURSDIALOG_widget *, void *,
                 CURSDIALOG_button_action *)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Replay file",
                                               48, nullptr, 0, nullptr, nullptr);
    if (!dlg)
        return;
    CURSDIALOG_add_entry(dlg, 1, 1, 0, EAVES_STYLE_OPTION, 0, "File: ", g_read_file,
                         NAME_ENTRY_MAX, replay_name_entered, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 3, 0, EAVES_STYLE_CLOSE, 0, "CANCEL",
                          CURSDIALOG_DEFAULT_button_close, nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 4, 0, EAVES_STYLE_CLOSE, 0, "START", replay_start, nullptr,
                          0, 0);
}

} // namespace

BOOL DISK_init(void)
{
    g_disk_write_file = g_disk_read_file = nullptr;
    g_log_echo = g_log_local_echo = FALSE;
    UTIL_strncpynt(g_log_write_file, "eavesdropper.log", sizeof g_log_write_file);
    g_read_file[0] = '\0';
    return TRUE;
}

void DISK_cleanup(void)
{
    close_file(g_disk_write_file);
    close_file(g_disk_read_file);
}

void DISK_accept_data(const void *bytes, size_t count, DISK_SOURCE_ID source)
{
    if (!g_disk_write_file || count == 0)
        return;
    if ((source == DISK_SOURCE_ECHO && !g_log_echo) ||
        (source == DISK_SOURCE_LOCAL_ECHO && !g_log_local_echo))
        return;
    fwrite(bytes, 1, count, g_disk_write_file);
    /* The log is read while it grows (tail -f), and a crash must not lose what was shown. */
    fflush(g_disk_write_file);
}

BOOL DISK_frame(void)
{
    if (!g_disk_read_file)
        return FALSE;
    long before = ftell(g_disk_read_file);
    BOOL more = DATAFILTER_diskproc(g_disk_read_file);
    if (!more || feof(g_disk_read_file) || ferror(g_disk_read_file)) {
        close_file(g_disk_read_file);
        return TRUE;
    }
    return ftell(g_disk_read_file) != before;
}

BOOL DISK_logging(void)
{
    return g_disk_write_file != nullptr;
}

BOOL DISK_readingfile(void)
{
    return g_disk_read_file != nullptr;
}

void DISK_showconfig(void)
{
    CURSDIALOG_dialog *dlg = CURSDIALOG_create(EAVES_DLG_ATTR, EAVES_DLG_FOCUS, "Disk options",
                                               DISK_DIALOG_WIDTH, nullptr, 0,
                                               disk_dialog_closed, nullptr);
    if (!dlg)
        return;
    TOGGLE_add(dlg, 1, 1, &g_do_log, "Enable logging", nullptr);
    CURSDIALOG_add_entry(dlg, 1, 2, 0, EAVES_STYLE_OPTION, 0, "     Log file: ",
                         g_log_write_file, NAME_ENTRY_MAX, log_name_entered, nullptr, 0, 0);
    TOGGLE_add(dlg, 1, 3, &g_log_echo, " Log external echo", nullptr);
    TOGGLE_add(dlg, 1, 4, &g_log_local_echo, " Log local echo", nullptr);
    CURSDIALOG_add_button(dlg, 1, 6, 0, EAVES_STYLE_OPTION, 0, " -> Replay file", show_replay,
                          nullptr, 0, 0);
    CURSDIALOG_add_button(dlg, 1, 8, 0, EAVES_STYLE_CLOSE, 0, "APPLY",
                          DISK_config_button_apply, nullptr, 0, 0);
    g_disk_refusal = CURSDIALOG_add_label(dlg, 1, 10, DISK_DIALOG_WIDTH - 4, 0, "");
}
