// The engine's option dialogs: controls made in code over an empty
// template, a preview the engine paints on every change, OK only with every
// field readable.

#include "platform/suite/zur/ZurDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/Dialogs.h"
#include "platform/user/User.h"

namespace {

// Runs three modal dialogs that edit a gradient, a colour ramp or a texture record through one
// shared window procedure. Run copies the caller's record into a DialogState on its stack and
// passes its address to DialogProc, which builds the controls and keeps the pointer in the window.
// A change in a control makes Refresh read the controls back into the working copy, repaint the
// preview buffer and invalidate its rectangle. The caller's record is written in one place, the OK
// branch, after every field has been read and the copy verified. Cancel therefore has nothing to
// undo.
enum Kind { GRADIENT, RAMP, TEXTURE };

// One dialog's state, owned by Run and alive for as long as the modal loop. Only the working copy
// that matches kind is loaded and edited; the other keeps its defaults.
struct DialogState {
    Kind kind;
    void* target;    // the caller's record
    GradOption grad; // working copies
    TextureOption texture;
    // Allocated by the first Render and reused by later ones, since the size does not change while
    // the dialog is open. Run frees it.
    HBUF32 preview = nullptr;
    RECT rcPreview{10, 10, 130, 130};
    // Set while WM_INITDIALOG makes the controls. Creating and checking them can send change
    // notifications, and a Refresh at that point would read fields that do not exist yet.
    bool filling = false;
};

// Goes by component because a COLORREF keeps red in its low byte: RGB(255, 128, 0) is the number
// 0x0080FF but must be shown as FF8000. ReadHex is the inverse.
std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Parses six digits with red first, so FF8000 gives red 255, green 128, blue 0. On failure the
// output is left alone, and callers rely on that to keep the previous colour.
bool ReadHex(HWND dlg, int id, COLORREF* out) {
    char text[32] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    // The length test refuses short forms such as F80, which would otherwise be read as 000F80
    // while the user is still typing.
    if (end == text || *end || std::strlen(text) != 6)
        return false;
    *out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

// Accepts a decimal number within lo..hi and leaves the output untouched otherwise, so a
// half-typed field keeps its last readable value.
bool ReadInt(HWND dlg, int id, int lo, int hi, int* out) {
    char text[32] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // An empty field stops at its first character and 12a stops before the a; both are refused. A
    // number too large for long comes back as the largest long, which the range test then rejects.
    if (end == text || *end || v < lo || v > hi)
        return false;
    *out = static_cast<int>(v);
    return true;
}

HWND Make(HWND dlg, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
    // For a child window the menu argument carries the control id, which is how GetDlgItem and
    // WM_COMMAND find the control later.
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void Label(HWND dlg, const char* text, int x, int y) {
    // Labels share the id -1 because nothing looks them up. The 3 pixels lower the text to sit
    // level with the text inside the edit box beside it.
    Make(dlg, "STATIC", text, 0, x, y + 3, 80, 16, -1);
}

void Edit(HWND dlg, int id, const std::string& text, int x, int y, int w = 60) {
    Make(dlg, "EDIT", text.c_str(), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, x, y, w, 20, id);
}

// The gradient's first and last colours: the default ramp's white and black
// while no stop is set.
COLORREF FirstColor(const GradOption& g) {
    return g.nStopNo > 0 ? g.stops[0].crColor : RGB(255, 255, 255);
}
COLORREF LastColor(const GradOption& g) {
    return g.nStopNo > 0 ? g.stops[g.nStopNo - 1].crColor : RGB(0, 0, 0);
}

void BuildGradientControls(HWND dlg, DialogState* st) {
    const GradOption& g = st->grad;
    static const char* const kinds[] = {"Linear", "Radial", "Conical", "Square"};
    // Two columns of two: button 3 lands at x 210, y 32. WS_GROUP on the first button starts the
    // radio group, and the ids must stay consecutive in the order of the ZUR_GRAD values, since
    // ReadGradient turns the offset back into the kind.
    for (int i = 0; i < 4; ++i)
        Make(dlg, "BUTTON", kinds[i], BS_AUTORADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
             140 + 70 * (i % 2), 10 + 22 * (i / 2), 68, 20, ZURDLG_KIND + i);
    // The record has not been verified when the dialog opens, so the kind is clamped to keep the
    // id inside the group.
    CheckRadioButton(dlg, ZURDLG_KIND, ZURDLG_KIND + 3, ZURDLG_KIND + std::min(std::max(g.nKind, 0), 3));
    const struct {
        const char* label;
        int id;
        int value;
    } fields[] = {{"Angle (0.1 deg):", ZURDLG_ANGLE, g.nAngle},
                  {"Centre X:", ZURDLG_CENTER_X, g.nCenterX},
                  {"Centre Y:", ZURDLG_CENTER_Y, g.nCenterY},
                  {"Repeat:", ZURDLG_REPEAT, g.nRepeat}};
    int y = 58;
    for (const auto& f : fields) {
        Label(dlg, f.label, 140, y);
        Edit(dlg, f.id, std::to_string(f.value), 230, y);
        y += 24;
    }
    Make(dlg, "BUTTON", "Mirror", BS_AUTOCHECKBOX | WS_TABSTOP, 140, y, 90, 20, ZURDLG_MIRROR);
    CheckDlgButton(dlg, ZURDLG_MIRROR, (g.nFlags & ZUR_GRAD_MIRROR) ? BST_CHECKED : BST_UNCHECKED);
    y += 24;
    Label(dlg, "First colour:", 140, y);
    Edit(dlg, ZURDLG_FIRST_COLOR, Hex(FirstColor(g)), 230, y);
    y += 24;
    Label(dlg, "Last colour:", 140, y);
    Edit(dlg, ZURDLG_LAST_COLOR, Hex(LastColor(g)), 230, y);
}

void BuildTextureControls(HWND dlg, DialogState* st) {
    const TextureOption& t = st->texture;
    Label(dlg, "Tile file:", 140, 10);
    Edit(dlg, ZURDLG_TILE, t.szTile, 200, 10, 150);
    const struct {
        const char* label;
        int id;
        int value;
    } fields[] = {{"Scale (%):", ZURDLG_SCALE, t.nScale},
                  {"Offset X:", ZURDLG_OFFSET_X, t.nOffsetX},
                  {"Offset Y:", ZURDLG_OFFSET_Y, t.nOffsetY},
                  {"Blend (%):", ZURDLG_BLEND_PERCENT, t.nBlendPercent}};
    int y = 34;
    for (const auto& f : fields) {
        Label(dlg, f.label, 140, y);
        Edit(dlg, f.id, std::to_string(f.value), 230, y);
        y += 24;
    }
    static const char* const blends[] = {"As it is", "Mix", "Multiply"};
    for (int i = 0; i < 3; ++i)
        Make(dlg, "BUTTON", blends[i], BS_AUTORADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
             140 + 70 * i, y, 68, 20, ZURDLG_BLEND + i);
    // As with the gradient kinds, the offset from ZURDLG_BLEND is the stored blend mode, clamped
    // here because the record is shown as the caller gave it.
    CheckRadioButton(dlg, ZURDLG_BLEND, ZURDLG_BLEND + 2,
                     ZURDLG_BLEND + std::min(std::max(t.nBlendMode, 0), 2));
    y += 24;
    Label(dlg, "Tint:", 140, y);
    Edit(dlg, ZURDLG_TINT, Hex(t.crTint), 230, y);
}

// Reads the controls into the working record; the id of the first field
// that cannot be read, 0 when all could.
int ReadGradient(HWND dlg, GradOption* g) {
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(dlg, ZURDLG_KIND + i) == BST_CHECKED)
            g->nKind = i;
    const struct {
        int id, lo, hi;
        INT* value;
    } fields[] = {{ZURDLG_ANGLE, 0, 3599, &g->nAngle},
                  {ZURDLG_CENTER_X, -1000, 1000, &g->nCenterX},
                  {ZURDLG_CENTER_Y, -1000, 1000, &g->nCenterY},
                  {ZURDLG_REPEAT, 0, 99, &g->nRepeat}};
    // Reading goes on after a failure, so the preview follows all readable fields, while bad keeps
    // the first failing id for the focus.
    int bad = 0;
    for (const auto& f : fields)
        if (!ReadInt(dlg, f.id, f.lo, f.hi, f.value) && !bad)
            bad = f.id;
    // Changes the mirror bit alone and leaves other flag bits to verification.
    if (IsDlgButtonChecked(dlg, ZURDLG_MIRROR) == BST_CHECKED)
        g->nFlags |= ZUR_GRAD_MIRROR;
    else
        g->nFlags &= ~ZUR_GRAD_MIRROR;
    // Starting from the current colours means an unreadable colour field counts as unchanged in
    // the comparison below.
    COLORREF first = FirstColor(*g), last = LastColor(*g);
    if (!ReadHex(dlg, ZURDLG_FIRST_COLOR, &first) && !bad)
        bad = ZURDLG_FIRST_COLOR;
    if (!ReadHex(dlg, ZURDLG_LAST_COLOR, &last) && !bad)
        bad = ZURDLG_LAST_COLOR;
    // Stops are written only when a colour really differs. A record without stops that still shows
    // white and black keeps nStopNo at 0 and goes on meaning the default ramp.
    if (first != FirstColor(*g) || last != LastColor(*g)) {
        // Two separate end colours need two stops, so a record with none or one gets stops at 0
        // and 1000. With more stops the inner ones and all positions stay as they are.
        if (g->nStopNo < 2) {
            g->nStopNo = 2;
            g->stops[0].nPos = 0;
            g->stops[1].nPos = 1000;
        }
        g->stops[0].crColor = first;
        g->stops[g->nStopNo - 1].crColor = last;
    }
    return bad;
}

int ReadTexture(HWND dlg, TextureOption* t) {
    char path[ZUR_TILE_PATH_SIZE] = {};
    GetDlgItemTextA(dlg, ZURDLG_TILE, path, sizeof path);
    // Clearing the whole array first leaves zeros after the terminator, as the stored format asks;
    // a shorter path would otherwise keep the tail of the longer one before it.
    std::memset(t->szTile, 0, sizeof t->szTile);
    std::memcpy(t->szTile, path, std::strlen(path));
    const struct {
        int id, lo, hi;
        INT* value;
    } fields[] = {{ZURDLG_SCALE, 0, 1000, &t->nScale},
                  {ZURDLG_OFFSET_X, -4096, 4096, &t->nOffsetX},
                  {ZURDLG_OFFSET_Y, -4096, 4096, &t->nOffsetY},
                  {ZURDLG_BLEND_PERCENT, 0, 100, &t->nBlendPercent}};
    int bad = 0;
    for (const auto& f : fields)
        if (!ReadInt(dlg, f.id, f.lo, f.hi, f.value) && !bad)
            bad = f.id;
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(dlg, ZURDLG_BLEND + i) == BST_CHECKED)
            t->nBlendMode = i;
    if (!ReadHex(dlg, ZURDLG_TINT, &t->crTint) && !bad)
        bad = ZURDLG_TINT;
    return bad;
}

// Paints the preview from the working record (a ramp as a strip).
void Render(DialogState* st) {
    const int w = st->rcPreview.right - st->rcPreview.left;
    const int h = st->kind == RAMP ? 24 : st->rcPreview.bottom - st->rcPreview.top;
    // Without a buffer there is no preview, but the dialog still works: WM_PAINT skips the image
    // and the next Render tries again.
    if (!st->preview && !buf32Alloc(&st->preview, 24, w, h, 1, nullptr))
        return;
    ZurFillRequest request;
    // The engine refuses a request whose width, height, stride or pixel size disagrees with the
    // buffer, so these values must follow the allocation above.
    request.hBuf = st->preview;
    request.nWidth = w;
    request.nStride = 3 * w;
    request.nBytesPerPixel = 3;
    request.nHeight = h;
    request.nOne = 1;
    if (st->kind == TEXTURE) {
        // Verifies a copy, so that normalising for the preview does not alter the working record
        // while the user is still typing.
        TextureOption t = st->texture;
        zurVerifyTextureOption(&t);
        request.pOption = &t;
        zurTextureEngine(&request);
    } else {
        GradOption g = st->grad;
        zurVerifyGradOption(&g);
        request.pOption = &g;
        zurGradEngine(&request);
    }
}

void Refresh(HWND dlg, DialogState* st) {
    if (st->filling)
        return;
    // The returned id is ignored here: an unreadable field is normal during typing and matters
    // only on OK.
    if (st->kind == TEXTURE)
        ReadTexture(dlg, &st->texture);
    else
        ReadGradient(dlg, &st->grad);
    Render(st);
    // No background erase is needed, as the image covers the rectangle; erasing would make it
    // flicker at each keystroke.
    InvalidateRect(dlg, &st->rcPreview, FALSE);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, which is why WM_PAINT tests it.
    auto* st = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        st = reinterpret_cast<DialogState*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        st->filling = true;
        // Indexed by Kind, so the order must match the enum.
        static const char* const titles[] = {"Gradient", "Color Ramp", "Texture"};
        SetWindowTextA(dlg, titles[st->kind]);
        // Has to come before the frame is made and before the first Render, which both take their
        // size from this rectangle. The strip is 24 pixels high, the height Render uses for a
        // ramp.
        if (st->kind == RAMP)
            st->rcPreview = {10, 10, 130, 34};
        Make(dlg, "STATIC", "", SS_BLACKFRAME, st->rcPreview.left - 1, st->rcPreview.top - 1,
             st->rcPreview.right - st->rcPreview.left + 2, st->rcPreview.bottom - st->rcPreview.top + 2,
             ZURDLG_PREVIEW);
        if (st->kind == TEXTURE)
            BuildTextureControls(dlg, st);
        else
            BuildGradientControls(dlg, st);
        Make(dlg, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 262, 80, 24, IDOK);
        Make(dlg, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 230, 262, 80, 24, IDCANCEL);
        st->filling = false;
        Render(st);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a preview, because they validate the window;
        // otherwise WM_PAINT would keep coming.
        HDC dc = BeginPaint(dlg, &ps);
        if (st && st->preview) {
            RECT r = st->rcPreview;
            if (st->kind == RAMP)
                r.bottom = r.top + 24;
            zlShowImageBuf(dc, st->preview, &r, 0, 0, nullptr, 1, 1);
        }
        EndPaint(dlg, &ps);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            // Reads the controls again instead of trusting the last Refresh, whose failures were
            // dropped. On a bad field the dialog stays open with that field focused and its text
            // selected.
            const int bad =
                st->kind == TEXTURE ? ReadTexture(dlg, &st->texture) : ReadGradient(dlg, &st->grad);
            if (bad) {
                MessageBeep(MB_ICONEXCLAMATION);
                HWND field = GetDlgItem(dlg, bad);
                SetFocus(field);
                SendMessageA(field, EM_SETSEL, 0, -1);
                return TRUE;
            }
            if (st->kind == TEXTURE) {
                zurVerifyTextureOption(&st->texture);
                // Copies exactly one option record, so whatever follows it in the caller's memory,
                // such as a ramp's apply mode, is not touched.
                std::memcpy(st->target, &st->texture, sizeof st->texture);
            } else {
                zurVerifyGradOption(&st->grad);
                std::memcpy(st->target, &st->grad, sizeof st->grad);
            }
            EndDialog(dlg, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        if (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == BN_CLICKED)
            Refresh(dlg, st);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Returns 1 only after OK. A missing dialog record or option pointer gives the same 0 as Cancel.
int Run(HWND owner, TGEDLG* pDlg, Kind kind) {
    if (!pDlg || !pDlg->pOption)
        return 0;
    DialogState st;
    st.kind = kind;
    st.target = pDlg->pOption;
    if (kind == TEXTURE)
        std::memcpy(&st.texture, pDlg->pOption, sizeof st.texture);
    else
        std::memcpy(&st.grad, pDlg->pOption, sizeof st.grad);
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 220;
    t.cy = 180;
    // The template must be followed by menu, window class and title. The three extra zero words
    // stand for no menu, the standard dialog class and an empty title, which WM_INITDIALOG
    // replaces.
    std::vector<WORD> words(sizeof t / sizeof(WORD) + 3, 0);
    std::memcpy(words.data(), &t, sizeof t);
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(words.data()),
                                                   owner, DialogProc, reinterpret_cast<LPARAM>(&st));
    // Freed only once the modal loop has ended, since WM_PAINT draws from it until then.
    if (st.preview)
        buf32Free(st.preview);
    // DialogBoxIndirectParamA answers -1 when the dialog cannot be created; that becomes 0 too.
    return result == 1 ? 1 : 0;
}

} // namespace

int zurShowMagicGrad(HWND hwndOwner, TGEDLG* pDlg) {
    return Run(hwndOwner, pDlg, GRADIENT);
}

// A ramp follows the gradient path throughout; only its title and the height of its preview
// differ.
int zurShowPalRamp(HWND hwndOwner, TGEDLG* pDlg) {
    return Run(hwndOwner, pDlg, RAMP);
}

int zurShowMagicTxrDlg(HWND hwndOwner, TGEDLG* pDlg) {
    return Run(hwndOwner, pDlg, TEXTURE);
}
