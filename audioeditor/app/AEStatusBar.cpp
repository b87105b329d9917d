// The status bar: the active document's values in eight panes, a hint
// while the mouse is over a control, and the progress of long operations
// (it is the progress window of the editor's progress calls). Its font and
// metrics also serve the sample-information window and the tool tips.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEProgress.h"

// Keeps and paints a one-line window that shows one of three things, chosen by AEStatus.mode:
// progress (0), value panes (1) or a hint (2). AEMeasureStatusBar makes the font and runs the
// layout that the paint routines read, so it has to run before the first paint. The mode and hint
// setters merely invalidate and leave the drawing to WM_PAINT, while the start and steps of an
// operation are drawn at once. A hint is ended through a repeating timer whose ticks post command
// 5000 to the window that armed it.
std::string AEStatusPanes[8];
std::string AEStatusHint;
AEStatusState AEStatus;

namespace {

HPEN gGreyPen = nullptr;
// Receives command 5000 on a timer tick. Null means disarmed, and a tick still waiting in the
// queue is then ignored.
HWND gHintOwner = nullptr;
bool gPanesDrawn = false; // panes drawn since the last progress text

constexpr int kHintTimer = 1001;

int TextWidth(HDC dc, const std::string& text) {
    SIZE s{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
}

void Sunken(HDC dc, int left, int top, int right, int bottom) {
    HGDIOBJ old = SelectObject(dc, gGreyPen ? gGreyPen : GetStockObject(BLACK_PEN));
    MoveToEx(dc, left, bottom, nullptr);
    LineTo(dc, left, top);
    LineTo(dc, right, top);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    LineTo(dc, right, bottom);
    // LineTo leaves out its end point, so aiming one pixel past the corner also colours the pixel
    // at left.
    LineTo(dc, left - 1, bottom);
    SelectObject(dc, old);
}

int TextTop() {
    return AEStatus.textTop;
}

void PaintPanes(HDC dc, const RECT& client) {
    const int top = 2, bottom = AEStatus.height - 3;
    for (const RECT& g : AEStatus.groups)
        Sunken(dc, g.left, top, g.right, bottom);
    Sunken(dc, AEStatus.restLeft, top, client.right - 7, bottom);
    for (int i = 0; i < 8; ++i) {
        RECT r = AEStatus.panes[i];
        r.top = TextTop();
        r.bottom = TextTop() + AEStatus.textRow;
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        TextOutA(dc, r.left, r.top + 1, AEStatusPanes[i].c_str(), static_cast<int>(AEStatusPanes[i].size()));
    }
    // Tells the next AE_PROGRESS_BEGIN that the panes have been on screen since the last
    // operation.
    gPanesDrawn = true;
}

void PaintHint(HDC dc, const RECT& client) {
    const int w = AEStatus.digitWidth;
    Sunken(dc, w + 1, 2, client.right - 7, AEStatus.height - 3);
    RECT text = {2 * w + 1, TextTop(), client.right - 9, TextTop() + AEStatus.textRow};
    FillRect(dc, &text, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    DrawTextA(dc, AEStatusHint.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
}

RECT ProgressBox(const RECT& client) {
    return {6 * AEStatus.digitWidth, 2, client.right - 7, AEStatus.height - 3};
}

// Maps a percentage to an x in the box, 0 to its left edge and 100 to its right edge. With 8-pixel
// digits and a client width of 555, 10 percent gives 48 + 500 * 10 / 100 = 98.
int ProgressX(const RECT& client, int percent) {
    const int w = AEStatus.digitWidth;
    return 6 * w + (client.right - 6 * w - 7) * percent / 100;
}

void PaintProgress(HDC dc, const RECT& client) {
    const RECT box = ProgressBox(client);
    Sunken(dc, box.left, box.top, box.right, box.bottom);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", AEStatus.percent);
    TextOutA(dc, AEStatus.digitWidth, TextTop() + 1, percent, static_cast<int>(std::strlen(percent)));
    TextOutA(dc, 7 * AEStatus.digitWidth, TextTop() + 1, AEStatus.progressText, static_cast<int>(std::strlen(AEStatus.progressText)));
    // The bar is made by inverting after the text is drawn, so the text stays readable where the
    // bar covers it. The limits leave out the frame lines.
    RECT done = {box.left + 1, box.top + 1, ProgressX(client, AEStatus.percent), box.bottom};
    if (done.right > done.left)
        InvertRect(dc, &done);
}

void Paint(HWND hwnd, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    HGDIOBJ font = SelectObject(dc, AEStatus.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    switch (AEStatus.mode) {
    case 0: PaintProgress(dc, client); break;
    case 2: PaintHint(dc, client); break;
    default: PaintPanes(dc, client); break;
    }
    SelectObject(dc, font);
}

void Repaint(bool rightOfFirstDigit) {
    if (!AEhwndStatus)
        return;
    RECT r{};
    GetClientRect(AEhwndStatus, &r);
    // The first digit width is blank in both the panes and the hint, so a switch between those two
    // can leave it untouched.
    if (rightOfFirstDigit)
        r.left = AEStatus.digitWidth;
    InvalidateRect(AEhwndStatus, &r, TRUE);
}

bool MouseOutside(HWND window) {
    // A missing or destroyed window counts as left by the mouse, which lets the hint end.
    if (!window || !IsWindow(window))
        return true;
    POINT p{};
    GetCursorPos(&p);
    RECT r{};
    GetWindowRect(window, &r);
    return !PtInRect(&r, p);
}

LRESULT OnProgress(HWND hwnd, UINT id, LPARAM lParam) {
    HDC dc = nullptr;
    switch (id) {
    case AE_PROGRESS_BEGIN: {
        AESetStatusMode(0);
        AEStatus.percent = 0;
        auto* request = reinterpret_cast<AEProgressRequest*>(lParam);
        std::string text;
        if (request) {
            // A text number replaces the request's own text, and the string is loaded into the
            // caller's structure.
            if (request->textId)
                AELoadString(request->textId, request->text, sizeof request->text);
            text = request->text;
        }
        // String 5151 is added for the first operation after the panes were painted; clearing the
        // flag keeps it off later ones until the panes are painted again.
        if (gPanesDrawn)
            text += AEString(5151);
        gPanesDrawn = false;
        std::snprintf(AEStatus.progressText, sizeof AEStatus.progressText, "%s", text.c_str());
        InvalidateRect(hwnd, nullptr, TRUE);
        // Paints now instead of waiting for the message loop, which may not run during a long
        // operation.
        UpdateWindow(hwnd);
        return 1;
    }
    case AE_PROGRESS_STEP: {
        // The low word is the percentage already drawn, the high word the increase. Start has to
        // match the end of the previous step, because a column inverted twice disappears from the
        // bar: start 10 and added 5 inverts just the columns from 10 to 15 percent.
        const int start = LOWORD(lParam);
        const int added = HIWORD(lParam);
        AEStatus.percent = std::clamp(start + added, 0, 100);
        dc = GetDC(hwnd);
        RECT client{};
        GetClientRect(hwnd, &client);
        HGDIOBJ font = SelectObject(dc, AEStatus.font);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE) ? RGB(192, 192, 192) : RGB(192, 192, 192));
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%", AEStatus.percent);
        // Clears the old number and stops short of the bar's frame, which begins at six digit
        // widths.
        RECT box = {AEStatus.digitWidth, TextTop(), 6 * AEStatus.digitWidth - 1, TextTop() + AEStatus.textRow};
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, AEStatus.digitWidth, TextTop() + 1, percent, static_cast<int>(std::strlen(percent)));
        const RECT b = ProgressBox(client);
        RECT part = {std::max(b.left + 1, ProgressX(client, std::clamp(start, 0, 100))), b.top + 1,
                     ProgressX(client, AEStatus.percent), b.bottom};
        if (part.right > part.left)
            InvertRect(dc, &part);
        SelectObject(dc, font);
        ReleaseDC(hwnd, dc);
        return 1;
    }
    case AE_PROGRESS_END:
        AEStatus.percent = 0;
        AEStatus.mode = 1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 1;
    default: return 0;
    }
}

} // namespace

// Creates the font if there is none, lays the panes out with it and returns the bar height, or 0
// when no font could be made. WM_DESTROY deletes the font, so a later call builds it afresh.
int AEMeasureStatusBar(HINSTANCE) {
    if (!AEStatus.font) {
        LOGFONTA lf{};
        AEStatus.font = CreateFontIndirectA(&lf);
        if (!AEStatus.font) {
            char face[LF_FACESIZE] = {0};
            AELoadString(5400, face, sizeof face);
            HDC screen = GetDC(nullptr);
            // A negative height asks for character height rather than cell height; 10 points at 96
            // dots per inch gives -13.
            const int height = -MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72);
            ReleaseDC(nullptr, screen);
            AEStatus.font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, face);
        }
    }
    if (!AEStatus.font)
        return 0;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, AEStatus.font);
    AEStatusLayout(dc);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return AEStatus.height;
}

// Expects the status font to be selected in dc already, since the sizes are measured with it.
void AEStatusLayout(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int w = 0;
    for (char c = '0'; c <= '9'; ++c)
        w = std::max(w, TextWidth(dc, std::string(1, c)));
    AEStatus.digitWidth = w;
    AEStatus.textHeight = tm.tmHeight;
    AEStatus.leading = tm.tmExternalLeading;
    AEStatus.height = tm.tmHeight + tm.tmExternalLeading + 8;
    // Keeps the text row strictly between the frame lines. A 16-pixel font without leading gives
    // height 24, frame lines at 2 and 21, textTop 3 and textRow 18, so the row fills 3 to 20.
    AEStatus.textTop = (AEStatus.height - tm.tmExternalLeading - tm.tmHeight) / 2 - 1;
    AEStatus.textRow = tm.tmExternalLeading + tm.tmHeight + 2;
    // The widest texts each pane shows.
    char timeFormat[64] = {0};
    AELoadString(1028, timeFormat, sizeof timeFormat);
    char time[64] = {0};
    // A loaded format has to take the same three integers as the built-in one.
    std::snprintf(time, sizeof time, timeFormat[0] ? timeFormat : "%02d:%02d.%03d", 88, 88, 888);
    char rateFormat[64] = {0};
    AELoadString(1006, rateFormat, sizeof rateFormat);
    char rate[64] = {0};
    std::snprintf(rate, sizeof rate, rateFormat[0] ? rateFormat : "%s", "88.888");
    const int timeWidth = TextWidth(dc, time);
    const int widths[8] = {timeWidth,
                           timeWidth,
                           TextWidth(dc, rate),
                           std::max(TextWidth(dc, AEString(1007)), TextWidth(dc, AEString(1008))),
                           std::max(TextWidth(dc, AEString(1004)), TextWidth(dc, AEString(1005))),
                           timeWidth,
                           timeWidth,
                           timeWidth};
    const int groups[3][2] = {{0, 1}, {2, 4}, {5, 7}};
    int x = w;
    // Leaves one digit width inside each frame edge, two between panes and one between groups.
    // With w = 8 and two 60-pixel panes, group 0 runs from 8 to 160, its panes from 16 to 76 and
    // 92 to 152, and group 1 starts at 168.
    for (int g = 0; g < 3; ++g) {
        const int left = x;
        x += w;
        for (int i = groups[g][0]; i <= groups[g][1]; ++i) {
            AEStatus.panes[i] = {x, 0, x + widths[i], 0};
            x += widths[i] + 2 * w;
        }
        x -= w;
        AEStatus.groups[g] = {left, 0, x, 0};
        x += w;
    }
    AEStatus.restLeft = x;
}

// Asking for the panes stops the hint timer even when they are already shown. Entering hint mode
// is refused during playback, so a caller has to check AEStatus.mode afterwards, as
// AESetStatusHint does.
void AESetStatusMode(int mode) {
    if (mode == 1)
        AEDisarmHintTimer();
    if (mode == AEStatus.mode || (mode == 2 && AEPlaying))
        return;
    const bool partial = (mode == 1 && AEStatus.mode == 2) || (mode == 2 && AEStatus.mode == 1);
    AEStatus.mode = mode;
    Repaint(partial);
}

void AESetStatusPanesMode() {
    // Replaces a hint but leaves a running progress display alone.
    if (AEStatus.mode == 2) {
        AEStatusHint.clear();
        AESetStatusMode(1);
    }
}

void AESetStatusHint(const std::string& text) {
    AESetStatusMode(2);
    if (AEStatus.mode != 2)
        return;
    // The mode switch only invalidated the window, so the text is in place before the paint. The
    // repaint below is needed when one hint replaces another, as the mode then does not change.
    AEStatusHint = text.substr(0, 128);
    Repaint(true);
}

int AEStatusInHintMode() {
    return AEStatus.mode == 2;
}

void AEArmHintTimer(HWND window) {
    gHintOwner = window;
    // Setting a timer under the same id restarts its one-second interval, so arming again simply
    // hands the ticks to the new owner.
    if (AEhwndStatus)
        SetTimer(AEhwndStatus, kHintTimer, 1000, nullptr);
}

void AEDisarmHintTimer() {
    if (AEhwndStatus && gHintOwner)
        KillTimer(AEhwndStatus, kHintTimer);
    gHintOwner = nullptr;
}

int AEStatusHelpId(int x) {
    for (int g = 0; g < 3; ++g)
        if (x >= AEStatus.groups[g].left && x <= AEStatus.groups[g].right)
            return 1128 + g;
    return 1301;
}

int AEStatusBarHeight() {
    // Falls back to 22 until the layout has been measured.
    return AEStatus.height > 0 ? AEStatus.height : 22;
}

LRESULT CALLBACK AEStatusBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        AEhwndStatus = hwnd;
        AEStatus.mode = 1;
        gGreyPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        AEProgressAttach(AEhInstance, 1, hwnd, 100);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, kHintTimer);
        AEProgressAttach(AEhInstance, 1, nullptr, 100);
        if (gGreyPen)
            DeleteObject(gGreyPen);
        gGreyPen = nullptr;
        if (AEStatus.font)
            DeleteObject(AEStatus.font);
        AEStatus.font = nullptr;
        AEhwndStatus = nullptr;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_TIMER:
        if (wParam == kHintTimer && gHintOwner)
            PostMessageA(gHintOwner, WM_COMMAND, 5000, 0);
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        // Relies on the step id lying between the begin and end ids.
        if (id >= AE_PROGRESS_BEGIN && id <= AE_PROGRESS_END)
            return OnProgress(hwnd, id, lParam);
        if (id >= 5009 && id <= 5012)
            return SendMessageA(AEhwndFrame, WM_COMMAND, wParam, lParam);
        // When this window owns the timer, its tick arrives here; the hint stays as long as the
        // mouse is over the bar.
        if (id == 5000 && MouseOutside(hwnd))
            AESetStatusPanesMode();
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        PostMessageA(AEhwndFrame, WM_COMMAND, 1007, 0);
        return 0;
    case WM_RBUTTONUP:
        if (AEhwndRibbon)
            PostMessageA(AEhwndRibbon, message, wParam, lParam);
        return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
