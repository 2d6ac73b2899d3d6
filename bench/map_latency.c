/* Runs one program and reports, from the moment before it is started:
 *   map_ms    until its first top-level window is mapped (MapNotify on the root),
 *   frame_ms  until that window first shows the picture it settles on,
 *   cpu_ms    the user and system time of the whole run,
 *   rss_kb    its peak resident memory,
 *   wall_ms   until it ended (or was ended after the time limit).
 *
 * usage: map_latency [-s settle_ms] [-t limit_ms] [-r ready_file] -- program [args...]
 *
 * The settled picture is the last one seen within settle_ms after the map (or
 * before the window went away). The window's content is sampled with
 * XGetImage when it is mapped and after every change the DAMAGE extension
 * reports, so the helper itself stays idle between changes and does not load
 * the X server while the program under test starts. The first sample equal to
 * the settled one gives frame_ms. Content drawn before the damage object
 * existed is caught by the sample taken at the map.
 *
 * With -r, settle_ms after the map the helper writes "window pid" to
 * ready_file, lets go of the display and just waits for the program to end,
 * so that bench/run.sh can drive and watch the window without the helper
 * waking up alongside it.
 *
 * Only one line goes to stdout, key=value pairs, for bench/run.sh. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxSamples = 4096, kMaxWatched = 64, kDefaultSettleMs = 1000, kDefaultLimitMs = 10000 };

static double NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

/* A window may be gone by the time a request about it arrives. */
static int IgnoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static uint64_t Fnv1a(const unsigned char* data, size_t size, uint64_t hash) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

/* The hash of the window's pixels, or 0 when they cannot be read. */
static uint64_t SampleWindow(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return 0;
    }
    XImage* image =
        XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        return 0;
    }
    uint64_t hash = 14695981039346656037ULL;
    const size_t row = (size_t)image->width * (size_t)(image->bits_per_pixel / 8);
    for (int y = 0; y < image->height; ++y) {
        hash = Fnv1a((const unsigned char*)image->data + (size_t)y * (size_t)image->bytes_per_line, row, hash);
    }
    XDestroyImage(image);
    return hash ? hash : 1;
}

/* Written beside and renamed, so that a reader never sees half a line. */
static void WriteReady(const char* path, Window window, pid_t child) {
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.tmp", path);
    FILE* file = fopen(temporary, "w");
    if (!file) {
        return;
    }
    fprintf(file, "%lu %ld\n", (unsigned long)window, (long)child);
    fclose(file);
    rename(temporary, path);
}

static void Usage(void) {
    fprintf(stderr, "usage: map_latency [-s settle_ms] [-t limit_ms] [-r ready_file] -- program [args...]\n");
    exit(2);
}

int main(int argc, char** argv) {
    double settle_ms = kDefaultSettleMs;
    double limit_ms = kDefaultLimitMs;
    const char* ready_file = NULL;
    int opt;
    while ((opt = getopt(argc, argv, "+s:t:r:")) != -1) {
        if (opt == 's') {
            settle_ms = atof(optarg);
        } else if (opt == 't') {
            limit_ms = atof(optarg);
        } else if (opt == 'r') {
            ready_file = optarg;
        } else {
            Usage();
        }
    }
    if (optind >= argc) {
        Usage();
    }

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "map_latency: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    int damage_event = 0, damage_error = 0;
    const int have_damage = XDamageQueryExtension(display, &damage_event, &damage_error);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, NULL);
    const int signal_fd = signalfd(-1, &child_signal, SFD_CLOEXEC);

    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0) {
        perror("map_latency: fork");
        return 2;
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &child_signal, NULL);
        /* The one result line is ours; what the program prints goes with stderr. */
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(argv[optind], argv + optind);
        fprintf(stderr, "map_latency: cannot run %s: %s\n", argv[optind], strerror(errno));
        _exit(127);
    }

    Window window = None;
    Window watched[kMaxWatched];
    int watched_count = 0;
    double map_at = -1;
    double sample_at[kMaxSamples];
    uint64_t sample_hash[kMaxSamples];
    int samples = 0;
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    int ended = 0;
    double end_at = 0;
    int window_gone = 0;

    while (!ended) {
        const double now = NowMs();
        if (now - start > limit_ms) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            end_at = NowMs();
            break;
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = NowMs();
            if (event.type == CreateNotify && event.xcreatewindow.parent == root && have_damage &&
                !event.xcreatewindow.override_redirect && window == None) {
                /* Watch every new top-level window from its creation, so that
                 * no drawing after the map is missed. */
                if (watched_count < kMaxWatched) {
                    XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
                    watched[watched_count++] = event.xcreatewindow.window;
                }
            } else if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect &&
                       window == None) {
                window = event.xmap.window;
                map_at = at;
                int known = 0;
                for (int i = 0; i < watched_count; ++i) {
                    known |= watched[i] == window;
                }
                if (have_damage && !known) {
                    XDamageCreate(display, window, XDamageReportNonEmpty);
                }
                const uint64_t hash = SampleWindow(display, window);
                if (hash && samples < kMaxSamples) {
                    sample_at[samples] = NowMs();
                    sample_hash[samples++] = hash;
                }
            } else if ((event.type == UnmapNotify && event.xunmap.window == window) ||
                       (event.type == DestroyNotify && event.xdestroywindow.window == window)) {
                window_gone = 1;
            } else if (have_damage && event.type == damage_event + XDamageNotify) {
                const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
                XDamageSubtract(display, notify->damage, None, None);
                if (notify->drawable == window && !window_gone && at - map_at <= settle_ms) {
                    const uint64_t hash = SampleWindow(display, window);
                    if (hash && samples < kMaxSamples) {
                        sample_at[samples] = at;
                        sample_hash[samples++] = hash;
                    }
                }
            }
        }

        if (ready_file && map_at >= 0 && NowMs() - map_at >= settle_ms) {
            WriteReady(ready_file, window, child);
            XCloseDisplay(display);
            display = NULL;
            wait4(child, &status, 0, &usage);
            end_at = NowMs();
            break;
        }

        struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signal_fd, POLLIN, 0}};
        double left = limit_ms - (NowMs() - start);
        if (ready_file && map_at >= 0 && settle_ms - (NowMs() - map_at) < left) {
            left = settle_ms - (NowMs() - map_at);
        }
        poll(fds, 2, left > 0 ? (int)left + 1 : 0);
        if (fds[1].revents & POLLIN) {
            struct signalfd_siginfo info;
            if (read(signal_fd, &info, sizeof info) < 0) {
                /* Nothing to do: the wait below decides whether the child ended. */
            }
        }
        if (wait4(child, &status, WNOHANG, &usage) == child) {
            end_at = NowMs();
            ended = 1;
        }
    }

    if (getenv("MAP_LATENCY_VERBOSE")) {
        for (int i = 0; i < samples; ++i) {
            fprintf(stderr, "sample %d at %.3f ms: %016llx\n", i, sample_at[i] - start,
                    (unsigned long long)sample_hash[i]);
        }
    }
    double frame_ms = -1;
    if (samples > 0) {
        const uint64_t settled = sample_hash[samples - 1];
        for (int i = 0; i < samples; ++i) {
            if (sample_hash[i] == settled) {
                frame_ms = sample_at[i] - start;
                break;
            }
        }
    }
    const double cpu_ms = (double)usage.ru_utime.tv_sec * 1e3 + (double)usage.ru_utime.tv_usec / 1e3 +
                          (double)usage.ru_stime.tv_sec * 1e3 + (double)usage.ru_stime.tv_usec / 1e3;
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("map_ms=%.3f frame_ms=%.3f cpu_ms=%.3f rss_kb=%ld wall_ms=%.1f exit=%d samples=%d\n",
           map_at < 0 ? -1.0 : map_at - start, frame_ms, cpu_ms, usage.ru_maxrss, end_at - start, exit_code, samples);
    if (display) {
        XCloseDisplay(display);
    }
    return map_at < 0 ? 1 : 0;
}
