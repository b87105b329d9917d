/*
 * Carries a top-level window through its life: built hidden, filled from its description, shown,
 * activated, closed and freed. The style properties meet in CreateParams, which serves both the
 * real window and FrameSize, so client sizes can be worked out before a handle exists. Closing
 * takes two paths: Close acts at once on a modeless form, but on a modal one it only sets
 * modalResult_, which the loop in ShowModal hands to CloseModal. activeControl_ is where the focus
 * goes on activation, while focusedControl_ is the last holder reported through SetFocusedControl,
 * possibly the form itself.
 */
#include "platform/vcl/forms/TForm.h"

#include <algorithm>
#include <vector>

#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Modal.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/reader/TPublisher.h"
#include "platform/vcl/reader/TReader.h"

VCL_DEFINE_CLASS(TCustomForm, TWinControl, {WM_CLOSE, &TCustomForm::WMClose},
                 {WM_ACTIVATE, &TCustomForm::WMActivate}, {WM_COMMAND, &TCustomForm::WMCommand},
                 {WM_INITMENUPOPUP, &TCustomForm::WMInitMenuPopup},
                 {WM_WINDOWPOSCHANGING, &TCustomForm::WMWindowPosChanging},
                 {WM_GETMINMAXINFO, &TCustomForm::WMGetMinMaxInfo}, {WM_SIZE, &TCustomForm::WMSize},
                 {WM_SYSCOMMAND, &TCustomForm::WMSysCommand}, {CM_RELEASE, &TCustomForm::CMRelease},
                 {CM_DIALOGKEY, &TCustomForm::CMDialogKey},
                 {CM_VISIBLECHANGED, &TCustomForm::CMVisibleChanged})
VCL_DEFINE_CLASS(TForm, TCustomForm)

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner), canvas_(this) {
    SetControlStyle(
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    // Named through the base on purpose: the form's own SetVisible would run InitializeNewForm and
    // read the description before the derived constructor has run.
    TControl::SetVisible(false);
    SetParentFont(false);
    TControl::SetBounds(0, 0, 320, 240);
    SetColor(clBtnFace);
    Screen->AddForm(this);
}

void TCustomForm::InitializeNewForm() {
    if (initialized_)
        return;
    // Set before the read, so a SetVisible call made during it does not start a second one. It
    // stays set after a failure, so a failed read is not tried again.
    initialized_ = true;
    formState_ << fsCreating;
    try {
        kn::vcl::ReadFormDescriptions(this);
    } catch (...) {
        formState_ >> fsCreating;
        throw;
    }
    // Taken off on the failing path too, and before DoCreate, so OnCreate sees the form without
    // fsCreating.
    formState_ >> fsCreating;
    DoCreate();
}

void TCustomForm::BeforeDestruction() {
    Destroying();
    // OnDestroy runs first, while the menu and the focus pointers are still in place. An exception
    // from it is reported here rather than passed on, so the steps below still happen.
    try {
        DoDestroy();
    } catch (...) {
        Application->HandleException(this);
    }
    if (menu_)
        menu_->SetWindowHandle(nullptr);
    Screen->RemoveForm(this);
    Application->FormDestroyed(this);
    // With both pointers null, ControlDestroyed finds nothing to clear and moves no focus for
    // controls that go after this.
    activeControl_ = focusedControl_ = nullptr;
    canvas_.FreeHandle();
    TWinControl::BeforeDestruction();
}

void TCustomForm::Loaded() {
    TWinControl::Loaded();
    // Applies the size that SetClientSize held back during the read. A dimension still at -1 was
    // not given and keeps its current value: with only ClientWidth 400 stored, w is 400 and h is
    // ClientHeight().
    if (designClientWidth_ >= 0 || designClientHeight_ >= 0) {
        int w = designClientWidth_ >= 0 ? designClientWidth_ : ClientWidth();
        int h = designClientHeight_ >= 0 ? designClientHeight_ : ClientHeight();
        // Reset before use, so a later Loaded does not force the design size on the form again.
        designClientWidth_ = designClientHeight_ = -1;
        SetClientSize(w, h);
    }
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The menu is on its way out, so the bar is taken off with the Win32 call instead of through
    // the menu object. The leading :: is needed because the member SetMenu hides that function.
    if (component == menu_) {
        menu_ = nullptr;
        if (HandleAllocated())
            ::SetMenu(Handle(), nullptr);
    }
    if (component == activeControl_)
        activeControl_ = nullptr;
    if (component == focusedControl_)
        focusedControl_ = nullptr;
}

// --- Properties ---

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    // The border is turned into style bits only in CreateParams, so a change takes a new window;
    // the test above spares that when nothing changes.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
    if (icons == borderIcons_)
        return;
    borderIcons_ = icons;
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_)
        return;
    formStyle_ = style;
    // The topmost state can change on a living window, so nothing is recreated. Without a handle,
    // the stored style is picked up by CreateParams and ShowWindowNow. Every style except
    // fsStayOnTop counts as not topmost.
    if (HandleAllocated())
        SetWindowPos(Handle(), style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TCustomForm::WindowState() {
    // A visible window is asked directly; for a hidden or missing one the answer is the state that
    // the next show will use.
    if (HandleAllocated() && IsWindowVisible(Handle()))
        return IsIconic(Handle()) ? wsMinimized : IsZoomed(Handle()) ? wsMaximized : wsNormal;
    return windowState_;
}

void TCustomForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    // ShowWindow with these commands would make a hidden form appear, so a hidden form only stores
    // the state for ShowWindowNow.
    if (HandleAllocated() && IsWindowVisible(Handle()))
        ShowWindow(Handle(), state == wsMinimized   ? SW_MINIMIZE
                             : state == wsMaximized ? SW_MAXIMIZE
                                                    : SW_RESTORE);
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_)
        return;
    if (menu_)
        menu_->SetWindowHandle(nullptr);
    menu_ = menu;
    if (menu_) {
        // Asks to be told when the menu is removed, so Notification can clear menu_ before it
        // dangles. If there is no window yet, CreateWnd attaches the menu later.
        menu_->FreeNotification(this);
        if (HandleAllocated())
            menu_->SetWindowHandle(Handle());
    }
}

SIZE TCustomForm::FrameSize() {
    TCreateParams p;
    CreateParams(p);
    // Grows a 100 by 100 client area to its window and keeps the surplus. If the result runs from
    // -8, -31 to 108, 108, the window is 116 by 139 and the frame 16 by 39.
    RECT r{0, 0, 100, 100};
    AdjustWindowRectEx(&r, p.Style, menu_ != nullptr, p.ExStyle);
    return {r.right - r.left - 100, r.bottom - r.top - 100};
}

RECT TCustomForm::ClientRect() {
    if (HandleAllocated())
        return TWinControl::ClientRect();
    // Without a window, the client area is the form's size less the frame, held at zero: a width
    // of 10 with a frame of 16 gives 0, not -6.
    SIZE frame = FrameSize();
    return {0, 0, std::max(0, static_cast<int>(Width() - frame.cx)),
            std::max(0, static_cast<int>(Height() - frame.cy))};
}

void TCustomForm::SetClientSize(int width, int height) {
    // While a description is read the frame is not known yet (the border
    // style and the menu may follow): the size is kept for Loaded.
    if (ComponentState().Contains(csReading)) {
        designClientWidth_ = width;
        designClientHeight_ = height;
        return;
    }
    if (HandleAllocated()) {
        TWinControl::SetClientSize(width, height);
        return;
    }
    // Without a window the frame is added by calculation: a client area of 300 by 200 with a frame
    // of 16 by 39 makes bounds of 316 by 239.
    SIZE frame = FrameSize();
    SetBounds(Left(), Top(), width + frame.cx, height + frame.cy);
}

void TCustomForm::SetDesignClientWidth(int width) {
    // Only this dimension is stored during the read, so width and height may come in either order,
    // or one alone. Afterwards the size is applied at once with the current height.
    if (ComponentState().Contains(csReading))
        designClientWidth_ = width;
    else
        SetClientSize(width, ClientHeight());
}

void TCustomForm::SetDesignClientHeight(int height) {
    if (ComponentState().Contains(csReading))
        designClientHeight_ = height;
    else
        SetClientSize(ClientWidth(), height);
}

// --- The window ---

void TCustomForm::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    // Assigned, not or-ed, so the style bits the base chose are dropped. Together with the null
    // parent this makes the window top-level.
    p.Style = WS_CLIPCHILDREN;
    p.ExStyle = 0;
    p.WndParent = nullptr;
    // Cases without WS_POPUP make an overlapped window, since WS_OVERLAPPED is zero.
    switch (borderStyle_) {
    case bsNone:
        p.Style |= WS_POPUP;
        break;
    case bsSingle:
    case bsToolWindow:
        p.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        p.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        p.Style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        p.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    if (borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin)
        p.ExStyle |= WS_EX_TOOLWINDOW;
    // The minimize and maximize boxes depend on the system menu: without biSystemMenu none of the
    // three bits is set. Dialogs and tool windows get WS_SYSMENU alone.
    if (borderStyle_ != bsNone && borderIcons_.Contains(biSystemMenu)) {
        p.Style |= WS_SYSMENU;
        if (borderStyle_ != bsDialog && borderStyle_ != bsToolWindow && borderStyle_ != bsSizeToolWin) {
            if (borderIcons_.Contains(biMinimize))
                p.Style |= WS_MINIMIZEBOX;
            if (borderIcons_.Contains(biMaximize))
                p.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (!Enabled())
        p.Style |= WS_DISABLED;
    if (formStyle_ == fsStayOnTop)
        p.ExStyle |= WS_EX_TOPMOST;
    // poDefault leaves both place and size to the system, the other two values one of them each.
    // CreateWnd reads the outcome back into the form's bounds.
    if (position_ == poDefault || position_ == poDefaultPosOnly)
        p.X = p.Y = CW_USEDEFAULT;
    if (position_ == poDefault || position_ == poDefaultSizeOnly)
        p.Width = p.Height = CW_USEDEFAULT;
}

void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    // Runs for each new window, so the menu follows the form when a border change recreates it.
    if (menu_)
        menu_->SetWindowHandle(Handle());
    // The window's own idea of its bounds (a default place, a menu bar).
    UpdateBoundsFromWindow();
}

void TCustomForm::PaintWindow(HDC dc) {
    canvas_.PaintOn(dc, [this] { Paint(); });
}

void TCustomForm::Paint() {
    if (OnPaint)
        OnPaint(this);
}

// --- Showing ---

void TCustomForm::SetVisible(bool visible) {
    // A form made with plain new gets its description read here, before it can appear; for one
    // made by Create or CreateNew this returns at once.
    InitializeNewForm();
    if (visible == Visible()) {
        // Showing a form that is already visible brings it to the front and activates it, without
        // a second OnShow.
        if (visible && HandleAllocated()) {
            BringWindowToTop(Handle());
            SetActiveWindow(Handle());
        }
        return;
    }
    TControl::SetVisible(visible);
}

void TCustomForm::CMVisibleChanged(TMessage&) {
    if (Visible()) {
        HandleNeeded();
        // OnShow runs with the handle made but before the window appears, so the handler can still
        // change the position or window state that ShowWindowNow uses. If it throws, the error is
        // reported and the form is shown all the same.
        try {
            DoShow();
        } catch (...) {
            Application->HandleException(this);
        }
        ShowWindowNow();
    } else {
        try {
            DoHide();
        } catch (...) {
            Application->HandleException(this);
        }
        if (HandleAllocated()) {
            // OnDeactivate is raised while the window is still on the screen, after OnHide.
            if (active_ || GetActiveWindow() == Handle())
                Deactivate();
            ShowWindow(Handle(), SW_HIDE);
        }
        formState_ >> fsVisible;
    }
}

void TCustomForm::ShowWindowNow() {
    HWND h = Handle();
    // Centring on the main form falls back to the screen when there is no main form or this form
    // is it, which also lets the branch below use the pointer without a test.
    if (position_ == poScreenCenter || position_ == poDesktopCenter ||
        ((position_ == poMainFormCenter || position_ == poOwnerFormCenter) &&
         (!Application->MainForm() || Application->MainForm() == this))) {
        // On a 1920 by 1080 screen, a 320 by 240 form lands at 800, 420.
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    } else if (position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
        TCustomForm* main = Application->MainForm();
        // With the main form at 100, 50 and 800 by 600 in size, a 320 by 240 form lands at 340,
        // 230.
        SetBounds(main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2,
                  Width(), Height());
    }
    if (formStyle_ == fsStayOnTop)
        SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    int command = windowState_ == wsMinimized   ? SW_SHOWMINIMIZED
                  : windowState_ == wsMaximized ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
    // Set before ShowWindow, so handlers of the messages it sends already find fsVisible.
    formState_ << fsVisible;
    ShowWindow(h, command);
    // A form shown minimized does not take the activation.
    if (command != SW_SHOWMINIMIZED)
        SetActiveWindow(h);
}

void TCustomForm::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide)
        OnHide(this);
}

void TCustomForm::DoCreate() {
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::DoDestroy() {
    if (OnDestroy)
        OnDestroy(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
    // The handler changes action in place; without one, the caller's caHide stands.
    if (OnClose)
        OnClose(this, action);
}

void TCustomForm::Activate() {
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate)
        OnDeactivate(this);
}

// --- Closing ---

bool TCustomForm::CloseQuery() {
    // Starts as true, so a form without a handler may close.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // Ends a modal run by result only. The loop in ShowModal sees mrCancel and calls CloseModal,
    // which asks CloseQuery, so asking here would put the question twice.
    if (formState_.Contains(fsModal)) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // Closing the main form ends the program whatever action was chosen, except caNone, which has
    // already returned.
    if (Application->MainForm() == this) {
        Application->Terminate();
        Hide();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

void TCustomForm::CloseModal() {
    // Starts as caNone, so a refusal by CloseQuery and a caNone from OnClose end in the same
    // branch. It puts modalResult_ back to mrNone: an mrOk of 1 becomes 0 and the modal loop goes
    // on.
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
    case caNone:
        modalResult_ = mrNone;
        break;
    case caFree:
        Release();
        break;
    // caHide needs no work here, because ShowModal hides the form after its loop.
    default:
        break;
    }
}

void TCustomForm::Release() {
    // Posted rather than freed on the spot, since the caller may be one of the form's own event
    // handlers, which must return before the object goes.
    PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::CMRelease(TMessage&) {
    Free();
}

void TCustomForm::WMClose(TMessage&) {
    // Replaces the default handling of WM_CLOSE, which would destroy the window without asking
    // OnCloseQuery.
    Close();
}

int TCustomForm::ShowModal() {
    InitializeNewForm();
    if (Visible() || !Enabled() || formState_.Contains(fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    // A window still holding the mouse would keep receiving its input; WM_CANCELMODE lets it end a
    // drag or menu before the capture is released.
    if (HWND capture = GetCapture())
        SendMessageA(capture, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    formState_ << fsModal;
    // Taken before Show changes it, both as the loop's owner and as the window to activate again
    // at the end.
    HWND activeWindow = GetActiveWindow();
    TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    HandleNeeded();
    std::vector<HWND> disabled = Application->DisableTaskWindows(Handle());
    // Shared by the normal and the failing exit. The other windows are enabled before one is
    // activated again, the cursor is put back only if nothing has changed it since, and the
    // earlier window is checked because it may have been destroyed during the loop.
    auto restore = [&] {
        Application->EnableTaskWindows(disabled);
        if (Screen->Cursor() == crDefault)
            Screen->SetCursor(savedCursor);
        formState_ >> fsModal;
        if (activeWindow && IsWindow(activeWindow) && IsWindowVisible(activeWindow))
            SetActiveWindow(activeWindow);
    };
    int result = mrNone;
    try {
        Show();
        kn::ModalLoop loop;
        loop.kind = kn::ModalKind::Window;
        loop.window = Handle();
        loop.owner = activeWindow;
        kn::BeginModalLoop(loop);
        try {
            // Cleared after Show, so a result left from an earlier run does not end the loop at
            // once.
            modalResult_ = mrNone;
            do {
                Application->HandleModalMessage(loop);
                // Handling a message can cost the form its window, and then no further input could
                // end the loop, so it counts as a cancel.
                if (!HandleAllocated()) {
                    modalResult_ = mrCancel;
                    break;
                }
                // Program shutdown ends the loop without asking CloseQuery. Any other result goes
                // through CloseModal, which may set it back to mrNone and keep the loop running.
                if (Application->Terminated())
                    modalResult_ = mrCancel;
                else if (modalResult_ != mrNone)
                    CloseModal();
            } while (modalResult_ == mrNone);
            result = modalResult_;
        } catch (...) {
            // BeginModalLoop is matched by EndModalLoop on this path too, before the exception
            // travels on.
            loop.ended = true;
            kn::EndModalLoop(loop, mrCancel);
            throw;
        }
        loop.ended = true;
        kn::EndModalLoop(loop, result);
        if (HandleAllocated())
            Hide();
    } catch (...) {
        // Also reached when Show itself fails, so the windows disabled above are enabled again
        // before the caller sees the exception.
        restore();
        if (HandleAllocated() && Visible())
            Hide();
        throw;
    }
    restore();
    return result;
}

// --- Activation and focus ---

void TCustomForm::WMActivate(TMessage& m) {
    // The platform's handling would focus the form's window itself; the form
    // gives the focus to its active control instead.
    if (LOWORD(m.WParam) != WA_INACTIVE) {
        active_ = true;
        formState_ << fsActivated;
        // A form without a chosen control looks for one now, so the keyboard has somewhere to go
        // on first activation.
        if (!activeControl_)
            activeControl_ = FindNextControl(nullptr, true, true, false);
        Screen->SetActiveForm(this);
        SetWindowFocus();
        Activate();
    } else {
        active_ = false;
        Deactivate();
    }
}

void TCustomForm::SetWindowFocus() {
    if (!HandleAllocated())
        return;
    // Falls back to the form's own window when the active control cannot take the focus, for
    // instance while it is disabled.
    TWinControl* target = activeControl_ && activeControl_->CanFocus() ? activeControl_ : this;
    ::SetFocus(target->Handle());
}

void TCustomForm::SetFocus() {
    if (!active_) {
        if (!(Visible() && Enabled()))
            throw EInvalidOperation("Cannot focus a disabled or invisible window");
        // Activation brings WM_ACTIVATE, so WMActivate sets active_ and raises OnActivate before
        // the call below.
        SetActiveWindow(Handle());
    }
    SetWindowFocus();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    // A control must lie inside this form and not be the form itself. During loading CanFocus is
    // not asked, since the control may not be ready yet. Null passes and clears the choice.
    if (control && !(control != this && GetParentForm(control) == this &&
                     (ComponentState().Contains(csLoading) || control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    activeControl_ = control;
    // An inactive form only remembers the control; WMActivate moves the focus to it later.
    if (!ComponentState().Contains(csLoading) && active_)
        SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
    // Read first, because SetActiveControl already moves the focus on an active form; only an
    // inactive one still needs SetFocus to activate it.
    bool wasActive = active_;
    SetActiveControl(control);
    if (!wasActive)
        SetFocus();
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
    // When the form's own window takes the focus, the previous control is kept, so the next
    // activation can return to it.
    if (control != this)
        activeControl_ = control;
    Screen->SetActiveControl(control);
    if (focusedControl_ == control)
        return true;
    TWinControl* old = focusedControl_;
    focusedControl_ = control;
    // Exits from the old control up to what both share, enters from there
    // down to the new one.
    std::vector<TWinControl*> leaving, entering;
    // Moving from an edit on panel A to one on panel B collects the first edit, then A. If both
    // edits share a panel, the walk stops there and the panel gets no exit.
    for (TWinControl* c = old; c && c != this && !c->ContainsControl(control); c = c->Parent())
        leaving.push_back(c);
    // Inserted at the front, so the outermost container is entered first: panel B, then its edit.
    for (TWinControl* c = control; c && c != this && !(old && c->ContainsControl(old)); c = c->Parent())
        entering.insert(entering.begin(), c);
    for (TWinControl* c : leaving) {
        c->Perform(CM_EXIT);
        // An exit or enter handler may move the focus itself. The nested call has then sent its
        // own notices, so the rest of this list is out of date and false is returned.
        if (focusedControl_ != control)
            return false;
    }
    for (TWinControl* c : entering) {
        c->Perform(CM_ENTER);
        if (focusedControl_ != control)
            return false;
    }
    TMessage changed{CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control), 0};
    Broadcast(changed);
    return true;
}

void TCustomForm::ControlDestroyed(TControl* control, bool destroying) {
    if (!control || control == this)
        return;
    bool hadFocus = false;
    // A container counts for what it holds: removing a panel also clears a pointer to an edit
    // inside it.
    if (activeControl_ &&
        (activeControl_ == control ||
         (As<TWinControl>(control) && static_cast<TWinControl*>(control)->ContainsControl(activeControl_))))
        activeControl_ = nullptr;
    if (focusedControl_ && (focusedControl_ == control ||
                            (As<TWinControl>(control) &&
                             static_cast<TWinControl*>(control)->ContainsControl(focusedControl_)))) {
        focusedControl_ = nullptr;
        hadFocus = true;
    }
    // If the control is merely leaving the form, the focus goes to the form's window so that keys
    // still arrive there.
    if (hadFocus && !destroying && active_ && HandleAllocated() && !ComponentState().Contains(csDestroying))
        ::SetFocus(Handle());
}

// --- Keys and menus ---

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
    return menu_ && menu_->IsShortCut(ShortCut(key, shift));
}

void TCustomForm::CMDialogKey(TMessage& m) {
    // GetKeyState is negative while a key is down, so this means Alt is up; combinations with Alt
    // go to the base.
    if (GetKeyState(VK_MENU) >= 0) {
        switch (m.WParam) {
        case VK_TAB:
            // Tab moves forward, or backward with Shift held; with Ctrl it is left to the base.
            if (GetKeyState(VK_CONTROL) >= 0) {
                SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
                m.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            // Arrows move among the controls of the active control's parent: Right and Down
            // forward, Left and Up backward.
            if (activeControl_ && activeControl_->Parent()) {
                activeControl_->Parent()->SelectNext(activeControl_,
                                                     m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
                m.Result = 1;
            }
            return;
        default:
            break;
        }
    }
    TWinControl::CMDialogKey(m);
}

void TCustomForm::WMCommand(TMessage& m) {
    // LParam is zero for menus and accelerators, whose high word is 0 or 1. Notices from child
    // controls carry their window there and go to the base, as does a command the menu does not
    // know.
    if (m.LParam == 0 && HIWORD(m.WParam) <= 1 && menu_ && menu_->DispatchCommand(LOWORD(m.WParam)))
        return;
    TWinControl::WMCommand(m);
}

void TCustomForm::WMInitMenuPopup(TMessage& m) {
    // The menu goes first, so its items can be updated before the popup is drawn.
    if (menu_)
        menu_->DispatchPopup(reinterpret_cast<HMENU>(m.WParam));
    DefaultHandler(m);
}

void TCustomForm::WMWindowPosChanging(TMessage& m) {
    DefaultHandler(m);
}

void TCustomForm::WMGetMinMaxInfo(TMessage& m) {
    DefaultHandler(m);
}

void TCustomForm::WMSize(TMessage& m) {
    // Keeps windowState_ in step with what the user does to the window, so a form hidden while
    // maximized is shown maximized again.
    if (m.WParam == SIZE_MINIMIZED)
        windowState_ = wsMinimized;
    else if (m.WParam == SIZE_MAXIMIZED)
        windowState_ = wsMaximized;
    else if (m.WParam == SIZE_RESTORED)
        windowState_ = wsNormal;
    TWinControl::WMSize(m);
}

void TCustomForm::WMSysCommand(TMessage& m) {
    DefaultHandler(m);
}

// --- Published ---

void TCustomForm::Publish(kn::vcl::TPublished<TCustomForm>& p) {
    using kn::vcl::TNames;
    // Ties the names in a description to the setters, so values read there pass the same checks as
    // values set in code. ClientWidth and ClientHeight use the deferring setters because the
    // border or menu may come later.
    p.Enum("BorderStyle", &TCustomForm::SetBorderStyle,
           TNames<TFormBorderStyle>{{"bsNone", bsNone},
                                    {"bsSingle", bsSingle},
                                    {"bsSizeable", bsSizeable},
                                    {"bsDialog", bsDialog},
                                    {"bsToolWindow", bsToolWindow},
                                    {"bsSizeToolWin", bsSizeToolWin}})
        .Set("BorderIcons", &TCustomForm::SetBorderIcons,
             TNames<TBorderIcon>{{"biSystemMenu", biSystemMenu},
                                 {"biMinimize", biMinimize},
                                 {"biMaximize", biMaximize},
                                 {"biHelp", biHelp}})
        .Enum("Position", &TCustomForm::SetPosition,
              TNames<TPosition>{{"poDesigned", poDesigned},
                                {"poDefault", poDefault},
                                {"poDefaultPosOnly", poDefaultPosOnly},
                                {"poDefaultSizeOnly", poDefaultSizeOnly},
                                {"poScreenCenter", poScreenCenter},
                                {"poDesktopCenter", poDesktopCenter},
                                {"poMainFormCenter", poMainFormCenter},
                                {"poOwnerFormCenter", poOwnerFormCenter}})
        .Enum("FormStyle", &TCustomForm::SetFormStyle,
              TNames<TFormStyle>{{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}})
        .Enum("WindowState", &TCustomForm::SetWindowState,
              TNames<TWindowState>{
                  {"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}})
        .Boolean("KeyPreview", &TCustomForm::SetKeyPreview)
        .Boolean("Scaled", &TCustomForm::SetScaled)
        .Component("Menu", &TCustomForm::SetMenu)
        .Component("ActiveControl", &TCustomForm::SetActiveControl)
        .Integer("ClientWidth", &TCustomForm::SetDesignClientWidth)
        .Integer("ClientHeight", &TCustomForm::SetDesignClientHeight)
        .Event("OnCreate", &TCustomForm::OnCreate)
        .Event("OnDestroy", &TCustomForm::OnDestroy)
        .Event("OnShow", &TCustomForm::OnShow)
        .Event("OnHide", &TCustomForm::OnHide)
        .Event("OnActivate", &TCustomForm::OnActivate)
        .Event("OnDeactivate", &TCustomForm::OnDeactivate)
        .Event("OnPaint", &TCustomForm::OnPaint)
        .Event("OnClose", &TCustomForm::OnClose)
        .Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
}
