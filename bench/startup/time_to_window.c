/* Starts a program and reports how long it took until its first top-level window was mapped on the
 * X display, and how much anonymous memory the program then had; then ends it.
 *
 *   time_to_window SETTLE_MS PROGRAM [ARGUMENTS...]
 *
 * prints "<milliseconds> <anonymous kB>". The memory is read SETTLE_MS after the window appeared,
 * once the first paint is done. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* The "Anonymous:" total of the process, in kB. */
static long AnonymousKb(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
    FILE* f = fopen(path, "r");
    long kb = -1;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "Anonymous: %ld kB", &kb) == 1)
            break;
    if (f)
        fclose(f);
    return kb;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: time_to_window SETTLE_MS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "time_to_window: no X display\n");
        return 1;
    }
    /* Every window created and mapped on the root from now on is reported to us. */
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1;
    while (mapped < 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            mapped = Now() - start;
    }
    usleep((useconds_t)atoi(argv[1]) * 1000);
    printf("%.1f %ld\n", mapped, AnonymousKb(child));
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return 0;
}
