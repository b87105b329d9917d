// The emboss filter: each pixel becomes the light-side sample plus the
// coating colour minus the shadow-side sample, the two samples taken across
// a window that grows with the depth.
#include <algorithm>
#include <cmath>

#include "effects/filterhost/FilterHost.h"
#include "platform/suite/zfccolor/ZfcColor.h"

namespace {

struct EmbossOptions {
    int direction;    // 0 top, 1 top right ... 7 top left: where the light comes from
    int depth;        // 1 ... 5
    COLORREF coating; // red in the low byte
};
// Three four-byte fields without padding; the option size in the table below relies on this
// layout.
static_assert(sizeof(EmbossOptions) == 12);

const EmbossOptions kFirst = {0, 2, 0x808080};
const EmbossOptions kLast = {0, 4, 0x808080};

// Declared ahead because the table below takes its address, while its body uses dialog state
// defined much further down.
LRESULT CALLBACK EmbossPaneHook(HWND pane, UINT message, WPARAM w, LPARAM l);

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(EmbossOptions), 13, &kFirst, &kLast, EmbossPaneHook};

#include "effects/filterhost/VftSkeleton.h"

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<EmbossOptions>(
        op, time, out, a, b,
        [](const EmbossOptions& oa, const EmbossOptions& ob, double r, EmbossOptions& o) {
            // The direction goes through the same call as the depth, with no special handling of
            // the step from 7 round to 0.
            o.direction = vftInterpolateField(oa.direction, ob.direction, r);
            o.depth = vftInterpolateField(oa.depth, ob.depth, r);
            // Each byte of the colour on its own.
            COLORREF colour = 0;
            // Halfway from 0x0000FF to 0x00FF00 as one number would be 0x7FFF, with red still at
            // 255; byte by byte, both channels come out near 127.
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = (oa.coating >> shift) & 0xFF, cb = (ob.coating >> shift) & 0xFF;
                colour |= static_cast<COLORREF>(vftInterpolateField(ca, cb, r) & 0xFF) << shift;
            }
            o.coating = colour;
        });
}

// Window positions (column, row) of the light sample q and the shadow
// sample p for each direction, in units of the window's last index m and
// its middle o: 0 = 0, 1 = o, 2 = m.
struct Samples {
    int qc, qr, pc, pr;
};
// Each shadow position is the light position mirrored through the window's middle: pc = 2 - qc and
// pr = 2 - qr. A new or changed row must keep this, or the two samples no longer face each other.
const Samples kSamples[8] = {
    {1, 0, 1, 2}, // top
    {2, 0, 0, 2}, // top right
    {2, 1, 0, 1}, // right
    {2, 2, 0, 0}, // bottom right
    {1, 2, 1, 0}, // bottom
    {0, 2, 2, 0}, // bottom left
    {0, 1, 2, 1}, // left
    {0, 0, 2, 2}, // top left
};

inline BYTE vftClampByte(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Returns 1 when the frame is done, 0 when there are no row tables, and otherwise the result
// InitMaskFilter gave.
int filterFrame(VFAPPLY* rec) {
    VftRowWork* work = vftFrameRows(rec);
    if (!work)
        return 0;
    const auto* o = static_cast<const EmbossOptions*>(rec->options);
    const int height = rec->height, width = rec->width;

    // The direction indexes kSamples, so an option outside 0 to 7 must not get through.
    const int direction = std::clamp(o->direction, 0, 7);
    int l = o->depth + 1;
    // With l = 2 in a field, both window rows come out as row t, so top and bottom light would
    // subtract a pixel from itself and leave flat coating. Depth 1 therefore gets l = 3, whose
    // outer rows are t and t + 1.
    if (rec->fieldCode && l <= 2 && (direction == 0 || direction == 4))
        l = o->depth + 2;
    // Keeps m from going negative when the depth is below zero.
    l = std::max(l, 1);
    const int m = l - 1, half = l / 2;
    auto place = [&](int unit) { return unit == 0 ? 0 : unit == 1 ? half : m; };
    const Samples& s = kSamples[direction];
    const int qRow = place(s.qr), pRow = place(s.pr);
    // Column offsets from the current pixel. Light from the right with l = 5 gives +2 and -2; an
    // even l = 4 gives +1 and -2, as its middle is not centred.
    const int qShift = place(s.qc) - half, pShift = place(s.pc) - half;
    const int coatRed = o->coating & 0xFF, coatGreen = (o->coating >> 8) & 0xFF,
              coatBlue = (o->coating >> 16) & 0xFF;

    MASKRING ring{};
    const int ringResult = InitMaskFilter(&ring, l, 0);
    if (ringResult != 1)
        return ringResult;
    const int c = std::max(1, l / 2);
    for (int t = 0; t < height; ++t) {
        // For l = 5, c is 2 and a frame uses rows t - 2 to t + 2. A field uses t - 1, t, t, t + 1,
        // t + 2, because the division truncates toward zero and rows past the middle gain one.
        for (int j = 0; j < l; ++j) {
            int row = t + j - c;
            // In a field the window's rows are the field's own neighbours.
            if (rec->fieldCode)
                row = t + (j - c) / 2 + (j > c ? 1 : 0);
            // Rows beyond the picture repeat its first or last row.
            ring.lines[j] = work->srcRows[std::clamp(row, 0, height - 1)];
        }
        const BYTE* q = ring.lines[qRow];
        const BYTE* p = ring.lines[pRow];
        BYTE* out = work->dstRows[t];
        for (int x = 0; x < width; ++x) {
            // Columns are clamped before the scaling to bytes, so edge pixels repeat and a sample
            // never starts in the middle of a pixel.
            const int xq = std::clamp(x + qShift, 0, width - 1) * 3;
            const int xp = std::clamp(x + pShift, 0, width - 1) * 3;
            // Pixels are stored blue first, while the coating has red in its low byte. Equal
            // samples leave just the coating; 200 lit against 180 shadowed with coating 128 gives
            // 148, and 250 against 50 gives 328, held to 255.
            out[3 * x] = vftClampByte(q[xq] + coatBlue - p[xp]);
            out[3 * x + 1] = vftClampByte(q[xq + 1] + coatGreen - p[xp + 1]);
            out[3 * x + 2] = vftClampByte(q[xq + 2] + coatRed - p[xp + 2]);
        }
    }
    EndMaskFilter(&ring);
    return 1;
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    return vftRowFilterProc(rec, filterFrame);
}

} // namespace

// ------------------------------------------------------------------ dialog

namespace {

constexpr int kColorCell = 281;
constexpr int kCellCursor = 411;
constexpr int kPickCursor = 412;

const VftRadioGroup kGroups[] = {{250, 257, 250, 0, VFRADIO_CURRENT}};
const int kSwitched[] = {260, 210, 270, 280, 281, 282, 283, 250, 251, 252, 253, 254, 255, 256, 257};
// The 1 after kGroups and the final 15 match the entry counts of those arrays and must change with
// them.
const VftDialogTable kDialog = {4, 1, 5, 1, 1, true, kGroups, 1, kSwitched, 15};

struct EmbossDialog {
    RECT cell{};             // the colour cell in the dialog's client area
    VFDLGPARAM* dlg = nullptr; // kept by the pane hook
    const VFPANE* pane = nullptr;
    bool picking = false;
};

// The one state shared by the dialog procedure and the pane hook, so it serves a single dialog at
// a time.
EmbossDialog& D() {
    static EmbossDialog state;
    return state;
}

// Null without a dialog or a current key; callers must check before they use the options.
EmbossOptions* Current(VFDLGPARAM* dlg) {
    return dlg && dlg->currentKey ? static_cast<EmbossOptions*>(dlg->currentKey->options) : nullptr;
}

// The host may adjust a colour the user picked.
void AdjustColour(VFDLGPARAM* dlg, COLORREF* colour) {
    if (dlg->param.hostProc)
        dlg->param.hostProc(VFHOST_ADJUSTCOLOR, 0, colour, 0);
}

void RepaintCell(HWND dialog) {
    // FALSE leaves the background unerased, and UpdateWindow then paints at once instead of
    // waiting for the message queue.
    InvalidateRect(dialog, &D().cell, FALSE);
    UpdateWindow(dialog);
}

// A colour of the picker or the menu for the current key.
void ChooseCoating(HWND dialog, int (*chooser)(HWND, COLORREF*, int)) {
    VFDLGPARAM* dlg = vftdialog::S().dlg;
    EmbossOptions* options = Current(dlg);
    if (!options || vftdialog::S().disabled)
        return;
    // The chooser works on a copy, so a cancelled choice leaves the key as it was.
    COLORREF colour = options->coating;
    if (!chooser(dialog, &colour, 0))
        return;
    AdjustColour(dlg, &colour);
    options->coating = colour;
    RepaintCell(dialog);
}

bool InCell(LPARAM l) {
    POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    return PtInRect(&D().cell, at) != FALSE;
}

// Handles the colour cell itself; cases that break out go on to the shared vftDialogHandle.
INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        // Hit tests and repaints of the cell depend on this rectangle.
        GetSampleArea(dialog, kColorCell, &D().cell);
        break;
    case WM_PAINT: {
        EmbossOptions* options = Current(vftdialog::S().dlg);
        // Leaves before BeginPaint, so the update region is still pending when the shared handler
        // gets the message.
        if (!options)
            break;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        DrawColorCell(dc, dialog, kColorCell, options->coating, 1);
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        if (InCell(l)) {
            ChooseCoating(dialog, clrOpenZCP);
            return TRUE;
        }
        break;
    case WM_CONTEXTMENU: {
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        // This message carries screen coordinates, unlike the mouse messages, which InCell can
        // take directly.
        ScreenToClient(dialog, &at);
        if (PtInRect(&D().cell, at)) {
            ChooseCoating(dialog, clrShowPopupMenu);
            return TRUE;
        }
        break;
    }
    case WM_MOUSEMOVE:
        SetCursor(InCell(l) && !vftdialog::S().disabled
                      ? LoadCursorA(vftskeleton::Module(), MAKEINTRESOURCEA(kCellCursor))
                      : LoadCursorA(nullptr, IDC_ARROW));
        break;
    case WM_COMMAND:
        if (LOWORD(w) == VFDLG_SETCOLOR) {
            // A colour picked from the picture: every key takes it.
            VFDLGPARAM* dlg = vftdialog::S().dlg;
            const DSKEYSEQ* seq = dlg ? dlg->param.keySeq : nullptr;
            if (seq && seq->keys)
                for (int i = 0; i < seq->keyCount; ++i)
                    if (seq->keys[i].options)
                        static_cast<EmbossOptions*>(seq->keys[i].options)->coating = static_cast<COLORREF>(l);
            // Written separately, so the current key takes the colour even when there is no key
            // sequence to walk.
            if (EmbossOptions* options = Current(dlg))
                options->coating = static_cast<COLORREF>(l);
            vftdialog::Show(dialog, kDialog, Current(dlg));
            RepaintCell(dialog);
            return TRUE;
        }
        if (LOWORD(w) == VFDLG_FRAMER) {
            // Runs first, so the lines after it act on the state the shared handler leaves.
            const INT_PTR handled = vftDialogHandle(kDialog, dialog, message, w, l);
            EnableWindow(vftdialog::S().dlg ? vftdialog::S().dlg->originalPane : nullptr,
                         !vftdialog::S().disabled);
            RepaintCell(dialog);
            return handled;
        }
        // The state is cleared before the shared handler sees the message, so the hook finds no
        // pane and starts no further pick.
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)
            D() = EmbossDialog{};
        break;
    }
    return vftDialogHandle(kDialog, dialog, message, w, l);
}

// One pick from the original picture at pane coordinates.
void Pick(HWND pane, LPARAM l) {
    EmbossDialog& d = D();
    VFDLGPARAM* dlg = d.dlg;
    EmbossOptions* options = Current(dlg);
    if (!dlg || !options || !d.pane)
        return;
    COLORREF colour = 0;
    // Pane coordinates become picture coordinates by subtracting the picture's origin. A pixel of
    // the colour already set ends here, which spares a new preview for each move of a drag over an
    // even area.
    if (!GetPixelColor(&colour, GET_X_LPARAM(l) - d.pane->x, GET_Y_LPARAM(l) - d.pane->y, d.pane->picture) ||
        colour == options->coating)
        return;
    filterhostCloseTimer();
    // The key holds the raw colour while the host adjusts it; the adjusted one replaces it before
    // the preview is rendered.
    options->coating = colour;
    AdjustColour(dlg, &colour);
    options->coating = colour;
    vftdialog::RenderPreview();
    filterhostOpenTimer(dlg);
    // The dialog procedure answers this by giving the colour to the keys and repainting its cell,
    // all before the call returns.
    SendMessageA(GetParent(pane), WM_COMMAND, VFDLG_SETCOLOR, static_cast<LPARAM>(colour));
}

// Returns -1 for messages it does not take. WM_CREATE and WM_PAINT come first because they supply
// the pointers the picking below needs.
LRESULT CALLBACK EmbossPaneHook(HWND pane, UINT message, WPARAM w, LPARAM l) {
    EmbossDialog& d = D();
    switch (message) {
    case WM_CREATE:
        // A new dialog: nothing of an earlier one's pane is kept.
        d.dlg = static_cast<VFDLGPARAM*>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams);
        d.pane = nullptr;
        d.picking = false;
        return 0;
    case WM_PAINT:
        d.pane = reinterpret_cast<const VFPANE*>(l);
        return 0;
    }
    // The pane is unknown until its first WM_PAINT, so no pick can start earlier.
    if (!d.pane || d.pane->kind == 1 || !IsWindowEnabled(pane))
        return -1;
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorA(vftskeleton::Module(), MAKEINTRESOURCEA(kPickCursor)));
        return TRUE;
    case WM_LBUTTONDOWN:
        d.picking = true;
        // Capture keeps moves and the button release coming here when the drag leaves the pane.
        SetCapture(pane);
        Pick(pane, l);
        return 0;
    case WM_MOUSEMOVE:
        // Both tests are needed: the button may have been pressed elsewhere, or its release may
        // have been missed.
        if (d.picking && (w & MK_LBUTTON))
            Pick(pane, l);
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        // Capture is released only if a pick begun here took it.
        if (d.picking) {
            d.picking = false;
            ReleaseCapture();
        }
        return 0;
    }
    return -1;
}

} // namespace
