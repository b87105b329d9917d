// Painting on an X server: frames per second of the window layer on the x11
// display (InvalidateRect, UpdateWindow BitBlt-ing a prepared bitmap,
// GdiFlush, then the server's sync) against plain XPutImage of the same
// pixels and XSync, in the same run on a server the benchmark starts itself,
// with shared memory on and off. Three cases: full repaints of a 1280 x 720
// window, the repaint of a dialog of 30 controls, and 64 x 64 updates. Each
// side is measured five times, in turns with the other; the best counts
// (other programs on the machine take their share at random, so the
// machine's load is printed with the figures).
//
//   bench_display [seconds per measurement]      (default 1)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/display/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// Measure hands the case to the child process as its integer value and main casts it back, so 2 on
// the command line means Small.
enum class Case { Full, Dialog, Small };

// The two sizes differ for Small alone: a 1280 x 720 window of which 64 x 64 pixels are put per
// frame.
struct Geometry {
    int width, height;       // the window
    int putWidth, putHeight; // what one frame puts on the screen
};

Geometry GeometryOf(Case c) {
    switch (c) {
    case Case::Full:
        return {1280, 720, 1280, 720};
    case Case::Dialog:
        return {420, 330, 420, 330};
    case Case::Small:
        return {1280, 720, 64, 64};
    }
    return {};
}

const char* NameOf(Case c) {
    return c == Case::Full ? "full 1280x720" : c == Case::Dialog ? "dialog, 30 controls" : "64x64 updates";
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The pixels both sides show: a gradient with a grid.
uint32_t PixelAt(int x, int y) {
    // For coordinates inside 1280 x 720 red and green stay at 254 or below, so neither spills into
    // the next byte. Blue alternates in 16-pixel squares: at (20, 0) the sum 1 + 0 is odd and
    // gives 200, at (20, 20) it is 2 and gives 60.
    uint32_t r = static_cast<uint32_t>(x * 255 / 1280), g = static_cast<uint32_t>(y * 255 / 720);
    uint32_t b = ((x / 16 + y / 16) & 1) ? 200u : 60u;
    return (r << 16) | (g << 8) | b;
}

// --- The window layer ---

HDC g_bitmapDC = nullptr;

// Blits the whole client area whatever was invalidated; the DC from BeginPaint is clipped to the
// update region, which is what limits the Small case to its 64 x 64 square.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        BitBlt(dc, 0, 0, rc.right, rc.bottom, g_bitmapDC, 0, 0, SRCCOPY);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, m, wParam, lParam);
}

// Empties the message queue and returns without waiting when nothing is left.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Builds the window for the case, lets it settle, then repaints it for the given time and returns
// frames per second. The painting is forced synchronously in the loop, so it does not depend on
// messages being pumped.
double Ours(Case c, double seconds) {
    Geometry g = GeometryOf(c);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = g.width;
    // A negative height makes the bitmap top-down, so row y starts at y * width in the fill loop
    // below.
    info.bmiHeader.biHeight = -g.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            static_cast<uint32_t*>(bits)[size_t(y) * g.width + x] = PixelAt(x, y);
    // FrameProc reads this DC through the global, so it must hold the bitmap before the window is
    // created and can receive its first WM_PAINT.
    g_bitmapDC = CreateCompatibleDC(nullptr);
    SelectObject(g_bitmapDC, bitmap);
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "KnBenchFrame";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&wc);
    HWND hwnd = nullptr;
    if (c == Case::Dialog) {
        hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, g.width,
                               g.height, nullptr, nullptr, nullptr, nullptr);
        // This changes the brush of the STATIC class, which the labels created below share with
        // the parent.
        SetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND,
                         reinterpret_cast<LONG_PTR>(GetSysColorBrush(COLOR_BTNFACE)));
        // Ten rows of a label, an edit or a check box, and a button.
        for (int i = 0; i < 10; ++i) {
            // Rows are 31 pixels apart: the last starts at 8 + 9 * 31 = 287 and its 26-pixel
            // button ends at 313, inside the window height of 330.
            int y = 8 + i * 31;
            std::string n = std::to_string(i + 1);
            CreateWindowExA(0, "STATIC", ("Field " + n).c_str(), WS_CHILD | WS_VISIBLE, 10, y + 4, 90, 20,
                            hwnd, nullptr, nullptr, nullptr);
            if (i % 2 == 0)
                CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", ("Value " + n).c_str(), WS_CHILD | WS_VISIBLE, 110,
                                y, 160, 24, hwnd, nullptr, nullptr, nullptr);
            else
                CreateWindowExA(0, "BUTTON", ("Option " + n).c_str(), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                                110, y, 160, 24, hwnd, nullptr, nullptr, nullptr);
            CreateWindowExA(0, "BUTTON", ("Action " + n).c_str(), WS_CHILD | WS_VISIBLE, 290, y, 110, 26,
                            hwnd, nullptr, nullptr, nullptr);
        }
    } else {
        hwnd = CreateWindowExA(0, "KnBenchFrame", "bench", WS_POPUP | WS_VISIBLE, 0, 0, g.width, g.height,
                               nullptr, nullptr, nullptr, nullptr);
    }
    // Shown and settled first.
    double until = Now() + 0.5;
    // Half a second of pumping and syncing keeps the work of creating and first showing the window
    // out of the measurement.
    while (Now() < until) {
        Pump();
        kn::Display().Sync();
    }
    // Its corner (600, 300) and its size match the place where Peer puts its small image.
    RECT small{600, 300, 664, 364};
    int frames = 0;
    double start = Now();
    while (Now() - start < seconds) {
        if (c == Case::Dialog) {
            // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN takes in the 30
            // controls along with the parent's erased background.
            RedrawWindow(hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        } else {
            // No erase is asked for, since FrameProc covers the area itself. UpdateWindow then
            // sends WM_PAINT directly instead of leaving it to the queue.
            InvalidateRect(hwnd, c == Case::Small ? &small : nullptr, FALSE);
            UpdateWindow(hwnd);
        }
        // Flush comes first so that batched drawing has gone out before the sync; a frame is
        // counted after both.
        GdiFlush();
        kn::Display().Sync();
        ++frames;
        // Pumping on every 16th frame keeps messages from piling up while adding little to the
        // cost of a frame.
        if (frames % 16 == 0)
            Pump();
    }
    return frames / (Now() - start);
}

// --- The peer: plain XPutImage ---

double Peer(Case c, double seconds) {
    Geometry g = GeometryOf(c);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    int screen = DefaultScreen(dpy);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(g.width),
                                   static_cast<unsigned>(g.height), 0, 0, 0);
    // The event mask has to be selected before mapping, or MapNotify would not be delivered and
    // the loop below would wait forever. Drawing waits for that event because output to an
    // unmapped window is lost.
    XSelectInput(dpy, w, StructureNotifyMask);
    XMapWindow(dpy, w);
    XEvent e;
    do
        XNextEvent(dpy, &e);
    while (e.type != MapNotify);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    std::vector<uint32_t> pixels(size_t(g.putWidth) * g.putHeight);
    for (int y = 0; y < g.putHeight; ++y)
        for (int x = 0; x < g.putWidth; ++x)
            pixels[size_t(y) * g.putWidth + x] = PixelAt(x, y);
    // The image refers to the vector's memory without copying it, so the vector must outlive the
    // last XPutImage.
    XImage* im =
        XCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)),
                     ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(g.putWidth),
                     static_cast<unsigned>(g.putHeight), 32, g.putWidth * 4);
    int frames = 0;
    double start = Now();
    while (Now() - start < seconds) {
        XPutImage(dpy, w, gc, im, 0, 0, c == Case::Small ? 600 : 0, c == Case::Small ? 300 : 0,
                  static_cast<unsigned>(g.putWidth), static_cast<unsigned>(g.putHeight));
        // The round trip makes each frame count only once the server has processed it, as the sync
        // in Ours does.
        XSync(dpy, False);
        ++frames;
    }
    double fps = frames / (Now() - start);
    // XDestroyImage would free the pixel data, which belongs to the vector, so the pointer is
    // cleared first.
    im->data = nullptr;
    XDestroyImage(im);
    XCloseDisplay(dpy);
    return fps;
}

// --- The run ---

pid_t g_server = 0;

// Waits for the server to exit so that no zombie remains, and clears the id so that a second call
// does nothing.
void StopServer() {
    if (g_server) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

// Lets Xvfb choose a free display number and report it through a pipe, then puts it in DISPLAY,
// which the measuring processes inherit.
bool StartServer() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a server that exits early shows up as end of file
    // instead of a wait for the timeout.
    close(fds[1]);
    g_server = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char buf[32];
    // The number may arrive in pieces, so reading goes on to the newline, and ends early on end of
    // file or after 10 seconds without data.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty())
        return false;
    // The text "5\n" becomes ":5", replacing any DISPLAY that was set before.
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
    return true;
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string Load() {
    char text[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        double a = 0, b = 0, c = 0;
        if (std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3)
            std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
        std::fclose(f);
    }
    return text;
}

// One measurement in a process of its own (the display is chosen once a process).
double Measure(const char* self, const char* side, Case c, bool shm, double seconds) {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        // Set between fork and exec, these reach the new program from its start and leave the
        // parent's environment as it was.
        setenv("KINOVIA_DISPLAY", "x11", 1);
        setenv("KINOVIA_X11_SHM", shm ? "1" : "0", 1);
        std::string which = std::to_string(static_cast<int>(c)), span = std::to_string(seconds);
        execl(self, self, "--measure", side, which.c_str(), span.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The read loop below ends when the last write end closes, so the parent must not keep its own
    // copy open.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // A child that printed nothing yields 0, which cannot win the maximum taken in main.
    return std::atof(out.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // The child mode started by Measure, for example "--measure ours 2 1.000000". Its standard
    // output is the pipe, so the rate is the one thing main prints here.
    if (argc == 5 && std::strcmp(argv[1], "--measure") == 0) {
        Case c = static_cast<Case>(std::atoi(argv[3]));
        double seconds = std::atof(argv[4]);
        double fps = std::strcmp(argv[2], "ours") == 0 ? Ours(c, seconds) : Peer(c, seconds);
        std::printf("%.1f\n", fps);
        return 0;
    }
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    // Text that is not a number parses as 0 and also falls back to one second.
    if (seconds <= 0)
        seconds = 1.0;
    if (!StartServer()) {
        std::fprintf(stderr, "bench_display: Xvfb does not start (scripts/setup installs it)\n");
        return 1;
    }
    std::printf("display benchmark on Xvfb %s, 1920x1080x24, %.1f s per measurement, load %s\n",
                std::getenv("DISPLAY"), seconds, Load().c_str());
    std::printf("%-22s %-8s %12s %14s %8s\n", "case", "shm", "ours fps", "XPutImage fps", "ratio");
    for (Case c : {Case::Full, Case::Dialog, Case::Small})
        for (bool shm : {true, false}) {
            double ours = 0, peer = 0;
            // Taking the sides in turns within a round exposes both to similar load on the
            // machine.
            for (int round = 0; round < 5; ++round) {
                ours = std::max(ours, Measure(argv[0], "ours", c, shm, seconds));
                peer = std::max(peer, Measure(argv[0], "peer", c, shm, seconds));
            }
            std::printf("%-22s %-8s %12.1f %14.1f %8.2f\n", NameOf(c), shm ? "on" : "off", ours, peer,
                        peer > 0 ? ours / peer : 0.0);
            std::fflush(stdout);
        }
    std::printf("load at the end %s\n", Load().c_str());
    StopServer();
    return 0;
}
