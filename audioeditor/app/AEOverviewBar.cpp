// The overview bar: the whole sound of the active document as a small peak
// picture with its selection, cue marks and position line, and the view
// frame that shows, moves and sizes the part the waveform view shows.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEOverview.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AESettings.h"

// Two windows work together here: the bar paints the sound and turns mouse input into caret and
// selection changes, and its child, this frame, drags out a new view. Both read and write the
// current document's slot and convert between pixels and sample frames with the metrics in AEOv.
// Those metrics must be laid out for the document's length and the bar's width before anything is
// painted or converted. PaintBar draws the picture for both windows, so a change has to invalidate
// both. A finished frame drag scrolls or resizes the waveform view, and the frame is then placed
// again from the view that results.
HWND AEhwndViewFrame = nullptr;

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(116, 116, 116);

// The x of the position line as PaintBar last drew it; AEOverviewLineX hands it out.
int gLineX = 0;
int gDragging = 0;
// The number of peak entries at the last build for each document. It is indexed by slot number,
// and as slot 0 stands for no document the array has one element more than there are documents.
int gBuiltEntries[AE_MAX_DOCS + 1] = {};
HCURSOR gSelectCursor = nullptr; // the cursor to restore while the edge cursor shows

// The rectangle and the last point are in the bar's client coordinates, not the frame's own, and
// have meaning while the state is 1 to 3. State 0 is idle.
struct FrameDrag {
    int state = 0; // 1 move, 2 left border, 3 right border, 4 forwarded to the bar
    RECT rect{};
    POINT last{};
    bool focusDrawn = false;
} gFrame;

// Gives the current document only if it has a window, so callers may use its window handle without
// a further test.
AEDocSlot* Active() {
    AEDocSlot* d = AEDoc(AECurDoc);
    return d && d->hwnd ? d : nullptr;
}

// LineTo leaves out the end point, so callers pass one pixel beyond the last they want: from 4 to
// 30 paints 4 to 29.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The bevel runs down x 8, which is why the picture's first column lies at 9 throughout this code.
void Bevel(HDC dc, const RECT& client) {
    const int right = client.right - 9, bottom = client.bottom - 5;
    Line(dc, 0, 0, client.right, 0, kWhite);
    Line(dc, 0, 0, 0, client.bottom, kWhite);
    Line(dc, 8, bottom, 8, 3, kGrey);
    Line(dc, 8, 3, right, 3, kGrey);
    Line(dc, right, 3, right, bottom, kWhite);
    Line(dc, right, bottom, 7, bottom, kWhite);
}

// Scales the caret by the whole length, in 64 bits so that the product cannot overflow. At frame
// 50000 of 100000 with a width of 500 the result is 259. An empty document gives the left edge.
int CaretX(const AEDocSlot* d, DWORD frames) {
    if (!frames)
        return 9;
    const LONGLONG x = 9 + static_cast<LONGLONG>(d->caret) * AEOv.width / frames;
    return static_cast<int>(std::clamp<LONGLONG>(x, 0, AEOv.width + 9));
}

// Goes from a sample frame to its column: with 100 frames to a column, frame 250 falls into column
// 2, drawn at x 11. MouseFrame goes the other way and returns the first frame of the column, here
// 200.
int FrameX(LONGLONG frame) {
    return static_cast<int>(frame / AEOv.framesPerColumn) + 9;
}

void DrawCueMark(HDC dc, const AEDocSlot* d, int index) {
    const int k = std::clamp(static_cast<int>(d->cuePos[index] / AEOv.framesPerColumn), 0, AEOv.width);
    // The stem is left out where the cue sits on the caret, because the red position line is drawn
    // there.
    if (d->cuePos[index] != d->caret)
        Line(dc, k + 9, 4, k + 9, 30, kBlue);
    // Draws a small flag of three columns, 4, 3 and 2 pixels high, and cuts it off at the right
    // edge of the picture.
    for (int i = 0; i < 3; ++i) {
        const int x = k + 10 + i;
        if (x > AEOv.width + 9)
            break;
        Line(dc, x, 26 + i, x, 30, kBlue);
    }
}

void DrawColumns(HDC dc, int slot, const AEBufferRec* b) {
    const SHORT* cache = AELockOverviewPeaks(slot);
    if (!cache)
        return;
    const int bits = b->format.wBitsPerSample;
    // A sound too short to be scaled gets one column per frame, so it fills only part of the
    // width.
    const int columns = AEOv.scaled ? AEOv.width : static_cast<int>(b->frames);
    for (int j = 0; j < columns; ++j) {
        const int e = AEOverviewColumnEntry(j, b->frames);
        // Each entry is a pair of neighbouring values. They are put in order after conversion,
        // since the drawing below relies on lo being the smaller.
        int lo = AEOverviewOffset(cache[2 * e], bits), hi = AEOverviewOffset(cache[2 * e + 1], bits);
        if (lo > hi)
            std::swap(lo, hi);
        const int x = 9 + j;
        // Draws a blue pixel at each end and white between. With lo at -5 and hi at 5 the blue
        // pixels are at y 21 and 12, with white from 20 to 13. When hi is lo plus 1, both ends
        // fall on the same pixel, so one is enough.
        if (lo < hi - 1) {
            SetPixel(dc, x, 16 - lo, kBlue);
            for (int y = 16 - lo - 1; y > 17 - hi; --y)
                SetPixel(dc, x, y, kWhite);
            SetPixel(dc, x, 17 - hi, kBlue);
        } else {
            SetPixel(dc, x, 16 - lo, kBlue);
        }
    }
    AEUnlockOverviewPeaks(slot);
}

void InvertSelection(HDC dc, const AEDocSlot* d, const RECT& client) {
    // A negative start means that there is no selection.
    if (d->selStart < 0)
        return;
    // During a drag the end may lie before the start, so the two are sorted here instead of being
    // assumed in order.
    const LONG a = std::min(d->selStart, d->selEnd), z = std::max(d->selStart, d->selEnd);
    RECT r = {FrameX(a), 4, std::min(FrameX(z), AEOv.width + 9), client.bottom - 5};
    // A selection narrower than one column still shows as one inverted pixel column.
    if (r.right <= r.left)
        r.right = r.left + 1;
    InvertRect(dc, &r);
}

// Paints everything from the current document, rebuilding the peak cache first if needed. The view
// frame calls it too, with a shifted origin, and then still passes the bar's window, because the
// layout depends on the bar's client size.
void PaintBar(HWND hwnd, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    Bevel(dc, client);
    AEDocSlot* d = Active();
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!d || !b || b->frames == 0)
        return;
    // The cache is rebuilt when it is missing, marked dirty or made for another number of entries.
    // In the last case the changed-from mark is reset to -1 before the build.
    if (!d->ovPeaks || d->ovDirty || gBuiltEntries[AECurDoc] != AEOverviewEntries(b->frames)) {
        if (gBuiltEntries[AECurDoc] != AEOverviewEntries(b->frames))
            d->ovChangedFrom = -1;
        // On failure the bar stays without a picture. The recorded entry count is not updated
        // either.
        if (!AEBuildOverviewPeaks(AECurDoc, AEPrefs.exactPeaks))
            return;
        gBuiltEntries[AECurDoc] = AEOverviewEntries(b->frames);
    }
    DrawColumns(dc, AECurDoc, b);
    // The order matters: the inversion comes before the cue marks and the position line, so those
    // keep their own colours inside a selection.
    InvertSelection(dc, d, client);
    for (int i = 0; i < d->cueCount; ++i)
        DrawCueMark(dc, d, i);
    const int x = CaretX(d, b->frames);
    // CaretX can return one pixel past the last column, so the line is held at that column.
    gLineX = std::min(x, AEOv.width + 8);
    Line(dc, gLineX, 4, gLineX, client.bottom - 4, kRed);
}

// The bar and the view frame, which shows the bar's picture inside its border.
void InvalidateBar() {
    if (AEhwndOverview)
        InvalidateRect(AEhwndOverview, nullptr, FALSE);
    if (AEhwndViewFrame)
        InvalidateRect(AEhwndViewFrame, nullptr, FALSE);
}

void Relayout() {
    if (!AEhwndOverview)
        return;
    RECT client{};
    GetClientRect(AEhwndOverview, &client);
    // The metrics are computed before the frame is placed, since its position is worked out from
    // the new layout.
    AEOverviewLayoutFor(AEDocFrames(AECurDoc), client.right);
    AEPlaceViewFrame(0);
}

LONGLONG MouseFrame(int x) {
    const DWORD frames = AEDocFrames(AECurDoc);
    // The difference is negative left of the picture, and the clamp turns that into frame 0. With
    // 100 frames to a column, x 59 gives frame 5000. The upper limit is the last frame, not the
    // length.
    const LONGLONG f = static_cast<LONGLONG>(std::floor((x - 9) * static_cast<double>(AEOv.framesPerColumn)));
    return std::clamp<LONGLONG>(f, 0, frames ? frames - 1 : 0);
}

// A cue whose mark lies within 4 pixels of x, -1 none (snapping on).
int SnapCue(const AEDocSlot* d, int x) {
    if (!AEPrefs.snapToCues)
        return -1;
    // The first cue in list order within reach is taken, even if a later one lies nearer.
    for (int i = 0; i < d->cueCount; ++i)
        if (std::abs(FrameX(d->cuePos[i]) - x) <= 4)
            return i;
    return -1;
}

// Playing and recording block the mouse. A true result also promises an active document with at
// least one frame, which callers use without testing again.
bool MouseAllowed() {
    return AEAppActive && !AEPlaying && !AERecording && Active() && AEDocFrames(AECurDoc) > 0;
}

bool NearSelectionEdge(const AEDocSlot* d, LONGLONG frame) {
    if (d->selStart < 0)
        return false;
    // The reach is two columns on either side, so in sample frames it grows with the scale: 200
    // frames at 100 to a column.
    const double reach = 2.0 * AEOv.framesPerColumn;
    return std::abs(frame - d->selStart) <= reach || std::abs(frame - d->selEnd) <= reach;
}

void RefreshViewAndPanes() {
    if (HWND wave = AEWaveWindow(AECurDoc))
        InvalidateRect(wave, nullptr, TRUE);
    AEShowDocStatus(AECurDoc);
}

// A press sets the fixed end of the selection, moves drag the other end together with the caret,
// and the release snaps, sorts and stores the result. Between press and release selStart may
// therefore be larger than selEnd.
void BarMouse(HWND hwnd, UINT message, POINT p) {
    AEDocSlot* d = Active();
    if (!d) {
        if (message == WM_MOUSEMOVE && AEhwndStatus) {
            AESetStatusHint(AEString(12009));
            AEArmHintTimer(hwnd);
        }
        return;
    }
    if (!MouseAllowed())
        return;
    const LONG last = static_cast<LONG>(AEDocFrames(AECurDoc)) - 1;
    switch (message) {
    case WM_LBUTTONDOWN: {
        if (p.x < 9 || p.x >= AEOv.width + 11)
            return;
        const int cue = SnapCue(d, p.x);
        const LONG target = cue >= 0 ? d->cuePos[cue] : static_cast<LONG>(MouseFrame(p.x));
        d->caret = target;
        const double reach = 2.0 * AEOv.framesPerColumn;
        // Pressing near an edge picks up the old selection. The drag always moves selEnd, so near
        // the start the two are swapped: 1000 to 5000 becomes 5000 to 1000, and 5000 stays fixed.
        // Elsewhere a new, empty selection begins at the target.
        if (d->selStart >= 0 && std::abs(target - d->selStart) <= reach) {
            std::swap(d->selStart, d->selEnd);
        } else if (d->selStart >= 0 && std::abs(target - d->selEnd) <= reach) {
            // drag from the end
        } else {
            d->selStart = d->selEnd = target;
        }
        // With the capture, moves and the release still arrive when the pointer has left the bar.
        SetCapture(hwnd);
        gDragging = 1;
        InvalidateBar();
        AERedrawCaret();
        RefreshViewAndPanes();
        break;
    }
    case WM_MOUSEMOVE:
        if (gDragging) {
            const LONG position = static_cast<LONG>(MouseFrame(p.x));
            d->selEnd = d->caret = std::clamp<LONG>(position, 0, last);
            InvalidateBar();
            RefreshViewAndPanes();
        } else {
            const bool edge = NearSelectionEdge(d, MouseFrame(p.x));
            // The saved cursor doubles as the flag that the edge cursor is showing, so the cursor
            // is changed only on crossing the boundary.
            if (edge && !gSelectCursor) {
                gSelectCursor = SetCursor(AEDraw.selectCursor);
            } else if (!edge && gSelectCursor) {
                SetCursor(gSelectCursor);
                gSelectCursor = nullptr;
            }
            if (AEStatusShown) {
                AESetStatusHint(AEString(edge ? 12010 : 12009));
                AEArmHintTimer(hwnd);
            }
        }
        break;
    case WM_LBUTTONUP: {
        // A release without a press that began a drag here is ignored.
        if (!gDragging)
            return;
        gDragging = 0;
        ReleaseCapture();
        const int x = std::clamp(static_cast<int>(p.x), 9, AEOv.width + 9);
        const int cue = SnapCue(d, x);
        // A column stands for its first frame, so the final frame could often not be reached by
        // position. The pixel just past the picture therefore means the last frame.
        LONG target = cue >= 0 ? d->cuePos[cue] : (x == AEOv.width + 9 ? last : static_cast<LONG>(MouseFrame(x)));
        target = std::clamp<LONG>(target, 0, last);
        d->caret = target;
        d->selEnd = target;
        // Restores the rule that the start does not lie after the end.
        if (d->selEnd < d->selStart)
            std::swap(d->selStart, d->selEnd);
        // A click without a drag leaves both ends equal. That counts as no selection, stored as a
        // start of -1 and an end of 0.
        if (d->selStart == d->selEnd) {
            d->selStart = -1;
            d->selEnd = 0;
        }
        InvalidateBar();
        RefreshViewAndPanes();
        AEUpdateTopMenus();
        break;
    }
    case WM_LBUTTONDBLCLK:
        // The band covers the same rows as the cue marks, 4 to 29.
        if (p.y >= 4 && p.y <= 29)
            PostMessageA(AEhwndFrame, WM_COMMAND, 2150, 0);
        break;
    case WM_RBUTTONDOWN:
        if (d->selStart >= 0 && !gDragging) {
            PostMessageA(AEhwndFrame, WM_COMMAND, 2160, 0);
            if (gSelectCursor) {
                SetCursor(gSelectCursor);
                gSelectCursor = nullptr;
            }
        }
        break;
    default: break;
    }
}

// ---- the view frame ---------------------------------------------------------------------
void DrawFocus(bool on) {
    // DrawFocusRect inverts pixels, so drawing the same rectangle again erases it. The flag keeps
    // the two calls paired, and the rectangle must not change while the outline is showing.
    if (gFrame.focusDrawn == on || !AEhwndOverview)
        return;
    HDC dc = GetDC(AEhwndOverview);
    DrawFocusRect(dc, &gFrame.rect);
    ReleaseDC(AEhwndOverview, dc);
    gFrame.focusDrawn = on;
}

void PaintFrame(HWND hwnd, HDC dc) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const int w = r.right, h = r.bottom;
    // The outline, the green border three pixels wide and the inner outline.
    Line(dc, 0, h - 1, 0, 0, kWhite);
    Line(dc, 0, 0, w, 0, kWhite);
    Line(dc, w - 1, 0, w - 1, h, kGrey);
    Line(dc, 0, h - 1, w, h - 1, kGrey);
    // The bands lie inside the outer outline and overlap at the corners. The inner outline is
    // drawn after them, on the rows and columns next to the green.
    RECT band[] = {{1, 1, w - 1, 4}, {1, h - 4, w - 1, h - 1}, {1, 1, 4, h - 1}, {w - 4, 1, w - 1, h - 1}};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    for (const RECT& b : band)
        FillRect(dc, &b, green);
    DeleteObject(green);
    Line(dc, 4, h - 5, 4, 4, kWhite);
    Line(dc, 4, 4, w - 4, 4, kWhite);
    Line(dc, w - 5, 4, w - 5, h - 4, kGrey);
    Line(dc, 4, h - 5, w - 4, h - 5, kGrey);
}

LRESULT CALLBACK ViewFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts keep the sign, because coordinates can be negative while the mouse is captured.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (AEhwndOverview && AEOverviewShown) {
            // The inside is the bar's own picture.
            RECT r{};
            GetWindowRect(hwnd, &r);
            MapWindowPoints(nullptr, AEhwndOverview, reinterpret_cast<POINT*>(&r), 2);
            POINT old{};
            // Shifts the origin so that the part of the bar lying under the frame lands at the
            // frame's own corner. With the frame at x 100, the bar's column at 100 is drawn at 0.
            // The origin is restored before the border is drawn in the frame's own coordinates.
            SetViewportOrgEx(dc, -r.left, -r.top, &old);
            PaintBar(AEhwndOverview, dc);
            SetViewportOrgEx(dc, old.x, old.y, nullptr);
        }
        PaintFrame(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        if (!MouseAllowed())
            return 0;
        AEDocSlot* d = Active();
        if (IsIconic(d->hwnd))
            return 0;
        RECT r{};
        GetClientRect(hwnd, &r);
        // A press within about 5 pixels of a side sizes the frame by that side, and anywhere else
        // it moves the frame.
        gFrame.state = p.x <= 5 ? 2 : (p.x >= r.right - 5 ? 3 : 1);
        // The window itself stays where it is during the drag. Only this copy of its rectangle
        // moves, shown as a focus outline on the bar.
        GetWindowRect(hwnd, &gFrame.rect);
        MapWindowPoints(nullptr, AEhwndOverview, reinterpret_cast<POINT*>(&gFrame.rect), 2);
        gFrame.last = p;
        ClientToScreen(hwnd, &gFrame.last);
        ScreenToClient(AEhwndOverview, &gFrame.last);
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (gFrame.state < 1 || gFrame.state > 3) {
            RECT r{};
            GetClientRect(hwnd, &r);
            if (MouseAllowed() && AEStatusShown) {
                const bool border = p.x <= 5 || p.x >= r.right - 5;
                if (border)
                    SetCursor(LoadCursorA(AEhInstance, "MOVEBORDER"));
                AESetStatusHint(AEString(border ? 12008 : 12007));
                AEArmHintTimer(hwnd);
            }
            return 0;
        }
        POINT b = p;
        ClientToScreen(hwnd, &b);
        ScreenToClient(AEhwndOverview, &b);
        RECT client{};
        GetClientRect(AEhwndOverview, &client);
        // The outline is erased before the rectangle changes, as DrawFocus requires.
        DrawFocus(false);
        int dx = b.x - gFrame.last.x;
        const int wanted = dx;
        RECT& r = gFrame.rect;
        if (gFrame.state == 1) {
            // Moving keeps 3 pixels free at both ends of the bar. In a bar 500 wide, a frame from
            // 100 to 200 may shift by -97 to 297.
            dx = std::clamp(dx, static_cast<int>(3 - r.left), static_cast<int>(client.right - 3 - r.right));
            OffsetRect(&r, dx, 0);
        } else if (gFrame.state == 2) {
            // Sizing also keeps the frame at least 10 pixels wide, so the left side of that same
            // frame may move by -97 to 90.
            dx = std::clamp(dx, static_cast<int>(3 - r.left), static_cast<int>(r.right - 10 - r.left));
            r.left += dx;
        } else {
            dx = std::clamp(dx, static_cast<int>(r.left + 10 - r.right), static_cast<int>(client.right - 3 - r.right));
            r.right += dx;
        }
        DrawFocus(true);
        // When the limit cut the movement short, the pointer is set back to where it still holds
        // the frame. Without that it would drift away from the border, and turning back would move
        // the frame at once.
        if (dx == wanted) {
            gFrame.last = b;
        } else {
            gFrame.last.x += dx;
            POINT back = gFrame.last;
            ClientToScreen(AEhwndOverview, &back);
            SetCursorPos(back.x, back.y);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (gFrame.state < 1 || gFrame.state > 3)
            return 0;
        DrawFocus(false);
        ReleaseCapture();
        const int state = gFrame.state;
        // Cleared before any message is sent, so mouse moves handled meanwhile no longer count as
        // a drag.
        gFrame.state = 0;
        AEDocSlot* d = Active();
        if (!d)
            return 0;
        RECT old{};
        GetWindowRect(hwnd, &old);
        MapWindowPoints(nullptr, AEhwndOverview, reinterpret_cast<POINT*>(&old), 2);
        if (state == 1) {
            // The distance between the old and new right sides becomes a scroll position, which
            // travels in the high 16 bits of the parameter. The message is sent, so the view has
            // handled it when the frame is placed again below.
            const int position = AEViewFrameScroll(AECurDoc, old.right, gFrame.rect.right);
            SendMessageA(d->hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
            AEPlaceViewFrame(1);
        } else {
            const int changed = AEApplyViewFrameSize(AECurDoc, gFrame.rect.left, gFrame.rect.right);
            // The title and zoom controls are updated only when the size took effect. The layout
            // and frame are redone either way, which also puts an unchanged frame back in place.
            if (changed) {
                AESetDocTitle(d->hwnd);
                AEUpdateZoomControls(AECurDoc);
            }
            AELayoutDocWindow(d->hwnd, AECurDoc, 0);
            if (HWND wave = AEWaveWindow(AECurDoc))
                InvalidateRect(wave, nullptr, TRUE);
            AERepaintRuler(AECurDoc);
            AEPlaceViewFrame(1);
        }
        return 0;
    }
    case WM_RBUTTONUP:
        if (AEhwndRibbon)
            PostMessageA(AEhwndRibbon, message, wParam, lParam);
        return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

// Puts the frame over the part of the sound in view. With no active document or a hidden overview
// it goes to a zero-sized rectangle far outside the bar, so the window need not be destroyed.
void AEPlaceViewFrame(int repaint) {
    if (!AEhwndViewFrame)
        return;
    const RECT r = AEOverviewShown && Active() ? AEViewFrameRect(AECurDoc) : RECT{9999, 9999, 9999, 9999};
    MoveWindow(AEhwndViewFrame, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    if (repaint && AEhwndOverview) {
        // With repaint set, the bar under the frame is invalidated, less 5 pixels at each side,
        // and UpdateWindow makes it paint at once.
        RECT under = {r.left + 5, r.top, r.right - 5, r.bottom};
        InvalidateRect(AEhwndOverview, &under, FALSE);
        InvalidateRect(AEhwndViewFrame, nullptr, FALSE);
        UpdateWindow(AEhwndOverview);
    }
}

// Unlike AERefreshOverview, this does its work even while the overview is marked as not shown.
void AEOverviewRelayoutNow() {
    Relayout();
    if (AEhwndOverview)
        InvalidateBar();
}

void AERefreshOverview() {
    if (!AEhwndOverview || !AEOverviewShown)
        return;
    Relayout();
    InvalidateBar();
}

// The range is ignored: painting takes the selection from the document, so the whole bar is
// redrawn.
void AEInvertOverviewRange(LONG, LONG) {
    if (AEhwndOverview && AEOverviewShown)
        InvalidateBar();
}

int AEOverviewLineX() {
    return gLineX;
}

LRESULT CALLBACK AEOverviewWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_CREATE:
        AEhwndOverview = hwnd;
        // The frame starts out of sight with no size; the first Relayout puts it in place.
        AEhwndViewFrame = CreateWindowExA(WS_EX_TRANSPARENT, "ViewFrame", "", WS_CHILD | WS_VISIBLE, 9999, 9999, 0, 0,
                                          hwnd, nullptr, AEhInstance, nullptr);
        if (!AEhwndViewFrame) {
            AEMessage(AEhInstance, 2076, 0, AEhwndFrame, AECaption, MB_ICONSTOP, 6043, 1, 1);
            // Returning -1 makes the creation of the bar fail too, as it cannot work without its
            // frame.
            return -1;
        }
        return 0;
    case WM_DESTROY:
        if (AEhwndViewFrame)
            DestroyWindow(AEhwndViewFrame);
        // Other functions test these handles before use, so they are cleared along with the
        // windows.
        AEhwndViewFrame = nullptr;
        AEhwndOverview = nullptr;
        return 0;
    case WM_SIZE:
        Relayout();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // BeginPaint and EndPaint run even when nothing is drawn, since otherwise the region would
        // stay invalid and paint messages would keep coming.
        if (AEOverviewShown)
            PaintBar(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // PaintBar fills the whole background itself, so erasing first would only cause flicker.
        return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        BarMouse(hwnd, message, p);
        return 0;
    case WM_RBUTTONUP:
        if (AEhwndRibbon)
            PostMessageA(AEhwndRibbon, message, wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        // Returning TRUE keeps default handling from replacing the edge cursor after each mouse
        // move.
        if (gSelectCursor && !AEPlaying && !AERecording)
            return TRUE;
        break;
    case WM_NCMOUSEMOVE:
        // The saved cursor is dropped without being restored, and default handling picks the
        // cursor for the border area.
        gSelectCursor = nullptr;
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == 5000) {
            POINT s{};
            GetCursorPos(&s);
            RECT r{};
            GetWindowRect(hwnd, &r);
            // While the pointer is still over the bar, the command changes nothing.
            if (!PtInRect(&r, s))
                AESetStatusPanesMode();
        }
        return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ViewFrameProc is local to this file, so this passes messages on to it unchanged for use from
// outside.
LRESULT CALLBACK AEViewFrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ViewFrameProc(hwnd, message, wParam, lParam);
}
