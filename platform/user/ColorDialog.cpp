// The colour dialog and its colour cells.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/CommonDialogIds.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/CommonDialogInternal.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"

using kn::user::g_commonDialogError;

namespace {

// Messages of the colour cells (a grid eight cells wide).
constexpr UINT kCellsSet = WM_USER + 1;    // wParam count, lParam COLORREF*
constexpr UINT kCellsGetSel = WM_USER + 2; // the selected cell or -1
constexpr UINT kCellsSetSel = WM_USER + 3;
// CellRect lays the grid out, the Up and Down keys step by this, and BasicColours fills its rows
// to this width, so the three must agree.
constexpr int kColumns = 8;
constexpr int kHlsMax = 240;

// The state of one grid window. The window owns it: WM_NCCREATE makes it and WM_NCDESTROY deletes
// it. `colours` is the grid's own copy, and `sel` is -1 while no cell is chosen.
struct Cells {
    std::vector<COLORREF> colours;
    int sel = -1;
    bool focus = false;
};

// Reads the pointer from the extra bytes that RegisterColorCellsClass reserves through cbWndExtra.
// It is null before WM_NCCREATE and again after WM_NCDESTROY.
Cells* CellsOf(HWND hwnd) {
    return reinterpret_cast<Cells*>(GetWindowLongPtrA(hwnd, 0));
}

// Rows are rounded up: 48 colours give (48 + 7) / 8 = 6 rows, 16 give 2. The minimum of one row
// keeps an empty grid from dividing by zero. Cell sizes are whole pixels, so a remainder at the
// right or bottom edge belongs to no cell.
RECT CellRect(HWND hwnd, const Cells* c, int i) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    int rows = std::max<int>(1, (static_cast<int>(c->colours.size()) + kColumns - 1) / kColumns);
    int w = rc.right / kColumns, h = rc.bottom / rows;
    int x = (i % kColumns) * w, y = (i / kColumns) * h;
    return {x, y, x + w, y + h};
}

// Chooses a cell for the mouse and the keyboard and tells the parent as a button click would. The
// selection is stored before the message is sent, because the dialog asks for it with kCellsGetSel
// while handling that message. An index outside the grid is ignored, which also covers an empty
// grid.
void Choose(HWND hwnd, Cells* c, int i) {
    if (i < 0 || i >= static_cast<int>(c->colours.size()))
        return;
    c->sel = i;
    InvalidateRect(hwnd, nullptr, TRUE);
    SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hwnd));
}

LRESULT CALLBACK CellsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Cells* c = CellsOf(hwnd);
    // Some messages reach a window before WM_NCCREATE, when there is no state yet, so they must
    // not go on to the switch.
    if (!c && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new Cells));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // The slot is cleared before the delete so that a later message finds null and takes the
        // default path above.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete c;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Without this the dialog's keyboard handling would use the arrow keys to move between
        // controls, and WM_KEYDOWN below would not see them.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        c->focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
            for (int i = 0; i < static_cast<int>(c->colours.size()); ++i) {
                RECT r = CellRect(hwnd, c, i);
                if (i == c->sel) {
                    // The layers go inwards one pixel at a time: the selection frame at the cell's
                    // edge, the focus rectangle 1 pixel in, the sunken edge 2 in and the colour 3
                    // in. Changing one inset makes them overlap.
                    RECT f = r;
                    FrameRect(dc, &f, GetSysColorBrush(COLOR_WINDOWTEXT));
                }
                InflateRect(&r, -3, -3);
                HBRUSH b = CreateSolidBrush(c->colours[static_cast<size_t>(i)]);
                FillRect(dc, &r, b);
                // A brush is made for each cell on each paint, so it has to be freed here or GDI
                // objects would pile up.
                DeleteObject(b);
                InflateRect(&r, 1, 1);
                DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
                if (i == c->sel && c->focus) {
                    RECT f = CellRect(hwnd, c, i);
                    InflateRect(&f, -1, -1);
                    DrawFocusRect(dc, &f);
                }
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The hit test uses the same CellRect as the painting, so a click always lands on the cell
        // that is seen there.
        for (int i = 0; i < static_cast<int>(c->colours.size()); ++i) {
            RECT r = CellRect(hwnd, c, i);
            if (PtInRect(&r, pt)) {
                Choose(hwnd, c, i);
                break;
            }
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int n = static_cast<int>(c->colours.size());
        // With nothing chosen the keys count from cell 0, so Right then chooses cell 1.
        int i = std::max(0, c->sel);
        switch (wParam) {
        case VK_LEFT:
            i = std::max(0, i - 1);
            break;
        case VK_RIGHT:
            // In an empty grid this gives -1, which Choose refuses.
            i = std::min(n - 1, i + 1);
            break;
        case VK_UP:
            // Up from cell 10 gives cell 2; in the top row the selection stays where it is.
            i = i >= kColumns ? i - kColumns : i;
            break;
        case VK_DOWN:
            // Down moves only when there is a cell below: with 16 cells, 5 goes to 13, but 10
            // would go to 18 and stays.
            i = i + kColumns < n ? i + kColumns : i;
            break;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        Choose(hwnd, c, i);
        return 0;
    }
    case kCellsSet: {
        const auto* colours = reinterpret_cast<const COLORREF*>(lParam);
        // The colours are copied, at most 64 of them, so the sender may free or change its array
        // afterwards but must send it again for a change to show. `sel` is left alone, so a refill
        // of the same size keeps its mark.
        c->colours.assign(colours, colours + std::min<WPARAM>(wParam, 64));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case kCellsGetSel:
        return c->sel;
    case kCellsSetSel:
        // An index past the end clears the selection, and so does -1, which passes the signed
        // comparison and is stored as it is. Unlike Choose this does not notify the parent, so the
        // dialog can clear one grid while handling a click in the other.
        c->sel =
            static_cast<int>(wParam) < static_cast<int>(c->colours.size()) ? static_cast<int>(wParam) : -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Hue, luminosity and saturation on the platform's 0..240 scale.
void ToHls(COLORREF c, int* h, int* l, int* s) {
    double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // For a grey the largest and smallest channels are equal, and hue and saturation stay 0; the
    // divisions below would otherwise be by zero.
    double lum = (mx + mn) / 2, sat = 0, hue = 0;
    if (mx != mn) {
        double d = mx - mn;
        // The spread of the channels is divided by the largest spread possible at this luminosity,
        // so a pure colour gets 1 whether light or dark.
        sat = lum <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (mx == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        // Until here hue counts sixths of the circle, starting from red. Pure blue has 4, so 4 / 6
        // * 240 = 160. A value that rounds up to 240 wraps to 0, so the hue returned is 0..239.
        hue /= 6;
    }
    *h = static_cast<int>(std::lround(hue * kHlsMax)) % kHlsMax;
    *l = static_cast<int>(std::lround(lum * kHlsMax));
    *s = static_cast<int>(std::lround(sat * kHlsMax));
}

// The inverse of ToHls up to rounding. The arguments come in the order hue, luminosity,
// saturation, while the dialog's edits are numbered hue, saturation, luminosity. Values outside
// 0..240 are clamped.
COLORREF FromHls(int h, int l, int s) {
    double hue = std::clamp(h, 0, kHlsMax) / static_cast<double>(kHlsMax);
    double lum = std::clamp(l, 0, kHlsMax) / static_cast<double>(kHlsMax);
    double sat = std::clamp(s, 0, kHlsMax) / static_cast<double>(kHlsMax);
    if (sat == 0) {
        int v = static_cast<int>(std::lround(lum * 255));
        return RGB(v, v, v);
    }
    // q is the highest and p the lowest level a channel can take; their mean is the luminosity.
    double q = lum < 0.5 ? lum * (1 + sat) : lum + sat - lum * sat;
    double p = 2 * lum - q;
    auto channel = [&](double t) {
        // The offsets of a third below can leave 0..1, so the hue is wrapped round the circle
        // first.
        t -= std::floor(t);
        double v = t < 1.0 / 6   ? p + (q - p) * 6 * t
                   : t < 0.5     ? q
                   : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6
                                 : p;
        return static_cast<int>(std::lround(v * 255));
    };
    // The channels read the same curve a third of a circle apart. Hue 80, luminosity 120,
    // saturation 240 gives q = 1 and p = 0; green reads at 1/3 and gets 255, red at 2/3 and blue
    // at 0 get 0.
    return RGB(channel(hue + 1.0 / 3), channel(hue), channel(hue - 1.0 / 3));
}

// Five rows of eight hues from light to dark, then a row of greys.
std::vector<COLORREF> BasicColours() {
    std::vector<COLORREF> out;
    // Five rows here and the greys make 48 cells. Hues are 240 / 8 = 30 apart, from 0 to 210; 240
    // would repeat red.
    const int lums[] = {200, 160, 120, 80, 40};
    for (int l : lums)
        for (int k = 0; k < kColumns; ++k)
            out.push_back(FromHls(k * kHlsMax / kColumns, l, kHlsMax));
    for (int k = 0; k < kColumns; ++k) {
        // Dividing by 7 rather than 8 makes the row reach both ends: 255, 219, 183 and so on down
        // to 0.
        int v = 255 - k * 255 / (kColumns - 1);
        out.push_back(RGB(v, v, v));
    }
    return out;
}

// The state of one run of the dialog. It lives on the stack of ChooseColorA, and the window holds
// only a pointer to it. `current` and `custom` are working copies that reach the caller's record
// only on OK.
struct ColorDialog {
    CHOOSECOLORA* cc = nullptr;
    COLORREF current = 0;
    COLORREF custom[16]{};
    // The custom cell that COLOR_ADD fills next, always 0..15.
    int nextCustom = 0;
    std::vector<COLORREF> basic;
    bool full = false;
    // Set while the dialog itself writes the edits, so that their EN_CHANGE is not taken for
    // typing.
    bool updating = false;
    int fullWidth = 0;  // of the window opened full
    int frameWidth = 0; // the window's width beyond its client area
};

// Null until WM_INITDIALOG stores the pointer; a dialog gets messages before that one, so callers
// check.
ColorDialog* DataOf(HWND dlg) {
    return reinterpret_cast<ColorDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

const int kFullOnly[] = {COLOR_HUE,   COLOR_SAT,  COLOR_LUM,     COLOR_RED,
                         COLOR_GREEN, COLOR_BLUE, COLOR_CURRENT, COLOR_ADD};

// Each SetDlgItemInt makes its edit send EN_CHANGE at once. Without `updating` the first one would
// recompute `current` from a mix of new and old fields.
void ShowValues(HWND dlg, ColorDialog* d) {
    d->updating = true;
    int h, l, s;
    ToHls(d->current, &h, &l, &s);
    SetDlgItemInt(dlg, COLOR_RED, GetRValue(d->current), FALSE);
    SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(d->current), FALSE);
    SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(d->current), FALSE);
    SetDlgItemInt(dlg, COLOR_HUE, static_cast<UINT>(h), FALSE);
    SetDlgItemInt(dlg, COLOR_SAT, static_cast<UINT>(s), FALSE);
    SetDlgItemInt(dlg, COLOR_LUM, static_cast<UINT>(l), FALSE);
    d->updating = false;
    InvalidateRect(GetDlgItem(dlg, COLOR_CURRENT), nullptr, TRUE);
}

void SetFull(HWND dlg, ColorDialog* d, bool full) {
    d->full = full;
    for (int id : kFullOnly)
        ShowWindow(GetDlgItem(dlg, id), full ? SW_SHOW : SW_HIDE);
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The labels of the right half go with it.
        RECT r;
        // The child's position comes in screen coordinates and is brought into the dialog's client
        // area to be compared with the mapped limit.
        GetWindowRect(c, &r);
        POINT p{r.left, r.top};
        ScreenToClient(dlg, &p);
        // The short form ends at 150 dialog units. MapDialogRect turns that into pixels for the
        // dialog's font, so it has to match the template's layout.
        RECT half{0, 0, 150, 0};
        MapDialogRect(dlg, &half);
        if (p.x >= half.right)
            ShowWindow(c, full ? SW_SHOW : SW_HIDE);
    }
    // The button only opens the full form, so it is of no use once that is open.
    EnableWindow(GetDlgItem(dlg, COLOR_MIX), !full && !(d->cc->Flags & CC_PREVENTFULLOPEN));
    RECT wr;
    GetWindowRect(dlg, &wr);
    RECT half{0, 0, 150, 0};
    MapDialogRect(dlg, &half);
    // The frame around the client area stays as it is.
    int width = full ? d->fullWidth : static_cast<int>(half.right) + d->frameWidth;
    SetWindowPos(dlg, nullptr, 0, 0, width, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the caller's hook a message; a result other than 0 means the hook has dealt with it. `d`
// may be null for messages that come before WM_INITDIALOG.
INT_PTR Hook(HWND dlg, ColorDialog* d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!d || !(d->cc->Flags & CC_ENABLEHOOK) || !d->cc->lpfnHook)
        return 0;
    return static_cast<INT_PTR>(d->cc->lpfnHook(dlg, message, wParam, lParam));
}

INT_PTR CALLBACK ColorDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    ColorDialog* d = DataOf(dlg);
    // The hook goes first and can keep a message from the code below. WM_INITDIALOG is held back
    // until the controls are filled, and is then passed on with the caller's record as lParam.
    if (message != WM_INITDIALOG && Hook(dlg, d, message, wParam, lParam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<ColorDialog*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        // The template's size is the full form, so both widths must be measured before SetFull
        // narrows the window.
        RECT wr;
        GetWindowRect(dlg, &wr);
        d->fullWidth = wr.right - wr.left;
        RECT cr;
        GetClientRect(dlg, &cr);
        d->frameWidth = d->fullWidth - cr.right;
        d->basic = BasicColours();
        // The colours go in before a selection is set, because kCellsSetSel turns an index beyond
        // the current cells into -1.
        SendDlgItemMessageA(dlg, COLOR_BOX1, kCellsSet, d->basic.size(),
                            reinterpret_cast<LPARAM>(d->basic.data()));
        SendDlgItemMessageA(dlg, COLOR_CUSTOM1, kCellsSet, 16, reinterpret_cast<LPARAM>(d->custom));
        // Only a colour given by the caller is marked. Without CC_RGBINIT the dialog starts at
        // black, yet the black cell in the last row stays unmarked.
        for (size_t i = 0; i < d->basic.size(); ++i)
            if ((d->cc->Flags & CC_RGBINIT) && d->basic[i] == d->current)
                SendDlgItemMessageA(dlg, COLOR_BOX1, kCellsSetSel, i, 0);
        // CC_PREVENTFULLOPEN wins when both flags are given.
        SetFull(dlg, d, (d->cc->Flags & CC_FULLOPEN) && !(d->cc->Flags & CC_PREVENTFULLOPEN));
        ShowValues(dlg, d);
        Hook(dlg, d, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(d->cc));
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (!d || !dis || dis->CtlID != COLOR_CURRENT)
            return FALSE;
        // Invalidating COLOR_CURRENT leads here, so `current` has to be up to date before that is
        // done.
        HBRUSH b = CreateSolidBrush(d->current);
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        RECT r = dis->rcItem;
        DrawEdge(dis->hDC, &r, EDGE_SUNKEN, BF_RECT);
        return TRUE;
    }
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            // The only place where the caller's record and its 16 custom colours are written;
            // Cancel leaves both as they were.
            d->cc->rgbResult = d->current;
            std::copy(d->custom, d->custom + 16, d->cc->lpCustColors);
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case COLOR_BOX1:
        case COLOR_CUSTOM1: {
            int sel = static_cast<int>(SendDlgItemMessageA(dlg, LOWORD(wParam), kCellsGetSel, 0, 0));
            if (sel < 0)
                return TRUE;
            if (LOWORD(wParam) == COLOR_BOX1) {
                d->current = d->basic[static_cast<size_t>(sel)];
                // The two grids act as one choice, so choosing in one clears the mark in the
                // other.
                SendDlgItemMessageA(dlg, COLOR_CUSTOM1, kCellsSetSel, static_cast<WPARAM>(-1), 0);
            } else {
                d->current = d->custom[sel];
                // A later COLOR_ADD then replaces the custom cell just chosen.
                d->nextCustom = sel;
                SendDlgItemMessageA(dlg, COLOR_BOX1, kCellsSetSel, static_cast<WPARAM>(-1), 0);
            }
            ShowValues(dlg, d);
            return TRUE;
        }
        case COLOR_MIX:
            SetFull(dlg, d, true);
            return TRUE;
        case COLOR_ADD:
            // Into the chosen custom cell, else the next one in turn.
            d->custom[d->nextCustom] = d->current;
            // The grid holds its own copy, so the changed array has to be sent again.
            SendDlgItemMessageA(dlg, COLOR_CUSTOM1, kCellsSet, 16, reinterpret_cast<LPARAM>(d->custom));
            // After cell 15 the turn goes back to cell 0.
            d->nextCustom = (d->nextCustom + 1) % 16;
            return TRUE;
        case COLOR_RED:
        case COLOR_GREEN:
        case COLOR_BLUE:
        case COLOR_HUE:
        case COLOR_SAT:
        case COLOR_LUM: {
            if (HIWORD(wParam) != EN_CHANGE || d->updating)
                return TRUE;
            // An empty edit reads as 0, and 300 typed for red counts as 255 although the edit
            // still shows 300. Hue stops at 239 because 240 is the same colour as 0.
            auto value = [&](int id, int max) {
                return std::min(static_cast<int>(GetDlgItemInt(dlg, id, nullptr, FALSE)), max);
            };
            int id = LOWORD(wParam);
            if (id == COLOR_RED || id == COLOR_GREEN || id == COLOR_BLUE)
                d->current = RGB(value(COLOR_RED, 255), value(COLOR_GREEN, 255), value(COLOR_BLUE, 255));
            else
                d->current = FromHls(value(COLOR_HUE, kHlsMax - 1), value(COLOR_LUM, kHlsMax),
                                     value(COLOR_SAT, kHlsMax));
            // The other three follow; the edit being typed in keeps its text.
            d->updating = true;
            int h, l, s;
            ToHls(d->current, &h, &l, &s);
            // Only the other group is rewritten. Writing back into the edit in use would disturb
            // the caret, and rounding could change the number being typed.
            if (id == COLOR_RED || id == COLOR_GREEN || id == COLOR_BLUE) {
                SetDlgItemInt(dlg, COLOR_HUE, static_cast<UINT>(h), FALSE);
                SetDlgItemInt(dlg, COLOR_SAT, static_cast<UINT>(s), FALSE);
                SetDlgItemInt(dlg, COLOR_LUM, static_cast<UINT>(l), FALSE);
            } else {
                SetDlgItemInt(dlg, COLOR_RED, GetRValue(d->current), FALSE);
                SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(d->current), FALSE);
                SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(d->current), FALSE);
            }
            d->updating = false;
            InvalidateRect(GetDlgItem(dlg, COLOR_CURRENT), nullptr, TRUE);
            return TRUE;
        }
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

BOOL ChooseColorA(LPCHOOSECOLORA cc) {
    g_commonDialogError = 0;
    // The arguments are all worked out before the call, so each one guards against a null `cc`
    // itself.
    if (!kn::user::CheckDialogRecord(cc && cc->lStructSize == sizeof(CHOOSECOLORA),
                                     cc && (cc->Flags & CC_ENABLEHOOK),
                                     cc ? reinterpret_cast<const void*>(cc->lpfnHook) : nullptr))
        return FALSE;
    // The array is required, since 16 colours are copied from it below and back to it on OK.
    if (!cc->lpCustColors) {
        g_commonDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    ColorDialog d;
    d.cc = cc;
    // The top byte is dropped because the basic colours have it 0 and are compared as whole
    // values.
    d.current = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : RGB(0, 0, 0);
    std::copy(cc->lpCustColors, cc->lpCustColors + 16, d.custom);
    // The template is looked up in the module found from this function's address, not through the
    // caller's hInstance.
    HINSTANCE self = kn::InstanceOfAddress(reinterpret_cast<const void*>(&ChooseColorA));
    // The call returns only when the dialog has ended, so the window's pointer to the local `d`
    // stays valid throughout.
    INT_PTR r = DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_KN_COLOR), cc->hwndOwner, ColorDialogProc,
                                reinterpret_cast<LPARAM>(&d));
    // Cancel also returns FALSE but leaves the error at 0, which is how a caller tells it from a
    // failure.
    if (r == -1)
        g_commonDialogError = CDERR_DIALOGFAILURE;
    return r == IDOK;
}

namespace kn::user {
// Has to run before a window of this class is made. Cell sizes follow the client area, hence the
// redraw styles, and cbWndExtra is the room for the pointer CellsOf reads.
void RegisterColorCellsClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CellsProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "KnColorCells";
    RegisterSystemClass(wc);
}
} // namespace kn::user
