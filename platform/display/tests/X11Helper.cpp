// The other X client of the X11 tests. Every wait is bounded.
//   x11helper delete <window>                 WM_DELETE_WINDOW to a window
//   x11helper cursor                          the pointer's image: w h xhot yhot pixel(6,6) pixel(0,0)
//   x11helper drop <window> <x> <y> <file>... an XDND drop of files at window coordinates
//   x11helper droplist <window> <x> <y> <list> an XDND drop of a raw text/uri-list from a file
//   x11helper dndbad <window> <x> <y>         XDND messages without XdndEnter, and version 6
//   x11helper silent <seconds>                owns CLIPBOARD and never answers
//   x11helper stall <seconds>                 owns CLIPBOARD and stops after the start of INCR
//   x11helper slow <seconds>                  owns CLIPBOARD and gives "piece1".."piece5" in pieces, 0.7 s apart
//   x11helper vanish                           starts reading CLIPBOARD in pieces and goes away after the first
//   x11helper cover <x> <y> <w> <h> <ms>     an unmanaged window over that part of the screen for a while
//   x11helper record <seconds>                a focused window that prints the key events it gets:
//                                             "press|release <keycode> <keysym> <first-level keysym> <text
//                                             hex>", and "mark <name>" when its name is set: what
//                                             came before the name came before the mark

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/UriList.h"

namespace {

Display* g_dpy = nullptr;

Atom A(const char* name) {
    return XInternAtom(g_dpy, name, False);
}

long NowMs() {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

// The next event within `ms`; false when none came.
bool NextEvent(XEvent* e, long ms) {
    long end = NowMs() + ms;
    while (true) {
        if (XPending(g_dpy)) {
            XNextEvent(g_dpy, e);
            return true;
        }
        long left = end - NowMs();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(g_dpy), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

void SendClient(Window to, Atom type, long a, long b, long c, long d, long e) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a;
    ev.xclient.data.l[1] = b;
    ev.xclient.data.l[2] = c;
    ev.xclient.data.l[3] = d;
    ev.xclient.data.l[4] = e;
    XSendEvent(g_dpy, to, False, NoEventMask, &ev);
    XFlush(g_dpy);
}

// Answers a selection request with `data` as `type` (or refuses it).
void Answer(const XSelectionRequestEvent& r, const std::string* data, Atom type) {
    XEvent ev{};
    ev.xselection.type = SelectionNotify;
    ev.xselection.requestor = r.requestor;
    ev.xselection.selection = r.selection;
    ev.xselection.target = r.target;
    ev.xselection.time = r.time;
    ev.xselection.property = None;
    if (data) {
        XChangeProperty(g_dpy, r.requestor, r.property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        ev.xselection.property = r.property;
    }
    XSendEvent(g_dpy, r.requestor, False, NoEventMask, &ev);
    XFlush(g_dpy);
}

// Drops `list` (a text/uri-list) on `target` at its (x, y).
int Drop(Window target, int x, int y, const std::string& list) {
    Window self = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 1, 1, 0, 0, 0);
    Atom uriList = A("text/uri-list");
    XSetSelectionOwner(g_dpy, A("XdndSelection"), self, CurrentTime);
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(g_dpy, target, DefaultRootWindow(g_dpy), x, y, &rx, &ry, &child);
    SendClient(target, A("XdndEnter"), static_cast<long>(self), 5L << 24, static_cast<long>(uriList), 0, 0);
    SendClient(target, A("XdndPosition"), static_cast<long>(self), 0, (static_cast<long>(rx) << 16) | ry,
               CurrentTime, static_cast<long>(A("XdndActionCopy")));
    bool accepted = false, status = false, finished = false, finishAccepted = false;
    XEvent e;
    long end = NowMs() + 5000;
    while (!status && NextEvent(&e, end - NowMs()))
        if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus")) {
            status = true;
            accepted = (e.xclient.data.l[1] & 1) != 0;
        }
    if (!accepted) {
        SendClient(target, A("XdndLeave"), static_cast<long>(self), 0, 0, 0, 0);
        std::printf("status %d accepted 0\n", status ? 1 : 0);
        return 0;
    }
    SendClient(target, A("XdndDrop"), static_cast<long>(self), 0, CurrentTime, 0, 0);
    end = NowMs() + 5000;
    while (!finished && NextEvent(&e, end - NowMs())) {
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            Answer(r, r.target == uriList ? &list : nullptr, uriList);
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
            finished = true;
            finishAccepted = (e.xclient.data.l[1] & 1) != 0;
        }
    }
    std::printf("status 1 accepted 1 finished %d %d\n", finished ? 1 : 0, finishAccepted ? 1 : 0);
    return 0;
}

// Messages a target must ignore: positions and drops without an enter, and
// an enter of a version above 5.
int DndBad(Window target, int x, int y) {
    Window self = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 1, 1, 0, 0, 0);
    Atom uriList = A("text/uri-list");
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(g_dpy, target, DefaultRootWindow(g_dpy), x, y, &rx, &ry, &child);
    long xy = (static_cast<long>(rx) << 16) | ry;
    SendClient(target, A("XdndPosition"), static_cast<long>(self), 0, xy, CurrentTime,
               static_cast<long>(A("XdndActionCopy")));
    SendClient(target, A("XdndDrop"), static_cast<long>(self), 0, CurrentTime, 0, 0);
    SendClient(target, A("XdndEnter"), static_cast<long>(self), 6L << 24, static_cast<long>(uriList), 0, 0);
    SendClient(target, A("XdndPosition"), static_cast<long>(self), 0, xy, CurrentTime,
               static_cast<long>(A("XdndActionCopy")));
    int answers = 0;
    XEvent e;
    long end = NowMs() + 1000;
    while (NextEvent(&e, end - NowMs()))
        if (e.type == ClientMessage &&
            (e.xclient.message_type == A("XdndStatus") || e.xclient.message_type == A("XdndFinished")))
            ++answers;
    std::printf("answers %d\n", answers);
    return 0;
}

// Waits for the requestor to take (delete) a property it was given.
bool Taken(Window requestor, Atom property, long end) {
    XEvent e;
    while (NextEvent(&e, end - NowMs()))
        if (e.type == PropertyNotify && e.xproperty.window == requestor && e.xproperty.atom == property &&
            e.xproperty.state == PropertyDelete)
            return true;
    return false;
}

enum class Serving { Never, Stall, Slowly };

// Owns CLIPBOARD and answers text requests never, with the start of an INCR
// transfer and nothing more, or with an INCR transfer in slow pieces.
int Owner(int seconds, Serving how) {
    Window self = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(g_dpy, A("CLIPBOARD"), self, CurrentTime);
    XFlush(g_dpy);
    std::printf("owner\n");
    std::fflush(stdout);
    long end = NowMs() + seconds * 1000L;
    XEvent e;
    while (NextEvent(&e, end - NowMs())) {
        if (e.type != SelectionRequest || how == Serving::Never)
            continue;
        const XSelectionRequestEvent r = e.xselectionrequest;
        bool pieces = how == Serving::Slowly && r.target != A("TARGETS");
        if (pieces)
            XSelectInput(g_dpy, r.requestor, PropertyChangeMask);
        if (r.target == A("TARGETS")) {
            long targets[] = {static_cast<long>(A("TARGETS")), static_cast<long>(A("UTF8_STRING"))};
            XChangeProperty(g_dpy, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 2);
        } else {
            long size = 1 << 20;
            XChangeProperty(g_dpy, r.requestor, r.property, A("INCR"), 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
        }
        XEvent ev{};
        ev.xselection.type = SelectionNotify;
        ev.xselection.requestor = r.requestor;
        ev.xselection.selection = r.selection;
        ev.xselection.target = r.target;
        ev.xselection.time = r.time;
        ev.xselection.property = r.property;
        XSendEvent(g_dpy, r.requestor, False, NoEventMask, &ev);
        XFlush(g_dpy);
        if (!pieces)
            continue;
        // Each piece once the last is taken, a while later; an empty one ends it.
        for (int i = 1; i <= 6; ++i) {
            if (!Taken(r.requestor, r.property, end))
                break;
            poll(nullptr, 0, i <= 5 ? 700 : 0);
            std::string piece = i <= 5 ? "piece" + std::to_string(i) : "";
            XChangeProperty(g_dpy, r.requestor, r.property, A("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
            XFlush(g_dpy);
        }
        XSelectInput(g_dpy, r.requestor, NoEventMask);
    }
    return 0;
}

int CursorImage() {
    int event = 0, error = 0;
    if (!XFixesQueryExtension(g_dpy, &event, &error)) {
        std::printf("no xfixes\n");
        return 1;
    }
    XFixesCursorImage* im = XFixesGetCursorImage(g_dpy);
    if (!im) {
        std::printf("no cursor\n");
        return 1;
    }
    auto at = [&](int x, int y) -> unsigned long {
        if (x >= im->width || y >= im->height)
            return 0;
        return im->pixels[static_cast<size_t>(y) * im->width + x] & 0xFFFFFFFFul;
    };
    std::printf("%d %d %d %d %08lx %08lx\n", im->width, im->height, im->xhot, im->yhot, at(6, 6), at(0, 0));
    XFree(im);
    return 0;
}

int Vanish() {
    Window self = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(g_dpy, self, PropertyChangeMask);
    Atom property = A("KN_VANISH");
    XConvertSelection(g_dpy, A("CLIPBOARD"), A("UTF8_STRING"), property, self, CurrentTime);
    XFlush(g_dpy);
    XEvent e;
    long end = NowMs() + 5000;
    while (NextEvent(&e, end - NowMs())) {
        if (e.type != SelectionNotify)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(g_dpy, self, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
        if (data)
            XFree(data);
        if (type != A("INCR")) {
            std::printf("whole\n");
            return 0;
        }
        // Asks for the first piece, takes it, and is gone.
        XDeleteProperty(g_dpy, self, property);
        XFlush(g_dpy);
        while (NextEvent(&e, end - NowMs()))
            if (e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue) {
                std::printf("incr\n");
                return 0;
            }
    }
    std::printf("nothing\n");
    return 0;
}

int Cover(int x, int y, int w, int h, int ms) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x00FF00;
    Window c = XCreateWindow(g_dpy, DefaultRootWindow(g_dpy), x, y, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(g_dpy, c);
    XSync(g_dpy, False);
    std::printf("covered\n");
    std::fflush(stdout);
    XEvent e;
    long end = NowMs() + ms;
    while (NextEvent(&e, end - NowMs())) {
    }
    XDestroyWindow(g_dpy, c);
    XSync(g_dpy, False);
    return 0;
}

int Record(int seconds) {
    Window w = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(g_dpy, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask | PropertyChangeMask);
    XMapRaised(g_dpy, w);
    XEvent e;
    long end = NowMs() + 15000;
    while (NextEvent(&e, end - NowMs()))
        if (e.type == MapNotify)
            break;
    XSetInputFocus(g_dpy, w, RevertToParent, CurrentTime);
    XSync(g_dpy, False);
    std::printf("ready %lu\n", w);
    std::fflush(stdout);
    end = NowMs() + seconds * 1000L;
    while (NextEvent(&e, end - NowMs())) {
        if (e.type == PropertyNotify && e.xproperty.atom == XA_WM_NAME && e.xproperty.state == PropertyNewValue) {
            char* name = nullptr;
            if (XFetchName(g_dpy, w, &name) && name) {
                std::printf("mark %s\n", name);
                std::fflush(stdout);
                XFree(name);
            }
            continue;
        }
        if (e.type != KeyPress && e.type != KeyRelease)
            continue;
        char text[32] = {0};
        KeySym sym = NoSymbol;
        int n = XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
        std::string hex;
        for (int i = 0; i < n && e.type == KeyPress; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(text[i]));
            hex += b;
        }
        std::printf("%s %u %lx %lx %s\n", e.type == KeyPress ? "press" : "release", e.xkey.keycode, sym,
                    XLookupKeysym(&e.xkey, 0), hex.empty() ? "-" : hex.c_str());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    g_dpy = XOpenDisplay(nullptr);
    if (!g_dpy) {
        std::fprintf(stderr, "x11helper: no display\n");
        return 1;
    }
    std::string what = argv[1];
    Window target = argc > 2 ? static_cast<Window>(std::strtoul(argv[2], nullptr, 0)) : 0;
    if (what == "delete" && argc == 3) {
        SendClient(target, A("WM_PROTOCOLS"), static_cast<long>(A("WM_DELETE_WINDOW")), CurrentTime, 0, 0, 0);
        return 0;
    }
    if (what == "cursor")
        return CursorImage();
    if ((what == "drop" || what == "droplist") && argc >= 6) {
        int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        std::string list;
        if (what == "drop") {
            for (int i = 5; i < argc; ++i)
                list += kn::FileUri(argv[i]) + "\r\n";
        } else {
            std::ifstream f(argv[5], std::ios::binary);
            std::stringstream s;
            s << f.rdbuf();
            list = s.str();
        }
        return Drop(target, x, y, list);
    }
    if (what == "dndbad" && argc == 5)
        return DndBad(target, std::atoi(argv[3]), std::atoi(argv[4]));
    if (what == "vanish")
        return Vanish();
    if (what == "cover" && argc == 7)
        return Cover(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6]));
    if (what == "record" && argc == 3)
        return Record(std::atoi(argv[2]));
    if ((what == "silent" || what == "stall" || what == "slow") && argc == 3)
        return Owner(std::atoi(argv[2]), what == "silent" ? Serving::Never
                                         : what == "stall" ? Serving::Stall
                                                           : Serving::Slowly);
    return 2;
}
