// Small helpers for the filters' dialogs: track bars, up-down controls,
// edit fields, combo boxes, colour cells, colour picking, the panes'
// drawing and the clipboard.
#include <cstring>

#include "effects/filterhost/FilterHost.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Clipboard.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"

namespace {

// The colour picker's custom colours, shared by every caller: the first
// eight are the system colours 0 to 7 at start, the others black.
COLORREF* CustomColours() {
    static COLORREF table[16] = {};
    // The lambda runs once, on the first call. Colours the user defines in the picker later are
    // therefore kept for the next caller and not overwritten.
    static const bool filled = [] {
        for (int i = 0; i < 8; ++i)
            table[i] = GetSysColor(i);
        return true;
    }();
    (void)filled;
    return table;
}

} // namespace

// Gives 1 and a bitmap that the caller must delete, or 0 with *out set to NULL, both for an
// unknown id and for a failed load.
int GetThumbnail(HINSTANCE module, int id, void** out) {
    if (!out)
        return 0;
    *out = nullptr;
    if (!FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP))
        return 0;
    *out = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    return *out ? 1 : 0;
}

// One call sets either the range or the position: pos is ignored when range is not 0, so a new
// slider needs two calls. The range is packed for TBM_SETRANGE, minimum in the low word and
// maximum in the high word; 0 to 100 is 100 * 65536 = 6553600.
void SetSlider(HWND slider, int range, int pos, int pageSize, int ticFrequency) {
    if (!slider)
        return;
    if (range)
        SendMessageA(slider, TBM_SETRANGE, FALSE, range);
    else
        SendMessageA(slider, TBM_SETPOS, TRUE, pos);
    if (pageSize)
        SendMessageA(slider, TBM_SETPAGESIZE, 0, pageSize);
    if (ticFrequency)
        SendMessageA(slider, TBM_SETTICFREQ, ticFrequency, 0);
    // The range was set without a redraw, so the track bar is repainted here, at once.
    InvalidateRect(slider, nullptr, TRUE);
    UpdateWindow(slider);
}

// As with SetSlider, a range and a position take separate calls. UDM_SETRANGE wants the words the
// other way round, though: the maximum in the low word, the minimum in the high word.
void SetUpDownAttr(HWND dialog, HWND upDown, int range, int buddyId, int pos) {
    if (!upDown)
        return;
    if (range)
        SendMessageA(upDown, UDM_SETRANGE, 0, range);
    if (buddyId)
        SendMessageA(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, buddyId)), 0);
    if (!range)
        SendMessageA(upDown, UDM_SETPOS, 0, MAKELONG(LOWORD(pos), 0));
}

// The edit field follows the thumb on each call, but *value changes only when the drag ends, so
// code that watches the value sees one change per drag.
void HandleSlider(HWND dialog, int sliderId, int scrollCode, int editId, int* value) {
    const int pos = static_cast<int>(SendDlgItemMessageA(dialog, sliderId, TBM_GETPOS, 0, 0));
    if (scrollCode == TB_ENDTRACK && value)
        *value = pos;
    SetDlgItemInt(dialog, editId, static_cast<UINT>(pos), TRUE);
}

int SetEditCtlFocus(HWND dialog, int editId) {
    if (!dialog || !IsWindow(dialog))
        return 0;
    HWND edit = GetDlgItem(dialog, editId);
    if (!edit)
        return 0;
    SetFocus(edit);
    // Selects the whole text, so that typing replaces it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return 1;
}

// Closes the open list of the combo box that has the focus. In an editable combo box the focus is
// on the inner edit field, so its parent is looked at instead.
int ResetCombo() {
    HWND focus = GetFocus();
    char name[64] = {0};
    if (focus && GetClassNameA(focus, name, sizeof name) && _stricmp(name, "edit") == 0) {
        focus = GetParent(focus);
        name[0] = 0;
        if (focus)
            GetClassNameA(focus, name, sizeof name);
    }
    const char* rest = name;
    // Skips a three-character prefix that starts with Z, so that "ZxxComboBox" compares equal to
    // "combobox". The length test keeps rest inside the name.
    if (std::strlen(name) > 5 && (name[0] == 'Z' || name[0] == 'z'))
        rest += 3;
    if (focus && _stricmp(rest, "combobox") == 0)
        SendMessageA(focus, CB_SHOWDROPDOWN, FALSE, 0);
    return 1;
}

// Leaves an empty rectangle when the control is missing; DrawColorCell relies on that to draw
// nothing.
void GetSampleArea(HWND dialog, int id, RECT* r) {
    if (!r)
        return;
    *r = RECT{0, 0, 0, 0};
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return;
    GetWindowRect(control, r);
    // A RECT is passed as two points, so both corners go from screen to dialog coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(r), 2);
    InflateRect(r, -1, -1);
}

void DrawColorCell(HDC dc, HWND dialog, int id, COLORREF colour, int filled) {
    RECT area;
    GetSampleArea(dialog, id, &area);
    if (IsRectEmpty(&area))
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    if (filled) {
        FillRect(dc, &area, brush);
    } else {
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        // Without a pen the ellipse comes out one pixel short at the right and bottom, hence the +
        // 1.
        Ellipse(dc, area.left, area.top, area.right + 1, area.bottom + 1);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
    // The brush may be deleted only now that it is no longer selected into the DC.
    DeleteObject(brush);
    // A sunken frame one pixel outside the area.
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    MoveToEx(dc, area.left - 1, area.bottom, nullptr);
    LineTo(dc, area.left - 1, area.top - 1);
    LineTo(dc, area.right + 1, area.top - 1);
    SelectObject(dc, light);
    MoveToEx(dc, area.right, area.top, nullptr);
    LineTo(dc, area.right, area.bottom);
    LineTo(dc, area.left - 1, area.bottom);
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    DeleteObject(light);
}

// Gives 0 and leaves *out alone when the user cancels.
int ShowWindowsColorPicker(HWND owner, COLORREF initial, COLORREF* out) {
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = initial;
    cc.lpCustColors = CustomColours();
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&cc))
        return 0;
    if (out)
        *out = cc.rgbResult;
    return 1;
}

// y counts from the top, but the rows of the picture are stored bottom up: with a height of 120, y
// = 0 reads row 119. The three bytes of a pixel are blue, green, red.
int GetPixelColor(COLORREF* out, int x, int y, const BITMAPINFOHEADER* picture) {
    if (!out || !picture || picture->biBitCount != 24 || x < 0 || y < 0 || x >= picture->biWidth ||
        y >= picture->biHeight)
        return 0;
    const BYTE* rows = reinterpret_cast<const BYTE*>(picture) + sizeof(BITMAPINFOHEADER);
    const BYTE* p = rows + static_cast<size_t>(picture->biHeight - 1 - y) * filterhostStride(picture->biWidth, 3) +
                    static_cast<size_t>(x) * 3;
    *out = RGB(p[2], p[1], p[0]);
    return 1;
}

// x and y are in 800ths of the pane's size, so a point keeps its place in a pane of another size.
// In a pane 160 wide, x = 400 gives pixel 80; the 0.5 rounds to the nearest.
void DrawCross(HDC dc, int x, int y, const VFPANE* pane, COLORREF colour) {
    if (!dc || !pane)
        return;
    const int px = static_cast<int>(x * static_cast<double>(pane->width) / 800.0 + 0.5);
    const int py = static_cast<int>(y * static_cast<double>(pane->height) / 800.0 + 0.5);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    // The arms, 2 ... 10 pixels from the point (LineTo leaves out its end).
    const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : dirs) {
        MoveToEx(dc, px + 2 * d[0], py + 2 * d[1], nullptr);
        LineTo(dc, px + 11 * d[0], py + 11 * d[1]);
    }
    for (int dx : {-1, 1})
        for (int dy : {-1, 1})
            SetPixel(dc, px + dx, py + dy, colour);
    // Each arm outlined on both sides, one pixel away.
    SelectObject(dc, white);
    for (const auto& d : dirs) {
        // Swapping the components gives a step at right angles to the arm: for {1, 0} it is {0,
        // 1}, so the outlines run above and below.
        const int sx = d[1], sy = d[0]; // the sideways step
        for (int side : {-1, 1}) {
            MoveToEx(dc, px + 2 * d[0] + side * sx, py + 2 * d[1] + side * sy, nullptr);
            LineTo(dc, px + 11 * d[0] + side * sx, py + 11 * d[1] + side * sy);
        }
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    DeleteObject(white);
}

void vfDisplay(const VFPANE* pane, int foreground) {
    if (!pane || !pane->drawDib || !pane->window)
        return;
    // Kind 1 shows the filter's result, the other kind its source picture.
    const BITMAPINFOHEADER* header = pane->kind == 1 ? pane->filtered : pane->picture;
    const BYTE* bits = pane->kind == 1 ? pane->filteredBits : pane->pictureBits;
    if (!header || !bits)
        return;
    HDC dc = GetDC(pane->window);
    if (!dc)
        return;
    DrawDibDraw(pane->drawDib, dc, pane->x, pane->y, pane->width, pane->height, header, bits, 0, 0,
                header->biWidth, header->biHeight, foreground ? pane->drawFlags : DDF_BACKGROUNDPAL);
    ReleaseDC(pane->window, dc);
}

// Puts a copy of the picture on the clipboard. The rows must already be padded to the stride,
// since they are copied as one block.
void filterhostSneakDib(const void* rows, int width, int height) {
    if (!rows || width <= 0 || height <= 0)
        return;
    const int stride = filterhostStride(width, 3);
    const size_t bytes = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * height;
    if (!OpenClipboard(nullptr))
        return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = block ? static_cast<BITMAPINFOHEADER*>(GlobalLock(block)) : nullptr;
    if (header) {
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = width;
        header->biHeight = height;
        header->biPlanes = 1;
        header->biBitCount = 24;
        header->biCompression = BI_RGB;
        // The rows of a 24-bit DIB, each padded to 4 bytes.
        std::memcpy(header + 1, rows, static_cast<size_t>(stride) * height);
        GlobalUnlock(block);
        // The old contents are dropped only once the new block is complete, so a failed allocation
        // leaves the clipboard as it was.
        EmptyClipboard();
        // On success the block belongs to the clipboard and must not be freed here.
        if (!SetClipboardData(CF_DIB, block))
            GlobalFree(block);
    } else if (block) {
        GlobalFree(block);
    }
    CloseClipboard();
}
