/*
 * Shows a text in a small topmost popup near a point without taking the activation, and hides it
 * again while keeping the window for the next hint.
 */
#include "platform/vcl/forms/THintWindow.h"

#include <algorithm>

#include "platform/gdi/Text.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/vcl/forms/TScreen.h"

VCL_DEFINE_CLASS(THintWindow, TCustomControl)

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    TControl::SetVisible(false);
    SetColor(clInfoBk);
    SetParentFont(false);
    Font()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p) {
    TCustomControl::CreateParams(p);
    p.Style = WS_POPUP | WS_BORDER;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    p.WndParent = nullptr;
    p.WindowClass.style |= CS_SAVEBITS;
}

void THintWindow::ActivateHint(POINT at, const std::string& text) {
    SetText(text);
    HandleNeeded();
    // Measured with the font the hint is drawn in, so the box fits the text.
    Canvas()->SetFont(Font());
    SIZE size = Canvas()->TextExtent(text);
    int w = size.cx + 8, h = size.cy + 4;
    // Stay on the screen.
    if (at.x + w > Screen->Width())
        at.x = std::max(0, Screen->Width() - w);
    // A hint that would pass the bottom edge goes above the point instead: at 1070 on a 1080
    // screen, a height of 20 gives 1070 - 20 - 24 = 1026.
    if (at.y + h > Screen->Height())
        at.y = std::max(0, static_cast<int>(at.y) - h - 24);
    SetBounds(at.x, at.y, w, h);
    SetWindowPos(Handle(), HWND_TOPMOST, at.x, at.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
}

void THintWindow::ReleaseHint() {
    if (HandleAllocated() && IsWindowVisible(Handle()))
        ShowWindow(Handle(), SW_HIDE);
}

bool THintWindow::Shown() {
    return HandleAllocated() && IsWindowVisible(Handle());
}

void THintWindow::Paint() {
    RECT r = ClientRect();
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
    // Lets the text leave the filled background untouched.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextOut(3, 1, Text());
}
