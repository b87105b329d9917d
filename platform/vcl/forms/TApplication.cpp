/*
 * Creates the global Screen and Application and implements the application's message loop, error
 * reporting, window disabling, help and hints. Run, ProcessMessages and the modal step all take
 * messages through ProcessMessage, which turns WM_QUIT into terminated_, the flag that ends Run.
 * For hints, MouseMessage follows the control under the mouse and starts a timer on the
 * application's own window, whose procedure passes the ticks to HintTimer. Forms and controls are
 * held as plain pointers, so FormDestroyed and ControlDestroyed must be called before those
 * pointers go stale.
 */
#include "platform/vcl/forms/TApplication.h"

#include <algorithm>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/Timers.h"
#include "platform/user/WinHelp.h"
#include "platform/user/Window.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/forms/ScriptNames.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/THintWindow.h"
#include "platform/vcl/forms/TScreen.h"

VCL_DEFINE_CLASS(TApplication, TComponent)

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

constexpr UINT_PTR kHintShowTimer = 1;
constexpr UINT_PTR kHintHideTimer = 2;

// The screen and the application exist while the library is loaded.
struct Globals {
    // Screen comes first because Application's methods use it without a null check.
    Globals() {
        Screen = new TScreen(nullptr);
        Application = new TApplication(nullptr);
        kn::vcl::InstallScriptNames();
    }
} g_globals;

LRESULT CALLBACK AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && Application) {
        // An exception must not escape from a window procedure into the platform's code, so it is
        // reported here.
        try {
            Application->HintTimer(wParam);
        } catch (...) {
            Application->HandleException(Application);
        }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

std::string ProgramTitle() {
    char path[4096] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n ? kn::PathStem(std::string(path, n)) : std::string();
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

} // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner), title_(ProgramTitle()) {}

// The window is made on first use and then kept. Timers need it as their target.
HWND TApplication::Handle() {
    if (!handle_) {
        HINSTANCE instance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&AppWndProc));
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        // The class may be registered once per module, so it is looked up first. A failed lookup
        // promises nothing about wc's contents, which is why it is cleared again before being
        // filled.
        if (!GetClassInfoExA(instance, "TApplication", &wc)) {
            wc = WNDCLASSEXA{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = AppWndProc;
            wc.hInstance = instance;
            wc.lpszClassName = "TApplication";
            RegisterClassExA(&wc);
        }
        // A popup of no size, created without WS_VISIBLE; the tool window style keeps it off the
        // taskbar.
        handle_ = CreateWindowExA(WS_EX_TOOLWINDOW, "TApplication", title_.c_str(), WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    }
    return handle_;
}

// --- The message loop ---

bool TApplication::ProcessMessage(MSG& msg) {
    // Returns true when a message was taken, WM_QUIT included, and false only when the queue was
    // empty.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    // The quit may be taken by a nested ProcessMessages instead of by Run. Recording it in a field
    // means the outer loop still learns of it.
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    bool handled = false;
    // Comes before translation, so a handler that sets `handled` also stops key messages from
    // producing characters.
    if (OnMessage)
        OnMessage(msg, handled);
    if (!handled) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (ProcessMessage(msg)) {
    }
}

void TApplication::HandleMessage() {
    MSG msg;
    // Waiting only wakes the thread; the message that arrived is handled by the next call.
    if (!ProcessMessage(msg))
        WaitMessage();
}

void TApplication::HandleModalMessage(kn::ModalLoop& loop) {
    MSG msg;
    if (ProcessMessage(msg))
        return;
    // ModalLoopIdle runs only with the queue empty. When it returns true, the step ends without
    // waiting, so the modal loop can carry on at once.
    if (!kn::ModalLoopIdle(loop))
        WaitMessage();
}

void TApplication::Run() {
    if (mainForm_ && showMainForm_)
        mainForm_->Show();
    while (!terminated_)
        HandleMessage();
}

void TApplication::Terminate() {
    // terminated_ isn't set here. The platform delivers WM_QUIT after the posted messages still
    // waiting, and Run stops once that is taken. The call has to come from the thread that runs
    // the loop.
    PostQuitMessage(0);
}

// --- Boxes and errors ---

HWND TApplication::ActiveWindowHandle() {
    if (TCustomForm* f = Screen->ActiveForm(); f && f->HandleAllocated() && IsWindowVisible(f->Handle()))
        return f->Handle();
    if (mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle()))
        return mainForm_->Handle();
    return nullptr;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxA(ActiveWindowHandle(), text.c_str(), (caption.empty() ? title_ : caption).c_str(),
                       flags);
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(e.what(), title_, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject* sender) {
    // Works only while an exception is being handled, that is, from inside a catch block;
    // otherwise it does nothing.
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    // Rethrowing lets the catch clauses sort the exception by type, with EAbort ahead of the
    // general ones so that it ends silently. The outer try holds back whatever OnException or the
    // error box throws, since callers such as AppWndProc have no further handler.
    try {
        try {
            std::rethrow_exception(current);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            if (OnException)
                OnException(sender, e);
            else
                ShowException(e);
        } catch (...) {
            Exception unknown("An unknown error occurred");
            if (OnException)
                OnException(sender, unknown);
            else
                ShowException(unknown);
        }
    } catch (...) {
        // Showing the error failed too; nothing more can be done here.
    }
}

// --- Windows of the program ---

std::vector<HWND> TApplication::DisableTaskWindows(HWND except) {
    std::vector<HWND> all, disabled;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&all));
    for (HWND w : all) {
        // The application's window and the hint window are left out, along with the window the
        // caller wants to keep usable.
        if (w == except || w == handle_ ||
            (hintWindow_ && hintWindow_->HandleAllocated() && w == hintWindow_->Handle()))
            continue;
        // Only windows that were enabled are listed, which makes nesting work: a first dialog
        // disables form A and gets [A]; a second one disables the first dialog and gets only that.
        // Closing the second therefore leaves A disabled.
        if (IsWindowVisible(w) && IsWindowEnabled(w)) {
            EnableWindow(w, FALSE);
            disabled.push_back(w);
        }
    }
    return disabled;
}

void TApplication::EnableTaskWindows(const std::vector<HWND>& windows) {
    // A window may have been destroyed since it was disabled, so each handle is checked first.
    for (HWND w : windows)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
}

void TApplication::Minimize() {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->HandleAllocated() && IsWindowVisible(f->Handle()) && !IsIconic(f->Handle()))
            ShowWindow(f->Handle(), SW_MINIMIZE);
    }
}

void TApplication::Restore() {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsIconic(f->Handle()))
            ShowWindow(f->Handle(), SW_RESTORE);
    }
}

void TApplication::FormDestroyed(TCustomForm* form) {
    // With the pointer cleared, the next form made through CreateForm becomes the main form.
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

// --- Help ---

bool TApplication::HelpContext(int context) {
    return HelpCommand(HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
    return WinHelpA(ActiveWindowHandle(), helpFile_.c_str(), command, data) != FALSE;
}

// --- Hints ---

void TApplication::SetShowHint(bool show) {
    showHint_ = show;
    if (!show)
        CancelHint();
}

namespace {
std::string ShortHint(const std::string& hint) {
    // "Save|Saves the file" gives "Save". A hint that starts with the bar gives an empty text, and
    // no hint is shown for it.
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}
} // namespace

void TApplication::UpdateMouseControl(TControl* control) {
    if (control == mouseControl_)
        return;
    TControl* old = mouseControl_;
    // The field is changed before the messages go out, so a handler that causes another mouse
    // message finds the new state. The leave handler may even destroy `control`; ControlDestroyed
    // then clears the field, and the comparison below keeps the enter message from going to a dead
    // object.
    mouseControl_ = control;
    if (old)
        old->Perform(CM_MOUSELEAVE);
    if (control && mouseControl_ == control)
        control->Perform(CM_MOUSEENTER);
}

void TApplication::MouseMessage(TControl* control, TMessage& m) {
    if (m.Msg != WM_MOUSEMOVE) {
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN ||
            m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK)
            CancelHint();
        return;
    }
    UpdateMouseControl(control);
    TControl* hintControl = nullptr;
    // The nearest control with ShowHint on supplies the hint, so a label without it can show its
    // panel's.
    for (TControl* c = control; c; c = c->Parent())
        if (c->ShowHint()) {
            hintControl = c;
            break;
        }
    // Moves within the same control stop here. The pause thus counts from entering the control,
    // and a hint that has timed out or been clicked away stays away until the mouse reaches
    // another hint control.
    if (hintControl == hintControl_)
        return;
    HideHint();
    hintControl_ = hintControl;
    hintDone_ = false;
    if (showHint_ && hintControl && !ShortHint(hintControl->Hint()).empty())
        SetTimer(Handle(), kHintShowTimer, static_cast<UINT>(hintPause_), nullptr);
}

void TApplication::HintTimer(UINT_PTR id) {
    // Platform timers repeat until killed, and each of these should fire once.
    KillTimer(Handle(), id);
    if (id == kHintShowTimer) {
        // A tick can already be on its way when the control is destroyed or a click cancels the
        // hint.
        if (!hintControl_ || hintDone_)
            return;
        std::string text = ShortHint(hintControl_->Hint());
        if (text.empty())
            return;
        if (!hintWindow_)
            hintWindow_ = new THintWindow(this);
        POINT p{};
        GetCursorPos(&p);
        // Twenty pixels below the cursor position: a cursor at (100, 200) puts the hint at (100,
        // 220).
        hintWindow_->ActivateHint({p.x, p.y + 20}, text);
        SetTimer(Handle(), kHintHideTimer, static_cast<UINT>(hintHidePause_), nullptr);
    } else if (id == kHintHideTimer) {
        HideHint();
        hintDone_ = true;
    }
}

void TApplication::HideHint() {
    // Reads the field and not Handle(), so hiding a hint never creates the window. Stopping both
    // timers also drops a hint that is still waiting to appear.
    if (handle_) {
        KillTimer(handle_, kHintShowTimer);
        KillTimer(handle_, kHintHideTimer);
    }
    if (hintWindow_)
        hintWindow_->ReleaseHint();
}

void TApplication::CancelHint() {
    HideHint();
    hintDone_ = true;
}

std::string TApplication::ShownHint() {
    return hintWindow_ && hintWindow_->Shown() ? hintWindow_->Text() : std::string();
}

void TApplication::ControlDestroyed(TControl* control) {
    if (control == mouseControl_)
        mouseControl_ = nullptr;
    // Takes the hint down and stops its timers before forgetting the control, so no later tick
    // asks a dead control for its text.
    if (control == hintControl_) {
        HideHint();
        hintControl_ = nullptr;
    }
    if (control == hintWindow_)
        hintWindow_ = nullptr;
}
