// Launch to first picture: starts a program on the X display named by DISPLAY and prints
// the milliseconds from its start until its first top-level window is mapped and until
// the first pixels it drew are on the screen. The root window is painted a colour no
// program here draws first, and the X server's damage reports (raw rectangles on the
// root, which cover every window on a server without a compositor) say where pixels
// changed; each changed rectangle is read back and compared with that colour, so the
// clock stops at what the user would see, not at the map. Nothing is polled.
// Usage: first_picture [--timeout seconds] [--save screen.ppm] <program> [arguments...]
// (--save keeps the screen as it was when the picture was seen.)
// Prints "map <ms> picture <ms>" and exits 0; exits 1 when the program ends or the time
// runs out before a picture (printing why), 2 on bad use.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace {

// A dull green that neither a dark panel nor Qt's default palette starts with.
constexpr unsigned long kRootColour = 0x2e6b3a;

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Whether the rectangle holds a pixel other than the root's colour.
bool drawnIn(Display* display, Window root, int x, int y, unsigned width, unsigned height) {
    XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool drawn = false;
    for (unsigned row = 0; row < height && !drawn; ++row)
        for (unsigned column = 0; column < width && !drawn; ++column)
            drawn = (XGetPixel(image, int(column), int(row)) & 0xffffff) != kRootColour;
    XDestroyImage(image);
    return drawn;
}

// The whole screen as a binary PPM.
void saveScreen(Display* display, Window root, const char* path) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    FILE* file = image ? std::fopen(path, "wb") : nullptr;
    if (file) {
        std::fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
        for (int row = 0; row < attributes.height; ++row)
            for (int column = 0; column < attributes.width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                              static_cast<unsigned char>(pixel >> 8), static_cast<unsigned char>(pixel)};
                std::fwrite(rgb, 1, 3, file);
            }
        std::fclose(file);
    }
    if (image)
        XDestroyImage(image);
}

void endChild(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(10'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    double timeoutMs = 60'000;
    const char* save = nullptr;
    int first = 1;
    for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
        const std::string_view option = argv[first];
        if (option == "--timeout")
            timeoutMs = std::atof(argv[first + 1]) * 1e3;
        else if (option == "--save")
            save = argv[first + 1];
        else
            break;
    }
    if (first >= argc || argv[first][0] == '-' || timeoutMs <= 0) {
        std::fprintf(stderr, "usage: first_picture [--timeout seconds] [--save screen.ppm] <program> [arguments...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_picture: cannot open the display\n");
        return 2;
    }
    int damageEvents = 0;
    int damageErrors = 0;
    if (!XDamageQueryExtension(display, &damageEvents, &damageErrors)) {
        std::fprintf(stderr, "first_picture: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, kRootColour);
    XClearWindow(display, root);
    XSelectInput(display, root, SubstructureNotifyMask);
    XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
    // The root's own repaint above is not the program's.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }

    const double start = nowMs();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::fprintf(stderr, "first_picture: cannot start %s\n", argv[first]);
        return 1;
    }
    std::optional<double> mapped;
    std::optional<double> picture;
    const int fd = ConnectionNumber(display);
    while (!picture) {
        if (!XPending(display)) {
            const double left = start + timeoutMs - nowMs();
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::printf("ended before its first picture (status %d)\n", status);
                return 1;
            }
            if (left <= 0) {
                std::printf("timeout: no picture within %.0f s\n", timeoutMs / 1e3);
                endChild(child);
                return 1;
            }
            pollfd wait{fd, POLLIN, 0};
            // The child's end is looked at every 100 ms; the picture itself is an event.
            poll(&wait, 1, int(std::min(left, 100.0)) + 1);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // When the event was read, not when its pixels were looked at.
        const double at = nowMs() - start;
        if (event.type == MapNotify && !mapped && event.xmap.event == root) {
            mapped = at;
        } else if (event.type == damageEvents + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const XRectangle& area = damage.area;
            if (area.width && area.height && drawnIn(display, root, area.x, area.y, area.width, area.height))
                picture = at;
        }
    }
    std::printf("map %.1f picture %.1f\n", mapped.value_or(*picture), *picture);
    std::fflush(stdout);
    if (save)
        saveScreen(display, root, save);
    endChild(child);
    XCloseDisplay(display);
    return 0;
}
