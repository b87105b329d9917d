#pragma once
// The screen the windows are shown on. KINOVIA_DISPLAY chooses the backend
// when the display is first used: "headless" (the default) keeps every
// top-level window as a surface in memory, which can be saved as PNG; "x11"
// shows each top-level window as a window of the X server in $DISPLAY and
// takes real input from it. A display that was asked for and cannot be had
// ends the program with a message (exit status 1).
//
// The window layer creates one surface per top-level window through the
// display, draws on it through surface DCs, and presents the changed part
// after painting. It describes each top-level window (kind, owner, place,
// show state, title) whenever that may have changed. The screen itself is a
// surface too (GetDC(NULL)); headless, its size is 1280 x 1024 unless
// KINOVIA_SCREEN_SIZE says "<width>x<height>". The depth the screen reports
// to programs (GetDeviceCaps BITSPIXEL, on every backend) is 32 bits unless
// KINOVIA_SCREEN_DEPTH gives another number of bits per pixel; pixels are
// kept at 32 bits whatever it says.
//
// The display stays below the window layer: what happens on the screen
// (input, focus, the window manager's changes, exposures, the clipboard,
// drops) is told to the sink the window layer installs, on the display's own
// thread. All coordinates are the suite's pixels (see KINOVIA_X11_SCALE).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/gdi/Surface.h"

namespace kn {

// What a top-level window is to the screen.
enum class DisplayWindowKind {
    Normal, // a program's main windows
    Dialog, // an owned window with a caption: dialogs and message boxes
    Tool,   // a tool window (WS_EX_TOOLWINDOW) with a caption
    Popup,  // menus, drop-down lists, tool tips, popups without a caption: not managed
};

enum class DisplayShow { Hidden, Normal, Minimized, Maximized, FullScreen };

struct DisplayWindowState {
    DisplayWindowKind kind = DisplayWindowKind::Normal;
    HWND owner = nullptr;
    RECT rect{}; // on the screen
    DisplayShow show = DisplayShow::Hidden;
    bool topmost = false;
    bool modal = false;        // shown while its owner is disabled
    bool acceptsFiles = false; // it or one of its children accepts dropped files
    bool takesData = false;    // it or one of its children has a drop target for dragged data
    std::string title;         // 8-bit text: UTF-8, other bytes read as Latin-1

    bool operator==(const DisplayWindowState& o) const {
        return kind == o.kind && owner == o.owner && EqualRect(&rect, &o.rect) && show == o.show &&
               topmost == o.topmost && modal == o.modal && acceptsFiles == o.acceptsFiles &&
               takesData == o.takesData && title == o.title;
    }
    bool operator!=(const DisplayWindowState& o) const { return !(*this == o); }
};

// An icon or cursor image: 0xAARRGGBB pixels, top-down, not premultiplied.
struct DisplayImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

struct DisplayCursor {
    WORD standard = 0; // an IDC_* number, or 0 for the image below
    DisplayImage image;
    POINT hotspot{};
    bool hidden = false; // ShowCursor count below 0
    uintptr_t key = 0;   // the same key is the same cursor (the HCURSOR)

    bool operator==(const DisplayCursor& o) const {
        return standard == o.standard && key == o.key && hidden == o.hidden;
    }
};

// A key as the keyboard gives it: the virtual key, the scan code and
// extended bit of lParam, and the character the keyboard layout makes
// (a Latin-1 byte), kNoCharacter when it makes none, or kLayoutCharacter
// when the window layer's own table decides.
struct DisplayKey {
    static constexpr int kNoCharacter = -1;
    static constexpr int kLayoutCharacter = -2;
    UINT vk = 0;
    UINT scan = 0;
    bool extended = false;
    int character = kLayoutCharacter;
};

struct DisplayInput {
    enum Kind { Mouse, Key } kind = Mouse;
    // Mouse: WM_MOUSEMOVE, WM_xBUTTONDOWN / WM_xBUTTONUP or WM_MOUSEWHEEL.
    UINT message = 0;
    POINT point{}; // on the screen
    int wheel = 0; // WM_MOUSEWHEEL: +120 away from the user, -120 towards
    // Key: pressed or let go (a held key repeats with more presses).
    bool down = false;
    DisplayKey key;
};

// Data offered to other programs (the clipboard, a drag): the types in
// order of preference, and a function that makes the bytes of one type.
// The function runs on the display's thread.
struct DisplayOffer {
    std::vector<std::string> types;
    std::function<bool(const std::string& type, std::vector<uint8_t>* data)> provide;
};

enum class DropEffect { Refused, Copy, Move, Link };

// What happens on the screen, for the window layer. Every call comes on the
// display's own thread and must return quickly (the window layer passes it
// on to the window's thread).
class KN_EXPORT DisplaySink {
public:
    virtual ~DisplaySink();
    virtual void Input(HWND top, const DisplayInput& input) = 0;
    // The program's window got the keyboard focus, or the program lost it.
    // `serial` is the display's ActivationSerial when the focus moved: a
    // focus change older than the program's last Activate is past.
    virtual void GotFocus(HWND top, uint32_t serial) = 0;
    virtual void LostFocus(HWND top) = 0;
    // The window manager placed or sized the window; minimised or restored it.
    virtual void Configured(HWND top, const RECT& rect) = 0;
    virtual void ShowChanged(HWND top, DisplayShow show) = 0;
    virtual void CloseRequested(HWND top) = 0;
    // A part of the window (window coordinates) must be shown again.
    virtual void Exposed(HWND top, const RECT& area) = 0;
    // Another program took the clipboard.
    virtual void ClipboardChanged() = 0;
    // Files dragged over a window: the answer goes to AnswerDrop with the serial.
    virtual void DropQuery(HWND top, POINT screen, uint32_t serial) = 0;
    virtual void DropFiles(HWND top, POINT screen, const std::vector<std::string>& files) = 0;
    // Data of another program dragged over a window that takes data (its
    // state's takesData), offered in these types: the answer goes to
    // AnswerDataDrag with the serial, the outcome of a drop to
    // FinishDataDrop. ReadDragData reads the data meanwhile. A window that
    // does not take data hears nothing of these.
    virtual void DataDragOver(HWND top, POINT screen, const std::vector<std::string>& types, uint32_t serial);
    virtual void DataDragLeave(HWND top);
    virtual void DataDrop(HWND top, POINT screen, uint32_t serial);
    virtual void ScreenChanged(SIZE size) = 0;
    // The screen went away: the program ends when this returns.
    virtual void ConnectionLost() = 0;
};

class KN_EXPORT DisplayBackend {
public:
    virtual ~DisplayBackend();
    virtual std::string Name() const = 0;
    virtual void SetSink(DisplaySink* sink) = 0;

    // A new surface for a top-level window (white), replacing any it had.
    virtual std::shared_ptr<Surface> CreateWindowSurface(HWND window, int width, int height) = 0;
    // Resizes the window's surface in place (its DCs keep drawing on it);
    // the overlapping pixels stay. Null when the window has none.
    virtual std::shared_ptr<Surface> ResizeWindowSurface(HWND window, int width, int height) = 0;
    virtual void DestroyWindowSurface(HWND window) = 0;
    virtual std::shared_ptr<Surface> WindowSurface(HWND window) const = 0;
    // Shows the changed part of a window's surface (window coordinates). It
    // reads the surface, so it is called on the thread that drew it.
    virtual void PresentWindow(HWND window, const RECT& dirty) = 0;
    // Shows what was drawn on the screen surface (GetDC(NULL)) in `dirty`:
    // a real screen takes it as an exclusive-or over whatever it shows.
    virtual void PresentScreen(const RECT& dirty) = 0;
    // Sends what was presented to the screen; Sync also waits until it is shown.
    virtual void Flush() = 0;
    virtual void Sync() = 0;

    // Windows: what each top-level window is, where, and whether it is shown.
    virtual void DescribeWindow(HWND window, const DisplayWindowState& state) = 0;
    // The top-level windows of the program, topmost first.
    virtual void Restack(const std::vector<HWND>& topFirst) = 0;
    virtual void SetWindowIcons(HWND window, const std::vector<DisplayImage>& icons) = 0;
    // Gives the window the keyboard focus (the program's foreground window).
    virtual void Activate(HWND window) = 0;
    // Counts the calls of Activate.
    virtual uint32_t ActivationSerial() const = 0;

    // The pointer: its shape, a grab for a window (null ends it), a
    // rectangle it cannot leave (null frees it), and a jump.
    virtual void SetCursor(const DisplayCursor& cursor) = 0;
    virtual void GrabPointer(HWND window) = 0;
    virtual void ConfinePointer(const RECT* screen) = 0;
    virtual void WarpPointer(POINT screen) = 0;

    // The clipboard shared with other programs: an offer (no types: the
    // program gives it up), and reading what another program offers. The
    // reads wait at most `timeoutMs` and are false when nothing came.
    virtual void OfferClipboard(const DisplayOffer& offer) = 0;
    virtual bool ClipboardIsOurs() = 0;
    virtual bool ReadClipboardTypes(std::vector<std::string>* types, DWORD timeoutMs) = 0;
    virtual bool ReadClipboard(const std::string& type, std::vector<uint8_t>* data, DWORD timeoutMs) = 0;

    // Dropping files: the answer to a DropQuery of the sink.
    virtual void AnswerDrop(HWND window, uint32_t serial, bool accept) = 0;
    // Data dragged in by another program: what the window would do with it
    // (Refused: nothing), what it did with a drop, and the bytes of one of
    // the offered types (while the drag is over the window or its drop is
    // being taken; false when nothing came in `timeoutMs`).
    virtual void AnswerDataDrag(HWND window, uint32_t serial, DropEffect effect);
    virtual void FinishDataDrop(HWND window, uint32_t serial, DropEffect effect);
    virtual bool ReadDragData(const std::string& type, std::vector<uint8_t>* data, DWORD timeoutMs);
    // Dragging data out of `window` while the left button is held; `done`
    // runs on the display's thread with what the target did. False when no
    // drag can start (done is not called then).
    virtual bool BeginDrag(HWND window, const DisplayOffer& offer, std::function<void(DropEffect)> done) = 0;

    virtual SIZE ScreenSize() const = 0;
    // The part of the screen windows are maximised to.
    virtual RECT WorkArea() const = 0;
    virtual std::shared_ptr<Surface> ScreenSurface() = 0;
};

// The display of this process, made on first use.
KN_EXPORT DisplayBackend& Display();

// Writes a surface as an 8-bit RGB PNG file; false (with the reason in
// GetLastError) when the file cannot be written.
KN_EXPORT bool SavePng(const Surface& surface, const std::string& path);
// Reads a PNG file written by SavePng (or any 8-bit RGB or RGBA PNG) back
// into a surface; false when it is not one.
KN_EXPORT bool LoadPng(const std::string& path, Surface& surface);
// The same in memory: PNG bytes of a surface, and a surface from PNG bytes
// (images over `maxSide` pixels a side or `maxPixels` pixels are refused).
KN_EXPORT bool EncodePng(const Surface& surface, std::vector<uint8_t>* bytes);
KN_EXPORT bool DecodePng(const uint8_t* bytes, size_t size, Surface& surface, int maxSide = 32767,
                         size_t maxPixels = size_t(1) << 28);

} // namespace kn
