// Drag and drop: drop target registration, the modal drag loop, media
// release, and the data object and drop source the shell's drags use.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/com/DataTransfer.h"
#include "platform/com/DragInternal.h"
#include "platform/com/Enumerator.h"
#include "platform/display/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/user/User.h"

namespace kn::com {

// Runs the drags that start in this program and keeps the drop targets of its windows.
// RegisterDragDrop stores a target as a window property, which PlaceAt looks up from the window
// under the pointer. DoDragDrop sets up a DragLoop with a capture window and pumps messages until
// Finish is called; mouse, key and drag timer messages lead to Step, which asks the drop source
// whether to go on and then moves, drops or cancels. Where this program has no window, the loop
// turns to a RemoteDrag or hands the drag to the display. The remaining functions release media
// and supply simple data objects, file lists and a drop source.
IDropTarget* RegisteredTarget(HWND hwnd) {
    return static_cast<IDropTarget*>(GetPropA(hwnd, "KnOleDropTarget"));
}

// Walks from the window under the pointer up through its parents, stopping after the first window
// that is not a child. A registered target wins even over a nearer window that only accepts files;
// that one is used only if the walk finds no target and the drag offers a file list. The target in
// the result is not counted, so a caller that keeps it must AddRef it.
DropPlace PlaceAt(POINT screen, bool fileList) {
    DropPlace place;
    HWND accepting = nullptr;
    for (HWND h = WindowFromPoint(screen); h;
         h = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
        if (IDropTarget* t = RegisteredTarget(h)) {
            place.hwnd = h;
            place.target = t;
            return place;
        }
        if (!accepting && (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
            accepting = h;
    }
    if (fileList && accepting)
        place.hwnd = accepting;
    return place;
}

std::vector<std::string> FilesOfDrop(HDROP drop) {
    std::vector<std::string> files;
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With no buffer the call gives the length without the terminator. The second call
        // therefore passes len + 1, and the terminator lands on the one std::string already keeps
        // after its characters.
        UINT len = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(len, '\0');
        DragQueryFileA(drop, i, name.data(), len + 1);
        files.push_back(name);
    }
    return files;
}

// True only if the data gave at least one file name and DropFilesAt accepted the list. The medium
// is released in either case.
bool DropFileListAt(IDataObject* data, POINT screen) {
    FORMATETC fmt{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fmt, &medium)))
        return false;
    bool done = false;
    if (medium.tymed == TYMED_HGLOBAL) {
        std::vector<std::string> files = FilesOfDrop(reinterpret_cast<HDROP>(medium.hGlobal));
        done = !files.empty() && kn::DropFilesAt(screen, files);
    }
    ReleaseStgMedium(&medium);
    return done;
}

IEnumFORMATETC* NewFormatEnumerator(std::vector<FORMATETC> formats) {
    auto list = std::make_shared<std::vector<FORMATETC>>(std::move(formats));
    return new ComEnumerator<IEnumFORMATETC, FORMATETC, FORMATETC, FormatCopier>(IID_IEnumFORMATETC, list);
}

} // namespace kn::com

namespace {

using kn::com::DropPlace;
using kn::com::PlaceAt;

// Must stay the same string as in RegisteredTarget, which reads the property that RegisterDragDrop
// sets and RevokeDragDrop removes under this name.
constexpr char kTargetProp[] = "KnOleDropTarget";
using kn::com::RegisteredTarget;
constexpr UINT_PTR kDragTimer = 1;
// Posted to the capture window when the display ends a drag it took over.
constexpr UINT kDisplayDragDone = WM_USER + 0x100;
constexpr char kCaptureClass[] = "KnDragCapture";

// GetAsyncKeyState sets the top bit of its 16-bit result while a key is down, which makes the
// value negative. The state is read at the time of the call, not taken from the message being
// handled.
DWORD KeyStateNow() {
    DWORD keys = 0;
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        keys |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) < 0)
        keys |= MK_RBUTTON;
    if (GetAsyncKeyState(VK_MBUTTON) < 0)
        keys |= MK_MBUTTON;
    if (GetAsyncKeyState(VK_SHIFT) < 0)
        keys |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) < 0)
        keys |= MK_CONTROL;
    if (GetAsyncKeyState(VK_MENU) < 0)
        keys |= MK_ALT;
    return keys;
}

bool OffersFileList(IDataObject* data) {
    FORMATETC fmt{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data->QueryGetData(&fmt) == S_OK;
}

// Needs no handling of its own: DragLoop takes the mouse, key and drag timer messages off the
// queue and acts on them without dispatching them.
LRESULT CALLBACK CaptureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeCaptureWindow() {
    // The static makes the class register on the first drag only. If that fails, the result is
    // kept and later drags fail as well.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = CaptureProc;
        wc.lpszClassName = kCaptureClass;
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExA(0, kCaptureClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// One drag, from the first move to the drop or the cancel.
class DragLoop {
public:
    DragLoop(IDataObject* data, IDropSource* source, DWORD okEffects)
        : data_(data), source_(source), ok_(okEffects), fileList_(OffersFileList(data)) {}

    // These three are the loop's outcome. Finish sets them together, and DoDragDrop reads them
    // once done is true.
    bool done = false;
    HRESULT result = DRAGDROP_S_CANCEL;
    DWORD effect = DROPEFFECT_NONE;
    // Must be set before the first Step, because a drag handed to the display reports its end by a
    // message to this window.
    HWND capture = nullptr;
    // Over the windows of the user's other programs (headless display).
    std::unique_ptr<kn::com::RemoteDrag> remote;
    // A display with other programs on it takes the drag over once it
    // leaves this program's windows (from this top-level window).
    bool display = false;
    HWND origin = nullptr;

    // Handles every waiting message; false when there was none.
    bool PumpPending() {
        bool any = false;
        MSG msg;
        // done is tested before a message is taken, so that what arrives after the end of the drag
        // stays in the queue for the program's own loop.
        while (!done && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            Handle(msg);
        }
        return any;
    }

    // One turn of the drag. The source decides first: DRAGDROP_S_DROP drops, S_OK moves on, and
    // any other answer, an error included, cancels. The cancel calls Leave before Finish, so the
    // target hears DragLeave before the drag ends.
    void Step() {
        if (handedOff_)
            return; // the display runs the drag now
        DWORD keys = KeyStateNow();
        HRESULT hr = source_->QueryContinueDrag(escape_ ? TRUE : FALSE, keys);
        if (hr == DRAGDROP_S_DROP) {
            Drop(keys);
        } else if (hr != S_OK) {
            Leave();
            Finish(DRAGDROP_S_CANCEL, DROPEFFECT_NONE);
        } else {
            Move(keys);
        }
    }

private:
    void Handle(const MSG& msg) {
        if (msg.message == kDisplayDragDone && msg.hwnd == capture) {
            // The result is a drop even if the display's side refused it; the effect, masked by
            // what the source allows, is then DROPEFFECT_NONE.
            Finish(DRAGDROP_S_DROP, static_cast<DWORD>(msg.wParam) & ok_);
            return;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            Step();
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (msg.wParam == VK_ESCAPE)
                escape_ = true;
            // Key presses are not dispatched to the program's windows during a drag. Each one
            // causes a Step, so a change of Ctrl or Shift reaches the target without a mouse move.
            Step();
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            Step();
            break;
        case WM_TIMER:
            // The target hears of the drag while the mouse rests too (it may
            // scroll).
            if (msg.hwnd == capture && msg.wParam == kDragTimer)
                Step();
            else
                DispatchMessageA(&msg);
            break;
        case WM_QUIT:
            // The quit message is posted again so that the program's main loop still sees it.
            // Finish then sets done, which keeps PumpPending from taking it a second time.
            PostQuitMessage(static_cast<int>(msg.wParam));
            Leave();
            Finish(DRAGDROP_S_CANCEL, DROPEFFECT_NONE);
            break;
        default:
            // Painting and the rest go on while the drag runs.
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            break;
        }
    }

    static POINTL Pointl(POINT p) { return POINTL{p.x, p.y}; }

    // Finds the place under the pointer and works out the effect, trying the display or the other
    // programs first where this program has no window. A new place gets DragEnter, the same place
    // DragOver. The effect is kept in effect_, which Drop relies on.
    void Move(DWORD keys) {
        POINT pt{};
        GetCursorPos(&pt);
        DropPlace place = PlaceAt(pt, fileList_);
        DWORD e = ok_;
        if (display && origin && !place.hwnd && !WindowFromPoint(pt)) {
            // The handle is copied because the callback runs after Move has returned. Posting a
            // message brings the result back to this loop's thread.
            HWND notify = capture;
            if (kn::com::HandDragToDisplay(data_, origin, [notify](DWORD done) {
                    PostMessageA(notify, kDisplayDragDone, done, 0);
                })) {
                // The current target is left only once the display has accepted the drag; if it
                // has not, the move goes on as usual below.
                Leave();
                handedOff_ = true;
                return;
            }
        }
        // Where no window of this program is, another program's may be.
        if (remote && !place.hwnd && !WindowFromPoint(pt)) {
            if (remote->Over(pt, keys, &e)) {
                // This program's own target must hear that the drag left, but the other program
                // has just accepted it and must not be told to leave.
                Leave(false);
                effect_ = e & ok_;
                if (source_->GiveFeedback(e) == DRAGDROP_S_USEDEFAULTCURSORS)
                    SetCursor(LoadCursorA(nullptr, effect_ == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW));
                return;
            }
            e = ok_;
        } else if (remote) {
            remote->Leave();
        }
        if (place.hwnd != place_.hwnd || place.target != place_.target) {
            // The old target gets DragLeave before the new one gets DragEnter, so two targets of
            // this program are not entered at once.
            Leave();
            place_ = place;
            if (place_.target) {
                // place_ keeps this reference until Leave or Drop gives it back, so the target
                // outlives a RevokeDragDrop made during the drag.
                place_.target->AddRef();
                if (FAILED(place_.target->DragEnter(data_, keys, Pointl(pt), &e)))
                    e = DROPEFFECT_NONE;
            } else {
                // A window that only accepts files can do no more than copy: with copy and move
                // allowed (3) this gives 1, with move alone (2) it gives 0.
                e = place_.hwnd ? (ok_ & DROPEFFECT_COPY) : DROPEFFECT_NONE;
            }
        } else if (place_.target) {
            if (FAILED(place_.target->DragOver(keys, Pointl(pt), &e)))
                e = DROPEFFECT_NONE;
        } else {
            e = place_.hwnd ? (ok_ & DROPEFFECT_COPY) : DROPEFFECT_NONE;
        }
        // The scroll bit only says the target scrolled; it is no effect.
        effect_ = e & ok_;
        if (source_->GiveFeedback(e) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(LoadCursorA(nullptr, effect_ == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW));
    }

    // Resets place_, so a repeated call sends no second DragLeave and releases nothing twice. With
    // other false, the RemoteDrag is left as it is.
    void Leave(bool other = true) {
        if (other && remote)
            remote->Leave();
        if (place_.target) {
            place_.target->DragLeave();
            place_.target->Release();
        }
        place_ = DropPlace{};
    }

    void Drop(DWORD keys) {
        POINT pt{};
        GetCursorPos(&pt);
        // A remote place with no effect falls through to the next test, where place_.hwnd is null,
        // and Leave then tells the other program.
        if (remote && remote->Active() && effect_ != DROPEFFECT_NONE) {
            Finish(DRAGDROP_S_DROP, remote->Drop(pt, keys) & ok_);
            return;
        }
        // A drop where the target would do nothing is no drop.
        if (!place_.hwnd || effect_ == DROPEFFECT_NONE) {
            Leave();
            Finish(DRAGDROP_S_DROP, DROPEFFECT_NONE);
            return;
        }
        if (!place_.target) {
            // A window that only accepts files gets them as WM_DROPFILES.
            DWORD done = kn::com::DropFileListAt(data_, pt) ? (effect_ & DROPEFFECT_COPY) : DROPEFFECT_NONE;
            place_ = DropPlace{};
            Finish(DRAGDROP_S_DROP, done);
            return;
        }
        DWORD e = ok_; // the target chooses among what the source allows
        IDropTarget* target = place_.target;
        // Cleared before the call, so that a Leave from here on can neither send DragLeave after
        // Drop nor release the reference that target now stands for.
        place_ = DropPlace{};
        if (FAILED(target->Drop(data_, keys, Pointl(pt), &e)))
            e = DROPEFFECT_NONE;
        target->Release();
        Finish(DRAGDROP_S_DROP, e & ok_);
    }

    void Finish(HRESULT hr, DWORD e) {
        done = true;
        result = hr;
        effect = e;
    }

    IDataObject* data_;
    IDropSource* source_;
    DWORD ok_;
    // Asked of the data once, in the constructor, rather than at each move.
    bool fileList_;
    bool escape_ = false;
    // Once set, Step does nothing more, and the drag ends with the kDisplayDragDone message or a
    // quit.
    bool handedOff_ = false;
    DropPlace place_;
    DWORD effect_ = DROPEFFECT_NONE;
};

} // namespace

// Frees what a medium holds according to its kind, unless pUnkForRelease names an owner. The
// fields are then cleared, so a second call on the same medium finds TYMED_NULL and frees nothing.
void ReleaseStgMedium(STGMEDIUM* pmedium) {
    if (!pmedium)
        return;
    if (pmedium->pUnkForRelease) {
        // The medium belongs to its giver: releasing it is enough.
        pmedium->pUnkForRelease->Release();
    } else {
        switch (pmedium->tymed) {
        case TYMED_HGLOBAL:
            if (pmedium->hGlobal)
                GlobalFree(pmedium->hGlobal);
            break;
        case TYMED_ISTREAM:
            if (pmedium->pstm)
                pmedium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (pmedium->pstg)
                pmedium->pstg->Release();
            break;
        case TYMED_GDI:
            if (pmedium->hBitmap)
                DeleteObject(pmedium->hBitmap);
            break;
        default:
            break;
        }
    }
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget) {
    if (!pDropTarget)
        return E_INVALIDARG;
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    if (RegisteredTarget(hwnd))
        return DRAGDROP_E_ALREADYREGISTERED;
    if (!SetPropA(hwnd, kTargetProp, pDropTarget))
        return E_OUTOFMEMORY;
    // The window property is a bare pointer, so this reference is what keeps the target alive
    // until RevokeDragDrop. It is taken only after SetPropA succeeds, so that a failed
    // registration does not leak one.
    pDropTarget->AddRef();
    kn::SetTakesDataDrags(hwnd, true);
    kn::com::AcceptRemoteDrags();
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    // Removing the property also returns its value, so a second revoke finds nothing and gives
    // DRAGDROP_E_NOTREGISTERED instead of releasing twice.
    auto* target = static_cast<IDropTarget*>(RemovePropA(hwnd, kTargetProp));
    if (!target)
        return DRAGDROP_E_NOTREGISTERED;
    kn::SetTakesDataDrags(hwnd, false);
    target->Release();
    return S_OK;
}

// Blocks until the drag is over while the program's other messages keep being handled. A drop that
// did nothing still returns DRAGDROP_S_DROP, so a caller must look at *pdwEffect, which stays
// DROPEFFECT_NONE on the early failures after the argument check.
HRESULT DoDragDrop(IDataObject* pDataObj, IDropSource* pDropSource, DWORD dwOKEffects, DWORD* pdwEffect) {
    if (!pDataObj || !pDropSource || !pdwEffect)
        return E_INVALIDARG;
    *pdwEffect = DROPEFFECT_NONE;
    DragLoop drag(pDataObj, pDropSource, dwOKEffects);
    drag.capture = MakeCaptureWindow();
    if (!drag.capture)
        return E_OUTOFMEMORY;
    // With the capture set, mouse messages come to this window wherever the pointer is, so the
    // windows under it do not react to the drag as ordinary input.
    SetCapture(drag.capture);
    SetTimer(drag.capture, kDragTimer, DD_DEFSCROLLINTERVAL, nullptr);
    if (kn::Display().Name() == "headless") {
        drag.remote = std::make_unique<kn::com::RemoteDrag>(pDataObj, dwOKEffects, drag.capture);
    } else {
        drag.display = true;
        drag.origin = GetActiveWindow();
        if (!drag.origin) {
            POINT pt{};
            GetCursorPos(&pt);
            // With no active window, the top-level window under the pointer counts as the one the
            // drag starts from.
            drag.origin = GetAncestor(WindowFromPoint(pt), GA_ROOT);
        }
        // The capture window is never shown: the screen holds the pointer
        // for the window the drag starts from, so that the drag is seen
        // beyond this program's windows.
        if (drag.origin)
            kn::Display().GrabPointer(drag.origin);
    }

    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::DragDrop;
    loop.window = drag.capture;
    // Holds drag by reference, so it must not be called after this function returns.
    loop.pump = [&drag] { drag.PumpPending(); };
    kn::BeginModalLoop(loop);
    drag.Step(); // the drag starts where the mouse is
    while (!drag.done) {
        if (drag.PumpPending() || drag.done)
            continue;
        // Waiting is right only with an empty queue and a running drag. done is tested again
        // because the drag may have ended during ModalLoopIdle, and no further message need come
        // to wake the wait.
        if (!kn::ModalLoopIdle(loop) && !drag.done)
            WaitMessage();
    }
    loop.ended = true;
    // Comes before DestroyWindow because the capture window is the remote drag's owner, on whose
    // thread other programs' data requests are answered. Its destructor also tells a program still
    // holding the drag to leave.
    drag.remote.reset();
    KillTimer(drag.capture, kDragTimer);
    // Something handled during the drag may have moved the capture elsewhere, and that capture
    // must not be taken away.
    if (GetCapture() == drag.capture)
        ReleaseCapture();
    DestroyWindow(drag.capture);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    kn::EndModalLoop(loop, drag.effect);
    *pdwEffect = drag.effect;
    return drag.result;
}

namespace kn {

namespace {

using com::ComObject;

// Offers one block in one format. It owns the block and frees it at the end, so Render has to hand
// out a new one each time instead of block_ itself.
class GlobalDataObject final : public com::ReadOnlyData {
public:
    GlobalDataObject(CLIPFORMAT cf, HGLOBAL h) : block_(h) { formats_.push_back(cf); }
    ~GlobalDataObject() override {
        if (block_)
            GlobalFree(block_);
    }

protected:
    HRESULT Render(CLIPFORMAT, HGLOBAL* block) override {
        *block = BlockOf(GlobalLock(block_), GlobalSize(block_));
        GlobalUnlock(block_);
        return *block ? S_OK : E_OUTOFMEMORY;
    }

private:
    HGLOBAL block_;
};

class DefaultDropSource final : public ComObject<IDropSource> {
public:
    DefaultDropSource() : ComObject(IID_IDropSource) {}
    // Fits drags made with the left button. Cancelling is tested first, so pressing the right
    // button cancels even if the left one has been let go by then.
    STDMETHODIMP QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override {
        if (fEscapePressed || (grfKeyState & MK_RBUTTON))
            return DRAGDROP_S_CANCEL;
        if (!(grfKeyState & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

} // namespace

// The new object takes over hGlobal, which the caller must not free afterwards. A null handle
// gives no object.
IDataObject* NewGlobalDataObject(CLIPFORMAT cfFormat, HGLOBAL hGlobal) {
    return hGlobal ? new GlobalDataObject(cfFormat, hGlobal) : nullptr;
}

HGLOBAL MakeFileList(const std::vector<std::string>& files) {
    // Each name takes its length plus a terminator, and one more zero byte closes the list. For
    // "/a" and "/bc" that is 3 + 4 + 1 = 8 bytes after the header.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& f : files)
        bytes += f.size() + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!mem)
        return nullptr;
    auto* p = static_cast<char*>(GlobalLock(mem));
    // The zeroed header leaves fWide at 0, which marks the names as single-byte text. pFiles is
    // the offset of the first name from the start of the block.
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    std::memcpy(p, &header, sizeof(header));
    size_t at = sizeof(DROPFILES);
    for (const std::string& f : files) {
        // Copies the terminator along with the name. The closing zero is not written here; it is
        // the last byte of the block, already cleared by GMEM_ZEROINIT.
        std::memcpy(p + at, f.c_str(), f.size() + 1);
        at += f.size() + 1;
    }
    GlobalUnlock(mem);
    return mem;
}

IDropSource* NewDefaultDropSource() {
    return new DefaultDropSource;
}

} // namespace kn
