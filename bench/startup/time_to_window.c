/* Starts a program and reports how long it took until its first top-level window was mapped on the
 * X display, how long until that window showed its first painted frame, and how much anonymous
 * memory the program then had; then ends it.
 *
 *   time_to_window SETTLE_MS PROGRAM [ARGUMENTS...]
 *
 * prints "<ms to mapped> <anonymous kB> <ms to painted>". The first frame is told by the DAMAGE
 * extension: the first drawing into the window after which its pixels hold more than a few colours
 * (text, buttons), as the server's background fill does not. The memory is read SETTLE_MS after
 * the window appeared. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Colours that tell a painted window from an unpainted one. */
#define MANY_COLOURS 24

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Whether the window's pixels hold MANY_COLOURS colours or more. */
static int Painted(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 0;
    XImage* image =
        XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    unsigned long seen[MANY_COLOURS];
    int colours = 0;
    for (int y = 0; y < image->height && colours < MANY_COLOURS; ++y)
        for (int x = 0; x < image->width && colours < MANY_COLOURS; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            int known = 0;
            for (int i = 0; i < colours && !known; ++i)
                known = seen[i] == pixel;
            if (!known)
                seen[colours++] = pixel;
        }
    XDestroyImage(image);
    return colours >= MANY_COLOURS;
}

/* Errors of the server for a window gone before it is watched, or one that holds no pixels (an
 * input-only window has no damage to report): Xlib's own handler would end this program, and leave
 * the one under measurement running. They are counted and passed over. */
static int g_ignoredErrors = 0;

static int IgnoreError(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    ++g_ignoredErrors;
    return 0;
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
    /* A program that never shows a window ends the measurement, and with it the program. */
    alarm(60);
    XSetErrorHandler(IgnoreError);
    /* Every window created and mapped on the root from now on is reported to us. */
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    int damageBase = -1, damageError = 0;
    if (!XDamageQueryExtension(display, &damageBase, &damageError))
        damageBase = -1;
    XSync(display, False);
    const double start = Now();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        /* Ended with this program, however it ends; and off its standard output, which the
         * script reads to its end. */
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    /* Each window is watched for drawing from its creation on, so no paint is missed. */
    double mapped = -1;
    double painted = -1;
    Window window = 0;
    while (mapped < 0 || (painted < 0 && damageBase >= 0)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && damageBase >= 0)
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        else if (event.type == MapNotify && mapped < 0) {
            mapped = Now() - start;
            window = event.xmap.window;
        } else if (damageBase >= 0 && event.type == damageBase + XDamageNotify && window != 0) {
            const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
            if (damage->drawable == window) {
                const double at = Now() - start;
                XDamageSubtract(display, damage->damage, None, None);
                if (Painted(display, window))
                    painted = at;
            }
        }
    }
    usleep((useconds_t)atoi(argv[1]) * 1000);
    printf("%.1f %ld %.1f\n", mapped, AnonymousKb(child), painted);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return 0;
}
