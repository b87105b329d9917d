// The window layer's side of the display: each top-level window described
// to it (kind, owner, place, show state, title, icons), the pointer's shape,
// grab, confinement and jumps, activation, and what the display tells,
// carried out on the thread of the window concerned with the same messages
// the test driver's input gives.

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "platform/gdi/SurfaceDC.h"
#include "platform/user/Drops.h"
#include "platform/user/IconObject.h"
#include "platform/user/Input.h"
#include "platform/user/InputInjection.h"
#include "platform/user/Menus.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"

namespace kn::user {

namespace {

// A message sent to a window of another thread waits at most this long
// while the program ends because its screen went away.
constexpr UINT kEndSessionTimeoutMs = 2000;

// Runs `work` on the thread of the window, ahead of its input, the way a
// message sent to the window would be handled.
void OnWindowThread(HWND hwnd, std::function<void()> work) {
    // Find hands out a shared pointer, so the window object stays alive here even if its own
    // thread destroys the window meanwhile. A window that is gone or has no queue drops the work
    // silently.
    std::shared_ptr<Window> w = Find(hwnd);
    if (!w || !w->queue)
        return;
    // Nobody waits for the result, so `work` runs after the caller has returned. It must capture
    // by value, and capture the handle instead of a Window pointer, because the window may be gone
    // by then.
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->notifyOnly = true;
    sm->action = [work = std::move(work)] {
        work();
        return LRESULT(0);
    };
    {
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        w->queue->sent.push_back(sm);
    }
    // The queue's lock is released first, so the woken thread can take it at once.
    Wake(*w->queue);
}

// Copies the handles under the state lock so that callers can send messages without holding it. A
// handle may be dead by the time it is used, so code that needs the window looks it up again.
std::vector<HWND> TopLevelHandles() {
    std::vector<HWND> out;
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Window* t : s.topLevel)
        if (!t->destroyed && !t->messageOnly)
            out.push_back(t->hwnd);
    return out;
}

// The focused child of each top-level window when it last lost activation.
std::mutex g_focusMutex;
// Keyed by top-level window and guarded by g_focusMutex. ActivationChanged writes it,
// DisplayFocusIn reads it, and DescribeTopLevels drops the entries of windows that are gone.
std::map<HWND, HWND> g_lastFocus;

// Whether the window or one of its children has the property.
bool AnyInTree(Window* w, bool (*has)(const Window*), int depth = 0) {
    if (has(w))
        return true;
    // The root has depth 0. A window at depth 65 is still tested itself, but its children are not,
    // which bounds the recursion.
    if (depth > 64)
        return false;
    for (Window* c : w->children)
        if (AnyInTree(c, has, depth + 1))
            return true;
    return false;
}

// The display knows top-level windows only, so one accepting child makes the whole window a drop
// target; which window under the pointer takes the files is settled later, by screen position.
bool AcceptsFiles(Window* w) {
    return AnyInTree(w, [](const Window* x) { return (x->exStyle & WS_EX_ACCEPTFILES) != 0; });
}

// Atomic because it can be set on one thread while the windows' threads read it. Null means that
// no window takes data drags.
std::atomic<kn::ForeignDragHandler*> g_foreignDrags{nullptr};

DisplayWindowState Describe(Window* w) {
    DisplayWindowState st;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // window with just a border has no caption.
    bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
    POINT o = WindowOriginOnScreen(w);
    st.rect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    st.owner = w->owner ? w->owner->hwnd : nullptr;
    st.title = w->text;
    st.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    st.acceptsFiles = AcceptsFiles(w);
    // Without a handler no window takes data, whatever its own flag says, so a change of handler
    // requires describing the windows again.
    st.takesData = g_foreignDrags.load() && AnyInTree(w, [](const Window* x) { return x->takesData; });
    // The order matters: hidden wins over minimized, and minimized over maximized, so a window
    // minimized from the maximized state, with both styles set, is reported as minimized.
    if (!IsReallyVisible(w))
        st.show = DisplayShow::Hidden;
    else if (w->style & WS_MINIMIZE)
        st.show = DisplayShow::Minimized;
    else if (w->style & WS_MAXIMIZE)
        st.show = DisplayShow::Maximized;
    else
        st.show = DisplayShow::Normal;
    SIZE screen = kn::Display().ScreenSize();
    // On a 1920x1080 screen, 0,0,1920,1080 covers it and so does -4,-4,1924,1084, but
    // 0,0,1920,1079 does not.
    bool coversScreen =
        st.rect.left <= 0 && st.rect.top <= 0 && st.rect.right >= screen.cx && st.rect.bottom >= screen.cy;
    if ((w->style & WS_POPUP) && !caption) {
        // A popup covering the screen is a full-screen window; others are not managed.
        if (coversScreen && st.show == DisplayShow::Normal) {
            st.kind = DisplayWindowKind::Normal;
            st.show = DisplayShow::FullScreen;
        } else {
            st.kind = DisplayWindowKind::Popup;
        }
    } else if (w->exStyle & WS_EX_TOOLWINDOW) {
        // Tested before the owner, so an owned tool window is a Tool and not a Dialog. A window
        // that matches none of these branches keeps the kind DisplayWindowState starts with.
        st.kind = DisplayWindowKind::Tool;
    } else if (w->owner) {
        st.kind = DisplayWindowKind::Dialog;
    }
    // A disabled owner is the sign of a modal dialog. This reads `kind` and `show`, so it has to
    // come after both are settled.
    st.modal = w->owner && (w->owner->style & WS_DISABLED) && st.kind != DisplayWindowKind::Popup &&
               st.show != DisplayShow::Hidden;
    return st;
}

DisplayImage ImageOfIcon(const IconImage& im) {
    DisplayImage out;
    out.width = im.width;
    out.height = im.height;
    out.argb.resize(im.colour.size());
    // A set mask pixel becomes fully transparent, any other fully opaque: colour 0x00123456 with a
    // clear mask gives 0xFF123456. Pixels beyond the end of the mask count as clear.
    for (size_t i = 0; i < out.argb.size(); ++i)
        out.argb[i] = im.mask.size() > i && im.mask[i] ? 0u : 0xFF000000u | (im.colour[i] & 0xFFFFFF);
    return out;
}

// A cursor's pixels: opaque where the mask is clear; where it is set, black
// colour shows the screen and other colour inverts it, which is shown as
// black with a white edge.
DisplayImage ImageOfCursor(const IconImage& im) {
    DisplayImage out;
    out.width = im.width;
    out.height = im.height;
    size_t n = static_cast<size_t>(im.width) * im.height;
    out.argb.assign(n, 0);
    std::vector<uint8_t> inverts(n, 0);
    // Stops at the shortest of the three sizes; pixels without colour or mask data stay
    // transparent.
    for (size_t i = 0; i < n && i < im.colour.size() && i < im.mask.size(); ++i) {
        uint32_t c = im.colour[i] & 0xFFFFFF;
        if (!im.mask[i])
            out.argb[i] = 0xFF000000u | c;
        else if (c) {
            out.argb[i] = 0xFF000000u;
            inverts[i] = 1;
        }
    }
    // The second pass draws the white edge. It looks at `inverts` and not at the pixels already
    // written, so the edge is one pixel wide and does not spread: a lone inverting pixel in the
    // middle of a 3x3 cursor gets white above, below, left and right, and the corners stay
    // transparent.
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            size_t i = static_cast<size_t>(y) * im.width + x;
            // Opaque pixels keep their colour even beside an inverting one.
            if (out.argb[i])
                continue;
            // The bounds tests also keep x - 1 and x + 1 from reaching into the neighbouring row.
            bool edge = (x > 0 && inverts[i - 1]) || (x + 1 < im.width && inverts[i + 1]) ||
                        (y > 0 && inverts[i - im.width]) || (y + 1 < im.height && inverts[i + im.width]);
            if (edge)
                out.argb[i] = 0xFFFFFFFFu;
        }
    return out;
}

// Follows the chain of popups from `top` until one is enabled. A dialog that has opened a dialog
// of its own is disabled too, so the walk goes on from it; 16 steps bound it should the chain run
// in a circle.
HWND EnabledPopup(HWND top) {
    HWND popup = top;
    for (int depth = 0; depth < 16; ++depth) {
        HWND next = GetWindow(popup, GW_ENABLEDPOPUP);
        if (!next) {
            // GetLastActivePopup returns the window itself when it has no popup, which is treated
            // here as the end of the chain.
            HWND last = GetLastActivePopup(popup);
            next = last != popup ? last : nullptr;
        }
        if (!next || next == popup)
            break;
        popup = next;
        if (Window* p = Get(popup); p && !(p->style & WS_DISABLED))
            return popup;
    }
    Window* p = Get(popup);
    return p && popup != top && !(p->style & WS_DISABLED) ? popup : nullptr;
}

// Runs on the window's own thread, through the sink. It turns the display's focus into activation,
// and then puts the keyboard focus back on the child that had it.
void DisplayFocusIn(HWND top) {
    Window* w = Get(top);
    if (!w || w->parent)
        return;
    if (w->style & WS_DISABLED) {
        // The owner of a modal dialog passes the focus on to the dialog.
        if (Window* p = Get(EnabledPopup(top))) {
            // Both sides are told: ActivateWindow changes the window layer's state, and Activate
            // moves the display's focus from the disabled owner to the dialog.
            ActivateWindow(p, WA_ACTIVE);
            kn::Display().Activate(p->hwnd);
        }
        return;
    }
    // A window that is already active is left alone, so the focus the program has chosen inside it
    // is not disturbed.
    if (State().active == top)
        return;
    HWND restore = nullptr;
    {
        // Copied out so that the mutex is free again before ActivateWindow: ActivationChanged
        // locks it too, and one thread cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(g_focusMutex);
        auto it = g_lastFocus.find(top);
        if (it != g_lastFocus.end())
            restore = it->second;
    }
    ActivateWindow(w, WA_ACTIVE);
    // The child that had the focus when the window lost activation has it again.
    Window* r = Get(restore);
    // Activation sends messages, and their handlers may destroy windows, activate another or move
    // the focus. So everything is looked up again, and the focus is restored only to a visible,
    // enabled child of a window that is still active.
    if (r && (w = Get(top)) && State().active == top && IsDescendant(w, r) && State().focus != restore &&
        IsReallyVisible(r) && !(r->style & WS_DISABLED))
        SetFocus(restore);
}

// Goes by the active window and not by `top`, and does nothing when that window belongs to another
// thread.
void DisplayFocusOut(HWND top) {
    UserState& s = State();
    Window* active = Get(s.active);
    if (!active || active->threadId != CurrentThreadId())
        return;
    (void)top;
    // The handler of WM_CANCELMODE may activate another window; deactivation follows only if the
    // same one is still active.
    HWND was = s.active;
    SendMessageA(was, WM_CANCELMODE, 0, 0);
    if (s.active == was)
        ActivateWindow(nullptr, WA_INACTIVE);
}

// Runs on the window's thread when it takes device input from its queue. A key event without a
// virtual key carries just a character, and a negative character means there is none, so nothing
// is injected.
void Deliver(const DisplayInput& in) {
    if (in.kind == DisplayInput::Key) {
        if (!in.key.vk) {
            if (in.key.character >= 0)
                InjectChar(static_cast<unsigned char>(in.key.character));
            return;
        }
        InjectKey(in.key, in.down);
        return;
    }
    InjectMouse(in.message, in.point, in.wheel);
}

// Receives the display's events. Those about one window are queued for that window's thread with
// their arguments copied, since the references passed in need not outlive the call.
// ClipboardChanged, ScreenChanged and ConnectionLost do their work on the calling thread.
class Sink : public DisplaySink {
public:
    void Input(HWND top, const DisplayInput& input) override {
        std::shared_ptr<Window> w = Find(top);
        if (!w || !w->queue)
            return;
        {
            // Input goes into `deviceInput` and not among the sent messages, so it keeps its own
            // order while sent work can run ahead of it.
            std::lock_guard<std::mutex> lock(w->queue->mutex);
            w->queue->deviceInput.push_back([input] { Deliver(input); });
        }
        Wake(*w->queue);
    }
    void GotFocus(HWND top, uint32_t serial) override {
        // The serial is compared when the work runs, not when the event arrives, because the
        // program may activate a window while the work is still queued.
        OnWindowThread(top, [top, serial] {
            // The program has made a window active since: this focus change is past.
            if (serial == kn::Display().ActivationSerial())
                DisplayFocusIn(top);
        });
    }
    void LostFocus(HWND top) override {
        OnWindowThread(top, [top] { DisplayFocusOut(top); });
    }
    void Configured(HWND top, const RECT& rect) override {
        OnWindowThread(top, [top, rect] {
            Window* w = Get(top);
            if (!w || w->parent || (w->style & WS_MINIMIZE))
                return;
            // A report that matches the window's own rectangle ends here, so a placement the
            // program made and the display repeats does not start another round.
            RECT now = w->rect;
            // Going from 0,0,300,200 to 50,0,350,200 is a move without a change of size, so
            // SWP_NOSIZE is added below.
            bool moved = now.left != rect.left || now.top != rect.top;
            bool sized = now.right - now.left != rect.right - rect.left ||
                         now.bottom - now.top != rect.bottom - rect.top;
            if (!moved && !sized)
                return;
            // The window manager's change goes through WM_WINDOWPOSCHANGING: a
            // size the program limits is handed back to the screen.
            SetWindowPos(top, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE));
            // Describes the rectangle the window really ended up with, which may differ from the
            // one the display asked for.
            DescribeTopLevels();
        });
    }
    void ShowChanged(HWND top, DisplayShow show) override {
        OnWindowThread(top, [top, show] {
            Window* w = Get(top);
            if (!w)
                return;
            // Just the step into or out of the minimized state is passed on, as the system command
            // a user would give. When the style already agrees no command is sent, so a change
            // made by the program is not repeated.
            bool minimized = (w->style & WS_MINIMIZE) != 0;
            if (show == DisplayShow::Minimized && !minimized)
                SendMessageA(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            else if (show != DisplayShow::Minimized && minimized)
                SendMessageA(top, WM_SYSCOMMAND, SC_RESTORE, 0);
            DescribeTopLevels();
        });
    }
    void CloseRequested(HWND top) override {
        OnWindowThread(top, [top] {
            Window* w = Get(top);
            if (!w)
                return;
            // A window disabled by a modal dialog is not closed; its dialog is brought forward
            // instead.
            if (w->style & WS_DISABLED) {
                if (Window* p = Get(EnabledPopup(top)))
                    ActivateWindow(p, WA_ACTIVE);
                return;
            }
            // Posted and not sent, so the program closes the window from its message loop, after
            // this queued work has returned.
            PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    }
    void Exposed(HWND top, const RECT& area) override {
        // Served from the surface, with no WM_PAINT.
        OnWindowThread(top, [top, area] {
            kn::Display().PresentWindow(top, area);
            kn::Display().Flush();
        });
    }
    void ClipboardChanged() override { ForeignClipboardChanged(); }
    void DropQuery(HWND top, POINT screen, uint32_t serial) override {
        OnWindowThread(top, [top, screen, serial] {
            // The serial goes back with the answer, so the display can tell which query it belongs
            // to.
            kn::Display().AnswerDrop(top, serial, kn::DropTargetAt(screen) != nullptr);
        });
    }
    void DropFiles(HWND top, POINT screen, const std::vector<std::string>& files) override {
        OnWindowThread(top, [screen, files] { kn::DropFilesAt(screen, files); });
    }
    void DataDragOver(HWND top, POINT screen, const std::vector<std::string>& types, uint32_t serial) override {
        OnWindowThread(top, [top, screen, types, serial] {
            // Loaded once into a local, so the test and the call use the same pointer even if the
            // handler is replaced in between. Without a handler the answer is still sent, as
            // Refused.
            kn::ForeignDragHandler* h = g_foreignDrags.load();
            kn::Display().AnswerDataDrag(top, serial, h ? h->Over(top, screen, types) : DropEffect::Refused);
        });
    }
    void DataDragLeave(HWND top) override {
        OnWindowThread(top, [top] {
            if (kn::ForeignDragHandler* h = g_foreignDrags.load())
                h->Leave(top);
        });
    }
    void DataDrop(HWND top, POINT screen, uint32_t serial) override {
        OnWindowThread(top, [top, screen, serial] {
            kn::ForeignDragHandler* h = g_foreignDrags.load();
            kn::Display().FinishDataDrop(top, serial, h ? h->Drop(top, screen) : DropEffect::Refused);
        });
    }
    void ScreenChanged(SIZE size) override {
        // SendNotifyMessage does not wait for windows of other threads, so a busy one cannot hold
        // up the display. The parameters are 32 bits per pixel and the size, width in the low
        // word: 1920x1080 gives 0x04380780.
        for (HWND h : TopLevelHandles())
            SendNotifyMessageA(h, WM_DISPLAYCHANGE, 32, MAKELPARAM(size.cx, size.cy));
    }
    void ConnectionLost() override {
        // The session ends: every window is asked and told, each wait bounded.
        for (HWND h : TopLevelHandles()) {
            DWORD_PTR result = 0;
            // The answer to the query is not consulted: the screen is gone, so WM_ENDSESSION
            // follows with TRUE whatever the window says. Two waits of 2000 ms make at most 4
            // seconds for a window that hangs.
            SendMessageTimeoutA(h, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, kEndSessionTimeoutMs, &result);
            SendMessageTimeoutA(h, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, kEndSessionTimeoutMs, &result);
        }
    }
};

// Never destroyed, like the window layer's state it serves: the display's
// thread may still tell it of an event while the program exits.
Sink& g_sink = *new Sink;

void FlushHook() {
    FlushPresentation();
}

} // namespace

void ConnectDisplay() {
    static std::once_flag once;
    // A thread that calls while another is still connecting waits until the sink and the flush
    // hook are in place.
    std::call_once(once, [] {
        kn::Display().SetSink(&g_sink);
        kn::SetGdiFlushHook(FlushHook);
    });
}

HWND EnabledPopupOf(HWND top) {
    return EnabledPopup(top);
}

// Sends the complete picture each time, so callers need not say what changed; just the icons,
// whose pixels have to be converted, are compared with what was sent before.
void DescribeTopLevels() {
    struct Icons {
        HICON big = nullptr, small = nullptr;
    };
    static std::mutex iconMutex;
    static std::map<HWND, Icons> sentIcons;
    std::vector<HWND> tops = TopLevelHandles();
    std::vector<HWND> order;
    for (HWND h : tops) {
        // A window without a surface is neither described nor stacked, but it stays in `tops`, so
        // its remembered icons and focus are kept.
        Window* w = Get(h);
        if (!w || !w->surface)
            continue;
        order.push_back(h);
        kn::Display().DescribeWindow(h, Describe(w));
        // An icon set on the window itself goes before the one of its class.
        Icons want{w->bigIcon ? w->bigIcon : w->cls->icon, w->smallIcon ? w->smallIcon : w->cls->iconSm};
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(iconMutex);
            // A window seen for the first time gets an entry with two null icons, so one that has
            // no icons compares as unchanged and nothing is sent.
            Icons& had = sentIcons[h];
            changed = had.big != want.big || had.small != want.small;
            had = want;
        }
        if (changed) {
            // Big before small, with missing ones left out; when both were taken away the list is
            // empty.
            std::vector<DisplayImage> images;
            for (HICON icon : {want.big, want.small})
                if (const IconImage* im = icon ? LookupIcon(icon) : nullptr)
                    images.push_back(ImageOfIcon(*im));
            kn::Display().SetWindowIcons(h, images);
        }
    }
    {
        std::lock_guard<std::mutex> lock(iconMutex);
        // Forgets windows that are gone, so the map does not grow and a later window given the
        // same handle value has its icons sent afresh.
        for (auto it = sentIcons.begin(); it != sentIcons.end();)
            it = std::find(tops.begin(), tops.end(), it->first) == tops.end() ? sentIcons.erase(it)
                                                                              : std::next(it);
    }
    {
        std::lock_guard<std::mutex> lock(g_focusMutex);
        for (auto it = g_lastFocus.begin(); it != g_lastFocus.end();)
            it = std::find(tops.begin(), tops.end(), it->first) == tops.end() ? g_lastFocus.erase(it)
                                                                              : std::next(it);
    }
    // Comes after the descriptions, in the order of the window layer's own list.
    kn::Display().Restack(order);
}

void CaptureChanged(HWND capture) {
    // The capture may belong to a child, but the display grabs for top-level windows, so the
    // child's top-level window is named. Null gives the grab up.
    Window* w = Get(capture);
    kn::Display().GrabPointer(w ? TopLevelOf(w)->hwnd : nullptr);
}

void CursorChanged() {
    static std::mutex mutex;
    static bool sent = false;
    static HCURSOR lastCursor = nullptr;
    static bool lastHidden = false;
    UserState& s = State();
    HCURSOR cursor = s.cursor;
    // SetCursor(NULL) takes the cursor off the screen, as a count below 0 does.
    bool hidden = s.cursorShowCount < 0 || !cursor;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Nothing is sent while shape and visibility stay the same, which saves converting the
        // pixels again. The lock covers just the remembered state, not the conversion below.
        if (sent && cursor == lastCursor && hidden == lastHidden)
            return;
        sent = true;
        lastCursor = cursor;
        lastHidden = hidden;
    }
    DisplayCursor c;
    c.hidden = hidden;
    c.key = reinterpret_cast<uintptr_t>(cursor);
    if (const IconImage* im = cursor ? LookupIcon(cursor) : nullptr) {
        // A built-in cursor is passed by its number; an icon used as a cursor goes by its pixels.
        if (im->standard && !im->isIcon) {
            c.standard = im->standard;
        } else {
            c.image = ImageOfCursor(*im);
            c.hotspot = im->hotspot;
        }
    } else {
        // Also reached for a null cursor, which is sent as hidden.
        c.standard = 32512; // the arrow
    }
    kn::Display().SetCursor(c);
}

void CursorClipChanged(const RECT* clip) {
    kn::Display().ConfinePointer(clip);
}

void CursorMoved(POINT screen) {
    kn::Display().WarpPointer(screen);
}

void ActivationChanged(HWND oldActive, HWND newActive) {
    UserState& s = State();
    // Remembers the focus only if it lies in the window being deactivated; otherwise an earlier
    // entry stays as it was.
    if (Window* o = Get(oldActive); o && s.focus) {
        Window* f = Get(s.focus);
        if (f && (f == o || IsDescendant(o, f))) {
            std::lock_guard<std::mutex> lock(g_focusMutex);
            g_lastFocus[oldActive] = s.focus;
        }
    }
    // When no window becomes active the display is not told.
    if (newActive)
        kn::Display().Activate(newActive);
}

} // namespace kn::user

namespace kn {

void SetForeignDragHandler(ForeignDragHandler* handler) {
    // Stored before the windows are described, because Describe reads it. The pointer is kept
    // without ownership, so the handler has to outlive its use here.
    user::g_foreignDrags.store(handler);
    user::DescribeTopLevels();
}

void SetTakesDataDrags(HWND hwnd, bool takes) {
    std::shared_ptr<user::Window> w = user::Find(hwnd);
    // An unchanged flag returns early and saves describing all the windows again.
    if (!w || w->takesData == takes)
        return;
    w->takesData = takes;
    user::DescribeTopLevels();
}

} // namespace kn
