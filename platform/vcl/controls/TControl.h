#pragma once
// Controls: anything with a place on a parent, a caption, colours and a
// font, that is shown, enabled and clicked. Windowed controls
// (TWinControl) have a platform window; graphic controls are painted by
// their parent and get the parent's mouse messages for their rectangle.

#include <functional>
#include <string>

#include "platform/user/UserTypes.h"
#include "platform/vcl/classes/Sets.h"
#include "platform/vcl/classes/TComponent.h"
#include "platform/vcl/classes/VclMessages.h"
#include "platform/vcl/graphics/TGraphicsObject.h"

class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

// Cursors: 0 the control's default, negative the standard shapes.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

enum TControlStyleItem {
    csAcceptsControls,
    csCaptureMouse,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
    csNoStdEvents,
    csReplicatable
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
    csLButtonDown,
    csClicked,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csCustomPaint,
    csDestroyingHandle
};
using TControlState = TSet<TControlStateItem>;

// The shift state of the keyboard now, and of a mouse message's keys.
KN_EXPORT TShiftState KeyboardShiftState();
KN_EXPORT TShiftState KeysToShiftState(WPARAM keys);

class KN_EXPORT TControl : public TComponent {
    VCL_CLASS(TControl, TComponent)

    explicit TControl(TComponent* owner);

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    bool SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    void SetBoundsRect(const RECT& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
    virtual RECT ClientRect();
    int ClientWidth() { return ClientRect().right; }
    int ClientHeight() { return ClientRect().bottom; }
    void SetClientWidth(int width) { SetClientSize(width, ClientHeight()); }
    void SetClientHeight(int height) { SetClientSize(ClientWidth(), height); }
    virtual void SetClientSize(int width, int height);
    // The screen position of the client area's top-left corner.
    virtual POINT ClientOrigin();
    POINT ClientToScreen(POINT p);
    POINT ScreenToClient(POINT p);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool parentColor);
    TFont* Font() { return &font_; }
    void SetFont(TFont* font) { font_.Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    // Caption and Text are one text.
    virtual std::string Text();
    virtual void SetText(const std::string& text);
    std::string Caption() { return Text(); }
    void SetCaption(const std::string& text) { SetText(text); }

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    // Whether this control's hint shows; ParentShowHint follows the parent.
    bool ShowHint() const;
    void SetShowHint(bool show);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool parent);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle style) { controlStyle_ = style; }
    TControlState ControlState() const { return controlState_; }
    void SetControlState(TControlState state) { controlState_ = state; }

    // Sends a message to the control itself, through its WndProc.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // The message entry: the control's handling of every message it gets.
    virtual void WndProc(TMessage& message);

    virtual void Invalidate();
    virtual void Update();
    void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();
    bool MouseCapture();
    void SetMouseCapture(bool capture);
    // True while this control and its parents up to the form are visible.
    bool IsShowing();

    // For a graphic control: where its pixels are in the parent's window.
    virtual void Click();
    virtual void DblClick();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;

    static void Publish(kn::vcl::TPublished<TControl>& p);

protected:
    void BeforeDestruction() override;
    void Loaded() override;
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Resize();
    virtual void Changed();
    // Called when the size or place changed.
    virtual void BoundsChanged() {}
    // The control's own parts follow a changed font or colour.
    virtual void FontChanged();
    // Graphic controls are repainted by their parent.
    void InvalidateControl(bool isVisible, bool isOpaque);
    void SendCancelMode();
    bool Loading() const { return ComponentState().Contains(csLoading); }
    bool Destroying_() const { return ComponentState().Contains(csDestroying); }

    // Mouse messages of the control, in its client coordinates.
    void WMMouseDown(TMessage& m, TMouseButton button);
    void WMMouseUp(TMessage& m, TMouseButton button);
    void WMLButtonDown(TMessage& m) { WMMouseDown(m, mbLeft); }
    void WMRButtonDown(TMessage& m) { WMMouseDown(m, mbRight); }
    void WMMButtonDown(TMessage& m) { WMMouseDown(m, mbMiddle); }
    void WMLButtonUp(TMessage& m) { WMMouseUp(m, mbLeft); }
    void WMRButtonUp(TMessage& m) { WMMouseUp(m, mbRight); }
    void WMMButtonUp(TMessage& m) { WMMouseUp(m, mbMiddle); }
    void WMLButtonDblClk(TMessage& m);
    void WMRButtonDblClk(TMessage& m);
    void WMMouseMove(TMessage& m);
    void CMParentFontChanged(TMessage& m);
    void CMParentColorChanged(TMessage& m);
    void CMParentShowHintChanged(TMessage& m);
    void CMEnabledChanged(TMessage& m);
    void CMVisibleChanged(TMessage& m);
    void CMColorChanged(TMessage& m);
    void CMFontChanged(TMessage& m);
    void CMTextChanged(TMessage& m);

    std::string text_;

private:
    friend class TWinControl;
    void FontObjectChanged();

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clWindow;
    bool parentColor_ = false;
    TFont font_;
    bool parentFont_ = true;
    bool updatingFont_ = false;
    std::string hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TCursor cursor_ = crDefault;
    TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState controlState_;
};

namespace kn::vcl {
// The graphic control that captured the mouse through its parent, or null.
KN_EXPORT TControl* CaptureControl();
} // namespace kn::vcl

// The form a control is on, or null.
KN_EXPORT TCustomForm* GetParentForm(TControl* control);
// The VCL control of a window, or null.
KN_EXPORT TWinControl* FindControl(HWND window);
