/*
 * Gives controls a canvas and calls their Paint with it. During a paint the canvas borrows the
 * caller's device context through PaintOn; at other times CreateHandle gets one from the window,
 * which FreeHandle must give back.
 */
#include "platform/vcl/controls/TCustomControl.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Regions.h"
#include "platform/user/Paint.h"

VCL_DEFINE_CLASS(TControlCanvas, TCanvas)
VCL_DEFINE_CLASS(TCustomControl, TWinControl)
VCL_DEFINE_CLASS(TGraphicControl, TControl, {WM_PAINT, &TGraphicControl::WMPaint})

TControlCanvas::~TControlCanvas() {
    FreeHandle();
}

void TControlCanvas::CreateHandle() {
    FreeHandle();
    if (auto* w = As<TWinControl>(control_)) {
        if (!w->HandleAllocated())
            return;
        window_ = w->Handle();
        own_ = GetDC(window_);
    } else if (control_ && control_->Parent() && control_->Parent()->HandleAllocated()) {
        window_ = control_->Parent()->Handle();
        own_ = GetDC(window_);
        // The origin moves first, since the clip rectangle is in logical coordinates. For a
        // control at (30, 40), drawing at (0, 0) then lands on (30, 40) of the parent.
        SetViewportOrgEx(own_, control_->Left(), control_->Top(), nullptr);
        IntersectClipRect(own_, 0, 0, control_->Width(), control_->Height());
    }
    if (own_)
        SetHandle(own_);
}

void TControlCanvas::FreeHandle() {
    if (!own_)
        return;
    HDC dc = own_;
    own_ = nullptr;
    SetHandle(nullptr);
    ReleaseDC(window_, dc);
    window_ = nullptr;
}

void TControlCanvas::PaintOn(HDC dc, const std::function<void()>& paint) {
    // The canvas's own context is released first. The one passed in is not stored in own_, so
    // FreeHandle never releases it; it stays the caller's.
    FreeHandle();
    SetHandle(dc);
    SetFont(control_->Font());
    Brush()->SetColor(control_->Color());
    try {
        paint();
    } catch (...) {
        SetHandle(nullptr);
        throw;
    }
    SetHandle(nullptr);
}

// --- TCustomControl ---

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(this) {}

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(HDC dc) {
    canvas_.PaintOn(dc, [this] { Paint(); });
}

void TCustomControl::DestroyHandle() {
    // The context belongs to the window, so it is released while the window still exists.
    canvas_.FreeHandle();
    TWinControl::DestroyHandle();
}

// --- TGraphicControl ---

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(this) {}

TGraphicControl::~TGraphicControl() {
    canvas_.FreeHandle();
}

void TGraphicControl::Paint() {}

void TGraphicControl::WMPaint(TMessage& m) {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    if (!dc)
        return;
    canvas_.PaintOn(dc, [this] { Paint(); });
}
