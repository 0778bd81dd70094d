// Measures how long a window takes to answer: sends the window's client _NET_WM_PING, the
// window manager's "are you there" message that Tk answers from its event loop, again as soon
// as each answer arrives. Runs until its standard input ends or is closed, then prints one line
// per answer: the monotonic time it was sent and the time it took, in microseconds (kept until
// then, so that a full pipe never holds the probe up).
// Build: c++ -O2 -std=c++20 updates_probe.cpp -lX11 -o updates_probe
// Usage: updates_probe WINDOW_ID      (DISPLAY names the display)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace {

long long now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: updates_probe WINDOW_ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root window, as to a window manager.
    XSelectInput(display, root, SubstructureNotifyMask);
    long serial = 0;
    auto send = [&](long long& sent) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = ++serial;  // the timestamp slot, echoed back
        event.xclient.data.l[2] = static_cast<long>(window);
        sent = now_us();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    };
    long long sent = 0;
    std::vector<std::pair<long long, long long>> answers;
    send(sent);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                event.xclient.data.l[1] == serial) {
                answers.emplace_back(sent, now_us() - sent);
                send(sent);
            }
        }
        if (poll(fds, 2, 1000) < 0) break;
        if (fds[1].revents) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    }
    XCloseDisplay(display);
    for (const auto& [at, took] : answers) std::printf("%lld %lld\n", at, took);
    return 0;
}
