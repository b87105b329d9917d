#pragma once
// Controls that paint themselves on a canvas: windowed custom controls and
// graphic controls (painted in their parent's window, never focused).

#include <functional>

#include "platform/vcl/controls/TWinControl.h"
#include "platform/vcl/graphics/TCanvas.h"

// The canvas of a control: while it paints, the paint device context;
// otherwise one of its window's (a graphic control's: its parent's, moved
// to the control's corner and cut to its rectangle).
class KN_EXPORT TControlCanvas : public TCanvas {
    VCL_CLASS(TControlCanvas, TCanvas)

    explicit TControlCanvas(TControl* control) : control_(control) {}
    ~TControlCanvas() override;
    // Lets go of a device context the canvas got itself.
    void FreeHandle();
    // Runs a paint on a paint device context, with the control's font and
    // colour; the canvas lets go of the context afterwards, thrown or not.
    void PaintOn(HDC dc, const std::function<void()>& paint);
    TControl* Control() const { return control_; }

protected:
    void CreateHandle() override;

private:
    TControl* control_;
    HWND window_ = nullptr;
    HDC own_ = nullptr;
};

class KN_EXPORT TCustomControl : public TWinControl {
    VCL_CLASS(TCustomControl, TWinControl)

    explicit TCustomControl(TComponent* owner);
    TCanvas* Canvas() { return &canvas_; }

protected:
    virtual void Paint();
    void PaintWindow(HDC dc) override;
    void DestroyHandle() override;

private:
    TControlCanvas canvas_;
};

class KN_EXPORT TGraphicControl : public TControl {
    VCL_CLASS(TGraphicControl, TControl)

    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    TCanvas* Canvas() { return &canvas_; }

protected:
    virtual void Paint();
    void WMPaint(TMessage& m);

private:
    TControlCanvas canvas_;
};
