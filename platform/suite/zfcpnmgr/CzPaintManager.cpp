/*
 * Implements a docking bar that offers paint, retouch and clone tools and edits the options of the
 * active one. The tools are built from a table with the bar object, before it has a window;
 * fnCreate then makes the window and prepares its controls. The current page and the active tool
 * stored for it decide which tool the controls speak for. fnShowOptions copies that tool's options
 * to the controls, while WindowProc sends user changes to fnTakeOption, which stores them in the
 * tool and shows them again. The bar owns the tools, and pointers it hands out are borrowed.
 */
#include "platform/suite/zfcpnmgr/CzPaintManager.h"

#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/zfcpnmgr/PnMgrIds.h"
#include "platform/suite/zfcpnmgr/PnMgrModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/user/Icons.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/suite/zfcpntbs/PntDab.h"

namespace {
// One row of the tool table. The page is 0 for paint, 1 for retouch and 2 for clone tools.
struct ToolDef {
    int nId;
    int nPage;
    const char* pszName;
    int bAliased;
    int nStrokeMode;
    int nRetouch; // -1 for a paint or clone tool
};
// The order here is also the order in which fnGetAllPaintToolsID lists the ids of a page.
constexpr ToolDef kTools[] = {
    {ZPM_TOOL_BRUSH, 0, "Brush", 0, 0, -1},
    {ZPM_TOOL_PENCIL, 0, "Pencil", 1, 0, -1},
    {ZPM_TOOL_LINE, 0, "Line", 0, 1, -1},
    {ZPM_TOOL_POLYLINE, 0, "Polyline", 0, 2, -1},
    {ZPM_TOOL_BLUR, 1, "Blur", 0, 0, PNT_BLUR},
    {ZPM_TOOL_SHARPEN, 1, "Sharpen", 0, 0, PNT_SHARPEN},
    {ZPM_TOOL_SMUDGE, 1, "Smudge", 0, 0, PNT_SMUDGE},
    {ZPM_TOOL_LIGHTEN, 1, "Lighten", 0, 0, PNT_LIGHTEN},
    {ZPM_TOOL_DARKEN, 1, "Darken", 0, 0, PNT_DARKEN},
    {ZPM_TOOL_CLONE, 2, "Clone", 0, 0, -1},
};
// The alignment list of the clone page, in option order.
constexpr const char* kAlignNames[] = {"From the source point", "Same place", "Offset of the first stroke"};
} // namespace

// ---- the bar --------------------------------------------------------------

IMPLEMENT_DYNAMIC(CzPaintManager, CzDialogBar)

CzPaintManager::CzPaintManager() {
    // The retouch mode is tested before the page: Blur has one and becomes a CzRetouchBase, Clone
    // has -1 and page 2, and the remaining rows become CzPaintBase, which alone takes the aliasing
    // and stroke mode.
    for (const ToolDef& t : kTools) {
        if (t.nRetouch >= 0)
            m_tools.emplace_back(new CzRetouchBase(t.nId, t.pszName, t.nRetouch));
        else if (t.nPage == 2)
            m_tools.emplace_back(new CzCloneBase(t.nId, t.pszName));
        else
            m_tools.emplace_back(new CzPaintBase(t.nId, t.pszName, t.nPage, t.bAliased, t.nStrokeMode));
    }
}

// Gives null when no tool has the id. Callers use that both to refuse unknown ids and to recognise
// a page without an active tool.
CzPaintBase* CzPaintManager::fnFind(int nToolId) const {
    for (const auto& t : m_tools) {
        int id = 0;
        t->fnGetToolID(&id);
        if (id == nToolId)
            return t.get();
    }
    return nullptr;
}

namespace {
// The options the bar's sliders set, with their ranges.
struct OptionRow {
    int nSlider, nValue, nMin, nMax;
};
// The position of a row is its meaning: RowValue and SetRowValue switch on it, and fnShowOptions
// adds a percent sign from row 2 on. Reordering the rows means changing all three.
constexpr OptionRow kRows[] = {
    {IDC_ZPM_SIZE, IDC_ZPM_SIZE_VALUE, PNT_MIN_DIAMETER, PNT_MAX_DIAMETER},
    {IDC_ZPM_HARDNESS, IDC_ZPM_HARDNESS_VALUE, 0, 100},
    {IDC_ZPM_OPACITY, IDC_ZPM_OPACITY_VALUE, 1, 100},
    {IDC_ZPM_SPACING, IDC_ZPM_SPACING_VALUE, 1, 200},
};
int RowValue(const PNTOPTIONS& o, size_t row) {
    switch (row) {
    case 0:
        return o.nDiameter;
    case 1:
        return o.nHardness;
    case 2:
        return o.nOpacity;
    default:
        return o.nSpacing;
    }
}
// The casts narrow the value, so it must already be within the row's range; fnTakeOption clamps it
// first.
void SetRowValue(PNTOPTIONS& o, size_t row, int v) {
    switch (row) {
    case 0:
        o.nDiameter = uint16_t(v);
        break;
    case 1:
        o.nHardness = uint8_t(v);
        break;
    case 2:
        o.nOpacity = uint8_t(v);
        break;
    default:
        o.nSpacing = uint16_t(v);
        break;
    }
}
} // namespace

// The bar's controls show the active tool and its options; on a page
// without tools they are disabled.
void CzPaintManager::fnShowOptions() {
    // Tools and modes can be set before the window exists; there is nothing to show yet.
    if (!m_hWnd)
        return;
    CzPaintBase* t = fnFind(m_nActive[m_nPage]);
    char text[96] = "No tools on this page";
    PNTOPTIONS o{};
    if (t) {
        o = t->fnGetOptionsRecord();
        std::snprintf(text, sizeof text, "%s%s", t->fnGetName(),
                      t->m_nErase && t->fnGetPage() == 0 ? " (erasing)" : "");
    }
    SetDlgItemText(IDC_ZPM_TOOL, text);
    SetDlgItemText(IDC_ZPM_OPACITY_LABEL, t && t->fnGetPage() == 1 ? "Strength" : "Opacity");
    for (size_t r = 0; r < std::size(kRows); ++r) {
        // Without a tool the slider rests at its minimum and the number beside it is blank.
        const int v = t ? RowValue(o, r) : kRows[r].nMin;
        if (CWnd* slider = GetDlgItem(kRows[r].nSlider)) {
            // Setting the position by message raises no WM_HSCROLL, so showing the options does
            // not come back through fnTakeOption.
            slider->SendMessage(TBM_SETPOS, TRUE, v);
            slider->EnableWindow(t != nullptr);
        }
        char value[16] = "";
        // Opacity 40 reads "40%", while size 40 reads "40".
        if (t)
            std::snprintf(value, sizeof value, r >= 2 ? "%d%%" : "%d", v);
        SetDlgItemText(kRows[r].nValue, value);
    }
    const bool clone = t && t->fnGetPage() == 2;
    // The list index is the stored option itself, which is why kAlignNames must keep its order.
    SendDlgItemMessage(IDC_ZPM_ALIGN, CB_SETCURSEL, clone ? o.nAlign : 0, 0);
    if (CWnd* align = GetDlgItem(IDC_ZPM_ALIGN))
        align->EnableWindow(clone);
    const int checks[2][2] = {{IDC_ZPM_PRESSURE_SIZE, o.bPressureSize},
                              {IDC_ZPM_PRESSURE_OPACITY, o.bPressureOpacity}};
    for (const auto& c : checks) {
        CheckDlgButton(c[0], t && c[1] ? BST_CHECKED : BST_UNCHECKED);
        if (CWnd* box = GetDlgItem(c[0]))
            box->EnableWindow(t != nullptr);
    }
}

// A slider moved or a switch clicked: the active tool takes the option.
BOOL CzPaintManager::fnTakeOption(int nId) {
    CzPaintBase* t = fnFind(m_nActive[m_nPage]);
    if (!t || !m_hWnd)
        return FALSE;
    // Works on a copy: a refusal below returns before fnSetOptionsRecord and leaves the tool
    // unchanged.
    PNTOPTIONS o = t->fnGetOptionsRecord();
    if (nId == IDC_ZPM_ALIGN) {
        // With nothing selected the list answers -1, which the range check turns away.
        const int v = int(SendDlgItemMessage(nId, CB_GETCURSEL, 0, 0));
        if (t->fnGetPage() != 2 || v < 0 || v > 2)
            return FALSE;
        o.nAlign = uint8_t(v);
    } else if (nId == IDC_ZPM_PRESSURE_SIZE || nId == IDC_ZPM_PRESSURE_OPACITY) {
        const uint8_t on = IsDlgButtonChecked(nId) == BST_CHECKED ? 1 : 0;
        (nId == IDC_ZPM_PRESSURE_SIZE ? o.bPressureSize : o.bPressureOpacity) = on;
    } else {
        // An id that belongs to no slider row returns FALSE, and WindowProc then leaves the scroll
        // message to the base class.
        const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                      [&](const OptionRow& r) { return r.nSlider == nId; });
        if (row == std::end(kRows))
            return FALSE;
        const int v = int(SendDlgItemMessage(nId, TBM_GETPOS, 0, 0));
        // The row's offset in the table selects the option. A reading of 0 for opacity is stored
        // as 1, the row's minimum.
        SetRowValue(o, size_t(row - kRows), std::clamp(v, row->nMin, row->nMax));
    }
    t->fnSetOptionsRecord(o);
    // Shown again from the tool, so the number beside the slider matches what was stored.
    fnShowOptions();
    return TRUE;
}

LRESULT CzPaintManager::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // lParam holds the handle of the slider that moved; it is zero for a window's own scroll bar,
    // which is not an option.
    if (message == WM_HSCROLL && lParam && fnTakeOption(::GetDlgCtrlID(HWND(lParam))))
        return 0;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDC_ZPM_PRESSURE_SIZE || LOWORD(wParam) == IDC_ZPM_PRESSURE_OPACITY)) {
        fnTakeOption(LOWORD(wParam));
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_ZPM_ALIGN) {
        fnTakeOption(IDC_ZPM_ALIGN);
        return 0;
    }
    return CzDialogBar::WindowProc(message, wParam, lParam);
}

CzPaintManager::~CzPaintManager() = default;

BOOL CzPaintManager::fnCreate(CFrameWnd* pFrame, const char* pszTitle, int nFirstPage, int nPages, int,
                              void*) {
    // Pages are numbered 0 to 2, matching the pages in the tool table.
    if (!pFrame || nPages < 1 || nPages > 3)
        return FALSE;
    m_nPages = nPages;
    // The dialog template lives in this module's resources, so the handle is switched for Create
    // and put back before the result is tested, on failure too.
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(PnMgrModule());
    BOOL made =
        Create(pFrame, IDD_ZPM_BAR, CBRS_LEFT | CBRS_BORDER_ANY | CBRS_BORDER_3D | CBRS_TOOLTIPS | CBRS_FLYBY,
               IDW_ZPM_BAR);
    AfxSetResourceHandle(old);
    if (!made)
        return FALSE;
    if (pszTitle)
        SetWindowText(pszTitle);
    EnableDocking(CBRS_ALIGN_ANY);
    // Ranges and list entries go in before the first page is shown, because fnShowOptions sets
    // positions and a selection that need them. Spacing, for one, runs up to 200.
    for (const OptionRow& r : kRows)
        SendDlgItemMessage(r.nSlider, TBM_SETRANGE, FALSE, MAKELPARAM(r.nMin, r.nMax));
    for (const char* name : kAlignNames)
        SendDlgItemMessage(IDC_ZPM_ALIGN, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    fnSetCurPageNo(nFirstPage);
    return TRUE;
}

int CzPaintManager::fnSetCurPageNo(int nPage) {
    // The limit is the page count given to fnCreate: with two pages, page 2 is refused and the
    // current page stays.
    if (nPage < 0 || nPage >= m_nPages)
        return 0;
    m_nPage = nPage;
    fnShowOptions();
    return 1;
}

int CzPaintManager::fnEnableWinTab(int bPresent, int nMin, int nMax, int nSteps) {
    m_bWinTab = bPresent ? TRUE : FALSE;
    m_nTabMin = nMin;
    m_nTabMax = nMax;
    m_nTabSteps = nSteps;
    return 1;
}

// Gives the number of ids fnGetAllPaintToolsID will write for the same page, so callers can size
// their array first.
int CzPaintManager::fnGetNumOfPaintTools(int* pCount, int nPage) const {
    if (!pCount || nPage < 0 || nPage >= m_nPages)
        return 0;
    *pCount = int(std::count_if(m_tools.begin(), m_tools.end(),
                                [&](const auto& t) { return t->fnGetPage() == nPage; }));
    return 1;
}

// The array carries no size, so the caller must provide enough room: page 0 writes four ids, page
// 1 five and page 2 one.
int CzPaintManager::fnGetAllPaintToolsID(int* pIds, int nPage) const {
    if (!pIds || nPage < 0 || nPage >= m_nPages)
        return 0;
    int n = 0;
    for (const auto& t : m_tools)
        if (t->fnGetPage() == nPage)
            t->fnGetToolID(&pIds[n++]);
    return 1;
}

// An unknown id sets *ppTool to null as well as returning 0. The tool still belongs to the bar and
// must not be deleted by the caller.
int CzPaintManager::fnGetToolClass(int nToolId, CzPaintBase** ppTool) const {
    if (!ppTool)
        return 0;
    *ppTool = fnFind(nToolId);
    return *ppTool != nullptr;
}

int CzPaintManager::fnGetActiveTool(int* pToolId) const {
    // An id of 0 marks a page on which no tool has been chosen.
    if (!pToolId || !m_nActive[m_nPage])
        return 0;
    *pToolId = m_nActive[m_nPage];
    return 1;
}

int CzPaintManager::fnSetActiveTool(int nToolId) {
    CzPaintBase* t = fnFind(nToolId);
    if (!t)
        return 0;
    // The choice is remembered per page, and the bar turns to the tool's page. Coming back to
    // another page later finds its own tool still active.
    m_nActive[t->fnGetPage()] = nToolId;
    m_nPage = t->fnGetPage();
    // Paint tools take over the bar's current erase mode; retouch and clone tools have no part in
    // it.
    if (t->fnGetPage() == 0)
        t->m_nErase = m_bErasing;
    fnShowOptions();
    return 1;
}

int CzPaintManager::fnRefreshDialogs() {
    fnShowOptions();
    return 1;
}

int CzPaintManager::fnGetToolName(int nToolId, char* pszName, int nSize) const {
    if (!pszName || nSize <= 0)
        return 0;
    // Emptied before the lookup, so an unknown id leaves a valid empty string. A name that is too
    // long is cut: "Brush" in 4 bytes becomes "Bru".
    pszName[0] = 0;
    CzPaintBase* t = fnFind(nToolId);
    if (!t)
        return 0;
    std::snprintf(pszName, size_t(nSize), "%s", t->fnGetName());
    return 1;
}

// The tool's id doubles as its tool-tip id; 0 means there is no such tool.
int CzPaintManager::fnGetToolTipID(int nToolId) const {
    return fnFind(nToolId) ? nToolId : 0;
}

HCURSOR CzPaintManager::fnGetToolCursor(int nToolId) const {
    return fnFind(nToolId) ? LoadCursor(nullptr, IDC_CROSS) : nullptr;
}

// The tool's icon: 24 x 22 (32 x 30 big) 32-bit pixels, a light face with
// the tool's brush shape in dark grey for paint tools and in blue for
// retouch tools. *pRect is the image's rectangle in the bitmap.
int CzPaintManager::fnGetToolBitmap(int nToolId, int bBig, int, HBITMAP* phBitmap, RECT* pRect) const {
    if (!phBitmap)
        return 0;
    *phBitmap = nullptr;
    CzPaintBase* t = fnFind(nToolId);
    if (!t)
        return 0;
    const int w = bBig ? 32 : 24, h = bBig ? 30 : 22;
    // The shape is a square 6 pixels smaller than the icon's height: 16 in the 24 x 22 icon,
    // placed at x0 = 4, y0 = 3, and 24 in the 32 x 30 one, placed at the same offsets.
    const int d = h - 6;
    std::vector<BYTE> shape(size_t(d) * size_t(d));
    PntMakeShape(d, t->fnGetOptionsRecord().nHardness, t->fnGetOptionsRecord().nHardness >= 100,
                 shape.data());
    std::vector<DWORD> px(size_t(w) * size_t(h), 0x00C0C0C0);
    const DWORD ink = t->fnGetPage() == 0 ? 0x00404040 : t->fnGetPage() == 1 ? 0x00C04020 : 0x00208030;
    const int x0 = (w - d) / 2, y0 = (h - d) / 2;
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) {
            const unsigned a = shape[size_t(j) * size_t(d) + size_t(i)];
            DWORD& p = px[size_t(y0 + j) * size_t(w) + size_t(x0 + i)];
            DWORD out = 0;
            // Blends ink over the face one colour byte at a time, with the shape as weight; 127
            // rounds to the nearest. For face 192, ink 64 and weight 128: (64 * 128 + 192 * 127 +
            // 127) / 255 = 128.
            for (int k = 0; k < 24; k += 8) {
                const unsigned b = (p >> k) & 0xFF, c = (ink >> k) & 0xFF;
                out |= DWORD((c * a + b * (255 - a) + 127) / 255) << k;
            }
            p = out;
        }
    *phBitmap = CreateBitmap(w, h, 1, 32, px.data());
    if (!*phBitmap)
        return 0;
    // The rectangle is optional. The bitmap is not kept here, so the caller has to delete it.
    if (pRect)
        *pRect = RECT{0, 0, w, h};
    return 1;
}

// The argument is ignored: the answer is whether the current page has an active tool.
int CzPaintManager::fnIsPaletteDataValid(int) const {
    return fnFind(m_nActive[m_nPage]) != nullptr;
}

int CzPaintManager::fnSetPaintMode(int bErasing) {
    // Kept as 0 or 1 and remembered, because fnSetActiveTool hands it to paint tools chosen later.
    m_bErasing = bErasing ? 1 : 0;
    for (const auto& t : m_tools)
        if (t->fnGetPage() == 0)
            t->m_nErase = m_bErasing;
    // Brings the "(erasing)" note beside the tool's name up to date.
    fnShowOptions();
    return 1;
}
