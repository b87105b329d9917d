// The ribbon: twelve picture buttons and the zoom slider across the top of
// the frame, the document's file dragged to other programs, the bars' menu,
// and the ribbon's tool tips.

#include <algorithm>
#include <cstring>
#include <string>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AEPlay.h"
#include "audioeditor/core/AESettings.h"
#include "platform/user/Drops.h"

// Draws twelve buttons and a zoom slider, turns mouse actions on them into commands for the frame,
// and shows tips for them. A click goes through Press, which records the button in AERibbon and
// captures the mouse, Move, which redraws it as the pointer leaves and returns, and Release, which
// sends the command. The last button starts a file drag instead. Tips are driven by
// AEToolTipRelay, which is given messages, and by two timers of the tip window. Positions here
// also fix the hit areas, and the order is relied on wherever a button is tested by index.
const AERibbonButton AERibbonButtons[12] = {
    {"stop", 10, 4003, 5103}, {"play", 50, 4001, 5101},     {"playsel", 90, 4004, 5105},
    {"rec", 130, 4002, 5102}, {"mixer", 179, 4021, 5111},   {"fitsel", 220, 5005, 5104},
    {"lissel", 252, 4005, 5106}, {"prevcue", 293, 4008, 5107}, {"cue", 325, 4007, 5108},
    {"nextcue", 357, 4009, 5109}, {"view", 398, 5006, 5110}, {"dd", 439, 0, 5113},
};
// A pressed index of -1 means no button is held. The separate drawnPressed flag says how that
// button looks now, since it pops up while the pointer is off it.
AERibbonState AERibbon;

namespace {

// The first twelve names must keep the order of AERibbonButtons, because DrawButton uses one index
// for both. Entries 12 and 13 are the slider's parts and 15 replaces the record picture.
const char* const kBitmaps[16] = {"stop",    "play", "playsel", "rec",   "mixer",   "fitsel",  "lissel",  "prevcue",
                                  "cue",     "nextcue", "view", "dd",    "scale",   "pointer", "pointer1", "recding"};
// Filled by AELoadRibbonBitmaps and deleted when the ribbon window is destroyed.
HBITMAP gBitmaps[16] = {};
HCURSOR gPreviousCursor = nullptr;

// The first four buttons are 8 pixels wider, and hit testing must allow for it as DrawButton does.
int Extra(int i) {
    return i <= 3 ? 8 : 0;
}

// LineTo leaves out the end point, so callers pass one pixel beyond the last one wanted.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The pen has to be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Draws nothing for a missing bitmap, so painting still works when the pictures are not loaded.
void Blit(HDC dc, HBITMAP bitmap, int x, int y) {
    if (!bitmap)
        return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

void DrawButton(HDC dc, int i, bool pressed) {
    const int x = AERibbonButtons[i].x, k = i <= 3 ? 1 : 0;
    // For button 1, x is 50 and k is 1, so the right edge is 50 + 28 + 8 = 86; for button 4 it is
    // 179 + 28 = 207.
    const int right = x + 28 + 8 * k;
    RECT face = {x - 3, 4, right, 31};
    FillRect(dc, &face, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    SelectObject(dc, black);
    Rectangle(dc, x - 4, 3, right + 1, 32);
    SelectObject(dc, old);
    // Painting the four corners in the background grey makes the frame look rounded.
    for (POINT p : {POINT{x - 4, 3}, POINT{right, 3}, POINT{x - 4, 31}, POINT{right, 31}})
        SetPixel(dc, p.x, p.y, RGB(192, 192, 192));
    // Swapping the light and dark edges makes the button look sunk in; the picture also moves by
    // one pixel right and down.
    const COLORREF light = pressed ? RGB(128, 128, 128) : RGB(255, 255, 255);
    const COLORREF dark = pressed ? RGB(255, 255, 255) : RGB(128, 128, 128);
    Line(dc, x - 3, 30, x - 3, 4, light);
    Line(dc, x - 3, 4, right, 4, light);
    Line(dc, right - 1, 5, right - 1, 31, dark);
    Line(dc, x - 2, 30, right, 30, dark);
    HBITMAP picture = gBitmaps[i];
    if (i == 3 && AERibbon.recordingPicture)
        picture = gBitmaps[15];
    Blit(dc, picture, x + 4 * k + (pressed ? 1 : 0), 6 + (pressed ? 1 : 0));
}

// The scale is drawn first, which wipes out the thumb at its old place, so this alone is enough to
// move it.
void DrawSlider(HDC dc) {
    Blit(dc, gBitmaps[12], 474, 4);
    Blit(dc, gBitmaps[13], AEZoomThumbX, 8);
}

void Paint(HWND hwnd, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    for (int i = 0; i < 12; ++i)
        DrawButton(dc, i, i == AERibbon.pressed && AERibbon.drawnPressed);
    DrawSlider(dc);
    Line(dc, 0, 35, client.right, 35, RGB(0, 0, 0));
    Line(dc, 0, 34, client.right, 34, RGB(128, 128, 128));
    Line(dc, 0, 0, client.right, 0, RGB(255, 255, 255));
    Line(dc, 0, 0, 0, 35, RGB(255, 255, 255));
    if (client.right > 625)
        Line(dc, client.right - 1, 0, client.right - 1, 35, RGB(128, 128, 128));
}

void RedrawButton(HWND hwnd, int i, bool pressed) {
    HDC dc = GetDC(hwnd);
    DrawButton(dc, i, pressed);
    ReleaseDC(hwnd, dc);
}

// Tells which buttons do nothing while sound runs. Play is blocked only during recording, since
// during playback it stops the sound, and record is blocked during playback. Buttons that pass may
// still be ignored by AEPlayCommand.
bool Refused(int i) {
    if (AEPlaying || AERecording) {
        if (i == 4 || i == 5 || i == 7 || i == 9 || i == 10 || i == 11)
            return true;
        if (i == 1 && AERecording)
            return true;
        if (i == 3 && AEPlaying)
            return true;
    }
    return false;
}

bool SliderUsable() {
    const AEDocSlot* d = AEDoc(AECurDoc);
    return !AEPlaying && !AERecording && d && d->hwnd && AEDocFrames(AECurDoc) && !IsIconic(d->hwnd);
}

// Keeps the thumb between 498 and 618 and under the same spot of the pointer. Grabbed at 553 with
// the thumb at 550, the offset is -3: a move to 600 gives 597, and one to 700 gives min(700, 621)
// - 3 = 618.
int ThumbFor(int x) {
    return std::max(498, std::min(x, 618 - AERibbon.dragOffset) + AERibbon.dragOffset);
}

// Turns the thumb position into a zoom that depends on the document's length and window width.
void ApplySlider() {
    const AEDocSlot* d = AEDoc(AECurDoc);
    if (!d || !AEDocFrames(AECurDoc)) {
        AEDisableZoomSlider();
        return;
    }
    AESetZoom(AEZoomFromSliderX(AEZoomThumbX, AEFitZoom(AEDocFrames(AECurDoc), d->viewWidth)));
}

// The window that would take the dragged file: the first enabled ancestor
// of the window under the point that accepts files, unless that is our own
// frame or MDI client.
HWND DropTarget(POINT screen) {
    HWND w = kn::DropTargetAt(screen);
    if (!w || !IsWindowEnabled(w) || w == AEhwndFrame || w == AEhwndMDIClient)
        return nullptr;
    return w;
}

// Gets the drag going once the mouse is down on the last button. The file on disk is what gets
// dropped, so a modified document brings up a question first and an empty one a message; in both
// cases no drag begins.
void StartFileDrag(HWND hwnd) {
    const AEDocSlot* d = AEDoc(AECurDoc);
    if (!d)
        return;
    if (d->modified) {
        const INT_PTR r = AEShowDialog(AEhResources, d->untitled ? "DD1" : "DD", AEhwndFrame, AEDdDlgProc);
        // The mouse button may have been released while the dialog was up, so the press is undone
        // here instead of waiting for Release.
        AERibbon.drawnPressed = false;
        RedrawButton(hwnd, 11, false);
        AERibbon.pressed = -1;
        ReleaseCapture();
        // The dialog's answer picks the command sent to the frame; cancelling gives 0 and sends
        // nothing.
        if (r == IDOK)
            SendMessageA(AEhwndFrame, WM_COMMAND, 1004, 0);
        else if (r == 101)
            SendMessageA(AEhwndFrame, WM_COMMAND, 1005, 0);
        return;
    }
    if (!AEDocFrames(AECurDoc)) {
        AEMsg(2111, MB_ICONEXCLAMATION, 6042, 1, 2);
        AERibbon.drawnPressed = false;
        RedrawButton(hwnd, 11, false);
        AERibbon.pressed = -1;
        ReleaseCapture();
        return;
    }
    AERibbon.fileDrag = true;
    // Taken now, so the drop uses the file of the document that was current when the drag began.
    AERibbon.dragPath = d->path;
}

void Hint(HWND hwnd, int id) {
    if (!AEStatusShown)
        return;
    const std::string text = AEString(id);
    if (!text.empty())
        AESetStatusHint(text);
    // Armed on each call, even if there was no text to show.
    AEArmHintTimer(hwnd);
}

void BarsMenu(HWND hwnd) {
    HMENU menu = CreatePopupMenu();
    struct Item {
        int command, text, checked;
    } items[] = {{5009, 7700, AERibbonShown},     {5010, 7701, AEOverviewShown}, {5011, 7702, AEStatusShown},
                 {5013, 7703, !AEPrefs.toolTipsOff}, {5012, 7704, AESampleInfoShown}};
    for (const Item& i : items)
        AppendMenuA(menu, MF_STRING | (i.checked ? MF_CHECKED : 0), static_cast<UINT_PTR>(i.command),
                    AEString(i.text).c_str());
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 5008, AEString(7705).c_str());
    POINT p{};
    GetCursorPos(&p);
    // The choice is returned instead of being sent as a message. Closing the menu without choosing
    // gives 0, which fails the range test below.
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd, nullptr);
    DestroyMenu(menu);
    if (chosen >= 5008 && chosen <= 5013)
        SendMessageA(AEhwndFrame, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
}

// Begins a button press, a thumb drag or a file drag. The mouse is captured so that Release is
// reached even if the button goes up outside the ribbon.
void Press(HWND hwnd, POINT p) {
    const int hit = AERibbonHitTest(p);
    if (hit == 12) {
        if (!SliderUsable())
            return;
        // On the thumb itself a drag starts and the zoom waits for the release; elsewhere on the
        // scale the thumb jumps to the pointer and the zoom changes at once.
        if (p.x >= AEZoomThumbX && p.x <= AEZoomThumbX + 6 && p.y >= 8 && p.y <= 28) {
            AERibbon.sliderDrag = true;
            AERibbon.dragOffset = AEZoomThumbX - p.x;
            SetCapture(hwnd);
        } else if (p.x >= 495 && p.x <= 625) {
            AERibbon.dragOffset = 0;
            AEZoomThumbX = ThumbFor(p.x);
            InvalidateRect(hwnd, nullptr, FALSE);
            ApplySlider();
        }
        return;
    }
    if (hit < 0 || Refused(hit))
        return;
    AERibbon.pressed = hit;
    AERibbon.drawnPressed = true;
    RedrawButton(hwnd, hit, true);
    SetCapture(hwnd);
    // Decided at the press and kept until the release, so the command sent fits what the user saw
    // when pressing.
    if (hit == 6 && AEPlaying)
        AERibbon.markStarts = !AEMarking;
    if (hit == 11 && AEDocCount)
        StartFileDrag(hwnd);
}

// Ends whatever Press began. A file drag is tested first because it also has a pressed button,
// which must not be treated as a plain click.
void Release(HWND hwnd, POINT p) {
    if (AERibbon.fileDrag) {
        AERibbon.fileDrag = false;
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        if (HWND target = DropTarget(screen))
            if (GetLastActivePopup(target) == target || GetParent(target))
                kn::DropFilesAt(screen, {AERibbon.dragPath});
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        AERibbon.pressed = -1;
        AERibbon.drawnPressed = false;
        RedrawButton(hwnd, 11, false);
        ReleaseCapture();
        return;
    }
    if (AERibbon.sliderDrag) {
        AERibbon.sliderDrag = false;
        ReleaseCapture();
        ApplySlider();
        return;
    }
    const int i = AERibbon.pressed;
    // Nothing is held if the press was refused or was already undone by StartFileDrag or
    // AERibbonMarkReleased.
    if (i < 0)
        return;
    // The state is cleared before the command goes out, since the command may open a dialog or
    // redraw the ribbon.
    AERibbon.pressed = -1;
    AERibbon.drawnPressed = false;
    RedrawButton(hwnd, i, false);
    ReleaseCapture();
    // Letting go outside the button cancels the click.
    if (AERibbonHitTest(p) != i)
        return;
    int command = AERibbonButtons[i].command;
    // Sends 4005 to begin a mark or 4006 to end it, in place of the single command in the table.
    if (i == 6)
        command = AEPlaying && AERibbon.markStarts ? 4005 : 4006;
    if (i == 4 && !AEPrefs.mixer[0])
        return;
    // The file-drag button has command 0 and so sends nothing on a plain click.
    if (command)
        SendMessageA(AEhwndFrame, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void Move(HWND hwnd, POINT p, WPARAM keys) {
    if (AERibbon.fileDrag) {
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        // The cursor shows whether letting go here would find a window to take the file.
        SetCursor(LoadCursorA(AEhInstance, MAKEINTRESOURCEA(DropTarget(screen) ? 14000 : 14001)));
        return;
    }
    const int hit = AERibbonHitTest(p);
    Hint(hwnd, hit == 12 ? 5112 : hit >= 0 ? AERibbonButtons[hit].hint : 5119);
    // A held button follows the pointer, up when outside and down when back; it is redrawn only
    // when that changes.
    if ((keys & MK_LBUTTON) && AERibbon.pressed >= 0) {
        const bool over = hit == AERibbon.pressed;
        if (over != AERibbon.drawnPressed) {
            AERibbon.drawnPressed = over;
            RedrawButton(hwnd, AERibbon.pressed, over);
        }
    }
    // Dragging moves only the picture of the thumb. The zoom is set once, in Release, so the
    // waveform is not redrawn at each step.
    if (AERibbon.sliderDrag && p.y >= 4 && p.y <= 31) {
        AEZoomThumbX = ThumbFor(p.x);
        HDC dc = GetDC(hwnd);
        DrawSlider(dc);
        ReleaseDC(hwnd, dc);
    }
}

} // namespace

// Returns 0 to 11 for a button, 12 for the slider and -1 for neither. Button 1 spans 50 - 4 = 46
// to 50 + 28 + 8 = 86. Where two areas share an edge, as at 46, the lower index wins.
int AERibbonHitTest(POINT p) {
    if (p.y >= 3 && p.y <= 31)
        for (int i = 0; i < 12; ++i)
            if (p.x >= AERibbonButtons[i].x - 4 && p.x <= AERibbonButtons[i].x + 28 + Extra(i))
                return i;
    if (p.x >= 473 && p.x <= 625 && p.y >= 3 && p.y <= 30)
        return 12;
    return -1;
}

// Returns 0 with a message at the first picture that cannot be loaded. Those loaded before it stay
// in the array.
int AELoadRibbonBitmaps() {
    for (int i = 0; i < 16; ++i) {
        gBitmaps[i] = LoadBitmapA(AEhInstance, kBitmaps[i]);
        if (!gBitmaps[i]) {
            AEMsg(2004, MB_ICONEXCLAMATION, 6042, 2, 1);
            return 0;
        }
    }
    return 1;
}

void AEShowRecordingButton(int recording) {
    AERibbon.recordingPicture = recording != 0;
    if (AEhwndRibbon)
        RedrawButton(AEhwndRibbon, 3, false);
}

// Called when playback ends. A mark button still held then pops up and is forgotten, so letting go
// of the mouse sends no command.
void AERibbonMarkReleased() {
    AERibbon.markStarts = true;
    if (AEhwndRibbon && AERibbon.pressed == 6) {
        AERibbon.pressed = -1;
        AERibbon.drawnPressed = false;
        RedrawButton(AEhwndRibbon, 6, false);
    }
}

// Ends with the id of the chosen button, IDOK or 101, and with 0 for Cancel, as StartFileDrag
// expects.
INT_PTR CALLBACK AEDdDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    if (message == WM_INITDIALOG) {
        AEInitDialog(dialog, 1);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == 101) {
            EndDialog(dialog, id);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CALLBACK AERibbonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts keep the sign: with the mouse captured a point left of the window is negative, and
    // -5 would otherwise read as 65531.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_CREATE:
        AEhwndRibbon = hwnd;
        AERibbon.pressed = -1;
        AERibbon.markStarts = true;
        return 0;
    case WM_DESTROY:
        for (HBITMAP& b : gBitmaps)
            if (b) {
                DeleteObject(b);
                b = nullptr;
            }
        AEhwndRibbon = nullptr;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole background itself, so erasing first would only cause flicker.
        return 1;
    case WM_LBUTTONDOWN:
        Press(hwnd, p);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The second click of a fast pair comes as a double click and has to act as a press, or
        // quick clicking would lose every other one. On empty space it posts 5009, the ribbon's
        // own entry in BarsMenu.
        if (AERibbonHitTest(p) >= 0)
            Press(hwnd, p);
        else
            PostMessageA(AEhwndFrame, WM_COMMAND, 5009, 0);
        return 0;
    case WM_LBUTTONUP:
        Release(hwnd, p);
        return 0;
    case WM_MOUSEMOVE:
        Move(hwnd, p, wParam);
        return 0;
    case WM_RBUTTONUP:
        BarsMenu(hwnd);
        return 0;
    case WM_SETCURSOR:
        // Keeps the drag cursor set by Move from being replaced by the window's arrow.
        if (AERibbon.fileDrag)
            return TRUE;
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == 5000) {
            POINT s{};
            GetCursorPos(&s);
            ScreenToClient(hwnd, &s);
            RECT r{};
            GetClientRect(hwnd, &r);
            // The hint goes away only if the pointer has really left the ribbon.
            if (s.x < 0 || s.x > r.right || s.y < 0 || s.y > 36)
                AESetStatusPanesMode();
        }
        return 0;
    default: break;
    }
    (void)gPreviousCursor;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ---- tool tips -----------------------------------------------------------------------------
AEToolTipState AETip;

namespace {

// The first fires once the pointer has rested long enough; the second checks each second whether
// the shown tip still applies.
constexpr UINT kShowTimer = 502, kCheckTimer = 503;

// Checks the pointer again, because it may have left since the timer was set, then sizes the
// window to the text and shows it.
void ShowTip() {
    KillTimer(AEhwndToolTip, kShowTimer);
    POINT cursor{};
    GetCursorPos(&cursor);
    POINT local = cursor;
    if (AEhwndRibbon)
        ScreenToClient(AEhwndRibbon, &local);
    if (!AEhwndRibbon || WindowFromPoint(cursor) != AEhwndRibbon || AERibbonHitTest(local) < 0) {
        AEHideToolTip(1);
        return;
    }
    if (AETip.text.empty())
        AETip.text = AEString(AETip.textId).substr(0, 259);
    HDC dc = GetDC(AEhwndToolTip);
    // Must be the font used in WM_PAINT, or the measured size would not fit the drawn text.
    HGDIOBJ old = SelectObject(dc, AEStatus.font ? AEStatus.font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, AETip.text.c_str(), static_cast<int>(AETip.text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(AEhwndToolTip, dc);
    const int w = size.cx + 4, h = size.cy + 4;
    int x = cursor.x - 2, y = cursor.y + 18;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The inner max keeps the upper bound from falling below zero when the tip is wider than the
    // screen.
    x = std::clamp(x, 0, std::max(0, sw - w));
    // With no room below the pointer, the tip goes above the ribbon instead.
    if (y + h > sh) {
        RECT r{};
        GetWindowRect(AEhwndRibbon, &r);
        y = r.top - h;
    }
    SetWindowPos(AEhwndToolTip, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(AEhwndToolTip, nullptr, TRUE);
    AETip.shown = true;
    // Remembered apart from index, so the check timer can compare the pointer with the button the
    // tip was shown for.
    AETip.shownIndex = AETip.index;
    SetTimer(AEhwndToolTip, kCheckTimer, 1000, nullptr);
}

void Schedule(int index, int group, int textId) {
    // Mouse moves over a button whose tip is already up must not restart the timer.
    if (index == AETip.index && AETip.shown)
        return;
    if (index == AETip.index)
        AEHideToolTip(1);
    else
        AEHideToolTip(!AETip.shown);
    // Set after the hide call, which puts the index back to -1.
    AETip.index = index;
    AETip.text.clear();
    AETip.textId = textId;
    UINT delay = 100;
    if (group != AETip.group) {
        delay = 700;
        AETip.group = group;
    }
    if (AEhwndToolTip)
        SetTimer(AEhwndToolTip, kShowTimer, delay, nullptr);
    AETip.delay = delay;
}

} // namespace

// Stops both timers, so a tip that was waiting will not appear either. A nonzero reset also
// forgets the group, which brings back the long delay for the next tip.
void AEHideToolTip(int reset) {
    if (AEhwndToolTip) {
        KillTimer(AEhwndToolTip, kShowTimer);
        KillTimer(AEhwndToolTip, kCheckTimer);
        if (IsWindowVisible(AEhwndToolTip))
            ShowWindow(AEhwndToolTip, SW_HIDE);
    }
    AETip.shown = false;
    AETip.index = -1;
    if (reset)
        AETip.group = 0;
}

// Must be given the mouse messages meant for the ribbon. A move over a button schedules its tip; a
// held mouse button, a click or a move over another window takes it away.
void AEToolTipRelay(const MSG& msg) {
    if (AEPrefs.toolTipsOff || AEDialogOpen)
        return;
    if (msg.message == WM_MOUSEMOVE) {
        const bool button = (msg.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
        if (button || msg.hwnd != AEhwndRibbon || !AEhwndRibbon) {
            AETip.text.clear();
            AEHideToolTip(1);
            return;
        }
        POINT p = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
        const int hit = AERibbonHitTest(p);
        if (hit < 0)
            AEHideToolTip(0);
        else
            Schedule(hit, 2, 7600 + hit);
    } else if (msg.message == WM_LBUTTONDOWN) {
        AETip.text.clear();
        AEHideToolTip(1);
    }
}

LRESULT CALLBACK AEToolTipWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kShowTimer) {
            ShowTip();
        } else if (wParam == kCheckTimer) {
            POINT cursor{};
            GetCursorPos(&cursor);
            POINT local = cursor;
            ScreenToClient(AEhwndRibbon, &local);
            // A pointer that leaves the program's windows sends no more moves here, so the tip is
            // taken down by this check.
            if (WindowFromPoint(cursor) != AEhwndRibbon || AERibbonHitTest(local) != AETip.shownIndex)
                AEHideToolTip(1);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r{};
        GetClientRect(hwnd, &r);
        HGDIOBJ old = SelectObject(dc, AEStatus.font ? AEStatus.font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextA(dc, AETip.text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        // The tip should never hold the keyboard; wParam is the window that just lost the focus,
        // and it gets it back.
        if (wParam)
            SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
