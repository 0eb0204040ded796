// Start-up time of a GUI program, from exec to its window visible and painted: starts the
// program, watches the X server for a viewable top-level window of that process with the
// given size whose pixels are not all one colour, prints the milliseconds, and ends the
// program. The same watch serves the jukebox and the least Qt program alike.
//
//   window_ready WIDTH HEIGHT program [args...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Windows come and go while we look; their errors mean "not this one, not yet".
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

long WindowPid(Display* dpy, Window w, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

void Collect(Display* dpy, Window w, int depth, std::vector<Window>& out) {
    out.push_back(w);
    if (depth == 0) return;
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return;
    for (unsigned int i = 0; i < n; ++i) Collect(dpy, kids[i], depth - 1, out);
    if (kids) XFree(kids);
}

bool Painted(Display* dpy, Window w, int width, int height) {
    XImage* img =
        XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long first = XGetPixel(img, 0, 0);
    bool varied = false;
    for (int y = 0; y < height && !varied; y += 1)
        for (int x = 0; x < width; ++x)
            if (XGetPixel(img, x, y) != first) {
                varied = true;
                break;
            }
    XDestroyImage(img);
    return varied;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT program [args...]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "window_ready: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);

    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    double shown = -1;
    while (Now() - start < 30000) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "window_ready: %s exited before showing its window\n", argv[3]);
            return 1;
        }
        std::vector<Window> all;
        Collect(dpy, DefaultRootWindow(dpy), 3, all);
        for (Window w : all) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a)) continue;
            if (a.map_state != IsViewable || a.width != width || a.height != height) continue;
            if (WindowPid(dpy, w, pidAtom) != child) continue;
            if (Painted(dpy, w, width, height)) {
                shown = Now() - start;
                break;
            }
        }
        if (shown >= 0) break;
        usleep(2000);
    }
    // Killed outright, so that the CPU it has used is the start-up's alone.
    kill(child, SIGKILL);
    int status;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    XCloseDisplay(dpy);
    if (shown < 0) {
        std::fprintf(stderr, "window_ready: no painted %dx%d window within 30 s\n", width, height);
        return 1;
    }
    std::printf("%.1f\n", shown);
    std::fprintf(stderr, "cpu_ms=%.1f\n",
                 (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    return 0;
}
