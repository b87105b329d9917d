/*
 * Shows an image in a window control, with an optional focus frame, and hands clicks and mouse
 * events to callbacks together with the data stored beside each. The Display functions only change
 * the control's state and invalidate it; the drawing follows in Paint. Those that take a control
 * do nothing when it is null. The control frees its image when it is destroyed.
 */
#include "converter/engine/ui/CtlDisplay.h"

#include "converter/engine/image/ImgDisplay.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TDisplayControl, TCustomControl)

namespace {

LONG ButtonCode(TMouseButton button) {
    switch (button) {
    case mbRight:
        return kDisplayRight;
    case mbMiddle:
        return kDisplayMiddle;
    // Any button other than right or middle is reported as the left one.
    default:
        return kDisplayLeft;
    }
}

} // namespace

TDisplayControl::TDisplayControl(TComponent* owner) : TCustomControl(owner) {
    TControlStyle style = ControlStyle();
    // Tells the VCL that the control fills its own area, so what lies behind it is not drawn
    // first.
    style << csOpaque;
    SetControlStyle(style);
}

void TDisplayControl::BeforeDestruction() {
    // Also reached through Display_Free, which has released the image already.
    ImgFree(Image);
    TCustomControl::BeforeDestruction();
}

bool IsImgValid(const Qimg& image) {
    return ImgAssigned(image) && image.Width > 0 && image.Height > 0;
}

void TDisplayControl::Paint() {
    HDC dc = Canvas()->Handle();
    if (IsImgValid(Image)) {
        // 8-bit pixels are indices into the palette, so it has to be in the device context before
        // they are drawn.
        if (Image.BitsPerPixel == 8)
            PalPut(Image.Palette, dc);
        ImgPut(Image, dc, 0, 0);
    } else {
        ClearDC(dc, 0, 0, Width(), Height(), ColorToRGB(Color()));
    }
    // Each pass draws one pixel further out: a width of 3 around (10, 10, 20, 20) ends with (8, 8,
    // 22, 22).
    if (FocusOn)
        for (LONG i = 0; i < FocusWidth; ++i) {
            RECT r{FocusRect.left - static_cast<int>(i), FocusRect.top - static_cast<int>(i),
                   FocusRect.right + static_cast<int>(i), FocusRect.bottom + static_cast<int>(i)};
            Canvas()->DrawFocusRect(r);
        }
}

void TDisplayControl::Click() {
    TCustomControl::Click();
    if (OnDisplayClick)
        OnDisplayClick(OnDisplayClickData);
}

void TDisplayControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (OnDisplayMouseDown)
        OnDisplayMouseDown(ButtonCode(button), x, y, OnDisplayMouseDownData);
}

void TDisplayControl::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (OnDisplayMouseMove)
        OnDisplayMouseMove(x, y, OnDisplayMouseMoveData);
}

void TDisplayControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (OnDisplayMouseUp)
        OnDisplayMouseUp(ButtonCode(button), x, y, OnDisplayMouseUpData);
}

TDisplayControl* Display_Create_VCL(TWinControl* panel, LONG left, LONG top, LONG width, LONG height) {
    // The panel becomes owner as well as parent, so it destroys the control if Display_Free has
    // not done so before.
    auto* control = new TDisplayControl(panel);
    control->SetParent(panel);
    control->SetColor(clBlack);
    Display_SetBounds(control, left, top, width, height);
    control->Invalidate();
    return control;
}

void Display_SetBounds(TDisplayControl* control, LONG left, LONG top, LONG width, LONG height) {
    if (control)
        control->SetBounds(left, top, width, height);
}

void Display_SetColor(TDisplayControl* control, TColor colour) {
    if (control)
        control->SetColor(colour);
}

void Display_ShowImg(TDisplayControl* control, const Qimg& image) {
    if (!control)
        return;
    // An image without pixels leaves the display in its colour.
    if (IsImgValid(image))
        ImgCopy(image, control->Image);
    else
        ImgFree(control->Image);
    control->SetVisible(true);
    control->Invalidate();
}

void Display_DrawFocusRect(TDisplayControl* control, const RECT& rect, bool on, LONG width) {
    if (!control)
        return;
    control->FocusOn = on;
    // Switching the frame off keeps the last rectangle and width and ignores the ones passed.
    if (on) {
        control->FocusRect = rect;
        control->FocusWidth = width;
    }
    control->Invalidate();
}

void _Display_ReleaseImage(TDisplayControl* control) {
    if (control)
        ImgFree(control->Image);
}

void Display_Free(TDisplayControl*& control) {
    if (!control)
        return;
    _Display_ReleaseImage(control);
    // Sets the caller's pointer to null, so a second call does nothing.
    FreeAndNil(control);
}

} // namespace framemill
