/*
 * Implements what windowed and graphic controls share: place, visibility, inherited colour and
 * font, mouse handling, capture and repaint requests. A setter stores its value and, where
 * something must react, sends the control a CM_ message through Perform, WndProc and Dispatch, so
 * the reaction sits in a message handler. Mouse messages take the same path and end in virtual
 * methods such as MouseDown and Click, which fire the events. A graphic control has no window, so
 * its capture and invalidation use the parent's window, and g_captureControl tells which control
 * the capture is for.
 */
#include "platform/vcl/controls/TControl.h"

#include <algorithm>

#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/controls/TWinControl.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TControl, TComponent, {WM_LBUTTONDOWN, &TControl::WMLButtonDown},
                 {WM_RBUTTONDOWN, &TControl::WMRButtonDown}, {WM_MBUTTONDOWN, &TControl::WMMButtonDown},
                 {WM_LBUTTONUP, &TControl::WMLButtonUp}, {WM_RBUTTONUP, &TControl::WMRButtonUp},
                 {WM_MBUTTONUP, &TControl::WMMButtonUp}, {WM_LBUTTONDBLCLK, &TControl::WMLButtonDblClk},
                 {WM_RBUTTONDBLCLK, &TControl::WMRButtonDblClk}, {WM_MOUSEMOVE, &TControl::WMMouseMove},
                 {CM_PARENTFONTCHANGED, &TControl::CMParentFontChanged},
                 {CM_PARENTCOLORCHANGED, &TControl::CMParentColorChanged},
                 {CM_ENABLEDCHANGED, &TControl::CMEnabledChanged},
                 {CM_VISIBLECHANGED, &TControl::CMVisibleChanged},
                 {CM_COLORCHANGED, &TControl::CMColorChanged}, {CM_FONTCHANGED, &TControl::CMFontChanged},
                 {CM_TEXTCHANGED, &TControl::CMTextChanged})

namespace {
// The graphic control that has the mouse captured through its parent.
TControl* g_captureControl = nullptr;
} // namespace

TControl* kn::vcl::CaptureControl() {
    return g_captureControl;
}

TShiftState KeyboardShiftState() {
    TShiftState s;
    // GetKeyState returns a signed value whose high bit is set while the key is down, so negative
    // means pressed.
    if (GetKeyState(VK_SHIFT) < 0)
        s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        s << ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        s << ssAlt;
    return s;
}

// MK_SHIFT | MK_LBUTTON, for example, gives ssShift and ssLeft.
TShiftState KeysToShiftState(WPARAM keys) {
    TShiftState s;
    if (keys & MK_SHIFT)
        s << ssShift;
    if (keys & MK_CONTROL)
        s << ssCtrl;
    if (keys & MK_LBUTTON)
        s << ssLeft;
    if (keys & MK_RBUTTON)
        s << ssRight;
    if (keys & MK_MBUTTON)
        s << ssMiddle;
    // The key flags of a mouse message have no bit for Alt, so it is read from the keyboard.
    if (GetKeyState(VK_MENU) < 0)
        s << ssAlt;
    return s;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // A change made directly on the object that Font() returns is noticed here too, not just one
    // made through SetFont.
    font_.OnChange = [this](TObject*) { FontObjectChanged(); };
}

// Clears the outside references to the control before it leaves its parent. The form has to be
// looked up before SetParent(nullptr), because GetParentForm climbs the parent links.
void TControl::BeforeDestruction() {
    if (g_captureControl == this)
        g_captureControl = nullptr;
    Application->ControlDestroyed(this);
    Screen->ControlDestroyed(this);
    if (TCustomForm* form = GetParentForm(this))
        form->ControlDestroyed(this);
    SetParent(nullptr);
    TComponent::BeforeDestruction();
}

void TControl::Loaded() {
    TComponent::Loaded();
    // SetParentFont and SetParentColor send nothing while loading, so the parent's font and colour
    // are taken over here.
    if (parent_) {
        if (parentFont_)
            Perform(CM_PARENTFONTCHANGED);
        if (parentColor_)
            Perform(CM_PARENTCOLORCHANGED);
    }
}

// --- Parent ---

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_)
        return;
    // ClientOrigin, IsShowing and GetParentForm climb the parents until they meet null; a control
    // that was its own parent would keep them going without end.
    if (parent == static_cast<TControl*>(this))
        throw EInvalidOperation("A control cannot have itself as its parent");
    // parent_ is not assigned here: the link is left to RemoveControl and InsertControl, and the
    // old parent lets go before the new one takes the control.
    if (parent_)
        parent_->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

bool TControl::SetParentComponent(TComponent* parent) {
    if (auto* w = As<TWinControl>(parent)) {
        SetParent(w);
        return true;
    }
    return false;
}

TComponent* TControl::GetParentComponent() const {
    return parent_;
}

// --- Geometry ---

void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    // The test comes after the clamping, so a width of -5 on a control already 0 wide counts as no
    // change. It also ends the recursion when a realign sets the bounds a control already has.
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    bool resized = width != width_ || height != height_;
    // InvalidateControl reads the current fields, so it runs once before they change, for the area
    // left behind, and once after, for the new one. Passing false for opaque has the background
    // erased in both.
    InvalidateControl(visible_, false);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    InvalidateControl(visible_, false);
    BoundsChanged();
    if (resized && !As<TWinControl>(this) && !Loading())
        Resize();
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

RECT TControl::ClientRect() {
    return {0, 0, width_, height_};
}

void TControl::SetClientSize(int width, int height) {
    RECT client = ClientRect();
    // Keeps the difference between outer and client size. A control 100 wide with a client width
    // of 96, asked for 50, becomes 100 - 96 + 50 = 54 wide.
    SetBounds(left_, top_, width_ - client.right + width, height_ - client.bottom + height);
}

POINT TControl::ClientOrigin() {
    // Without a parent the control's own position is taken as a screen position. Otherwise the
    // offsets add up: a parent origin of (100, 50) and a control at (10, 20) give (110, 70).
    if (!parent_)
        return {left_, top_};
    POINT p = parent_->ClientOrigin();
    return {p.x + left_, p.y + top_};
}

POINT TControl::ClientToScreen(POINT p) {
    POINT o = ClientOrigin();
    return {p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p) {
    POINT o = ClientOrigin();
    return {p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign align) {
    if (align == align_)
        return;
    align_ = align;
    // Runs for alNone too, since the other aligned controls may take the space this one gives up.
    if (parent_)
        parent_->Realign();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    Perform(CM_VISIBLECHANGED, visible);
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Perform(CM_ENABLEDCHANGED);
}

bool TControl::IsShowing() {
    for (TControl* c = this; c; c = c->parent_)
        if (!c->visible_)
            return false;
    return true;
}

// --- Colour, font, text ---

void TControl::SetColor(TColor color) {
    // Cleared before the comparison, so setting even the present colour stops the control from
    // following its parent.
    parentColor_ = false;
    if (color == color_)
        return;
    color_ = color;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool parentColor) {
    if (parentColor == parentColor_)
        return;
    parentColor_ = parentColor;
    // Turning the flag off keeps the present colour. During loading the update waits for Loaded.
    if (parentColor && parent_ && !Loading())
        Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_)
        return;
    parentFont_ = parentFont;
    if (parentFont && parent_ && !Loading())
        Perform(CM_PARENTFONTCHANGED);
}

void TControl::FontObjectChanged() {
    // A font change made from outside ends the following of the parent's font; one copied from the
    // parent, marked by updatingFont_, does not. CM_FONTCHANGED goes out in both cases.
    if (!updatingFont_)
        parentFont_ = false;
    Perform(CM_FONTCHANGED);
}

void TControl::FontChanged() {
    Invalidate();
}

void TControl::CMParentFontChanged(TMessage&) {
    if (!parentFont_ || !parent_)
        return;
    // Assign can report back through OnChange to FontObjectChanged, which would clear parentFont_
    // if this flag were not set.
    updatingFont_ = true;
    font_.Assign(parent_->Font());
    updatingFont_ = false;
}

void TControl::CMParentColorChanged(TMessage&) {
    if (!parentColor_ || !parent_ || color_ == parent_->Color())
        return;
    // Written directly, because SetColor would clear parentColor_ and the next change of the
    // parent's colour would be missed.
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED);
}

void TControl::CMFontChanged(TMessage&) {
    FontChanged();
}

void TControl::CMColorChanged(TMessage&) {
    Invalidate();
}

void TControl::CMEnabledChanged(TMessage&) {
    Invalidate();
}

void TControl::CMVisibleChanged(TMessage&) {
    // visible_ already holds the new value, so true is passed to repaint the area of a control
    // just hidden. The background may stay unerased only when an opaque control appears, as it
    // then covers the area itself.
    InvalidateControl(true, visible_ && ControlStyle().Contains(csOpaque));
}

void TControl::CMTextChanged(TMessage&) {
    Invalidate();
}

std::string TControl::Text() {
    return text_;
}

void TControl::SetText(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    Perform(CM_TEXTCHANGED);
}

bool TControl::ShowHint() const {
    // Climbs through the parents' ShowHint until one has its own setting or has no parent.
    if (parentShowHint_ && parent_)
        return parent_->ShowHint();
    return showHint_;
}

void TControl::SetShowHint(bool show) {
    showHint_ = show;
    parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool parent) {
    if (parent == parentShowHint_)
        return;
    // Keeps the inherited value as the control's own. This must precede the change of
    // parentShowHint_, after which ShowHint would return the old showHint_.
    if (!parent)
        showHint_ = ShowHint();
    parentShowHint_ = parent;
}

void TControl::CMParentShowHintChanged(TMessage&) {}

void TControl::SetCursor(TCursor cursor) {
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    Perform(CM_CURSORCHANGED);
}

void TControl::Changed() {}

// --- Messages ---

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The call is direct, not queued: handlers have run by the time it returns, and Result stays 0
    // unless one sets it.
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    // The application sees mouse messages before the control's handlers do. The wheel message lies
    // within the range and is taken out by name.
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL)
        Application->MouseMessage(this, m);
    Dispatch(m);
}

void TControl::SendCancelMode() {
    Application->CancelHint();
}

void TControl::WMMouseDown(TMessage& m, TMouseButton button) {
    SendCancelMode();
    if (controlStyle_.Contains(csCaptureMouse))
        SetMouseCapture(true);
    if (button == mbLeft) {
        // csClicked marks a press that may become a click; WMMouseUp tests and clears it. Other
        // buttons never set it here, so their release does not call Click.
        controlState_ << csLButtonDown;
        if (controlStyle_.Contains(csClickEvents))
            controlState_ << csClicked;
    }
    // The class sees the press before the platform control starts any
    // tracking of its own.
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseDown(button, KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    DefaultHandler(m);
}

void TControl::WMMouseUp(TMessage& m, TMouseButton button) {
    DefaultHandler(m);
    if (controlStyle_.Contains(csCaptureMouse))
        SetMouseCapture(false);
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    if (button == mbLeft) {
        controlState_ >> csLButtonDown;
        // The mark goes even when the release is outside, so a press dragged off the control gives
        // no click. Right and bottom edges are excluded: in a client area 75 wide, x = 74 clicks
        // and x = 75 does not. Click runs before MouseUp.
        if (controlState_.Contains(csClicked)) {
            controlState_ >> csClicked;
            RECT r = ClientRect();
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                Click();
        }
    }
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseUp(button, KeysToShiftState(m.WParam), x, y);
}

void TControl::WMLButtonDblClk(TMessage& m) {
    SendCancelMode();
    if (controlStyle_.Contains(csCaptureMouse))
        SetMouseCapture(true);
    // csClicked is not set, so the release after a double click fires OnMouseUp but no second
    // OnClick.
    controlState_ << csLButtonDown;
    if (controlStyle_.Contains(csClickEvents) && controlStyle_.Contains(csDoubleClicks))
        DblClick();
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseDown(mbLeft, KeysToShiftState(m.WParam) << ssDouble, GET_X_LPARAM(m.LParam),
                  GET_Y_LPARAM(m.LParam));
    DefaultHandler(m);
}

void TControl::WMRButtonDblClk(TMessage& m) {
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseDown(mbRight, KeysToShiftState(m.WParam) << ssDouble, GET_X_LPARAM(m.LParam),
                  GET_Y_LPARAM(m.LParam));
    DefaultHandler(m);
}

void TControl::WMMouseMove(TMessage& m) {
    DefaultHandler(m);
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::Resize() {
    if (OnResize)
        OnResize(this);
}

// --- Capture ---

bool TControl::MouseCapture() {
    if (auto* w = As<TWinControl>(this))
        return w->HandleAllocated() && GetCapture() == w->Handle();
    // The parent's window may hold the capture for itself or for another graphic control, so both
    // the pointer and the window must match.
    return g_captureControl == this && parent_ && parent_->HandleAllocated() &&
           GetCapture() == parent_->Handle();
}

void TControl::SetMouseCapture(bool capture) {
    // A control without the capture returns here when asked to release it, and so leaves another's
    // capture alone.
    if (capture == MouseCapture())
        return;
    if (auto* w = As<TWinControl>(this)) {
        if (capture)
            ::SetCapture(w->Handle());
        else
            ReleaseCapture();
        return;
    }
    if (capture) {
        if (parent_ && parent_->HandleAllocated()) {
            g_captureControl = this;
            ::SetCapture(parent_->Handle());
        }
    } else {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns and its
        // handler should find no capturing control.
        g_captureControl = nullptr;
        ReleaseCapture();
    }
}

// --- Painting ---

void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
    if (!isVisible || !parent_ || !parent_->HandleAllocated() || Loading())
        return;
    RECT r = BoundsRect();
    // The last argument asks for erasing; an opaque control skips it, which saves flicker. The
    // rectangle is in the parent's client coordinates.
    InvalidateRect(parent_->Handle(), &r, !isOpaque);
}

void TControl::Invalidate() {
    InvalidateControl(visible_, controlStyle_.Contains(csOpaque));
}

void TControl::Update() {
    if (parent_)
        parent_->Update();
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::BringToFront() {
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    // The end of the list is the front: with A, B, C, bringing A forward gives B, C, A. A windowed
    // control's window is moved to match, without activating it.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    if (auto* w = As<TWinControl>(this); w && w->HandleAllocated())
        SetWindowPos(w->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void TControl::SendToBack() {
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    if (auto* w = As<TWinControl>(this); w && w->HandleAllocated())
        SetWindowPos(w->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

TCustomForm* GetParentForm(TControl* control) {
    // Climbs to the topmost parent, so for a form placed inside another form the outer one is
    // returned.
    while (control && control->Parent())
        control = control->Parent();
    return As<TCustomForm>(control);
}

// --- Published ---

namespace {
const kn::vcl::TNames<TCursor> kCursorNames = {
    {"crDefault", crDefault},   {"crNone", crNone},           {"crArrow", crArrow},
    {"crCross", crCross},       {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
    {"crSizeNS", crSizeNS},     {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
    {"crUpArrow", crUpArrow},   {"crHourGlass", crHourGlass}, {"crNo", crNo},
    {"crAppStart", crAppStart}, {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
    {"crSizeAll", crSizeAll},
};
} // namespace

void TControl::Publish(kn::vcl::TPublished<TControl>& p) {
    using kn::vcl::TValue;
    // The order in which properties are read matters: Color clears ParentColor, and a later
    // ParentColor of true takes the parent's colour again. Caption and Text write the same string,
    // so the later one wins.
    p.Integer("Left", &TControl::SetLeft)
        .Integer("Top", &TControl::SetTop)
        .Integer("Width", &TControl::SetWidth)
        .Integer("Height", &TControl::SetHeight)
        .Enum("Align", &TControl::SetAlign,
              kn::vcl::TNames<TAlign>{{"alNone", alNone},
                                      {"alTop", alTop},
                                      {"alBottom", alBottom},
                                      {"alLeft", alLeft},
                                      {"alRight", alRight},
                                      {"alClient", alClient}})
        .Boolean("Visible", &TControl::SetVisible)
        .Boolean("Enabled", &TControl::SetEnabled)
        .Color("Color", &TControl::SetColor)
        .Boolean("ParentColor", &TControl::SetParentColor)
        .Object("Font", &TControl::Font)
        .Boolean("ParentFont", &TControl::SetParentFont)
        .String("Caption", &TControl::SetCaption)
        .String("Text", &TControl::SetText)
        .String("Hint", &TControl::SetHint)
        .Boolean("ShowHint", &TControl::SetShowHint)
        .Boolean("ParentShowHint", &TControl::SetParentShowHint)
        .Custom("Cursor",
                [](TControl* c, const TValue& v, kn::vcl::TReadContext&) {
                    // A number outside this range, such as 40000, falls through to the exception,
                    // as does an unknown name. The name crHandPoint gives -21.
                    if (v.kind == TValue::Integer && v.integer >= -32768 && v.integer <= 32767) {
                        c->SetCursor(static_cast<TCursor>(v.integer));
                        return;
                    }
                    if (v.kind == TValue::Ident)
                        for (const auto& n : kCursorNames)
                            if (kn::vcl::SameName(v.text, n.first)) {
                                c->SetCursor(n.second);
                                return;
                            }
                    throw kn::vcl::EPropertyFault("Invalid property value");
                })
        .Integer("Tag", &TControl::SetTag)
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnMouseDown", &TControl::OnMouseDown)
        .Event("OnMouseMove", &TControl::OnMouseMove)
        .Event("OnMouseUp", &TControl::OnMouseUp)
        .Event("OnResize", &TControl::OnResize);
}
