#pragma once
// The display on an X server: one X window per top-level window, its
// surface put to the screen (through shared memory where the server is
// local), and the server's input, focus, window manager changes, exposures,
// clipboard and file drops told to the window layer's sink. One thread of
// its own reads the server's events; one lock guards every Xlib call.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/display/Display.h"
#include "platform/display/X11Keys.h"

namespace kn {

class X11Display : public DisplayBackend {
public:
    // Opens $DISPLAY; null with the reason in `error` when it cannot.
    static X11Display* Open(std::string* error);
    ~X11Display() override;

    std::string Name() const override { return "x11"; }
    void SetSink(DisplaySink* sink) override;

    std::shared_ptr<Surface> CreateWindowSurface(HWND window, int width, int height) override;
    std::shared_ptr<Surface> ResizeWindowSurface(HWND window, int width, int height) override;
    void DestroyWindowSurface(HWND window) override;
    std::shared_ptr<Surface> WindowSurface(HWND window) const override;
    void PresentWindow(HWND window, const RECT& dirty) override;
    void PresentScreen(const RECT& dirty) override;
    void Flush() override;
    void Sync() override;

    void DescribeWindow(HWND window, const DisplayWindowState& state) override;
    void Restack(const std::vector<HWND>& topFirst) override;
    void SetWindowIcons(HWND window, const std::vector<DisplayImage>& icons) override;
    void Activate(HWND window) override;
    uint32_t ActivationSerial() const override { return activateSerial_; }

    void SetCursor(const DisplayCursor& cursor) override;
    void GrabPointer(HWND window) override;
    void ConfinePointer(const RECT* screen) override;
    void WarpPointer(POINT screen) override;

    void OfferClipboard(const DisplayOffer& offer) override;
    bool ClipboardIsOurs() override;
    bool ReadClipboardTypes(std::vector<std::string>* types, DWORD timeoutMs) override;
    bool ReadClipboard(const std::string& type, std::vector<uint8_t>* data, DWORD timeoutMs) override;

    void AnswerDrop(HWND window, uint32_t serial, bool accept) override;
    void AnswerDataDrag(HWND window, uint32_t serial, DropEffect effect) override;
    void FinishDataDrop(HWND window, uint32_t serial, DropEffect effect) override;
    bool ReadDragData(const std::string& type, std::vector<uint8_t>* data, DWORD timeoutMs) override;
    bool BeginDrag(HWND window, const DisplayOffer& offer, std::function<void(DropEffect)> done) override;

    SIZE ScreenSize() const override;
    RECT WorkArea() const override;
    std::shared_ptr<Surface> ScreenSurface() override;

private:
    struct Atoms;
    struct Win {
        HWND hwnd = nullptr;
        Window xid = 0;
        std::shared_ptr<Surface> surface;
        DisplayWindowState state;
        bool described = false;
        bool mapped = false;    // asked to be mapped
        bool viewable = false;  // MapNotify seen
        bool iconic = false;    // the window manager shows it as an icon
        bool popup = false;     // override-redirect
        RECT known{};           // the X geometry last seen or asked for (suite pixels)
        std::deque<RECT> asked; // geometry asked for and not yet seen
        std::string title;
        // Painting.
        XShmSegmentInfo shm{};
        XImage* shmImage = nullptr;
        bool shmBusy = false;
        std::vector<uint8_t> buffer; // converted pixels when they cannot go straight
        RECT exposed{};
        bool aware = false; // XdndAware set
        bool takesData = false; // drags of any data go to the sink's DataDrag calls
        Window transientFor = 0; // the owner's X window given as WM_TRANSIENT_FOR
        bool quietMap = false;   // mapped with a user time of 0: not to be focused for it
        XIC ic = nullptr;
    };
    // A transfer of selection data to or from another client.
    struct Transfer;

    X11Display() = default;
    bool Init(std::string* error);
    void EventThread();
    void Wake();

    // With the lock held.
    Win* FindWin(HWND hwnd);
    Win* FindByXid(Window xid);
    void CreateXWindow(Win& w);
    void DestroyXWindow(Win& w);
    void ApplyState(Win& w, const DisplayWindowState& old, bool first);
    void SetNetState(Win& w, bool first);
    void SetTitle(Win& w);
    void SetTransient(Win& w);
    void SetOwnedTransients(HWND owner);
    void MapManaged(Win& w, int initialState);
    void MoveResize(Win& w, const RECT& rect);
    void ReleaseImages(Win& w);
    bool EnsureShmImage(Win& w);
    void PutRect(Win& w, const RECT& dirty);
    void ConvertRows(const Surface& s, const RECT& r, uint8_t* out, int stride, int outX, int outY);
    void ApplyGrab();
    void FocusWindow(Win& w);
    ::Cursor CursorFor(const DisplayCursor& c);
    bool HasWindowManager();
    void ReadWorkArea();
    void SendNetMessage(Window w, Atom type, long a, long b, long c, long d, long e);
    bool ReadProperty(Window w, Atom property, Atom* type, int* format, std::vector<unsigned char>* data,
                      size_t maxBytes, bool remove = false);

    // Events (with the lock held); what the sink must hear is queued in `out`.
    using Calls = std::vector<std::function<void()>>;
    // Queues a call of the sink, made once the lock is let go.
    template <typename F> void Tell(Calls& out, F f) {
        out.push_back([this, f] {
            if (DisplaySink* s = sink_.load())
                f(*s);
        });
    }
    void HandleEvent(XEvent& e, Calls& out);
    void HandleKey(XKeyEvent& e, Win* w, Calls& out);
    void HandleConfigure(XConfigureEvent& e, Win* w, Calls& out);
    void HandleClientMessage(XClientMessageEvent& e, Win* w, Calls& out);
    void HandleProperty(XPropertyEvent& e, Calls& out);
    void HandleSelectionRequest(XSelectionRequestEvent& e);
    void HandleSelectionNotify(XSelectionEvent& e, Calls& out);
    void HandleSelectionClear(XSelectionClearEvent& e, Calls& out);
    void HandleDnd(XClientMessageEvent& e, Win* w, Calls& out);
    void HandleTransferProperty(XPropertyEvent& e, Calls& out);
    void HandleRequestorGone(Window w);
    void HandleDragMotion(POINT root, Time time);
    void EndDrag(bool drop, Time time);
    void FlushMotion(Calls& out);
    void ExpireTransfers();
    // Drops the reads into the property that are still waiting.
    void ForgetReads(Atom property);
    void StartRead(Atom selection, Atom target, Time time,
                   std::function<void(bool, Atom, std::vector<uint8_t>&)> done,
                   std::function<void()> progress = {});
    void SendSelection(Window requestor, Atom property, Atom selection, Atom target, Time time, Atom type,
                       int format, const std::vector<uint8_t>& data);
    void NotifySelection(const XSelectionRequestEvent& r, Atom property);
    bool ProvideTarget(const DisplayOffer& offer, Atom target, Atom* type, int* format,
                       std::vector<uint8_t>* data);
    void DndLeave();
    void FinishDrop();
    Atom DropAction(DropEffect effect) const;
    Window AwareWindowAt(POINT root, int* version, Window* proxy);
    void SendDragPosition(Time time);
    void EndDragWith(DropEffect effect);

    static int OnError(::Display* dpy, XErrorEvent* e);
    static int OnIoError(::Display* dpy);

    POINT FromX(int x, int y) const { return {x / scale_, y / scale_}; }

    ::Display* dpy_ = nullptr;
    int screen_ = 0;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    int bitsPerPixel_ = 0;
    unsigned long redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
    bool directRows_ = false; // 32-bit pixels 0x00RRGGBB: surface rows go as they are
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    GC xorGc_ = nullptr;
    int scale_ = 1;
    bool shm_ = false;
    int shmCompletion_ = 0;
    int fixesEvent_ = -1;
    XIM im_ = nullptr;
    Window helper_ = 0; // selections, drags and the program's own messages
    Window confine_ = 0;
    std::unique_ptr<Atoms> atoms_;
    std::string hostname_;
    std::string program_;

    mutable std::recursive_mutex lock_;
    std::thread thread_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> dead_{false};
    std::atomic<DisplaySink*> sink_{nullptr};

    std::map<HWND, Win> windows_;
    std::map<Window, HWND> byXid_;
    SIZE screenSize_{};
    RECT workArea_{};
    Time lastTime_ = CurrentTime;
    Window focused_ = 0;
    Window pendingOut_ = 0;
    unsigned long focusOutDue_ = 0;
    Window pendingFocus_ = 0;
    HWND wantActive_ = nullptr; // the window the program last made active
    unsigned long activateAskedAt_ = 0;
    unsigned long lastInputAt_ = 0; // the user's last press, by our clock
    bool reasserted_ = false;
    std::atomic<uint32_t> activateSerial_{0};
    Calls pendingCalls_;        // for the sink, from calls made on other threads
    Window pointerIn_ = 0;
    X11Keyboard keyboard_;
    bool haveMotion_ = false;
    XMotionEvent motion_{};
    HWND grab_ = nullptr;
    bool confined_ = false;
    RECT confineRect_{};
    ::Cursor cursor_ = 0;
    DisplayCursor cursorWanted_;
    std::map<uintptr_t, ::Cursor> cursors_;
    std::map<WORD, ::Cursor> standardCursors_;
    ::Cursor blank_ = 0;
    Surface lastScreen_;

    // Clipboard.
    DisplayOffer clipboard_;
    bool ownClipboard_ = false;
    Time clipboardTime_ = CurrentTime;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::mutex readMutex_; // one read of another program's data at a time
    std::condition_variable readDone_;

    // Drops onto our windows.
    struct DndTarget {
        Window source = 0;
        HWND window = nullptr;
        int version = 0;
        bool uriList = false;
        bool data = false; // a drag of data (the window takes data)
        std::vector<std::string> types;
        bool accepted = false;
        Atom action = 0;
        bool waitingAnswer = false;
        bool dropPending = false;
        uint32_t serial = 0;
        POINT point{};
        Time time = CurrentTime;
    } dnd_;
    // A drop of data being taken by the window: its data can still be read.
    struct DataDropping {
        Window source = 0;
        Window self = 0;
        HWND window = nullptr;
        uint32_t serial = 0;
        Time time = CurrentTime;
    } dataDrop_;
    uint32_t dndSerial_ = 0;

    // Drags out of our windows.
    struct DndSource {
        bool active = false;  // the pointer is held for the drag
        bool dropped = false; // let go over a target: waiting for it to finish
        bool sentDrop = false;
        HWND window = nullptr;
        Window source = 0;
        std::vector<Atom> typeAtoms;
        DisplayOffer offer;
        std::function<void(DropEffect)> done;
        Window target = 0; // the window under the pointer that knows XDND
        Window targetProxy = 0;
        int version = 0;
        bool accepted = false;
        bool waitingStatus = false;
        bool pendingPosition = false;
        POINT root{}; // in the server's pixels
        Atom action = 0;
        unsigned long deadline = 0;
    } drag_;

    static X11Display* instance_;
    std::mutex errorMutex_;
    std::set<std::pair<int, int>> errorsSeen_;
};

} // namespace kn
