/* USAGE_: the "-h" and "--help" of the station's programs. */
#ifndef KIV2_USAGE_H
#define KIV2_USAGE_H

/* When the program's first argument is "-h" or "--help", prints "Usage: NAME" followed by
 * `synopsis` (NAME: the file name the program was started by) on stdout and ends the program
 * with exit code 0, before anything reaches the station. Otherwise it returns. */
void USAGE_on_request(int argc, char **argv, const char *synopsis);

#endif
