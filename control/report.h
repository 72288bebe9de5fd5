/* The control program's texts on stderr. Each begins with the library's title and names the
 * source file and line it comes from, so an operator can tell the control program's reports
 * apart and a developer can find their origin. */
#ifndef KIV2_CONTROL_REPORT_H
#define KIV2_CONTROL_REPORT_H

/* The place a report comes from: the source file's own name and the line. */
#define REPORT_HERE __FILE_NAME__, __LINE__

/* "assertion failed (file:line): <expr>": a start-up step that failed. */
void REPORT_assertion(const char *file, int line, const char *expr);
/* "assertion failed (file:line): <expr>: <error text>": an allocation that failed. */
void REPORT_assertion_errno(const char *file, int line, const char *expr, int err);
/* "system call failed (file:line): <call>: <error text>": a thread or mutex set-up call. */
void REPORT_system_call(const char *file, int line, const char *call, int err);
/* "syscall failed (file:line): <call>: <error text>": a mutex lock or unlock. */
void REPORT_syscall(const char *file, int line, const char *call, int err);
/* "<text> (file:line)", the text printf-style. */
void REPORT_message(const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
/* "<text>: <error text> (file:line)": a system call of the running program that failed. */
void REPORT_message_errno(const char *file, int line, const char *text, int err);

#endif
