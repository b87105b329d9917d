#pragma once
// The image display control: it keeps its own copy of an image, paints it
// at its top-left corner (its colour where there is no image), can draw
// nested dotted focus rectangles over it and reports clicks and mouse
// movement to plain callbacks with a user-data pointer.

#include "converter/engine/image/IMGBasic.h"
#include "platform/vcl/Vcl.h"

namespace framemill {

// Buttons of the mouse callbacks.
constexpr LONG kDisplayLeft = 1;
constexpr LONG kDisplayRight = 2;
constexpr LONG kDisplayMiddle = 4;

using QDisplayClickProc = void (*)(void* data);
using QDisplayButtonProc = void (*)(LONG button, LONG x, LONG y, void* data);
using QDisplayMoveProc = void (*)(LONG x, LONG y, void* data);

class TDisplayControl : public TCustomControl {
    VCL_CLASS(TDisplayControl, TCustomControl)

    explicit TDisplayControl(TComponent* owner);

    Qimg Image;
    QDisplayClickProc OnDisplayClick = nullptr;
    void* OnDisplayClickData = nullptr;
    QDisplayButtonProc OnDisplayMouseDown = nullptr;
    void* OnDisplayMouseDownData = nullptr;
    QDisplayMoveProc OnDisplayMouseMove = nullptr;
    void* OnDisplayMouseMoveData = nullptr;
    QDisplayButtonProc OnDisplayMouseUp = nullptr;
    void* OnDisplayMouseUpData = nullptr;
    bool FocusOn = false;
    RECT FocusRect{};
    LONG FocusWidth = 0;

protected:
    void Paint() override;
    void Click() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void BeforeDestruction() override;
};

// True when the image is assigned and has a positive width and height.
bool IsImgValid(const Qimg& image);
// A display on the panel (its owner and parent), opaque, black, empty.
TDisplayControl* Display_Create_VCL(TWinControl* panel, LONG left, LONG top, LONG width, LONG height);
// These do nothing for a null control.
void Display_SetBounds(TDisplayControl* control, LONG left, LONG top, LONG width, LONG height);
void Display_SetColor(TDisplayControl* control, TColor colour);
// A copy of the image, shown.
void Display_ShowImg(TDisplayControl* control, const Qimg& image);
void Display_DrawFocusRect(TDisplayControl* control, const RECT& rect, bool on, LONG width);
void _Display_ReleaseImage(TDisplayControl* control);
void Display_Free(TDisplayControl*& control);

} // namespace framemill
