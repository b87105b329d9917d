// The X11 display: connection, windows and their properties, painting,
// the pointer, focus and the event thread.

#include "platform/display/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/TextCodes.h"
#include "platform/display/X11Internal.h"
#include "platform/display/X11Keys.h"
#include "platform/gdi/SurfaceDC.h"

namespace kn {

// Xlib's error handlers get no pointer of ours, so OnError and OnIoError find the display through
// this. Init sets it before it installs them, and the destructor clears it.
X11Display* X11Display::instance_ = nullptr;

namespace {

// X coordinates are signed 16-bit values, and this is the largest of them.
constexpr int kMaxSide = 32767;
// A FocusOut waits this long for the FocusIn of another window of ours.
constexpr int kFocusSettleMs = 40;
// A focus change of the window manager this soon after the program made
// another window active is its fallback, not the user's choice.
constexpr unsigned long kReassertMs = 500;
// Geometry asked for and not seen yet is forgotten after so many requests.
constexpr size_t kMaxAsked = 32;
// The largest number of screen pixels one of ours becomes.
constexpr int kMaxScale = 8;

// Surface sides are held in range before anything is allocated: -5 becomes 0 and 40000 becomes
// 32767.
int Side(int v) {
    return std::clamp(v, 0, kMaxSide);
}

// A steady clock, so a change of the wall clock does not disturb the focus delays. Compare its
// values only with each other: the times in X events come from the server's own clock.
unsigned long NowMs() {
    return static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The bits of a colour mask: where it starts and how wide it is.
void MaskShape(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // Without this the first loop below would never find a set bit and would not end.
    if (!mask)
        return;
    // For the mask 0xF800 this loop counts a shift of 11 and the next one a width of 5.
    while (!(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

// The shapes of the standard cursors, by theme name and in the core font.
struct StandardShape {
    WORD id;
    const char* name;
    unsigned font;
};
// The first entry is also the fallback: CursorFor starts from it and keeps it when no id matches.
const StandardShape kStandardShapes[] = {
    {32512, "left_ptr", XC_left_ptr},
    {32513, "xterm", XC_xterm},
    {32514, "watch", XC_watch},
    {32515, "crosshair", XC_crosshair},
    {32516, "sb_up_arrow", XC_sb_up_arrow},
    {32640, "fleur", XC_fleur},
    {32642, "bottom_right_corner", XC_bottom_right_corner},
    {32643, "bottom_left_corner", XC_bottom_left_corner},
    {32644, "sb_h_double_arrow", XC_sb_h_double_arrow},
    {32645, "sb_v_double_arrow", XC_sb_v_double_arrow},
    {32646, "fleur", XC_fleur},
    {32648, "crossed_circle", XC_X_cursor},
    {32649, "hand2", XC_hand2},
    {32650, "left_ptr_watch", XC_watch},
    {32651, "question_arrow", XC_question_arrow},
};

// Written by ProbeError, which is installed only around the trial attach in Init. It is a global
// because an X error handler is a plain function without a context argument.
bool g_probeFailed = false;
int ProbeError(::Display*, XErrorEvent*) {
    g_probeFailed = true;
    return 0;
}

} // namespace

// The caller owns the display returned. When Init fails at any step the half-made object is
// deleted, which works because the destructor tests the thread, the connection and the pipe ends
// one by one. The reason is then in *error.
X11Display* X11Display::Open(std::string* error) {
    auto* d = new X11Display;
    if (!d->Init(error)) {
        delete d;
        return nullptr;
    }
    return d;
}

bool X11Display::Init(std::string* error) {
    // Has to come before any other Xlib call, since the event thread and the program's threads
    // share one connection.
    XInitThreads();
    XSetLocaleModifiers("");
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) {
        *error = "cannot open the display";
        return false;
    }
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);
    // ConvertRows builds pixels straight from the colour masks, which only a TrueColor visual
    // allows; a palette screen would need colour cells instead.
    if (visual_->c_class != TrueColor || (depth_ != 15 && depth_ != 16 && depth_ != 24 && depth_ != 32)) {
        *error = "the screen is not TrueColor at depth 15, 16, 24 or 32";
        return false;
    }
    // Depth and storage size differ: a screen of depth 24 usually keeps each pixel in 32 bits. The
    // server's format list gives the size that images must have.
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy_, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth_)
            bitsPerPixel_ = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    if (bitsPerPixel_ != 16 && bitsPerPixel_ != 24 && bitsPerPixel_ != 32) {
        *error = "the screen's pixels are not 16, 24 or 32 bits";
        return false;
    }
    redMask_ = visual_->red_mask;
    greenMask_ = visual_->green_mask;
    blueMask_ = visual_->blue_mask;
    // True when a surface pixel, 0xRRGGBB in 32 bits, is already a screen pixel. ConvertRows then
    // copies rows unchanged, and PutRect may hand the surface's own memory to Xlib.
    directRows_ = bitsPerPixel_ == 32 && redMask_ == 0xFF0000 && greenMask_ == 0xFF00 && blueMask_ == 0xFF &&
                  ImageByteOrder(dpy_) == LSBFirst;
    colormap_ = DefaultColormap(dpy_, screen_);
    atoms_ = std::make_unique<Atoms>();
    atoms_->Intern(dpy_);

    // Scale: a whole number from KINOVIA_X11_SCALE, else the resources' Xft.dpi / 96.
    scale_ = 1;
    if (const char* s = XResourceManagerString(dpy_)) {
        XrmInitialize();
        XrmDatabase db = XrmGetStringDatabase(s);
        char* type = nullptr;
        XrmValue value;
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            // Any client may set the resource: a value past the scales we
            // draw at is held to the largest.
            double dpi = std::atof(value.addr);
            // Only whole scales are used: 144 dpi stays at 1, 192 gives 2 and 240 also gives 2.
            // The upper bound is tested on the double, before the cast, because a huge value would
            // not fit an int.
            if (dpi >= 192)
                scale_ = dpi >= 96.0 * kMaxScale ? kMaxScale : static_cast<int>(dpi / 96);
        }
        if (db)
            XrmDestroyDatabase(db);
    }
    // The variable wins over the resource. The whole text must be a number, so "2x" is refused,
    // and a refused value leaves the scale found above in force.
    if (const char* s = std::getenv("KINOVIA_X11_SCALE"); s && *s) {
        char* end = nullptr;
        long v = std::strtol(s, &end, 10);
        if (end && *end == 0 && v >= 1 && v <= kMaxScale)
            scale_ = static_cast<int>(v);
        else
            std::fprintf(stderr, "KINOVIA_X11_SCALE=%s is not a whole number from 1 to %d; using %d\n", s,
                         kMaxScale, scale_);
    }

    // Shared memory, unless turned off or the server cannot attach ours.
    const char* shmEnv = std::getenv("KINOVIA_X11_SHM");
    // A shared image is read by the server as it lies in memory, with no byte swapping by Xlib on
    // the way, so a server with the other byte order gets plain images.
    shm_ = !(shmEnv && std::strcmp(shmEnv, "0") == 0) && XShmQueryExtension(dpy_) &&
           ImageByteOrder(dpy_) == LSBFirst;
    if (shm_) {
        // The extension can be present although the server cannot reach our memory, as over a
        // network connection. Only a real attach of a small segment shows that.
        XShmSegmentInfo probe{};
        probe.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        bool ok = probe.shmid >= 0;
        if (ok) {
            probe.shmaddr = static_cast<char*>(shmat(probe.shmid, nullptr, 0));
            ok = probe.shmaddr != reinterpret_cast<char*>(-1);
            if (ok) {
                // Errors arrive late. This sync brings in those of earlier requests before the
                // probe handler is installed, so they are not taken for a failed attach; the sync
                // after XShmAttach waits for the attach's own answer.
                XSync(dpy_, False);
                g_probeFailed = false;
                auto old = XSetErrorHandler(ProbeError);
                XShmAttach(dpy_, &probe);
                XSync(dpy_, False);
                XSetErrorHandler(old);
                ok = !g_probeFailed;
                if (ok)
                    XShmDetach(dpy_, &probe);
                XSync(dpy_, False);
                shmdt(probe.shmaddr);
            }
            // Removal is asked for whether or not the attach worked, because a System V segment
            // would otherwise outlive the process.
            shmctl(probe.shmid, IPC_RMID, nullptr);
        }
        shm_ = ok;
    }
    instance_ = this;
    // These replace Xlib's default handlers, which end the program on an error. They are installed
    // only now because the probe above puts back whatever handler it found.
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);

    int fixesError = 0;
    // Extension events are numbered from a base the server picks. Without XFixes the base becomes
    // -1, which HandleEvent tests before comparing event types.
    if (XFixesQueryExtension(dpy_, &fixesEvent_, &fixesError))
        XFixesSelectSelectionInput(dpy_, root_, atoms_->CLIPBOARD, XFixesSetSelectionOwnerNotifyMask);
    else
        fixesEvent_ = -1;
    Bool detectable = False;
    // A held key then repeats as presses alone; otherwise the server sends a release before each
    // repeated press, which would look like the key going up.
    XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
    // This may give null. CreateXWindow then makes no input context, and HandleKey falls back to
    // XLookupString.
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);

    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = PropertyChangeMask | StructureNotifyMask;
    // A tiny input-only window outside the screen that is not mapped here. HandleEvent compares
    // clipboard owners with it to tell our own ownership from another program's.
    helper_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &a);
    // From the root window, structure events bring changes of the screen size, and property events
    // bring changes of the work area and the current desktop.
    XSelectInput(dpy_, root_, StructureNotifyMask | PropertyChangeMask);
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    XGCValues v{};
    v.function = GXxor;
    // Drawing on the root is normally clipped by the windows on it. PresentScreen has to draw over
    // them, so the windows inside the root are included.
    v.subwindow_mode = IncludeInferiors;
    v.foreground = ~0UL;
    xorGc_ = XCreateGC(dpy_, root_, GCFunction | GCSubwindowMode | GCForeground, &v);

    char host[256] = {0};
    // One byte is held back because a name that is cut short may come without its end mark; the
    // zeroed array supplies it.
    gethostname(host, sizeof host - 1);
    hostname_ = host;
    char exe[4096] = {0};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    program_ = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "kinovia";
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole name stays;
    // "/usr/bin/app" becomes "app".
    program_ = program_.substr(program_.rfind('/') + 1);

    // Sizes and positions are kept in program pixels; calls to X multiply by scale_ and events
    // divide by it. A screen 1921 wide at scale 2 counts as 960.
    screenSize_ = {DisplayWidth(dpy_, screen_) / scale_, DisplayHeight(dpy_, screen_) / scale_};
    kn::ResizeScreenSurface(screenSize_.cx, screenSize_.cy);
    lastScreen_ = *kn::ScreenSurface();
    ReadWorkArea();
    XSync(dpy_, False);

    if (pipe(wakePipe_) != 0) {
        *error = "cannot make the display thread's pipe";
        return false;
    }
    // Started last, because from here on the thread uses the connection, the atoms and the pipe
    // set up above. Everything before this line runs without lock_.
    thread_ = std::thread([this] { EventThread(); });
    return true;
}

// The order matters: the flag is set first, the byte in the pipe ends a poll that may be waiting
// without limit, and the connection is closed only after the join, since the thread uses it to its
// end.
X11Display::~X11Display() {
    stop_ = true;
    Wake();
    if (thread_.joinable())
        thread_.join();
    if (dpy_)
        XCloseDisplay(dpy_);
    for (int fd : wakePipe_)
        if (fd >= 0)
            close(fd);
    if (instance_ == this)
        instance_ = nullptr;
}

// The byte's value means nothing; its arrival alone ends the poll in EventThread, which then goes
// round its loop again.
void X11Display::Wake() {
    if (wakePipe_[1] >= 0) {
        char c = 1;
        ssize_t ignored = write(wakePipe_[1], &c, 1);
        (void)ignored;
    }
}

void X11Display::SetSink(DisplaySink* sink) {
    sink_ = sink;
}

int X11Display::OnError(::Display* dpy, XErrorEvent* e) {
    X11Display* d = instance_;
    if (!d)
        return 0;
    // Xlib runs this handler on whichever thread happens to read the error, so the set has a mutex
    // of its own.
    std::lock_guard<std::mutex> guard(d->errorMutex_);
    // Each kind of error is told once; none ends the program.
    if (d->errorsSeen_.insert({e->error_code, e->request_code}).second) {
        char text[256] = {0};
        XGetErrorText(dpy, e->error_code, text, sizeof text - 1);
        // The minor code is printed but is not part of the key, so two requests of one extension
        // that fail alike are reported once.
        std::fprintf(stderr, "x11 display: %s (request %d.%d); further errors of this kind are not shown\n",
                     text, e->request_code, e->minor_code);
    }
    return 0;
}

int X11Display::OnIoError(::Display*) {
    X11Display* d = instance_;
    const char* name = std::getenv("DISPLAY");
    // The exchange lets only the first call tell the sink, even if two threads run into the broken
    // connection together.
    if (d && !d->dead_.exchange(true))
        if (DisplaySink* sink = d->sink_.load())
            sink->ConnectionLost();
    std::fprintf(stderr, "KINOVIA_DISPLAY=x11: the connection to the X server of DISPLAY=%s was lost\n",
                 name ? name : "");
    // _Exit runs no destructors and flushes no streams, so the message is pushed out by hand. Xlib
    // would end the process anyway if this handler returned.
    std::fflush(stderr);
    std::_Exit(1);
}

// --- Windows ---

X11Display::Win* X11Display::FindWin(HWND hwnd) {
    // The pointer refers to the entry inside windows_, so it must not be used after
    // DestroyWindowSurface has erased that entry.
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

X11Display::Win* X11Display::FindByXid(Window xid) {
    // Goes from X window to handle to entry. DestroyXWindow removes the first link, so events
    // still queued for a destroyed window find nothing and callers have to expect null.
    auto it = byXid_.find(xid);
    return it == byXid_.end() ? nullptr : FindWin(it->second);
}

std::shared_ptr<Surface> X11Display::CreateWindowSurface(HWND window, int width, int height) {
    auto surface = std::make_shared<Surface>(Side(width), Side(height), 0xFFFFFFu);
    KN_X11_LOCK_OR(surface);
    // Makes the entry if the handle is new. For a known handle the X window stays and only the
    // surface changes, so images made for the old one are released.
    Win& w = windows_[window];
    w.hwnd = window;
    ReleaseImages(w);
    w.surface = surface;
    return surface;
}

std::shared_ptr<Surface> X11Display::ResizeWindowSurface(HWND window, int width, int height) {
    KN_X11_LOCK_OR(nullptr);
    Win* w = FindWin(window);
    if (!w || !w->surface)
        return nullptr;
    // The surface is resized in place, so whoever holds the shared pointer sees the new size. The
    // X window is not touched here; it follows when DescribeWindow brings the new rectangle.
    w->surface->Resize(Side(width), Side(height), 0xFFFFFFu);
    // The shared image is made again for the new size when next needed.
    ReleaseImages(*w);
    return w->surface;
}

void X11Display::DestroyWindowSurface(HWND window) {
    KN_X11_LOCK_GUARD();
    Win* w = FindWin(window);
    if (!w)
        return;
    // Comes before the erase below, because it works on the entry, and before wantActive_ is
    // cleared, because it reads that to choose who gets the focus next.
    DestroyXWindow(*w);
    if (grab_ == window) {
        // Cleared first, so that ApplyGrab drops the grab or, while the pointer is confined, moves
        // it to the confining window.
        grab_ = nullptr;
        ApplyGrab();
    }
    if (dnd_.window == window)
        dnd_ = DndTarget{};
    if (wantActive_ == window)
        wantActive_ = nullptr;
    windows_.erase(window);
}

std::shared_ptr<Surface> X11Display::WindowSurface(HWND window) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.surface;
}

// Makes the X window unmapped and sets the properties that do not change later. DescribeWindow
// calls ApplyState next, which adds those that follow the state and then maps the window, so a
// window manager finds them all in place.
void X11Display::CreateXWindow(Win& w) {
    w.popup = w.state.kind == DisplayWindowKind::Popup;
    XSetWindowAttributes a{};
    // With no background the server does not fill uncovered areas before the program repaints
    // them, which would flicker.
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.colormap = colormap_;
    // On a resize the server keeps the old contents at the top left instead of discarding them.
    a.bit_gravity = NorthWestGravity;
    a.win_gravity = StaticGravity;
    a.override_redirect = w.popup ? True : False;
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                   StructureNotifyMask | PropertyChangeMask;
    a.cursor = cursor_;
    const RECT& r = w.state.rect;
    // X refuses a window with a side of zero, so an empty rectangle still gets one pixel.
    int width = std::max(1, (r.right - r.left) * scale_), height = std::max(1, (r.bottom - r.top) * scale_);
    w.xid = XCreateWindow(dpy_, root_, r.left * scale_, r.top * scale_, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, depth_, InputOutput, visual_,
                          CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWWinGravity |
                              CWOverrideRedirect | CWEventMask | (cursor_ ? CWCursor : 0),
                          &a);
    // Records the geometry just given to the server, so that MoveResize makes no second request
    // for the same rectangle.
    w.known = r;
    byXid_[w.xid] = w.hwnd;

    Atom protocols[] = {atoms_->WM_DELETE_WINDOW, atoms_->WM_TAKE_FOCUS, atoms_->_NET_WM_PING};
    XSetWMProtocols(dpy_, w.xid, protocols, 3);
    // Xlib takes 32-bit property items as an array of long, even where a long has 64 bits; an int
    // here would be read past its end.
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, w.xid, atoms_->_NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XTextProperty machine{};
    char* hostText = const_cast<char*>(hostname_.c_str());
    if (XStringListToTextProperty(&hostText, 1, &machine)) {
        XSetWMClientMachine(dpy_, w.xid, &machine);
        XFree(machine.value);
    }
    XClassHint cls{const_cast<char*>(program_.c_str()), const_cast<char*>("Kinovia")};
    XSetClassHint(dpy_, w.xid, &cls);
    // Our own frame is drawn in the surface: the window manager adds none.
    long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(dpy_, w.xid, atoms_->_MOTIF_WM_HINTS, atoms_->_MOTIF_WM_HINTS, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, w.xid, &hints);
    XSizeHints size{};
    size.flags = USPosition | USSize | PPosition | PSize | PWinGravity;
    size.x = r.left * scale_;
    size.y = r.top * scale_;
    size.width = width;
    size.height = height;
    // The position means the window's own corner, so a frame put around it by a window manager
    // does not shift it.
    size.win_gravity = StaticGravity;
    XSetWMNormalHints(dpy_, w.xid, &size);
    if (im_) {
        w.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xid,
                         XNFocusWindow, w.xid, nullptr);
        if (w.ic) {
            long filter = 0;
            // The input method names the events it needs beyond ours. XSelectInput replaces the
            // whole mask, so both are given together.
            XGetICValues(w.ic, XNFilterEvents, &filter, nullptr);
            XSelectInput(dpy_, w.xid, a.event_mask | filter);
        }
    }
}

// Leaves the entry in windows_ and forgets only the X side, with each field that refers to it. It
// may be called for a window that never had an X window; then just the images go.
void X11Display::DestroyXWindow(Win& w) {
    ReleaseImages(w);
    if (!w.xid)
        return;
    if (w.ic)
        XDestroyIC(w.ic);
    w.ic = nullptr;
    // The window the program made active takes the focus from a window that
    // goes while it has it (a window manager would pick one of its own).
    bool hadFocus = focused_ == w.xid;
    // hadFocus was taken above because this clears what it is read from; the focus is passed on
    // only after the window is really gone.
    if (focused_ == w.xid)
        focused_ = 0;
    if (pendingOut_ == w.xid)
        pendingOut_ = 0;
    if (pointerIn_ == w.xid)
        pointerIn_ = 0;
    XDestroyWindow(dpy_, w.xid);
    byXid_.erase(w.xid);
    w.xid = 0;
    w.mapped = w.viewable = false;
    if (hadFocus && wantActive_ && wantActive_ != w.hwnd)
        if (Win* next = FindWin(wantActive_); next && next->xid && next->viewable)
            FocusWindow(*next);
}

// The root's property names a window that must carry the same property naming itself. A window
// manager that died can leave the root's property behind, but its window is gone, so the second
// read fails or does not match. The answer is not cached and costs up to two round trips.
bool X11Display::HasWindowManager() {
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> data;
    if (!ReadProperty(root_, atoms_->_NET_SUPPORTING_WM_CHECK, &type, &format, &data, 64) || format != 32 ||
        data.size() < 4)
        return false;
    uint32_t check = 0;
    std::memcpy(&check, data.data(), 4);
    std::vector<unsigned char> again;
    if (!ReadProperty(check, atoms_->_NET_SUPPORTING_WM_CHECK, &type, &format, &again, 64) ||
        again.size() < 4)
        return false;
    uint32_t self = 0;
    std::memcpy(&self, again.data(), 4);
    return self == check;
}

void X11Display::SendNetMessage(Window w, Atom type, long a, long b, long c, long d, long e) {
    // The event is sent to the root with these masks because a window manager listens there; w is
    // only the window the message is about.
    SendClientMessage(dpy_, root_, w, type, a, b, c, d, e, SubstructureRedirectMask | SubstructureNotifyMask);
}

void X11Display::SetTitle(Win& w) {
    std::string utf8 = Utf8OfText(w.state.title);
    XChangeProperty(dpy_, w.xid, atoms_->_NET_WM_NAME, atoms_->UTF8_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XChangeProperty(dpy_, w.xid, atoms_->_NET_WM_ICON_NAME, atoms_->UTF8_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // The older WM_NAME has type STRING, which is Latin-1, so it gets the reduced text. A title
    // with a euro sign shows '?' there and stays whole in _NET_WM_NAME.
    std::string latin1 = Latin1OfUtf8(utf8);
    XChangeProperty(dpy_, w.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
}

void X11Display::SetNetState(Win& w, bool first) {
    // The property is always written as a whole, so a state that no longer holds disappears by
    // being left out. An empty list is written too. The items are atoms in longs, as Xlib expects
    // for format 32.
    std::vector<long> states;
    if (w.state.modal)
        states.push_back(static_cast<long>(atoms_->_NET_WM_STATE_MODAL));
    if (w.state.topmost)
        states.push_back(static_cast<long>(atoms_->_NET_WM_STATE_ABOVE));
    if (w.state.show == DisplayShow::FullScreen)
        states.push_back(static_cast<long>(atoms_->_NET_WM_STATE_FULLSCREEN));
    if (w.state.kind == DisplayWindowKind::Dialog || w.state.kind == DisplayWindowKind::Tool)
        states.push_back(static_cast<long>(atoms_->_NET_WM_STATE_SKIP_TASKBAR));
    (void)first;
    XChangeProperty(dpy_, w.xid, atoms_->_NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

// WM_TRANSIENT_FOR names the owner's X window: the window manager keeps
// an owned window above its owner. An owner that has none yet gets one when
// it is shown, and its owned windows are told then.
void X11Display::SetTransient(Win& w) {
    const DisplayWindowState& s = w.state;
    Win* owner = s.owner ? FindWin(s.owner) : nullptr;
    // Zero means no owner to name: none set, one without an X window yet, or a window of the
    // normal kind. HandleProperty also reads transientFor to tell an owned window that is hidden
    // with its owner.
    const Window to = owner && owner->xid && s.kind != DisplayWindowKind::Normal ? owner->xid : 0;
    if (to == w.transientFor && to)
        return;
    if (to)
        XSetTransientForHint(dpy_, w.xid, to);
    else
        XDeleteProperty(dpy_, w.xid, XA_WM_TRANSIENT_FOR);
    w.transientFor = to;
}

void X11Display::SetOwnedTransients(HWND owner) {
    // Only windows that still name no owner are taken. HandleEvent calls this when the owner is
    // mapped, which is how a window shown before its owner gets linked afterwards.
    for (auto& [h, other] : windows_)
        if (other.xid && other.state.owner == owner && other.transientFor == 0)
            SetTransient(other);
}

// Maps a managed window. One the program has not made active is mapped
// with a user time of 0, so that the window manager does not give it the
// focus for appearing (a tool window shown beside its frame).
void X11Display::MapManaged(Win& w, int initialState) {
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    // A window manager reads this when the window is mapped: IconicState makes it appear minimised
    // at once, without being shown first.
    hints.initial_state = initialState;
    XSetWMHints(dpy_, w.xid, &hints);
    // Remembered so that FocusWindow can take the zero user time away if the window is made active
    // later.
    w.quietMap = wantActive_ != w.hwnd;
    if (w.quietMap) {
        long zero = 0;
        XChangeProperty(dpy_, w.xid, atoms_->_NET_WM_USER_TIME, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&zero), 1);
    } else {
        XDeleteProperty(dpy_, w.xid, atoms_->_NET_WM_USER_TIME);
    }
    XMapWindow(dpy_, w.xid);
    // mapped says what we asked for. viewable follows only with MapNotify, and giving the focus or
    // grabbing the pointer has to wait for that.
    w.mapped = true;
}

void X11Display::MoveResize(Win& w, const RECT& r) {
    // known is the last geometry asked for or reported, so repeated states cause no traffic and a
    // size set by the window manager is not sent back to it.
    if (EqualRect(&r, &w.known))
        return;
    w.known = r;
    // HandleConfigure looks here to recognise the answer to a request of ours. The list is bounded
    // because requests may be merged or never answered.
    w.asked.push_back(r);
    while (w.asked.size() > kMaxAsked)
        w.asked.pop_front();
    XMoveResizeWindow(dpy_, w.xid, r.left * scale_, r.top * scale_,
                      static_cast<unsigned>(std::max(1, (r.right - r.left) * scale_)),
                      static_cast<unsigned>(std::max(1, (r.bottom - r.top) * scale_)));
}

// Brings the X window from the old state to w.state, sending only what differs; first sends
// everything. Properties and geometry come before the switch at the end, because mapping is when a
// window manager reads them.
void X11Display::ApplyState(Win& w, const DisplayWindowState& old, bool first) {
    const DisplayWindowState& s = w.state;
    bool popup = s.kind == DisplayWindowKind::Popup;
    if (!first && popup != w.popup) {
        // Only an unmapped window changes between managed and not.
        if (w.mapped) {
            XUnmapWindow(dpy_, w.xid);
            w.mapped = false;
        }
        XSetWindowAttributes a{};
        a.override_redirect = popup ? True : False;
        XChangeWindowAttributes(dpy_, w.xid, CWOverrideRedirect, &a);
        w.popup = popup;
    }
    if (first || s.kind != old.kind) {
        Atom type = s.kind == DisplayWindowKind::Dialog  ? atoms_->_NET_WM_WINDOW_TYPE_DIALOG
                    : s.kind == DisplayWindowKind::Tool  ? atoms_->_NET_WM_WINDOW_TYPE_UTILITY
                    : s.kind == DisplayWindowKind::Popup ? atoms_->_NET_WM_WINDOW_TYPE_POPUP_MENU
                                                         : atoms_->_NET_WM_WINDOW_TYPE_NORMAL;
        XChangeProperty(dpy_, w.xid, atoms_->_NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (first || s.owner != old.owner || s.kind != old.kind)
        SetTransient(w);
    if (first || s.title != old.title)
        SetTitle(w);
    if (first || s.acceptsFiles != old.acceptsFiles || s.takesData != old.takesData) {
        if (s.acceptsFiles || s.takesData) {
            // The property's value is the highest version of the XDND protocol we speak; sources
            // look for it before they offer a drop.
            long version = 5;
            XChangeProperty(dpy_, w.xid, atoms_->XdndAware, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&version), 1);
        } else {
            XDeleteProperty(dpy_, w.xid, atoms_->XdndAware);
        }
        w.aware = s.acceptsFiles || s.takesData;
        w.takesData = s.takesData;
    }
    bool netChanged = first || s.modal != old.modal || s.topmost != old.topmost ||
                      (s.show == DisplayShow::FullScreen) != (old.show == DisplayShow::FullScreen) ||
                      s.kind != old.kind;
    if (netChanged) {
        SetNetState(w, first);
        // Once a window is mapped its state belongs to the window manager, which expects a message
        // for each change and does not act on the rewritten property. Popups are not managed, so
        // they need none.
        if (w.mapped && !w.popup && HasWindowManager()) {
            auto change = [&](bool on, bool was, Atom a) {
                // The first value adds with 1 and removes with 0. The 1 near the end says that an
                // application is asking.
                if (on != was)
                    SendNetMessage(w.xid, atoms_->_NET_WM_STATE, on ? 1 : 0, static_cast<long>(a), 0, 1, 0);
            };
            change(s.modal, old.modal, atoms_->_NET_WM_STATE_MODAL);
            change(s.topmost, old.topmost, atoms_->_NET_WM_STATE_ABOVE);
            change(s.show == DisplayShow::FullScreen, old.show == DisplayShow::FullScreen,
                   atoms_->_NET_WM_STATE_FULLSCREEN);
        }
    }
    // While the window is minimised its place is left alone; the rectangle is applied with the
    // state that shows it again.
    if (s.show != DisplayShow::Minimized && !w.iconic)
        MoveResize(w, s.rect);
    switch (s.show) {
    case DisplayShow::Hidden:
        if (w.mapped) {
            // A managed window is withdrawn, not just unmapped: the call also sends the window
            // manager a notice, needed when the window is already unmapped as an icon. A popup has
            // no manager to tell.
            if (w.popup)
                XUnmapWindow(dpy_, w.xid);
            else
                XWithdrawWindow(dpy_, w.xid, screen_);
            w.mapped = false;
        }
        break;
    case DisplayShow::Minimized:
        if (HasWindowManager()) {
            if (!w.mapped) {
                MapManaged(w, IconicState);
            } else if (!w.iconic) {
                XIconifyWindow(dpy_, w.xid, screen_);
            }
        } else if (w.mapped) {
            // Nothing shows icons: the window goes until it is restored.
            XUnmapWindow(dpy_, w.xid);
            w.mapped = false;
        }
        break;
    default:
        // Covers the shown states. An iconic window counts as mapped here, and mapping it again is
        // what restores it.
        if (!w.mapped || w.iconic) {
            if (w.popup) {
                XMapRaised(dpy_, w.xid);
                w.mapped = true;
            } else {
                MapManaged(w, NormalState);
            }
        }
        break;
    }
}

void X11Display::DescribeWindow(HWND window, const DisplayWindowState& state) {
    KN_X11_LOCK_GUARD();
    Win* w = FindWin(window);
    if (!w || !w->surface)
        return;
    // A repeated state costs nothing. The described flag is needed as well, because a state stored
    // while the window was hidden has not reached the server yet.
    if (w->described && w->state == state)
        return;
    // A window that was never shown has no X window yet.
    if (!w->xid && state.show == DisplayShow::Hidden) {
        // The state is only remembered; the X window is made with the first state that is not
        // hidden.
        w->state = state;
        return;
    }
    // ApplyState needs both states to find the differences, so the old one is kept before it is
    // overwritten.
    DisplayWindowState old = w->state;
    w->state = state;
    bool first = !w->xid;
    if (first)
        CreateXWindow(*w);
    w->described = true;
    // A window made active before it had an X window takes the focus when shown.
    if (first && wantActive_ == window)
        pendingFocus_ = w->xid;
    ApplyState(*w, old, first);
}

void X11Display::Restack(const std::vector<HWND>& topFirst) {
    KN_X11_LOCK_GUARD();
    std::vector<Window> order;
    bool wm = HasWindowManager();
    for (HWND h : topFirst)
        if (Win* w = FindWin(h); w && w->xid && w->mapped && (!wm || w->popup))
            order.push_back(w->xid);
    // One window has no order among others, except that with a window manager a single popup still
    // has to be raised above the managed windows.
    if (order.size() < 2 && !(wm && order.size() == 1))
        return;
    if (wm) {
        // The window manager keeps the order of its windows; popups go on top.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            XRaiseWindow(dpy_, *it);
        return;
    }
    XRestackWindows(dpy_, order.data(), static_cast<int>(order.size()));
}

void X11Display::SetWindowIcons(HWND window, const std::vector<DisplayImage>& icons) {
    KN_X11_LOCK_GUARD();
    Win* w = FindWin(window);
    if (!w || !w->xid)
        return;
    std::vector<long> data;
    for (const DisplayImage& im : icons) {
        // An image whose pixel count does not fit its size is left out, because the property is
        // one run of numbers and a wrong count would shift all that follows. A 16 by 16 icon takes
        // 2 + 256 items.
        if (im.width <= 0 || im.height <= 0 || im.argb.size() != size_t(im.width) * im.height)
            continue;
        data.push_back(im.width);
        data.push_back(im.height);
        for (uint32_t p : im.argb)
            data.push_back(static_cast<long>(p));
    }
    if (data.empty())
        XDeleteProperty(dpy_, w->xid, atoms_->_NET_WM_ICON);
    else
        XChangeProperty(dpy_, w->xid, atoms_->_NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// Asks for the focus in one of two ways; neither takes effect at once, and success shows only as a
// FocusIn event. With a window manager, a managed window is requested through it. Otherwise the
// focus is set directly.
void X11Display::FocusWindow(Win& w) {
    if (!w.popup && HasWindowManager()) {
        // Made active now: the user time that kept it from the focus goes.
        if (w.quietMap) {
            XDeleteProperty(dpy_, w.xid, atoms_->_NET_WM_USER_TIME);
            w.quietMap = false;
        }
        SendNetMessage(w.xid, atoms_->_NET_ACTIVE_WINDOW, 1, static_cast<long>(lastTime_),
                       static_cast<long>(focused_), 0, 0);
        return;
    }
    // X refuses the focus to a window that is not viewable. Such a window is noted instead, and
    // the MapNotify case calls back here.
    if (w.viewable) {
        XRaiseWindow(dpy_, w.xid);
        XSetInputFocus(dpy_, w.xid, RevertToParent, CurrentTime);
    } else {
        pendingFocus_ = w.xid;
    }
}

void X11Display::Activate(HWND window) {
    KN_X11_LOCK_GUARD();
    // Kept even if the window has no X window yet: DescribeWindow looks at it when it makes one,
    // and MapManaged when it maps.
    wantActive_ = window;
    // FocusIn passes this number on in GotFocus, so the receiver can tell which activation a focus
    // report came after.
    ++activateSerial_;
    activateAskedAt_ = NowMs();
    // Each activation may take the focus back from the window manager once; this allows it anew.
    reasserted_ = false;
    Win* w = FindWin(window);
    if (!w || !w->xid || focused_ == w->xid)
        return;
    FocusWindow(*w);
}

SIZE X11Display::ScreenSize() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return screenSize_;
}

RECT X11Display::WorkArea() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return workArea_;
}

std::shared_ptr<Surface> X11Display::ScreenSurface() {
    return kn::ScreenSurface();
}

// Reads a whole property in rounds into packed bytes, in the machine's byte order. It returns
// false if the property is missing, unreadable or larger than maxBytes, and data may then hold a
// part. An existing but empty property gives true with no data, so callers check the size.
bool X11Display::ReadProperty(Window w, Atom property, Atom* type, int* format,
                              std::vector<unsigned char>* data, size_t maxBytes, bool remove) {
    data->clear();
    *type = None;
    *format = 0;
    long offset = 0;
    for (;;) {
        Atom t = None;
        int f = 0;
        unsigned long items = 0, after = 0;
        unsigned char* chunk = nullptr;
        // At most 64 KiB a round; the rest follows.
        if (XGetWindowProperty(dpy_, w, property, offset, 16384, False, AnyPropertyType, &t, &f, &items,
                               &after, &chunk) != Success) {
            return false;
        }
        // The call succeeds even for a property that does not exist; the missing type is the sign.
        if (t == None) {
            if (chunk)
                XFree(chunk);
            return false;
        }
        *type = t;
        *format = f;
        size_t unit = f == 8 ? 1 : f == 16 ? 2 : 4;
        // Checked before the chunk is added, so data does not grow past maxBytes. With remove set
        // the property is deleted although it was not delivered.
        if (data->size() + items * unit > maxBytes) {
            XFree(chunk);
            if (remove)
                XDeleteProperty(dpy_, w, property);
            return false;
        }
        // Xlib hands 32-bit items as longs; they are kept as 32 bits.
        for (unsigned long i = 0; i < items; ++i) {
            if (f == 32) {
                uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(chunk)[i]);
                const auto* b = reinterpret_cast<const unsigned char*>(&v);
                data->insert(data->end(), b, b + 4);
            } else if (f == 16) {
                uint16_t v = static_cast<uint16_t>(reinterpret_cast<short*>(chunk)[i]);
                const auto* b = reinterpret_cast<const unsigned char*>(&v);
                data->insert(data->end(), b, b + 2);
            } else {
                data->push_back(chunk[i]);
            }
        }
        XFree(chunk);
        if (after == 0)
            break;
        // Offsets count units of four bytes: 65536 items of 8 bits move it on by 16384. Only the
        // last round can have an odd length, so the division loses nothing.
        offset += static_cast<long>(items * unit / 4);
    }
    // Deleted only after the last round, since each round reads the same property again.
    if (remove)
        XDeleteProperty(dpy_, w, property);
    return true;
}

void X11Display::ReadWorkArea() {
    // The whole screen is the answer for each early return below, so a missing or short property
    // still leaves a usable area.
    workArea_ = {0, 0, screenSize_.cx, screenSize_.cy};
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> data;
    if (!ReadProperty(root_, atoms_->_NET_WORKAREA, &type, &format, &data, 4096) || format != 32)
        return;
    size_t values = data.size() / 4;
    // Fewer than four values are no rectangle.
    if (values < 4)
        return;
    size_t desktop = 0;
    std::vector<unsigned char> current;
    if (ReadProperty(root_, atoms_->_NET_CURRENT_DESKTOP, &type, &format, &current, 64) &&
        current.size() >= 4) {
        uint32_t d = 0;
        std::memcpy(&d, current.data(), 4);
        // There are four values per desktop, so the current one is used only if all its four are
        // there. With 8 values desktop 1 fits, while desktop 2 falls back to the first rectangle.
        if ((static_cast<size_t>(d) + 1) * 4 <= values)
            desktop = d;
    }
    uint32_t v[4];
    std::memcpy(v, data.data() + desktop * 16, 16);
    // The values are x, y, width and height in screen pixels. At scale 2, 0, 54, 1920, 1026
    // becomes a rectangle from 0, 27 to 960, 540.
    RECT r{static_cast<LONG>(v[0]) / scale_, static_cast<LONG>(v[1]) / scale_,
           static_cast<LONG>(v[0] + v[2]) / scale_, static_cast<LONG>(v[1] + v[3]) / scale_};
    RECT screen{0, 0, screenSize_.cx, screenSize_.cy};
    RECT inside{};
    // Taken only if it is not empty and lies wholly on the screen, so an area from before a change
    // of screen size is not used.
    if (IntersectRect(&inside, &r, &screen) && EqualRect(&inside, &r))
        workArea_ = r;
}

// --- Painting ---

void X11Display::ReleaseImages(Win& w) {
    if (w.shmImage) {
        // The server handles requests in order, so a put still under way is done before this
        // detach. Our side can let go at once, because the segment lasts until the server has let
        // go too.
        XShmDetach(dpy_, &w.shm);
        XDestroyImage(w.shmImage);
        shmdt(w.shm.shmaddr);
        w.shmImage = nullptr;
        w.shm = XShmSegmentInfo{};
    }
    w.shmBusy = false;
    w.buffer.clear();
    // Clearing alone would keep the memory, which for a large window is a whole frame.
    w.buffer.shrink_to_fit();
}

bool X11Display::EnsureShmImage(Win& w) {
    int width = w.surface->Width() * scale_, height = w.surface->Height() * scale_;
    if (width <= 0 || height <= 0)
        return false;
    // The image covers the whole window in screen pixels and is used again for each paint until
    // the size changes.
    if (w.shmImage && w.shmImage->width == width && w.shmImage->height == height)
        return true;
    ReleaseImages(w);
    XImage* im = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &w.shm,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!im)
        return false;
    // Sized by the row length Xlib chose, which can include padding, and not by width times pixel
    // size.
    w.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(im->bytes_per_line) * im->height, IPC_CREAT | 0600);
    if (w.shm.shmid < 0) {
        XDestroyImage(im);
        shm_ = false; // no shared memory to be had: plain images from now on
        return false;
    }
    w.shm.shmaddr = im->data = static_cast<char*>(shmat(w.shm.shmid, nullptr, 0));
    if (w.shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(w.shm.shmid, IPC_RMID, nullptr);
        // The data pointer is emptied first, so that destroying the image has no invalid address
        // to deal with.
        im->data = nullptr;
        XDestroyImage(im);
        shm_ = false;
        return false;
    }
    w.shm.readOnly = False;
    XShmAttach(dpy_, &w.shm);
    // The server must have attached before the segment is marked for removal below, since a marked
    // segment may refuse new attachments.
    XSync(dpy_, False);
    // The segment goes when both sides let go of it.
    shmctl(w.shm.shmid, IPC_RMID, nullptr);
    w.shmImage = im;
    return true;
}

// Writes the part r of the surface, given in program pixels, as screen pixels into out. outX and
// outY are the place in out where r's corner goes: PutRect passes the scaled corner for the
// window-sized shared image, and zeros for a buffer that holds only r.
void X11Display::ConvertRows(const Surface& s, const RECT& r, uint8_t* out, int stride, int outX, int outY) {
    const int k = scale_;
    const int x0 = r.left * k, x1 = r.right * k, y0 = r.top * k, y1 = r.bottom * k;
    const int bytes = bitsPerPixel_ / 8;
    int rs, rb, gs, gb, bs, bb;
    MaskShape(redMask_, &rs, &rb);
    MaskShape(greenMask_, &gs, &gb);
    MaskShape(blueMask_, &bs, &bb);
    for (int ty = y0; ty < y1; ++ty) {
        // Each source row serves k target rows: at scale 2, rows 10 and 11 both come from row 5.
        const uint32_t* src = s.Row(ty / k);
        uint8_t* dst =
            out + static_cast<ptrdiff_t>(ty - y0 + outY) * stride + static_cast<ptrdiff_t>(outX) * bytes;
        if (directRows_) {
            auto* d32 = reinterpret_cast<uint32_t*>(dst);
            if (k == 1) {
                std::memcpy(d32, src + r.left, static_cast<size_t>(r.right - r.left) * 4);
            } else {
                for (int tx = x0; tx < x1; ++tx)
                    *d32++ = src[tx / k];
            }
            continue;
        }
        for (int tx = x0; tx < x1; ++tx) {
            uint32_t p = src[tx / k];
            // Each channel loses its low bits until it has the mask's width and is then moved into
            // place. With 5, 6 and 5 bits, 0xFF8040 gives 0xF800, 0x0400 and 0x0008, together
            // 0xFC08.
            unsigned long v = ((((p >> 16) & 0xFF) >> (8 - rb)) << rs) |
                              ((((p >> 8) & 0xFF) >> (8 - gb)) << gs) | (((p & 0xFF) >> (8 - bb)) << bs);
            if (bytes == 4) {
                // Copied with memcpy because a target row of a byte buffer need not be aligned for
                // the wider type.
                uint32_t v32 = static_cast<uint32_t>(v);
                std::memcpy(dst, &v32, 4);
            } else if (bytes == 2) {
                uint16_t v16 = static_cast<uint16_t>(v);
                std::memcpy(dst, &v16, 2);
            } else {
                dst[0] = static_cast<uint8_t>(v);
                dst[1] = static_cast<uint8_t>(v >> 8);
                dst[2] = static_cast<uint8_t>(v >> 16);
            }
            dst += bytes;
        }
    }
}

// Sends r, which must lie inside the surface, by the cheapest way open: the shared image, the
// surface's own rows, or a converted copy. If EnsureShmImage fails, the same call goes on with the
// other two.
void X11Display::PutRect(Win& w, const RECT& r) {
    const int k = scale_;
    const Surface& s = *w.surface;
    int width = (r.right - r.left) * k, height = (r.bottom - r.top) * k;
    if (shm_ && EnsureShmImage(w)) {
        // Writing into an image the server is still reading would mix two frames, so the paint
        // waits first. One sync completes the earlier puts of all windows, which is why each flag
        // is cleared.
        if (w.shmBusy) {
            // The server may still be reading the last frame from the image.
            XSync(dpy_, False);
            for (auto& [h, other] : windows_)
                other.shmBusy = false;
        }
        ConvertRows(s, r, reinterpret_cast<uint8_t*>(w.shmImage->data), w.shmImage->bytes_per_line,
                    r.left * k, r.top * k);
        // The last argument asks for no completion event; shmBusy together with XSync does that
        // job.
        XShmPutImage(dpy_, w.xid, gc_, w.shmImage, r.left * k, r.top * k, r.left * k, r.top * k,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), False);
        w.shmBusy = true;
        return;
    }
    if (directRows_ && k == 1 && s.OwnsPixels()) {
        // The surface rows go to the server as they are.
        XImage* im = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                  reinterpret_cast<char*>(const_cast<uint32_t*>(s.Pixels())),
                                  static_cast<unsigned>(s.Width()), static_cast<unsigned>(s.Height()), 32,
                                  static_cast<int>(s.Stride()));
        if (!im)
            return;
        // States how the bytes lie in our memory, and XPutImage swaps them if the server's order
        // differs.
        im->byte_order = LSBFirst;
        XPutImage(dpy_, w.xid, gc_, im, r.left, r.top, r.left, r.top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        // XDestroyImage would free the data, which belongs to the surface here, so it is taken out
        // first.
        im->data = nullptr;
        XDestroyImage(im);
        return;
    }
    int bytes = bitsPerPixel_ / 8;
    // Rows are padded to four bytes: 5 pixels of 2 bytes are 10 and become 12. The 32 given to
    // XCreateImage below states the same padding.
    int stride = (width * bytes + 3) & ~3;
    w.buffer.resize(static_cast<size_t>(stride) * height);
    ConvertRows(s, r, w.buffer.data(), stride, 0, 0);
    XImage* im = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                              reinterpret_cast<char*>(w.buffer.data()), static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 32, stride);
    if (!im)
        return;
    im->byte_order = LSBFirst;
    XPutImage(dpy_, w.xid, gc_, im, 0, 0, r.left * k, r.top * k, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    im->data = nullptr;
    XDestroyImage(im);
}

void X11Display::PresentWindow(HWND window, const RECT& dirty) {
    KN_X11_LOCK_GUARD();
    Win* w = FindWin(window);
    // A window that is not mapped is not painted; when it appears, Expose events ask for its
    // contents.
    if (!w || !w->xid || !w->surface || !w->mapped)
        return;
    RECT bounds{0, 0, w->surface->Width(), w->surface->Height()};
    RECT r{};
    if (!IntersectRect(&r, &dirty, &bounds))
        return;
    // The request may stay in Xlib's buffer; it leaves with Flush, with a sync or with the next
    // round of the event thread.
    PutRect(*w, r);
}

void X11Display::PresentScreen(const RECT& dirty) {
    KN_X11_LOCK_GUARD();
    std::shared_ptr<Surface> screen = kn::ScreenSurface();
    // After a change of size the old copy has no matching pixels. The present contents become the
    // new base, so this call finds no difference and draws nothing.
    if (lastScreen_.Width() != screen->Width() || lastScreen_.Height() != screen->Height())
        lastScreen_ = *screen;
    RECT bounds{0, 0, screen->Width(), screen->Height()};
    RECT r{};
    if (!IntersectRect(&r, &dirty, &bounds))
        return;
    // What changed is put over the screen with exclusive-or, so that drawing
    // the same again takes it away.
    Surface delta(r.right - r.left, r.bottom - r.top, 0);
    bool any = false;
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* now = screen->Row(y);
        uint32_t* was = lastScreen_.Row(y);
        uint32_t* d = delta.Row(y - r.top);
        for (int x = r.left; x < r.right; ++x) {
            // The top byte is not colour and would count as a change, so it is masked off.
            d[x - r.left] = (now[x] ^ was[x]) & 0xFFFFFF;
            any = any || d[x - r.left];
            // Kept for the next call. A white line over black puts 0xFFFFFF on the screen; when it
            // is erased the difference is 0xFFFFFF again, and the second exclusive-or brings back
            // what lay beneath.
            was[x] = now[x];
        }
    }
    // Nothing changed, so no image is sent; an all-zero image would leave the screen as it is.
    if (!any)
        return;
    const int k = scale_;
    int width = delta.Width() * k, height = delta.Height() * k;
    int bytes = bitsPerPixel_ / 8;
    int stride = (width * bytes + 3) & ~3;
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * height);
    RECT all{0, 0, delta.Width(), delta.Height()};
    ConvertRows(delta, all, buffer.data(), stride, 0, 0);
    XImage* im = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                              reinterpret_cast<char*>(buffer.data()), static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 32, stride);
    if (!im)
        return;
    im->byte_order = LSBFirst;
    XPutImage(dpy_, root_, xorGc_, im, 0, 0, r.left * k, r.top * k, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    im->data = nullptr;
    XDestroyImage(im);
    XFlush(dpy_);
}

void X11Display::Flush() {
    KN_X11_LOCK_GUARD();
    XFlush(dpy_);
}

// Returns when the server has handled everything sent so far, so it has also finished reading the
// shared images and none is busy any more.
void X11Display::Sync() {
    KN_X11_LOCK_GUARD();
    XSync(dpy_, False);
    for (auto& [h, w] : windows_)
        w.shmBusy = false;
}

// --- The pointer ---

::Cursor X11Display::CursorFor(const DisplayCursor& c) {
    // X has no call to hide the pointer, so one wholly transparent pixel stands in for it, made
    // once and kept.
    if (c.hidden) {
        if (!blank_) {
            XcursorImage* im = XcursorImageCreate(1, 1);
            im->xhot = im->yhot = 0;
            im->pixels[0] = 0;
            blank_ = XcursorImageLoadCursor(dpy_, im);
            XcursorImageDestroy(im);
        }
        return blank_;
    }
    if (c.standard) {
        auto it = standardCursors_.find(c.standard);
        if (it != standardCursors_.end())
            return it->second;
        const StandardShape* shape = &kStandardShapes[0];
        for (const StandardShape& s : kStandardShapes)
            if (s.id == c.standard)
                shape = &s;
        ::Cursor x = XcursorLibraryLoadCursor(dpy_, shape->name);
        // A cursor theme need not have every name; the core font's shape is the second choice.
        if (!x)
            x = XCreateFontCursor(dpy_, shape->font);
        // Stored under the id that was asked for, so an unknown id finds its arrow directly next
        // time.
        standardCursors_[c.standard] = x;
        return x;
    }
    // The image is not compared, only the key: a changed image under the same key would still show
    // the first cursor made for it.
    auto it = cursors_.find(c.key);
    if (it != cursors_.end())
        return it->second;
    const DisplayImage& src = c.image;
    // An unusable image gives the arrow. The call ends in the standard branch, so it goes no
    // deeper.
    if (src.width <= 0 || src.height <= 0 || src.argb.size() != size_t(src.width) * src.height)
        return CursorFor(DisplayCursor{32512, {}, {}, false, 0});
    const int k = scale_;
    XcursorImage* im = XcursorImageCreate(src.width * k, src.height * k);
    // X refuses a hotspot outside the image, so it is held within it after scaling.
    im->xhot = static_cast<XcursorDim>(std::clamp<int>(c.hotspot.x * k, 0, src.width * k - 1));
    im->yhot = static_cast<XcursorDim>(std::clamp<int>(c.hotspot.y * k, 0, src.height * k - 1));
    for (int y = 0; y < src.height * k; ++y)
        for (int x = 0; x < src.width * k; ++x) {
            uint32_t p = src.argb[size_t(y / k) * src.width + x / k];
            // The cursor library takes premultiplied alpha.
            uint32_t a = p >> 24;
            // Half-transparent white, 0x80FFFFFF, becomes 0x80808080: each channel is 255 * 128 /
            // 255 = 128.
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
                     b = (p & 0xFF) * a / 255;
            im->pixels[size_t(y) * src.width * k + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    ::Cursor x = XcursorImageLoadCursor(dpy_, im);
    XcursorImageDestroy(im);
    cursors_[c.key] = x;
    return x;
}

void X11Display::SetCursor(const DisplayCursor& cursor) {
    KN_X11_LOCK_GUARD();
    if (cursor_ && cursor == cursorWanted_)
        return;
    cursorWanted_ = cursor;
    cursor_ = CursorFor(cursor);
    // Only the window under the pointer is changed now; others get the cursor at their
    // EnterNotify.
    if (pointerIn_)
        XDefineCursor(dpy_, pointerIn_, cursor_);
    // During an active grab the grab's own cursor is shown, so changing the window's would have no
    // visible effect.
    if (grab_ || confined_)
        XChangeActivePointerGrab(
            dpy_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
            cursor_, CurrentTime);
    XFlush(dpy_);
}

void X11Display::ApplyGrab() {
    Win* w = grab_ ? FindWin(grab_) : nullptr;
    // A grab on a window that is not viewable would fail, so the confining window is used if there
    // is one. MapNotify calls this again once the grabbing window is on the screen.
    Window on = w && w->xid && w->viewable ? w->xid : confined_ ? confine_ : 0;
    if (!on) {
        XUngrabPointer(dpy_, CurrentTime);
        return;
    }
    // With True as the third argument, events over our own windows still go to those windows, and
    // the rest are reported to the grabbing one.
    XGrabPointer(dpy_, on, True,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
                 GrabModeAsync, GrabModeAsync, confined_ ? confine_ : None, cursor_, CurrentTime);
}

void X11Display::GrabPointer(HWND window) {
    KN_X11_LOCK_GUARD();
    // During a drag the request is dropped, not stored: grab_ keeps its value.
    if (drag_.active)
        return;
    grab_ = window;
    ApplyGrab();
    XFlush(dpy_);
}

// A null or empty rectangle ends the confinement. X confines a pointer only to a window and only
// during a grab, so an invisible input-only window is laid over the area and ApplyGrab names it.
void X11Display::ConfinePointer(const RECT* screen) {
    KN_X11_LOCK_GUARD();
    if (screen && screen->right > screen->left && screen->bottom > screen->top) {
        const int k = scale_;
        if (!confine_) {
            XSetWindowAttributes a{};
            a.override_redirect = True;
            confine_ = XCreateWindow(dpy_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                     CWOverrideRedirect, &a);
        }
        XMoveResizeWindow(dpy_, confine_, screen->left * k, screen->top * k,
                          static_cast<unsigned>((screen->right - screen->left) * k),
                          static_cast<unsigned>((screen->bottom - screen->top) * k));
        XMapWindow(dpy_, confine_);
        // Below everything: it only holds the pointer in, the windows above take the input.
        XLowerWindow(dpy_, confine_);
        confined_ = true;
        confineRect_ = *screen;
    } else {
        confined_ = false;
        if (confine_)
            XUnmapWindow(dpy_, confine_);
    }
    ApplyGrab();
    XFlush(dpy_);
}

void X11Display::WarpPointer(POINT screen) {
    KN_X11_LOCK_GUARD();
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, screen.x * scale_, screen.y * scale_);
    XFlush(dpy_);
}

// --- Events ---

void X11Display::EventThread() {
    // Each round takes the events off the connection under the lock and gathers calls to the sink
    // in out. It then releases the lock, makes the calls, and waits for the server or the wake
    // pipe.
    pollfd fds[2];
    fds[0].fd = ConnectionNumber(dpy_);
    fds[0].events = POLLIN;
    fds[1].fd = wakePipe_[0];
    fds[1].events = POLLIN;
    while (!stop_) {
        // These run after the lock is released: a sink that waits for another thread would
        // otherwise block it if that thread needs the display.
        Calls out;
        int timeout = -1;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (dead_)
                return;
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (XFilterEvent(&e, None)) {
                    // A dead key or a key the input method keeps: the key itself is still told.
                    if (e.type == KeyPress)
                        if (Win* w = FindByXid(e.xkey.window)) {
                            // The pending movement came before this key, so it is told first.
                            FlushMotion(out);
                            HWND h = w->hwnd;
                            KeySym sym = XLookupKeysym(&e.xkey, 0);
                            for (DisplayInput in :
                                 keyboard_.Translate(true, e.xkey.keycode, sym, sym, nullptr, 0, false))
                                Tell(out, [h, in](DisplaySink& s) { s.Input(h, in); });
                        }
                    continue;
                }
                HandleEvent(e, out);
            }
            // After the queue is empty the last movement is told, so a burst of motion events over
            // one window becomes a single report.
            FlushMotion(out);
            unsigned long now = NowMs();
            if (pendingOut_) {
                // No window of ours took the focus within the settling time, so the loss is real.
                // A FocusIn in between has set pendingOut_ to zero.
                if (now >= focusOutDue_) {
                    if (Win* w = FindByXid(pendingOut_)) {
                        HWND h = w->hwnd;
                        Tell(out, [h](DisplaySink& s) { s.LostFocus(h); });
                    }
                    pendingOut_ = 0;
                } else {
                    // Wakes the poll just when the delay runs out, even if no event comes.
                    timeout = static_cast<int>(focusOutDue_ - now);
                }
            }
            ExpireTransfers();
            // Unfinished transfers and drags may have to expire without any event arriving, so the
            // wait is cut to a tenth of a second.
            if (!transfers_.empty() || drag_.active || dnd_.source)
                timeout = timeout < 0 ? 100 : std::min(timeout, 100);
            // Requests still in Xlib's buffer would stay there during the poll, and the answers
            // being waited for would not come.
            XFlush(dpy_);
            for (auto& c : pendingCalls_)
                out.push_back(std::move(c));
            pendingCalls_.clear();
        }
        for (auto& c : out)
            c();
        if (stop_)
            break;
        {
            // What was told may have made round trips that read events off
            // the connection: those are served before waiting on it.
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (dead_)
                return;
            if (XEventsQueued(dpy_, QueuedAfterReading) > 0)
                continue;
        }
        // Only the pipe is emptied here; input on the connection is read by XPending in the next
        // round. A wake byte left unread would make each later poll return at once.
        if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
            char buf[64];
            ssize_t ignored = read(wakePipe_[0], buf, sizeof buf);
            (void)ignored;
        }
    }
}

// Tells the movement HandleEvent has been holding back. Button and key events call it first, so
// the receiver sees the pointer arrive before the click.
void X11Display::FlushMotion(Calls& out) {
    if (!haveMotion_)
        return;
    haveMotion_ = false;
    if (drag_.active) {
        HandleDragMotion({motion_.x_root, motion_.y_root}, motion_.time);
        return;
    }
    Win* w = FindByXid(motion_.window);
    // Movement over a window that is not ours, such as the confining one, goes to the window that
    // holds the grab, or nowhere.
    HWND h = w ? w->hwnd : grab_;
    if (!h)
        return;
    DisplayInput in;
    in.kind = DisplayInput::Mouse;
    in.message = 0x0200; // WM_MOUSEMOVE
    // Taken from root coordinates, so the position is right whichever window reported it.
    in.point = FromX(motion_.x_root, motion_.y_root);
    Tell(out, [h, in](DisplaySink& s) { s.Input(h, in); });
}

// Gathers text, key symbol and unshifted symbol for keyboard_, which makes the inputs from them.
// The caller has checked that w is not null.
void X11Display::HandleKey(XKeyEvent& e, Win* w, Calls& out) {
    char text[64] = {0};
    KeySym sym = NoSymbol;
    int length = 0;
    bool utf8 = false;
    if (e.type == KeyPress) {
        if (w->ic) {
            Status status = 0;
            length = Xutf8LookupString(w->ic, &e, text, sizeof text - 1, &sym, &status);
            // After an overflow the length is the size needed, not what was written, so using it
            // would read past text.
            if (status == XBufferOverflow || status == XLookupNone)
                length = 0;
            // The input method delivered text without a key, as after a composed character, and
            // sym was not set.
            if (status == XLookupChars)
                sym = NoSymbol;
            utf8 = true;
        } else {
            length = XLookupString(&e, text, sizeof text - 1, &sym, nullptr);
        }
    } else {
        // The input context's lookup is defined for presses only. A release needs just its symbol
        // and carries no text.
        XLookupString(&e, text, sizeof text - 1, &sym, nullptr);
        length = 0;
    }
    KeySym base = XLookupKeysym(&e, 0);
    HWND h = w->hwnd;
    for (const DisplayInput& in : keyboard_.Translate(e.type == KeyPress, e.keycode, sym, base, text,
                                                      static_cast<size_t>(std::max(length, 0)), utf8))
        Tell(out, [h, in](DisplaySink& s) { s.Input(h, in); });
}

void X11Display::HandleConfigure(XConfigureEvent& e, Win* w, Calls& out) {
    int x = e.x, y = e.y;
    // An event sent by the window manager already holds screen coordinates and is used as it is.
    if (!e.send_event) {
        // A real event gives the place in the parent, which the window
        // manager may have made; the screen position is asked for.
        Window child = 0;
        if (!XTranslateCoordinates(dpy_, w->xid, root_, 0, 0, &x, &y, &child))
            return;
    }
    // Our requests were multiplied by the scale, so they divide back exactly and can be compared
    // with what was asked.
    RECT g{x / scale_, y / scale_, x / scale_ + e.width / scale_, y / scale_ + e.height / scale_};
    // Our own requests come back: they are not news.
    for (size_t i = 0; i < w->asked.size(); ++i)
        if (EqualRect(&w->asked[i], &g)) {
            // Answers come in the order of the requests, so all older entries were overtaken by
            // this one and go with it.
            w->asked.erase(w->asked.begin(), w->asked.begin() + static_cast<long>(i) + 1);
            w->known = g;
            return;
        }
    if (!w->asked.empty())
        w->asked.pop_front(); // the answer to the oldest request, changed by the window manager
    w->known = g;
    // While the window is minimised its stored place is the one to restore, so a report does not
    // replace it.
    if (EqualRect(&g, &w->state.rect) || w->state.show == DisplayShow::Minimized || w->iconic)
        return;
    // Stored before telling, so that when the program describes the window with this rectangle
    // nothing is sent back.
    w->state.rect = g;
    HWND h = w->hwnd;
    Tell(out, [h, g](DisplaySink& s) { s.Configured(h, g); });
}

void X11Display::HandleClientMessage(XClientMessageEvent& e, Win* w, Calls& out) {
    if (e.message_type == atoms_->WM_PROTOCOLS && e.format == 32) {
        Atom what = static_cast<Atom>(e.data.l[0]);
        if (what == atoms_->WM_DELETE_WINDOW && w) {
            HWND h = w->hwnd;
            // Only a request is passed on; the X window stays until the program destroys it.
            Tell(out, [h](DisplaySink& s) { s.CloseRequested(h); });
        } else if (what == atoms_->WM_TAKE_FOCUS && w && w->viewable) {
            // The time is the one from the message. The server ignores a focus request older than
            // the last change, so a late answer cannot take the focus back.
            XSetInputFocus(dpy_, w->xid, RevertToParent, static_cast<Time>(e.data.l[1]));
        } else if (what == atoms_->_NET_WM_PING) {
            // The window manager tests whether we still respond: the same message goes back with
            // the root as its window.
            XEvent reply{};
            reply.xclient = e;
            reply.xclient.window = root_;
            XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
        }
        return;
    }
    // Every message that is not a WM_PROTOCOLS one is offered to the drag and drop code, with w
    // null if the target is not one of our windows.
    HandleDnd(e, w, out);
}

void X11Display::HandleProperty(XPropertyEvent& e, Calls& out) {
    if (e.window == root_) {
        if (e.atom == atoms_->_NET_WORKAREA || e.atom == atoms_->_NET_CURRENT_DESKTOP)
            ReadWorkArea();
        return;
    }
    if (Win* w = FindByXid(e.window); w && e.atom == atoms_->WM_STATE) {
        Atom type = 0;
        int format = 0;
        std::vector<unsigned char> data;
        if (e.state != PropertyNewValue ||
            !ReadProperty(w->xid, atoms_->WM_STATE, &type, &format, &data, 64) || data.size() < 4)
            return;
        uint32_t state = 0;
        std::memcpy(&state, data.data(), 4);
        bool iconic = state == IconicState;
        if (iconic == w->iconic)
            return;
        // Recorded even when nothing is told, because ApplyState uses it to decide whether the
        // window must be mapped again or its geometry left alone.
        w->iconic = iconic;
        HWND h = w->hwnd;
        // The window manager hides an owned window with its owner and shows
        // it again with it: the window itself was neither minimised nor restored.
        bool tell = !w->transientFor && (iconic ? w->state.show != DisplayShow::Minimized
                                                : w->state.show == DisplayShow::Minimized);
        if (tell)
            Tell(out, [h, iconic](DisplaySink& s) {
                s.ShowChanged(h, iconic ? DisplayShow::Minimized : DisplayShow::Normal);
            });
        return;
    }
    HandleTransferProperty(e, out);
}

// Sorts one event, called with lock_ held. Sink calls are only gathered in out, and handles, not
// Win pointers, are captured, since an entry may be gone by the time they run.
void X11Display::HandleEvent(XEvent& e, Calls& out) {
    auto tell = [&](HWND h, DisplayInput in) { Tell(out, [h, in](DisplaySink& s) { s.Input(h, in); }); };
    // Extension event numbers are known only at run time, so this cannot be a case below. Our own
    // ownership is not reported as a change.
    if (fixesEvent_ >= 0 && e.type == fixesEvent_ + XFixesSelectionNotify) {
        auto& f = reinterpret_cast<XFixesSelectionNotifyEvent&>(e);
        if (f.selection == atoms_->CLIPBOARD && f.owner != helper_)
            Tell(out, [](DisplaySink& s) { s.ClipboardChanged(); });
        return;
    }
    Win* w = nullptr;
    switch (e.type) {
    case MotionNotify:
        // Only movement within one window is merged; the last position in the window being left is
        // still told.
        if (haveMotion_ && motion_.window != e.xmotion.window)
            FlushMotion(out);
        motion_ = e.xmotion;
        haveMotion_ = true;
        lastTime_ = e.xmotion.time;
        return;
    case ButtonPress:
    case ButtonRelease: {
        FlushMotion(out);
        lastTime_ = e.xbutton.time;
        // The FocusIn case compares this with the time of the last activation, to see whether the
        // user has acted since.
        if (e.type == ButtonPress)
            lastInputAt_ = NowMs();
        // A running drag swallows all buttons, and the release of the first one drops.
        if (drag_.active) {
            if (e.type == ButtonRelease && e.xbutton.button == Button1)
                EndDrag(true, e.xbutton.time);
            return;
        }
        w = FindByXid(e.xbutton.window);
        // While the pointer is grabbed, a click outside our windows belongs to the grabbing
        // window; without a grab it is dropped.
        HWND h = w ? w->hwnd : grab_;
        if (!h)
            return;
        DisplayInput in;
        in.kind = DisplayInput::Mouse;
        in.point = FromX(e.xbutton.x_root, e.xbutton.y_root);
        bool down = e.type == ButtonPress;
        switch (e.xbutton.button) {
        case Button1:
            in.message = down ? 0x0201 : 0x0202;
            break;
        // X numbers the middle button 2 and the right one 3, so the messages do not follow the
        // button numbers.
        case Button2:
            in.message = down ? 0x0207 : 0x0208;
            break;
        case Button3:
            in.message = down ? 0x0204 : 0x0205;
            break;
        case Button4:
        case Button5:
            // X reports a wheel step as a press and a release of button 4 or 5; counting both
            // would scroll twice.
            if (!down)
                return;
            in.message = 0x020A;
            in.wheel = e.xbutton.button == Button4 ? 120 : -120;
            break;
        default:
            return; // the side buttons and the horizontal wheel mean nothing here
        }
        tell(h, in);
        return;
    }
    case KeyPress:
    case KeyRelease:
        FlushMotion(out);
        lastTime_ = e.xkey.time;
        if (e.type == KeyPress)
            lastInputAt_ = NowMs();
        if ((w = FindByXid(e.xkey.window)))
            HandleKey(e.xkey, w, out);
        return;
    case EnterNotify:
        lastTime_ = e.xcrossing.time;
        if (FindByXid(e.xcrossing.window)) {
            pointerIn_ = e.xcrossing.window;
            // The window may have last had an older cursor, since SetCursor changes only the one
            // under the pointer.
            if (cursor_)
                XDefineCursor(dpy_, pointerIn_, cursor_);
        }
        return;
    case FocusIn:
        // These come from keyboard grabs or from focus moving among inner windows or following the
        // pointer; the window's own focus has not really changed.
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior ||
            e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab)
            return;
        if ((w = FindByXid(e.xfocus.window))) {
            focused_ = w->xid;
            // Cancels the loss noted by a FocusOut just before, so a move between two of our
            // windows is told as GotFocus alone.
            pendingOut_ = 0;
            if (w->ic)
                XSetICFocus(w->ic);
            // The window manager gives the focus to a window of its choice
            // when a focused one goes; the window the program has just made
            // active takes it back once, unless the user did something since.
            if (Win* want = wantActive_ ? FindWin(wantActive_) : nullptr;
                want && want != w && want->xid && want->viewable && !reasserted_ &&
                NowMs() - activateAskedAt_ < kReassertMs && lastInputAt_ <= activateAskedAt_) {
                // Set before asking, so that if the window manager insists the second FocusIn is
                // accepted and the two do not fight on.
                reasserted_ = true;
                FocusWindow(*want);
                return;
            }
            // The focus that comes to another window while the window the
            // program has just made active is still on its way to the screen
            // is past: that window takes the focus once it is shown.
            if (Win* want = wantActive_ ? FindWin(wantActive_) : nullptr;
                want && want != w && (!want->xid || !want->viewable) && NowMs() - activateAskedAt_ < kReassertMs &&
                lastInputAt_ <= activateAskedAt_)
                return;
            HWND h = w->hwnd;
            // Taken now, because the call runs after the lock is released and another activation
            // may have raised the number by then.
            uint32_t serial = activateSerial_;
            Tell(out, [h, serial](DisplaySink& s) { s.GotFocus(h, serial); });
        }
        return;
    case FocusOut:
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior ||
            e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab)
            return;
        if ((w = FindByXid(e.xfocus.window))) {
            if (w->ic)
                XUnsetICFocus(w->ic);
            // If another window of ours has already reported the focus, this late FocusOut has
            // nothing left to take away.
            if (focused_ == w->xid) {
                focused_ = 0;
                // Told only if no other window of ours takes the focus at once.
                pendingOut_ = w->xid;
                focusOutDue_ = NowMs() + kFocusSettleMs;
            }
        }
        return;
    case Expose:
        if ((w = FindByXid(e.xexpose.window))) {
            const int k = scale_;
            // The area is rounded outwards so that no uncovered pixel is missed: at scale 2, x 3
            // with width 4 gives 1 to 4, which covers screen pixels 2 to 7.
            RECT r{e.xexpose.x / k, e.xexpose.y / k, (e.xexpose.x + e.xexpose.width + k - 1) / k,
                   (e.xexpose.y + e.xexpose.height + k - 1) / k};
            UnionRect(&w->exposed, &w->exposed, &r);
            // count is the number of Expose events of this batch still to come, so the parts are
            // joined and told once.
            if (e.xexpose.count == 0) {
                RECT area = w->exposed;
                w->exposed = RECT{};
                HWND h = w->hwnd;
                Tell(out, [h, area](DisplaySink& s) { s.Exposed(h, area); });
            }
        }
        return;
    case ConfigureNotify:
        if (e.xconfigure.window == root_) {
            SIZE size{e.xconfigure.width / scale_, e.xconfigure.height / scale_};
            if (size.cx != screenSize_.cx || size.cy != screenSize_.cy) {
                // Set before ReadWorkArea, which checks the work area against the new size.
                screenSize_ = size;
                kn::ResizeScreenSurface(size.cx, size.cy);
                ReadWorkArea();
                Tell(out, [size](DisplaySink& s) { s.ScreenChanged(size); });
            }
            return;
        }
        if ((w = FindByXid(e.xconfigure.window)))
            HandleConfigure(e.xconfigure, w, out);
        return;
    case MapNotify:
        if ((w = FindByXid(e.xmap.window))) {
            w->viewable = true;
            // Windows shown before their owner name it now that the window
            // manager has it.
            SetOwnedTransients(w->hwnd);
            if (pendingFocus_ == w->xid) {
                pendingFocus_ = 0;
                FocusWindow(*w);
            }
            // A grab asked for before the window was viewable could not be placed on it, so it is
            // made now.
            if (grab_ == w->hwnd)
                ApplyGrab();
        }
        return;
    case UnmapNotify:
        // mapped is left alone: a window manager unmaps an iconic window itself, though we still
        // count it as shown.
        if ((w = FindByXid(e.xunmap.window)))
            w->viewable = false;
        return;
    case PropertyNotify:
        HandleProperty(e.xproperty, out);
        return;
    case ClientMessage:
        HandleClientMessage(e.xclient, FindByXid(e.xclient.window), out);
        return;
    case SelectionRequest:
        HandleSelectionRequest(e.xselectionrequest);
        return;
    case SelectionNotify:
        HandleSelectionNotify(e.xselection, out);
        return;
    case SelectionClear:
        HandleSelectionClear(e.xselectionclear, out);
        return;
    case DestroyNotify:
        HandleRequestorGone(e.xdestroywindow.window);
        return;
    case MappingNotify:
        // Xlib caches the keyboard table; without this, key lookups would go on using the old
        // layout.
        XRefreshKeyboardMapping(&e.xmapping);
        return;
    default:
        return;
    }
}

} // namespace kn
