/* Runs a command in a directory with standard input from a file (or
 * /dev/null) and standard output to /dev/null, and prints its CPU time
 * (user + sys, seconds) and peak resident set (KiB). A small launcher, so
 * that neither figure carries the memory or time of the caller.
 * Usage: measure DIR STDIN COMMAND [ARGS...] */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(argv[1]) != 0) _exit(126);
        int in = open(argv[2], O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) return 2;
    printf("%.6f %ld\n",
           usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
           usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
