// The Video Renderer: shows each sample at its start time in a window of
// its own, a popup until a program makes it the child of a window of its
// (put_Owner, put_WindowStyle, SetWindowPosition). The picture is scaled
// to the window's client area with libswscale (bilinear, to 32-bit RGB) and
// drawn there. Mouse and key messages of the window go to the message
// drain. With AutoShow (the default) the window shows itself when the
// filter pauses or runs.
//
// The window belongs to the thread that made the filter: the streaming
// thread keeps the latest picture and asks that thread to draw it.

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/com/CodePages.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/user/User.h"

namespace kn::dshow {

namespace {

constexpr const char* kWindowClass = "VideoRenderer";
constexpr UINT kPresent = WM_APP + 0x3E1;  // a new picture is waiting
constexpr UINT kDestroy = WM_APP + 0x3E2;  // the filter has gone
constexpr DWORD kFourccI420 = 0x30323449;
constexpr DWORD kFourccIYUV = 0x56555949;
constexpr DWORD kFourccYV12 = 0x32315659;
constexpr DWORD kFourccYUY2 = 0x32595559;
constexpr DWORD kFourccUYVY = 0x59565955;

// Ties a DirectShow subtype to the pixel format libswscale reads it as. The bits value does double
// duty: CheckMediaType demands it as biBitCount, and a value of 12 tells FrameBytes and Scale that
// the picture is planar.
struct Format {
    const GUID* subtype;
    AVPixelFormat pixel;
    WORD bits;
};
// Little-endian RGB puts blue first in memory, so RGB32 is read as BGRA and RGB24 as BGR24. YV12
// shares its pixel format with I420 although its two colour planes are swapped; Scale puts that
// right by looking at the subtype.
const Format kFormats[] = {
    {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12},  {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 12},
    {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12},  {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16},  {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA, 32},
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24},   {&MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 16},
    {&MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 16},
};

// Returns an entry of the static table, so the pointer stays valid for good. A subtype outside the
// table gives null, which CheckMediaType turns into a refusal and which Keep and Paint test before
// they touch the picture.
const Format* FormatOf(const CMediaType& mt) {
    for (const Format& f : kFormats)
        if (IsEqualGUID(mt.subtype, *f.subtype))
            return &f;
    return nullptr;
}

// Declared ahead because the window class needs its address, while its body needs the complete
// VideoRenderer.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterWindowClass() {
    static std::once_flag once;
    // Several filters may be created, also on different threads, but a class name can be
    // registered only once per module.
    std::call_once(once, [] {
        WNDCLASSA wc{};
        // Without CS_DBLCLKS Windows sends this window no double-click messages, and the message
        // drain would never get one.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &WindowProc;
        // The class belongs to the module that holds this code, which need not be the program. The
        // constructor looks its module up by an address in the same file, so both calls name the
        // same instance.
        wc.hInstance = ModuleFromAddress(reinterpret_cast<const void*>(&RegisterWindowClass));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
    });
}

// Pictures come in on the streaming thread: Keep copies the sample under m_frameLock and posts
// kPresent. The window's thread answers in Handle by invalidating the window, and the WM_PAINT
// that follows runs Paint, which scales the kept copy and draws it. SetMediaType must have run
// before a sample can be kept, since the picture's size and layout come from it. The IVideoWindow
// methods work directly on m_hwnd.
class VideoRenderer final : public CBaseRenderer, public kn::NoDispatch<IVideoWindow> {
public:
    // The window starts hidden, as WS_VISIBLE is not among its styles, and at a stand-by size that
    // CompleteConnect replaces. If it can't be made, *phr becomes E_FAIL and m_hwnd stays null,
    // which the destructor allows for.
    VideoRenderer(LPUNKNOWN pUnk, HRESULT* phr) : CBaseRenderer(CLSID_VideoRenderer, "Video Renderer", pUnk, phr) {
        RegisterWindowClass();
        m_hwnd = CreateWindowExA(0, kWindowClass, "Video Renderer",
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CW_USEDEFAULT, CW_USEDEFAULT,
                                 320, 240, nullptr, nullptr, ModuleFromAddress(reinterpret_cast<const void*>(&WindowProc)),
                                 nullptr);
        if (!m_hwnd) {
            if (phr)
                *phr = E_FAIL;
            return;
        }
        // Set only after CreateWindowExA has returned, so the messages sent during creation find
        // no renderer and WindowProc gives them to DefWindowProcA.
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_thread = GetWindowThreadProcessId(m_hwnd, nullptr);
    }

    // DestroyWindow works only on the thread that owns the window, so any other thread posts
    // kDestroy and leaves the job to WindowProc. The pointer to this object is cleared first:
    // messages still queued, or sent during the destruction, then no longer lead to it.
    ~VideoRenderer() override {
        if (m_hwnd) {
            SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
            if (GetCurrentThreadId() == m_thread)
                DestroyWindow(m_hwnd);
            else
                PostMessageA(m_hwnd, kDestroy, 0, 0);
        }
        // Accepts null, the case when no picture was ever painted.
        sws_freeContext(m_scale);
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IVideoWindow))
            return GetInterface(static_cast<IVideoWindow*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }

    // ---- the renderer ----

    HRESULT CheckMediaType(const CMediaType* mt) override {
        // The subtype is looked up here first because the bit count test below uses the result
        // without a null check.
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !FormatOf(*mt))
            return E_INVALIDARG;
        const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
        // FrameBytes and Scale work out row sizes from the table's bits, so a header with another
        // depth must be refused here. RGB24 with a biBitCount of 32, for example, fails.
        if (!vih || !SaneBitmapHeader(vih->bmiHeader) || vih->bmiHeader.biBitCount != FormatOf(*mt)->bits)
            return E_INVALIDARG;
        return S_OK;
    }

    // Takes the type as CheckMediaType accepted it: neither the format block nor the table entry
    // is tested for null again.
    HRESULT SetMediaType(const CMediaType* mt) override {
        // Keep and Paint use the size, type and kept picture under this lock, so they never see
        // half of a format change.
        std::lock_guard<std::mutex> g(m_frameLock);
        m_type = *mt;
        const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
        m_width = vih->bmiHeader.biWidth;
        // A negative biHeight marks a top-down picture; -240 still means 240 rows.
        m_height = std::abs(vih->bmiHeader.biHeight);
        // Uncompressed rows with a positive height are stored last row first. RGB24 with biHeight
        // 240 gives true and with -240 false, while the 12-bit planar formats always give false.
        m_bottomUp = vih->bmiHeader.biHeight > 0 && FormatOf(*mt)->bits >= 16 && vih->bmiHeader.biCompression == BI_RGB;
        // The kept bytes are laid out for the previous type; Scale would read them with the new
        // size, perhaps past their end.
        m_haveFrame = false;
        return S_OK;
    }

    HRESULT CompleteConnect(IPin*) override {
        // A popup takes the video's size.
        if (m_hwnd && !m_owner && !m_fullScreen) {
            // AdjustWindowRectEx grows this client area by the frame of the window's current
            // style. The left and top edges become negative, which is why the size below is taken
            // as right minus left and bottom minus top.
            RECT r{0, 0, m_width, m_height};
            AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE)), FALSE, 0);
            SetWindowPos(m_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return S_OK;
    }

    // The first sample is kept too, so a graph that is paused but not yet running already shows a
    // picture.
    void OnReceiveFirstSample(IMediaSample* sample) override { Keep(sample); }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        Keep(sample);
        return S_OK;
    }

    STDMETHODIMP Pause() override {
        // Read before the base class changes the state. Only the step from stopped to paused shows
        // the window; pausing while running leaves a window that the user has closed hidden.
        bool wasStopped = m_State == State_Stopped;
        HRESULT hr = CBaseRenderer::Pause();
        if (SUCCEEDED(hr) && wasStopped)
            AutoShow();
        return hr;
    }

    STDMETHODIMP Run(REFERENCE_TIME tStart) override {
        // Unlike Pause, each successful Run shows the window, so one hidden by WM_CLOSE comes back
        // when the program runs the graph again.
        HRESULT hr = CBaseRenderer::Run(tStart);
        if (SUCCEEDED(hr))
            AutoShow();
        return hr;
    }

    // ---- the window ----

    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // Messages are posted, not sent, so a busy drain can't hold up this window. Mouse
        // positions in lParam go on unchanged and so stay relative to this window's client area.
        // The default handling still follows.
        if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
            (message >= WM_KEYFIRST && message <= WM_KEYLAST)) {
            if (m_drain)
                PostMessageA(m_drain, message, wParam, lParam);
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        switch (message) {
        case kPresent:
            // Cleared before painting. A picture that arrives while this one is drawn then posts
            // its own message; with the flag cleared afterwards, that picture could stay undrawn
            // until the next one came.
            m_presentPending = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            // Sends WM_PAINT at once instead of waiting until the message queue is empty.
            UpdateWindow(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased. Paint covers the whole client area itself, and
            // erasing first would make the picture flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also marks the area as valid. It must be called even when Paint draws
            // nothing, or Windows would go on sending WM_PAINT.
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SIZE:
            // The picture is stretched to the client area, so a new size makes all of it out of
            // date, not only the uncovered strip.
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_CLOSE:
            // Closing the window ends the playing as the user's choice.
            ShowWindow(hwnd, SW_HIDE);
            // The message stops here because DefWindowProcA would destroy the window, while m_hwnd
            // has to stay usable for as long as the filter lives.
            NotifyEvent(EC_USERABORT, 0, 0);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    }

    // ---- IVideoWindow ----

    STDMETHODIMP put_Caption(BSTR strCaption) override {
        // A null caption sets an empty title.
        return SetWindowTextA(m_hwnd, strCaption ? FromOle(strCaption).c_str() : "") ? S_OK : E_FAIL;
    }
    STDMETHODIMP get_Caption(BSTR* strCaption) override {
        if (!strCaption)
            return E_POINTER;
        // A longer title is cut to 511 characters and the terminating null. The string returned
        // belongs to the caller, who frees it with SysFreeString.
        char text[512];
        GetWindowTextA(m_hwnd, text, sizeof(text));
        *strCaption = SysAllocString(ToOle(text).c_str());
        return *strCaption ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP put_WindowStyle(LONG style) override {
        if (style & (WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE))
            return E_INVALIDARG;
        // Visibility is carried over, so a style given without WS_VISIBLE doesn't hide a window
        // that is showing.
        LONG keep = GetWindowLongA(m_hwnd, GWL_STYLE) & WS_VISIBLE;
        SetWindowLongA(m_hwnd, GWL_STYLE, style | keep);
        // Windows caches the frame; SWP_FRAMECHANGED makes it work out borders and caption again
        // for the new style. The zero position and size are ignored because of the other flags.
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }
    STDMETHODIMP get_WindowStyle(LONG* style) override {
        if (!style)
            return E_POINTER;
        *style = GetWindowLongA(m_hwnd, GWL_STYLE);
        return S_OK;
    }
    STDMETHODIMP put_WindowStyleEx(LONG style) override {
        SetWindowLongA(m_hwnd, GWL_EXSTYLE, style);
        return S_OK;
    }
    STDMETHODIMP get_WindowStyleEx(LONG* style) override {
        if (!style)
            return E_POINTER;
        *style = GetWindowLongA(m_hwnd, GWL_EXSTYLE);
        return S_OK;
    }
    STDMETHODIMP put_AutoShow(LONG autoShow) override {
        // Any value but OAFALSE turns it on, and get_AutoShow then reports OATRUE, not the number
        // that was given.
        m_autoShow = autoShow != OAFALSE;
        return S_OK;
    }
    STDMETHODIMP get_AutoShow(LONG* autoShow) override {
        if (!autoShow)
            return E_POINTER;
        *autoShow = m_autoShow ? OATRUE : OAFALSE;
        return S_OK;
    }
    STDMETHODIMP put_WindowState(LONG state) override {
        // The state is one of the SW_ values of ShowWindow, the same set get_WindowState answers
        // from.
        ShowWindow(m_hwnd, state);
        return S_OK;
    }
    STDMETHODIMP get_WindowState(LONG* state) override {
        // Being hidden is tested first, so a window that is both minimised and hidden reports
        // SW_HIDE.
        if (!state)
            return E_POINTER;
        *state = !IsWindowVisible(m_hwnd) ? SW_HIDE : IsIconic(m_hwnd) ? SW_MINIMIZE : IsZoomed(m_hwnd) ? SW_MAXIMIZE
                                                                                                             : SW_SHOW;
        return S_OK;
    }
    STDMETHODIMP put_BackgroundPalette(LONG v) override {
        m_backgroundPalette = v;
        return S_OK;
    }
    STDMETHODIMP get_BackgroundPalette(LONG* v) override {
        if (!v)
            return E_POINTER;
        *v = m_backgroundPalette;
        return S_OK;
    }
    STDMETHODIMP put_Visible(LONG visible) override {
        // Shown without being activated, so the program's own window keeps the focus.
        ShowWindow(m_hwnd, visible != OAFALSE ? SW_SHOWNOACTIVATE : SW_HIDE);
        return S_OK;
    }
    STDMETHODIMP get_Visible(LONG* visible) override {
        if (!visible)
            return E_POINTER;
        *visible = IsWindowVisible(m_hwnd) ? OATRUE : OAFALSE;
        return S_OK;
    }
    // The eight methods for one edge or extent go through Move and Where, with null for each value
    // not concerned.
    STDMETHODIMP put_Left(LONG v) override { return Move(&v, nullptr, nullptr, nullptr); }
    STDMETHODIMP get_Left(LONG* v) override { return Where(v, nullptr, nullptr, nullptr); }
    STDMETHODIMP put_Width(LONG v) override { return Move(nullptr, nullptr, &v, nullptr); }
    STDMETHODIMP get_Width(LONG* v) override { return Where(nullptr, nullptr, v, nullptr); }
    STDMETHODIMP put_Top(LONG v) override { return Move(nullptr, &v, nullptr, nullptr); }
    STDMETHODIMP get_Top(LONG* v) override { return Where(nullptr, v, nullptr, nullptr); }
    STDMETHODIMP put_Height(LONG v) override { return Move(nullptr, nullptr, nullptr, &v); }
    STDMETHODIMP get_Height(LONG* v) override { return Where(nullptr, nullptr, nullptr, v); }
    STDMETHODIMP put_Owner(OAHWND owner) override {
        HWND window = reinterpret_cast<HWND>(owner);
        // Null is allowed and makes the window a top-level one again; any other value must be a
        // live window.
        if (window && !IsWindow(window))
            return E_INVALIDARG;
        m_owner = window;
        // In full screen the new owner is only remembered, and put_FullScreenMode hands it to
        // SetParent on the way back. SetParent doesn't change WS_CHILD or WS_POPUP, so a program
        // sets the fitting style through put_WindowStyle.
        if (!m_fullScreen)
            SetParent(m_hwnd, window);
        return S_OK;
    }
    STDMETHODIMP get_Owner(OAHWND* owner) override {
        if (!owner)
            return E_POINTER;
        *owner = reinterpret_cast<OAHWND>(m_owner);
        return S_OK;
    }
    STDMETHODIMP put_MessageDrain(OAHWND drain) override {
        m_drain = reinterpret_cast<HWND>(drain);
        return S_OK;
    }
    STDMETHODIMP get_MessageDrain(OAHWND* drain) override {
        if (!drain)
            return E_POINTER;
        *drain = reinterpret_cast<OAHWND>(m_drain);
        return S_OK;
    }
    STDMETHODIMP get_BorderColor(LONG* color) override {
        if (!color)
            return E_POINTER;
        *color = m_borderColor;
        return S_OK;
    }
    STDMETHODIMP put_BorderColor(LONG color) override {
        m_borderColor = color;
        return S_OK;
    }
    STDMETHODIMP get_FullScreenMode(LONG* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = m_fullScreen ? OATRUE : OAFALSE;
        return S_OK;
    }
    // Full screen: the window becomes a popup over the whole screen (the
    // display shows such a window full screen), and goes back after.
    STDMETHODIMP put_FullScreenMode(LONG mode) override {
        bool on = mode != OAFALSE;
        // A repeated request must stop here: going on a second time would overwrite the saved
        // style and place with those of the full-screen window.
        if (on == m_fullScreen)
            return S_OK;
        if (on) {
            m_savedStyle = GetWindowLongA(m_hwnd, GWL_STYLE);
            GetWindowRect(m_hwnd, &m_savedRect);
            // The saved place has to be in the owner's client coordinates, as SetWindowPos expects
            // for a child. With the owner's client area starting at (100, 50) on the screen, a
            // window at (110, 70) is saved as (10, 20).
            if (m_owner)
                MapWindowPoints(nullptr, m_owner, reinterpret_cast<LPPOINT>(&m_savedRect), 2);
            m_savedVisible = IsWindowVisible(m_hwnd) != FALSE;
            // The parent is dropped before the resizing, because a child would be clipped to its
            // parent's client area.
            SetParent(m_hwnd, nullptr);
            SetWindowLongA(m_hwnd, GWL_STYLE, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
            SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         SWP_FRAMECHANGED | SWP_SHOWWINDOW);
            m_fullScreen = true;
        } else {
            // Takes the window out of the topmost group while it is still a popup, before it
            // returns to its owner.
            SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            // WS_VISIBLE is left out of the restored style, so that the ShowWindow call further
            // down alone decides, from m_savedVisible, whether the window shows.
            SetWindowLongA(m_hwnd, GWL_STYLE, m_savedStyle & ~WS_VISIBLE);
            SetParent(m_hwnd, m_owner);
            SetWindowPos(m_hwnd, nullptr, m_savedRect.left, m_savedRect.top, m_savedRect.right - m_savedRect.left,
                         m_savedRect.bottom - m_savedRect.top, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(m_hwnd, m_savedVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
            m_fullScreen = false;
        }
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return S_OK;
    }
    STDMETHODIMP SetWindowForeground(LONG focus) override {
        if (focus != OAFALSE)
            SetFocus(m_hwnd);
        BringWindowToTop(m_hwnd);
        return S_OK;
    }
    STDMETHODIMP NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    STDMETHODIMP SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        return SetWindowPos(m_hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE) ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        return Where(left, top, width, height);
    }
    STDMETHODIMP GetMinIdealImageSize(LONG* width, LONG* height) override {
        // Both ideal sizes are the video's own size, and 0 by 0 until a media type has been set.
        if (!width || !height)
            return E_POINTER;
        *width = m_width;
        *height = m_height;
        return S_OK;
    }
    STDMETHODIMP GetMaxIdealImageSize(LONG* width, LONG* height) override {
        if (!width || !height)
            return E_POINTER;
        *width = m_width;
        *height = m_height;
        return S_OK;
    }
    STDMETHODIMP GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        // In full screen this is the place the window will return to, not the one it has now.
        if (m_fullScreen) {
            *left = m_savedRect.left;
            *top = m_savedRect.top;
            *width = m_savedRect.right - m_savedRect.left;
            *height = m_savedRect.bottom - m_savedRect.top;
            return S_OK;
        }
        return Where(left, top, width, height);
    }
    STDMETHODIMP HideCursor(LONG hide) override {
        m_cursorHidden = hide != OAFALSE;
        return S_OK;
    }
    STDMETHODIMP IsCursorHidden(LONG* hidden) override {
        if (!hidden)
            return E_POINTER;
        *hidden = m_cursorHidden ? OATRUE : OAFALSE;
        return S_OK;
    }

private:
    // Leaves a visible window alone, so it is neither activated nor restored again. A popup is
    // activated when it is shown; a window inside a program's own is not.
    void AutoShow() {
        if (m_autoShow && m_hwnd && !IsWindowVisible(m_hwnd))
            ShowWindow(m_hwnd, m_owner ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
    }

    // The window's place, relative to its parent (or the screen).
    HRESULT Where(LONG* left, LONG* top, LONG* width, LONG* height) {
        RECT r;
        if (!GetWindowRect(m_hwnd, &r))
            return E_FAIL;
        HWND parent = GetParent(m_hwnd);
        // GetParent also returns the owner of a popup, whose position stays in screen coordinates,
        // hence the WS_CHILD test. The RECT is converted as two points, top left and bottom right.
        if (parent && (GetWindowLongA(m_hwnd, GWL_STYLE) & WS_CHILD))
            MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
        if (left)
            *left = r.left;
        if (top)
            *top = r.top;
        if (width)
            *width = r.right - r.left;
        if (height)
            *height = r.bottom - r.top;
        return S_OK;
    }

    // Fills each value not given from the current place, then sets all four. For a window at (10,
    // 20) of 300 by 200, put_Left(50) ends as SetWindowPosition(50, 20, 300, 200). Where answers
    // in the coordinates that SetWindowPos takes, so the other values don't drift.
    HRESULT Move(const LONG* left, const LONG* top, const LONG* width, const LONG* height) {
        LONG l, t, w, h;
        HRESULT hr = Where(&l, &t, &w, &h);
        if (FAILED(hr))
            return hr;
        return SetWindowPosition(left ? *left : l, top ? *top : t, width ? *width : w, height ? *height : h);
    }

    // Keeps a copy of the picture and asks the window's thread to show it.
    void Keep(IMediaSample* sample) {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return;
        LONG length = sample->GetActualDataLength();
        {
            std::lock_guard<std::mutex> g(m_frameLock);
            const Format* format = FormatOf(m_type);
            if (!format)
                return;
            size_t needed = FrameBytes(*format);
            // The negative test comes first, as a negative length cast to size_t would look huge
            // and pass.
            if (length < 0 || static_cast<size_t>(length) < needed)
                return; // a picture shorter than its format: not shown
            // A copy is needed because the sample's buffer goes back to its allocator and is
            // filled again. Bytes beyond the picture are dropped, so m_frame has exactly the size
            // that Scale counts on.
            m_frame.assign(data, data + needed);
            m_haveFrame = true;
        }
        // At most one kPresent waits at a time. If three pictures arrive before the window's
        // thread gets to it, one message is queued and the third picture is drawn. The lock has
        // been released by now.
        if (!m_presentPending.exchange(true))
            PostMessageA(m_hwnd, kPresent, 0, 0);
    }

    // The bytes of one picture, which must agree with the layout Scale reads. The caller holds
    // m_frameLock.
    size_t FrameBytes(const Format& f) const {
        size_t w = static_cast<size_t>(m_width), h = static_cast<size_t>(m_height);
        // A full brightness plane and two colour planes at half size, rounded up, without row
        // padding. 5 by 3 gives 15 + 2 * 3 * 2 = 27 bytes.
        if (f.bits == 12)
            return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
        // Packed rows are padded to a multiple of 4 bytes. Five RGB24 pixels take 15 bytes, padded
        // to 16, so three rows need 48.
        return WIDTHBYTES(static_cast<DWORD>(w) * f.bits) * h;
    }

    void Paint(HDC dc) {
        RECT client;
        GetClientRect(m_hwnd, &client);
        int cw = client.right, ch = client.bottom;
        // A minimised window has an empty client area, for which there is nothing to scale or
        // draw.
        if (cw <= 0 || ch <= 0)
            return;
        // Starts as zeros, so the window is black while no picture is kept or when no scaling
        // context could be made.
        std::vector<uint32_t> pixels(static_cast<size_t>(cw) * ch, 0);
        {
            // Held during the scaling because Scale reads m_frame in place; Keep waits that long.
            // Drawing needs only the local pixels and happens after the release.
            std::lock_guard<std::mutex> g(m_frameLock);
            const Format* format = FormatOf(m_type);
            if (m_haveFrame && format)
                Scale(*format, cw, ch, pixels.data());
        }
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = cw;
        // A negative height declares the rows top first, as Scale writes them; a positive one
        // would turn the picture upside down.
        bmi.bmiHeader.biHeight = -ch;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(cw), static_cast<DWORD>(ch), 0, 0, 0, static_cast<UINT>(ch),
                          pixels.data(), &bmi, DIB_RGB_COLORS);
    }

    // The kept picture at cw x ch in 32-bit RGB rows, top first.
    void Scale(const Format& f, int cw, int ch, uint32_t* out) {
        // Returns the same context while sizes and format are unchanged, otherwise frees it and
        // makes a new one. The result must therefore always replace m_scale, even when it is null.
        m_scale = sws_getCachedContext(m_scale, m_width, m_height, f.pixel, cw, ch, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
        if (!m_scale)
            return;
        const uint8_t* planes[4] = {};
        int strides[4] = {};
        uint8_t* base = m_frame.data();
        int w = m_width, h = m_height;
        if (f.bits == 12) {
            // Odd sizes round up, as in FrameBytes: a width of 5 has 3 colour samples in a row.
            int cwid = (w + 1) / 2, chgt = (h + 1) / 2;
            bool yv12 = IsEqualGUID(*f.subtype, MEDIASUBTYPE_YV12);
            planes[0] = base;
            // libswscale wants U in plane 1 and V in plane 2. I420 stores U first and YV12 stores
            // V first. At 4 by 2 the colour planes lie at offsets 8 and 10, so YV12 gets plane 2
            // at 8 and plane 1 at 10.
            planes[yv12 ? 2 : 1] = base + w * h;
            planes[yv12 ? 1 : 2] = base + w * h + cwid * chgt;
            strides[0] = w;
            strides[1] = strides[2] = cwid;
        } else {
            int stride = static_cast<int>(WIDTHBYTES(static_cast<DWORD>(w) * f.bits));
            if (m_bottomUp) {
                // Starts at the last stored row and steps backwards, which turns the picture the
                // right way up. RGB24 at 2 by 3 has a stride of 8, so the rows are read at offsets
                // 16, 8 and 0.
                planes[0] = base + static_cast<ptrdiff_t>(stride) * (h - 1);
                strides[0] = -stride;
            } else {
                planes[0] = base;
                strides[0] = stride;
            }
        }
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
        // Four bytes a pixel with no padding, matching the buffer Paint allocates.
        int dstStrides[4] = {cw * 4, 0, 0, 0};
        sws_scale(m_scale, planes, strides, 0, h, dst, dstStrides);
    }

    HWND m_hwnd = nullptr;
    // The thread that created the window, and the only one that may destroy it.
    DWORD m_thread = 0;
    // The parent the program asked for. In full screen it differs from the window's real parent,
    // which is then none.
    HWND m_owner = nullptr;
    HWND m_drain = nullptr;
    bool m_autoShow = true;
    bool m_fullScreen = false;
    bool m_cursorHidden = false;
    bool m_savedVisible = false;
    // Style, place and visibility from before full screen, meaningful only while m_fullScreen is
    // set.
    LONG m_savedStyle = 0;
    RECT m_savedRect{};
    LONG m_borderColor = 0;
    LONG m_backgroundPalette = OAFALSE;

    // Taken by SetMediaType, Keep and Paint around their use of the type, the size and the kept
    // picture.
    std::mutex m_frameLock;
    CMediaType m_type;
    LONG m_width = 0;
    LONG m_height = 0;
    bool m_bottomUp = false;
    std::vector<uint8_t> m_frame;
    bool m_haveFrame = false;
    // True from the posting of kPresent until the window's thread takes it up. It is atomic
    // because the two sides run on different threads and use it outside the lock.
    std::atomic<bool> m_presentPending{false};
    // Kept between paints so that a steady size doesn't build a new scaler for each picture.
    SwsContext* m_scale = nullptr;

    friend LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the lookup, since the destructor has already cleared the renderer pointer
    // when it posts this message.
    if (message == kDestroy) {
        DestroyWindow(hwnd);
        return 0;
    }
    auto* renderer = reinterpret_cast<VideoRenderer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // There is no renderer during CreateWindowExA, nor once the destructor has begun.
    if (!renderer)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return renderer->Handle(hwnd, message, wParam, lParam);
}

} // namespace

CUnknown* CreateVideoRenderer(LPUNKNOWN pUnk, HRESULT* phr) {
    // Two kinds of failure reach the caller: null when memory runs out, and an object with E_FAIL
    // in *phr when its window couldn't be made.
    return new (std::nothrow) VideoRenderer(pUnk, phr);
}

} // namespace kn::dshow
