/*
 * Gives a control a platform window and routes what that window receives. Handle() makes the
 * window on demand: CreateParams describes it, CreateWnd makes it, and VclInitWndProc ties it to
 * the object on its first message. From then on VclWndProc passes messages to WndProc, which sees
 * to keys and to the mouse over windowless children before the general dispatch; DefaultHandler
 * hands the rest to defWndProc_. Notifications from child windows go back to the child as CN_
 * messages. While a window exists, bounds and text are read from it, and DestroyHandle saves what
 * the next window needs.
 */
#include "platform/vcl/controls/TWinControl.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Regions.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/CommonControls.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/reader/TPublisher.h"

// The WM_CTLCOLOR messages reach the parent and go to WMCtlColor; their CN_ twins arrive at the
// child itself and go to CNCtlColor.
VCL_DEFINE_CLASS(
    TWinControl, TControl, {WM_PAINT, &TWinControl::WMPaint}, {WM_ERASEBKGND, &TWinControl::WMEraseBkgnd},
    {WM_SETFOCUS, &TWinControl::WMSetFocus}, {WM_KILLFOCUS, &TWinControl::WMKillFocus},
    {WM_SIZE, &TWinControl::WMSize}, {WM_MOVE, &TWinControl::WMMove},
    {WM_WINDOWPOSCHANGED, &TWinControl::WMWindowPosChanged}, {WM_COMMAND, &TWinControl::WMCommand},
    {WM_NOTIFY, &TWinControl::WMNotify}, {WM_HSCROLL, &TWinControl::WMHScroll},
    {WM_VSCROLL, &TWinControl::WMVScroll}, {WM_DRAWITEM, &TWinControl::WMDrawItem},
    {WM_CTLCOLORMSGBOX, &TWinControl::WMCtlColor}, {WM_CTLCOLOREDIT, &TWinControl::WMCtlColor},
    {WM_CTLCOLORLISTBOX, &TWinControl::WMCtlColor}, {WM_CTLCOLORBTN, &TWinControl::WMCtlColor},
    {WM_CTLCOLORDLG, &TWinControl::WMCtlColor}, {WM_CTLCOLORSCROLLBAR, &TWinControl::WMCtlColor},
    {WM_CTLCOLORSTATIC, &TWinControl::WMCtlColor}, {WM_SETCURSOR, &TWinControl::WMSetCursor},
    {WM_NCDESTROY, &TWinControl::WMNCDestroy}, {CN_CTLCOLORMSGBOX, &TWinControl::CNCtlColor},
    {CN_CTLCOLOREDIT, &TWinControl::CNCtlColor}, {CN_CTLCOLORLISTBOX, &TWinControl::CNCtlColor},
    {CN_CTLCOLORBTN, &TWinControl::CNCtlColor}, {CN_CTLCOLORDLG, &TWinControl::CNCtlColor},
    {CN_CTLCOLORSCROLLBAR, &TWinControl::CNCtlColor}, {CN_CTLCOLORSTATIC, &TWinControl::CNCtlColor},
    {CM_DIALOGKEY, &TWinControl::CMDialogKey}, {CM_DIALOGCHAR, &TWinControl::CMDialogChar},
    {CM_ENABLEDCHANGED, &TWinControl::CMEnabledChanged}, {CM_VISIBLECHANGED, &TWinControl::CMVisibleChanged},
    {CM_COLORCHANGED, &TWinControl::CMColorChanged}, {CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged},
    {CM_ENTER, &TWinControl::CMEnter}, {CM_EXIT, &TWinControl::CMExit})

namespace {

constexpr const char* kControlProp = "KnVclControl";
// The control whose window is being made, for the first message it gets.
thread_local TWinControl* t_creating = nullptr;
// A key a shortcut or a dialog key used: its character is not typed.
thread_local bool t_swallowChar = false;

// Looks the instance up from the address of VclInitWndProc, so window classes belong to the module
// that holds their procedure.
HINSTANCE VclInstance() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&VclInitWndProc));
}

// Registers a class once per name. The lookup also compares the procedure, so a class of the same
// name with another procedure is not taken for ours. VclInitWndProc replaces the procedure in the
// description, which CreateWnd has already kept in defWndProc_.
void RegisterVclClass(TCreateParams& p) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(VclInstance(), p.WinClassName.c_str(), &existing) &&
        existing.lpfnWndProc == VclInitWndProc)
        return;
    WNDCLASSEXA wc = p.WindowClass;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = VclInitWndProc;
    wc.hInstance = VclInstance();
    wc.lpszClassName = p.WinClassName.c_str();
    wc.lpszMenuName = nullptr;
    if (!RegisterClassExA(&wc))
        throw EInvalidOperation("Cannot register the window class " + p.WinClassName);
}

// Keys whose press gives no character.
bool KeyMakesChar(WORD key) {
    // The two ranges cover navigation and editing keys such as the arrows and Delete, and F1 to
    // F24. No character message follows these that would clear t_swallowChar.
    return !(key >= VK_PRIOR && key <= VK_HELP) && !(key >= VK_F1 && key <= VK_F1 + 23) && key != VK_SHIFT &&
           key != VK_CONTROL && key != VK_MENU;
}

} // namespace

// CreateWindowExA sends messages before it returns the handle, so the control learns its handle
// here. AttachHandle swaps in VclWndProc for the messages that follow; this first one is passed on
// by hand.
LRESULT CALLBACK VclInitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = t_creating;
    if (!control)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Cleared at once, so that another window made during this creation is not tied to the same
    // control.
    t_creating = nullptr;
    control->AttachHandle(hwnd);
    return VclWndProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK VclWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<TWinControl*>(GetPropA(hwnd, kControlProp));
    if (!control)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    try {
        control->WndProc(m);
    } catch (...) {
        // No exception leaves a window procedure.
        Application->HandleException(control);
    }
    // Detaches after the message is handled, since DefaultHandler still needs handle_. The
    // property is looked up again because the control may have been detached in the meantime.
    if (msg == WM_NCDESTROY && GetPropA(hwnd, kControlProp) == control)
        control->DetachHandle();
    return m.Result;
}

TWinControl* FindControl(HWND window) {
    if (!window || !IsWindow(window))
        return nullptr;
    return static_cast<TWinControl*>(GetPropA(window, kControlProp));
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    brush_.SetColor(Color());
}

// Destroying() comes first, so that Realign and InsertControl hold back during the rest. Then the
// form is told, the window goes together with the child windows, and last the children are freed.
void TWinControl::BeforeDestruction() {
    Destroying();
    if (TCustomForm* form = GetParentForm(this))
        form->ControlDestroyed(this);
    if (handle_)
        DestroyHandle();
    // Child controls go with their parent, whoever owns them.
    while (!controls_.empty()) {
        // RemoveControl shortens the list before Free runs, so the loop ends and the child no
        // longer points to this parent.
        TControl* c = controls_.back();
        RemoveControl(c);
        c->Free();
    }
    TControl::BeforeDestruction();
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Children with a tab order from the description take their places; the
    // others keep theirs in what is left.
    std::vector<TWinControl*> ordered, rest;
    for (TWinControl* c : tabList_)
        (c->requestedTabOrder_ >= 0 ? ordered : rest).push_back(c);
    if (!ordered.empty()) {
        std::stable_sort(ordered.begin(), ordered.end(), [](TWinControl* a, TWinControl* b) {
            return a->requestedTabOrder_ < b->requestedTabOrder_;
        });
        std::vector<TWinControl*> list(tabList_.size(), nullptr);
        for (TWinControl* c : ordered) {
            // Three children asking for 1, 1 and nothing: the first gets place 1, the second moves
            // on to 2, the third fills 0. A request past the end is held to the last place, and
            // one that finds no free place from there on goes to the front of the rest.
            size_t at = std::min(static_cast<size_t>(c->requestedTabOrder_), list.size() - 1);
            while (at < list.size() && list[at])
                ++at;
            if (at == list.size())
                rest.insert(rest.begin(), c);
            else
                list[at] = c;
            c->requestedTabOrder_ = -1;
        }
        size_t next = 0;
        for (TWinControl*& slot : list)
            if (!slot)
                slot = rest[next++];
        tabList_ = list;
    }
    Realign();
}

// --- The window ---

HWND TWinControl::Handle() {
    if (!handle_) {
        if (parent_ && !(parent_->handle_))
            parent_->HandleNeeded();
        // Creating the parent's window also creates those of its children, so this one may exist
        // by now.
        if (!handle_)
            CreateHandle();
    }
    return handle_;
}

HWND TWinControl::CreatingParentHandle() {
    if (parent_)
        return parent_->Handle();
    return parentWindow_;
}

void TWinControl::CreateParams(TCreateParams& p) {
    p.Caption = text_;
    p.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle().Contains(csAcceptsControls))
        p.Style |= WS_CLIPCHILDREN;
    if (Visible())
        p.Style |= WS_VISIBLE;
    if (!Enabled())
        p.Style |= WS_DISABLED;
    if (tabStop_)
        p.Style |= WS_TABSTOP;
    p.X = Left();
    p.Y = Top();
    p.Width = Width();
    p.Height = Height();
    p.WndParent = CreatingParentHandle();
    p.WindowClass = WNDCLASSEXA{};
    p.WindowClass.cbSize = sizeof(WNDCLASSEXA);
    p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    // DefWindowProcA here marks a control that has to paint itself; PaintHandler and WMEraseBkgnd
    // test for it.
    p.WindowClass.lpfnWndProc = DefWindowProcA;
    p.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    p.WinClassName = ClassName();
}

// Takes over the platform class's description whole, with its procedure and extra bytes, but
// leaves WinClassName alone, so the new class has the control's name and the platform's behaviour.
// Call it after the base CreateParams, which would overwrite the description.
void TWinControl::CreateSubClass(TCreateParams& p, const char* platformClass) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(nullptr, platformClass, &wc))
        throw EInvalidOperation(std::string("No window class ") + platformClass);
    // The class's own styles stay; the platform class's redraw and
    // double-click styles come with it.
    p.WindowClass = wc;
    p.WindowClass.hInstance = nullptr;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if ((params.Style & WS_CHILD) && !params.WndParent)
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    // Set before the window exists, because messages sent during its creation already reach
    // DefaultHandler.
    defWndProc_ = params.WindowClass.lpfnWndProc ? params.WindowClass.lpfnWndProc : DefWindowProcA;
    RegisterVclClass(params);
    // Saved and put back, also on an exception, so that creating one control during another's
    // creation does not lose the outer one.
    TWinControl* saved = t_creating;
    t_creating = this;
    SetControlState(ControlState() << csCreating);
    try {
        CreateWindowHandle(params);
    } catch (...) {
        t_creating = saved;
        SetControlState(ControlState() >> csCreating);
        throw;
    }
    t_creating = saved;
    SetControlState(ControlState() >> csCreating);
    if (!handle_)
        throw EInvalidOperation("Error creating window of " + ClassName());
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), FALSE);
    // Taken from the style the window was made with, so that UpdateShowing can tell a real change
    // from a repeated call.
    showing_ = (params.Style & WS_VISIBLE) != 0;
    InitializeWindow();
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
    HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                             p.Height, p.WndParent, nullptr, VclInstance(), nullptr);
    if (h && !handle_)
        AttachHandle(h);
}

void TWinControl::CreateHandle() {
    if (handle_)
        return;
    CreateWnd();
    // Child windows need this one as their parent, so they come after it; those already made are
    // passed over.
    for (size_t i = 0; i < controls_.size(); ++i)
        if (auto* w = As<TWinControl>(controls_[i]); w && !w->handle_)
            w->CreateHandle();
    Realign();
}

void TWinControl::DestroyHandle() {
    if (!handle_)
        return;
    // Children first, while their windows still live: each saves its state before DestroyWindow on
    // the parent would take its window away.
    for (TControl* c : controls_)
        if (auto* w = As<TWinControl>(c))
            w->DestroyHandle();
    SaveWindowState();
    // Text() reads from the window here, so text the user typed becomes the caption of the next
    // window.
    text_ = Text();
    SetControlState(ControlState() << csDestroyingHandle);
    DestroyWindow(handle_);
    SetControlState(ControlState() >> csDestroyingHandle);
    // Usually VclWndProc has detached the control at WM_NCDESTROY; this covers the case where it
    // has not.
    if (handle_)
        DetachHandle();
}

void TWinControl::RecreateWnd() {
    // Without a window there is nothing to rebuild: CreateParams reads the new settings when one
    // is made.
    if (!handle_)
        return;
    DestroyHandle();
    CreateHandle();
}

void TWinControl::AttachHandle(HWND hwnd) {
    handle_ = hwnd;
    // Set before the procedure is swapped, since VclWndProc finds the control through this
    // property.
    SetPropA(hwnd, kControlProp, this);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&VclWndProc));
}

void TWinControl::DetachHandle() {
    if (handle_)
        RemovePropA(handle_, kControlProp);
    handle_ = nullptr;
    showing_ = false;
}

void TWinControl::WMNCDestroy(TMessage& m) {
    DefaultHandler(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
    if (!handle_)
        return;
    // The library's own messages mean nothing to the platform.
    if (m.Msg >= CM_BASE && m.Msg < 0xC000)
        return;
    m.Result = CallWindowProcA(defWndProc_, handle_, m.Msg, m.WParam, m.LParam);
}

// --- Children ---

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return controls_[static_cast<size_t>(index)];
}

bool TWinControl::ContainsControl(TControl* control) const {
    for (TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

void TWinControl::InsertControl(TControl* control) {
    if (!control || control->parent_ == this)
        return;
    // A cycle would make walks up the parent chain, such as the one in ContainsControl, run
    // forever.
    if (auto* w = As<TWinControl>(control); w && w->ContainsControl(this))
        throw EInvalidOperation("A control cannot have itself as its parent");
    controls_.push_back(control);
    control->parent_ = this;
    auto* w = As<TWinControl>(control);
    if (w)
        tabList_.push_back(w);
    if (!control->Loading()) {
        if (control->parentFont_)
            control->Perform(CM_PARENTFONTCHANGED);
        if (control->parentColor_)
            control->Perform(CM_PARENTCOLORCHANGED);
    }
    // If this control has no window yet, the child's window is made later in CreateHandle.
    if (w && handle_ && !control->Loading() && !Destroying_())
        w->CreateHandle();
    control->Invalidate();
    if (control->Align() != alNone)
        Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    if (!control || control->parent_ != this)
        return;
    if (auto* w = As<TWinControl>(control)) {
        if (TCustomForm* form = GetParentForm(this))
            form->ControlDestroyed(w);
        w->DestroyHandle();
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    } else {
        // Done while parent_ is still set, as a control without a window is drawn on its parent.
        control->Invalidate();
    }
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    control->parent_ = nullptr;
    if (control->Align() != alNone && !Destroying_())
        Realign();
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls) {
    // Runs backwards because PaintControls paints forwards: the last control lies on top.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (As<TWinControl>(c) && !allowWinControls)
            continue;
        if (!c->Visible() || (!c->Enabled() && !allowDisabled))
            continue;
        RECT r = c->BoundsRect();
        // The right and bottom edges are outside: Left 10 with Width 5 covers 10 to 14, so
        // neighbours do not share a pixel.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return c;
    }
    return nullptr;
}

bool TWinControl::HasGraphicChildren() const {
    for (TControl* c : controls_)
        if (!As<TWinControl>(c))
            return true;
    return false;
}

// --- Geometry ---

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
}

void TWinControl::BoundsChanged() {
    // With a window, a new size comes back as WM_SIZE, which realigns the children; without one
    // that has to be done here.
    if (handle_) {
        SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        Realign();
    }
}

RECT TWinControl::ClientRect() {
    if (handle_) {
        RECT r{};
        GetClientRect(handle_, &r);
        return r;
    }
    return TControl::ClientRect();
}

POINT TWinControl::ClientOrigin() {
    POINT p{0, 0};
    if (handle_) {
        ::ClientToScreen(handle_, &p);
        return p;
    }
    return TControl::ClientOrigin();
}

// Copies the window's place straight into the fields. Going through SetBounds would set out to
// move the window again.
void TWinControl::UpdateBoundsFromWindow() {
    if (!handle_)
        return;
    RECT r{};
    GetWindowRect(handle_, &r);
    HWND parent = (GetWindowLongA(handle_, GWL_STYLE) & WS_CHILD) ? GetParent(handle_) : nullptr;
    // A child's bounds are relative to its parent's client area: a window at screen 150,120 in a
    // parent whose client area starts at 100,100 gets Left 50 and Top 20.
    if (parent)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    left_ = r.left;
    top_ = r.top;
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
}

void TWinControl::WMWindowPosChanged(TMessage& m) {
    DefaultHandler(m);
    UpdateBoundsFromWindow();
}

void TWinControl::WMMove(TMessage& m) {
    DefaultHandler(m);
    UpdateBoundsFromWindow();
}

void TWinControl::WMSize(TMessage& m) {
    DefaultHandler(m);
    UpdateBoundsFromWindow();
    Realign();
    if (!Loading())
        Resize();
}

void TWinControl::Realign() {
    // Moving the children can lead back here; the level stops a second pass while the first is at
    // work.
    if (alignLevel_ > 0 || Destroying_())
        return;
    RECT r = ClientRect();
    AdjustClientRect(r);
    ++alignLevel_;
    try {
        AlignControls(nullptr, r);
    } catch (...) {
        // Without this, an exception would leave aligning switched off for good.
        --alignLevel_;
        throw;
    }
    --alignLevel_;
}

void TWinControl::AlignControls(TControl*, RECT& rect) {
    // Top and bottom first, then left and right in what is left, then the
    // client; controls of one kind in the order of their places.
    static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign a : order) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Align() == a && c->Visible())
                list.push_back(c);
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case alTop:
                return x->Top() < y->Top();
            case alBottom:
                return x->Top() + x->Height() > y->Top() + y->Height();
            case alLeft:
                return x->Left() < y->Left();
            case alRight:
                return x->Left() + x->Width() > y->Left() + y->Width();
            default:
                return false;
            }
        });
        // In a client area of 200 by 100, an alTop child 20 high gets 200 by 20 at 0,0, an alLeft
        // child 50 wide then gets 50 by 80 at 0,20, and an alClient child gets the remaining 150
        // by 80 at 50,20.
        for (TControl* c : list) {
            int w = std::max(0L, static_cast<long>(rect.right - rect.left));
            int h = std::max(0L, static_cast<long>(rect.bottom - rect.top));
            switch (a) {
            case alTop:
                c->SetBounds(rect.left, rect.top, w, c->Height());
                // The height is read again, as the control may not have taken the size it was
                // given.
                rect.top += c->Height();
                break;
            case alBottom:
                c->SetBounds(rect.left, rect.bottom - c->Height(), w, c->Height());
                rect.bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(rect.left, rect.top, c->Width(), h);
                rect.left += c->Width();
                break;
            case alRight:
                c->SetBounds(rect.right - c->Width(), rect.top, c->Width(), h);
                rect.right -= c->Width();
                break;
            default:
                // rect stays as it is, so several alClient children get the same area.
                c->SetBounds(rect.left, rect.top, w, h);
                break;
            }
        }
    }
}

// --- Text, font, colour, state ---

std::string TWinControl::Text() {
    if (handle_) {
        int n = GetWindowTextLengthA(handle_);
        std::string s(static_cast<size_t>(n) + 1, '\0');
        int got = GetWindowTextA(handle_, s.data(), n + 1);
        s.resize(static_cast<size_t>(std::max(got, 0)));
        return s;
    }
    return text_;
}

void TWinControl::SetText(const std::string& text) {
    if (handle_) {
        if (Text() == text)
            return;
        text_ = text;
        SetWindowTextA(handle_, text.c_str());
        Perform(CM_TEXTCHANGED);
        return;
    }
    TControl::SetText(text);
}

void TWinControl::FontChanged() {
    if (handle_)
        SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
    for (TControl* c : controls_)
        c->Perform(CM_PARENTFONTCHANGED);
    Invalidate();
}

void TWinControl::CMColorChanged(TMessage&) {
    // The brush serves both WMEraseBkgnd and CNCtlColor, so it has to match Color before the
    // repaint.
    brush_.SetColor(Color());
    for (TControl* c : controls_)
        c->Perform(CM_PARENTCOLORCHANGED);
    Invalidate();
}

void TWinControl::CMEnabledChanged(TMessage&) {
    // ControlDestroyed is called although the control lives on; the false sets this call apart
    // from the one on real destruction.
    if (!Enabled() && parent_)
        if (TCustomForm* form = GetParentForm(this))
            form->ControlDestroyed(this, false);
    if (handle_)
        EnableWindow(handle_, Enabled());
    Invalidate();
}

void TWinControl::CMVisibleChanged(TMessage&) {
    UpdateShowing();
}

void TWinControl::UpdateShowing() {
    if (!handle_)
        return;
    bool show = Visible();
    // showing_ holds the last state given to the window, so a repeated call does nothing.
    if (show == showing_)
        return;
    showing_ = show;
    if (!show)
        if (TCustomForm* form = GetParentForm(this))
            form->ControlDestroyed(this, false);
    ShowWindow(handle_, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    Perform(CM_SHOWINGCHANGED);
}

void TWinControl::CMShowingChanged(TMessage&) {}

void TWinControl::Invalidate() {
    // An opaque control covers its whole area itself, so erasing first would just make it flicker.
    if (handle_)
        InvalidateRect(handle_, nullptr, !ControlStyle().Contains(csOpaque));
}

void TWinControl::Update() {
    if (handle_)
        UpdateWindow(handle_);
}

// --- Focus and tab order ---

void TWinControl::SetTabStop(bool tabStop) {
    if (tabStop == tabStop_)
        return;
    tabStop_ = tabStop;
    if (handle_) {
        LONG style = GetWindowLongA(handle_, GWL_STYLE);
        SetWindowLongA(handle_, GWL_STYLE, tabStop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
    }
}

int TWinControl::TabOrder() const {
    if (!parent_)
        return -1;
    auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (ComponentState().Contains(csReading)) {
        // The siblings are not all there yet: the parent orders them once read.
        requestedTabOrder_ = std::max(order, 0);
        return;
    }
    if (!parent_)
        return;
    auto& list = parent_->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Clamped after the control is taken out: of A, B and C, moving A to 9 leaves two others, so
    // it goes to place 2, the end.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

bool TWinControl::CanFocus() {
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    // The walk stops short of the form, so a control on a form that is still hidden can count as
    // focusable.
    for (TWinControl* c = this; c && c != static_cast<TWinControl*>(form); c = c->parent_)
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

bool TWinControl::Focused() {
    return handle_ && GetFocus() == handle_;
}

void TWinControl::SetFocus() {
    if (TCustomForm* form = GetParentForm(this)) {
        form->FocusControl(this);
    } else if (parentWindow_) {
        ::SetFocus(Handle());
    } else {
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    }
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
    // Each control comes before its own children, which gives one flat order through nested
    // containers.
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                                          bool checkParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // If current is not in the list, the start is chosen so that the first step lands on an end:
    // forward from n - 1 gives 0, backward from 0 gives n - 1.
    int start = it == list.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    // The start itself is tried last, so a lone candidate is found again; null means that no
    // control qualifies.
    do {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c->CanFocus() && (!checkTabStop || c->tabStop_) && (!checkParent || c->parent_ == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    // With tab stops the search goes into nested containers; without them it stays among the
    // direct children.
    TWinControl* next = FindNextControl(current, forward, checkTabStop, !checkTabStop);
    if (next)
        next->SetFocus();
}

void TWinControl::WMSetFocus(TMessage& m) {
    // If the form refuses, the platform's procedure does not see the focus message.
    if (TCustomForm* form = GetParentForm(this))
        if (!form->SetFocusedControl(this))
            return;
    DefaultHandler(m);
}

void TWinControl::WMKillFocus(TMessage& m) {
    DefaultHandler(m);
}

void TWinControl::CMEnter(TMessage&) {
    DoEnter();
}

void TWinControl::CMExit(TMessage&) {
    DoExit();
}

void TWinControl::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit)
        OnExit(this);
}

// --- Keys ---

void TWinControl::WndProc(TMessage& m) {
    // True from a pipeline or from DoKeyUp means the message is used up and goes no further.
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (KeyDownPipeline(m))
            return;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = LOWORD(m.WParam);
        if (DoKeyUp(key, KeyboardShiftState()))
            return;
        m.WParam = key;
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
        if (KeyCharPipeline(m))
            return;
        break;
    default:
        // Wheel messages are left out because their coordinates are those of the screen, not of
        // the client area.
        if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && IsControlMouseMsg(m))
            return;
        break;
    }
    TControl::WndProc(m);
}

// Offers a key press to the form's shortcuts, then to dialog navigation, then to the key events;
// the first to use it ends the search. WndProc passes on what is left.
bool TWinControl::KeyDownPipeline(TMessage& m) {
    // A flag left from an earlier key must not swallow this key's character.
    t_swallowChar = false;
    WORD key = LOWORD(m.WParam);
    TShiftState shift = KeyboardShiftState();
    Application->CancelHint();
    TCustomForm* form = GetParentForm(this);
    // The form's menu first: a shortcut of an enabled, visible item runs it.
    if (form && form->IsShortCut(key, shift)) {
        t_swallowChar = KeyMakesChar(key);
        return true;
    }
    if (m.Msg == WM_SYSKEYDOWN)
        return false;
    // Then the dialog keys the control does not claim.
    UINT mask = 0;
    switch (key) {
    case VK_TAB:
        mask = DLGC_WANTTAB;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        mask = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_EXECUTE:
    case VK_CANCEL:
        mask = DLGC_WANTALLKEYS;
        break;
    default:
        break;
    }
    if (mask && form) {
        // The message goes along so that a control can answer for this one key.
        MSG msg{handle_, m.Msg, m.WParam, m.LParam, 0, {0, 0}};
        LRESULT code = Perform(WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&msg));
        // A claimed key skips the dialog handling: a control answering DLGC_WANTARROWS keeps the
        // arrows, while Tab still goes to the form.
        if (!(code & mask) && form->Perform(CM_DIALOGKEY, key, m.LParam) != 0) {
            t_swallowChar = KeyMakesChar(key);
            return true;
        }
    }
    // Then the key events, a previewing form's first.
    if (DoKeyDown(key, shift))
        return true;
    m.WParam = key;
    return false;
}

bool TWinControl::KeyCharPipeline(TMessage& m) {
    if (t_swallowChar) {
        t_swallowChar = false;
        return true;
    }
    char key = static_cast<char>(m.WParam);
    if (DoKeyPress(key))
        return true;
    // Through unsigned char, or 0xE9 held in a signed char would widen to a huge value.
    m.WParam = static_cast<unsigned char>(key);
    return false;
}

bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
    TCustomForm* form = GetParentForm(this);
    // A previewing form gets the key first and can use it up by setting it to 0. The comparison
    // with this stops the form from calling itself.
    if (form && static_cast<TWinControl*>(form) != this && form->KeyPreview() &&
        static_cast<TWinControl*>(form)->DoKeyDown(key, shift))
        return true;
    KeyDown(key, shift);
    return key == 0;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
    TCustomForm* form = GetParentForm(this);
    if (form && static_cast<TWinControl*>(form) != this && form->KeyPreview() &&
        static_cast<TWinControl*>(form)->DoKeyUp(key, shift))
        return true;
    KeyUp(key, shift);
    return key == 0;
}

bool TWinControl::DoKeyPress(char& key) {
    TCustomForm* form = GetParentForm(this);
    if (form && static_cast<TWinControl*>(form) != this && form->KeyPreview() &&
        static_cast<TWinControl*>(form)->DoKeyPress(key))
        return true;
    KeyPress(key);
    return key == 0;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::Broadcast(TMessage& m) {
    // Works on a copy, since a handler may add or remove children; those removed meanwhile are
    // skipped, as they may be freed.
    std::vector<TControl*> copy = controls_;
    for (TControl* c : copy) {
        if (std::find(controls_.begin(), controls_.end(), c) == controls_.end())
            continue;
        c->WndProc(m);
        if (m.Result != 0)
            return;
    }
}

void TWinControl::CMDialogKey(TMessage& m) {
    Broadcast(m);
}

void TWinControl::CMDialogChar(TMessage& m) {
    Broadcast(m);
}

// --- Mouse ---

bool TWinControl::IsControlMouseMsg(TMessage& m) {
    TControl* target = nullptr;
    TControl* captured = kn::vcl::CaptureControl();
    // While this window holds the capture, the mouse belongs to the capturing child wherever the
    // pointer is, or to this control itself if no child has it.
    if (GetCapture() == handle_) {
        if (captured && captured->parent_ == this)
            target = captured;
    } else {
        target = ControlAtPos({GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, false);
    }
    if (!target)
        return false;
    // The coordinates become the child's own: 60,35 over a child at 50,30 gives 10,5. Going
    // through WORD keeps the sign for a captured mouse, so -3 arrives as -3.
    int x = GET_X_LPARAM(m.LParam) - target->Left();
    int y = GET_Y_LPARAM(m.LParam) - target->Top();
    m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    return true;
}

void TWinControl::WMSetCursor(TMessage& m) {
    if (reinterpret_cast<HWND>(m.WParam) == handle_ && LOWORD(m.LParam) == HTCLIENT) {
        // A cursor set on the screen wins, then that of the child under the mouse, then this
        // control's; if all are crDefault, the default handling decides.
        TCursor cursor = Screen->Cursor();
        if (cursor == crDefault) {
            POINT p{};
            GetCursorPos(&p);
            ::ScreenToClient(handle_, &p);
            if (TControl* c = ControlAtPos(p, false))
                cursor = c->Cursor();
            if (cursor == crDefault)
                cursor = Cursor();
        }
        if (cursor != crDefault) {
            ::SetCursor(Screen->Cursors(cursor));
            m.Result = 1;
            return;
        }
    }
    DefaultHandler(m);
}

// --- Painting ---

void TWinControl::WMPaint(TMessage& m) {
    PaintHandler(m);
}

void TWinControl::PaintHandler(TMessage& m) {
    // A caller can pass a device context in WParam; drawing then goes there, without BeginPaint.
    HDC given = reinterpret_cast<HDC>(m.WParam);
    if (defWndProc_ != DefWindowProcA) {
        // A platform control paints itself; graphic children go over it.
        RECT update{};
        // Asked before DefaultHandler, because its painting validates the window and empties the
        // update region.
        bool children = HasGraphicChildren() && GetUpdateRect(handle_, &update, FALSE);
        DefaultHandler(m);
        if (children && handle_) {
            HDC dc = given ? given : GetDC(handle_);
            int saved = SaveDC(dc);
            IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
            PaintControls(dc, nullptr);
            RestoreDC(dc, saved);
            if (!given)
                ReleaseDC(handle_, dc);
        }
        return;
    }
    if (given) {
        PaintWindow(given);
        PaintControls(given, nullptr);
        return;
    }
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(handle_, &ps);
    // EndPaint has to follow BeginPaint even on an exception; otherwise the device context is not
    // released.
    try {
        PaintWindow(dc);
        PaintControls(dc, nullptr);
    } catch (...) {
        EndPaint(handle_, &ps);
        throw;
    }
    EndPaint(handle_, &ps);
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc, TControl* first) {
    auto it = first ? std::find(controls_.begin(), controls_.end(), first) : controls_.begin();
    RECT clip{};
    GetClipBox(dc, &clip);
    for (; it != controls_.end(); ++it) {
        TControl* c = *it;
        if (As<TWinControl>(c) || !c->Visible())
            continue;
        RECT r = c->BoundsRect();
        if (r.right <= clip.left || r.left >= clip.right || r.bottom <= clip.top || r.top >= clip.bottom)
            continue;
        int saved = SaveDC(dc);
        // Moves the origin to the child's corner, so it draws from 0,0. The clip that follows is
        // given in those coordinates and keeps it inside its bounds; SaveDC and RestoreDC undo
        // both for the next child.
        OffsetViewportOrgEx(dc, r.left, r.top, nullptr);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
    if (defWndProc_ != DefWindowProcA) {
        DefaultHandler(m);
        return;
    }
    RECT r = ClientRect();
    FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush_.Handle());
    m.Result = 1;
}

// --- Notifications of children ---

void TWinControl::Reflect(TMessage& m, HWND child) {
    TWinControl* c = FindControl(child);
    if (c && c != this) {
        m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMCommand(TMessage& m) {
    // A null LParam means a menu or an accelerator, not a child window.
    if (m.LParam) {
        Reflect(m, reinterpret_cast<HWND>(m.LParam));
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMNotify(TMessage& m) {
    auto* header = reinterpret_cast<NMHDR*>(m.LParam);
    if (header && header->hwndFrom) {
        Reflect(m, header->hwndFrom);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMHScroll(TMessage& m) {
    // A null LParam means the window's own scroll bar.
    if (m.LParam) {
        Reflect(m, reinterpret_cast<HWND>(m.LParam));
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMVScroll(TMessage& m) {
    if (m.LParam) {
        Reflect(m, reinterpret_cast<HWND>(m.LParam));
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMDrawItem(TMessage& m) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    // For menus hwndItem holds a menu handle, so it must not be looked up as a window.
    if (item && item->CtlType != ODT_MENU && item->hwndItem) {
        Reflect(m, item->hwndItem);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMCtlColor(TMessage& m) {
    auto child = reinterpret_cast<HWND>(m.LParam);
    if (TWinControl* c = FindControl(child); c && c != this) {
        m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::CNCtlColor(TMessage& m) {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    // The platform draws with these colours and fills with the returned brush. The brush is used
    // after this returns, so it has to be one the control keeps, not a temporary one.
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    SetBkColor(dc, ColorToRGB(brush_.Color()));
    m.Result = reinterpret_cast<LRESULT>(brush_.Handle());
}

// --- Published ---

void TWinControl::Publish(kn::vcl::TPublished<TWinControl>& p) {
    // While a description is read, siblings may still be missing, so SetTabOrder puts the request
    // aside and the parent's Loaded applies it.
    p.Boolean("TabStop", &TWinControl::SetTabStop)
        .Integer("TabOrder", &TWinControl::SetTabOrder)
        .Event("OnEnter", &TWinControl::OnEnter)
        .Event("OnExit", &TWinControl::OnExit)
        .Event("OnKeyDown", &TWinControl::OnKeyDown)
        .Event("OnKeyUp", &TWinControl::OnKeyUp)
        .Event("OnKeyPress", &TWinControl::OnKeyPress);
}
