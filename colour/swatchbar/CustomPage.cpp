/*
 * Shows a palette as a grid of cells and lets the user open and save palettes. The page owns the
 * unfiltered palette in m_hSource and derives from it the display palette that the grid shows, so
 * a filter change swaps palettes and leaves the grid picture alone. The picture holds one byte per
 * pixel, is made on the first paint or after a change of compact mode, and is laid out by the
 * entry count of the display palette. A palette must therefore be in the grid before FillGrid or
 * PlaceControls can give a useful result.
 */
#include "colour/swatchbar/CustomPage.h"

#include <cstring>
#include <string>
#include <vector>

#include "colour/swatchbar/ColorPalette.h"
#include "colour/swatchbar/PaletteDialog.h"
#include "colour/swatchbar/PaletteFile.h"
#include "colour/swatchbar/SwatchIds.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/HsbImage.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/suite/z32file/OpenDialog.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"

namespace {

HINSTANCE Self() {
    static int anchor;
    return kn::ModuleFromAddress(&anchor);
}

std::string LoadText(UINT id) {
    char text[512] = {0};
    LoadStringA(Self(), id, text, sizeof text);
    return text;
}

char g_paletteFile[MAX_PATH] = {0};

// strncpy writes no terminator when the name fills the buffer, so the last byte is set by hand.
void SetPaletteFile(const char* name) {
    std::strncpy(g_paletteFile, name, sizeof g_paletteFile - 1);
    g_paletteFile[sizeof g_paletteFile - 1] = '\0';
}

void Record(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, SWATCHBAR_MODULE, 1, place);
}

// GetPaletteEntries returns how many entries it copied, so the result is at most 256, and 0 stands
// for no palette.
int EntriesOf(HPALETTE palette) {
    if (!palette)
        return 0;
    PALETTEENTRY entries[256];
    return static_cast<int>(GetPaletteEntries(palette, 0, 256, entries));
}

HWND MainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

void Place(HWND wnd, int x, int y, int w, int h, bool shown) {
    ::SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(wnd, shown ? SW_SHOW : SW_HIDE);
}

} // namespace

IMPLEMENT_DYNAMIC(CColorPalCustomDlg, CColorPalNextPageDlg)

BEGIN_MESSAGE_MAP(CColorPalCustomDlg, CColorPalNextPageDlg)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_COMMAND_RANGE(IDC_SWATCH_NEXTPAL, IDC_SWATCH_NEXTPAGE, OnNextPage)
ON_COMMAND(IDC_SWATCH_OPENPAL, OnOpen)
ON_COMMAND(IDC_SWATCH_SAVEPAL, OnSave)
END_MESSAGE_MAP()

CColorPalCustomDlg::~CColorPalCustomDlg() {
    // The page deletes this palette itself; the grid is given the handle but does not own it.
    if (m_hSource)
        DeleteObject(m_hSource);
}

const char* CColorPalCustomDlg::fnGetPaletteFileName() {
    return g_paletteFile;
}

// Counts the display palette, not the source, so the result is 0 while the grid has no display
// palette, even if a source is loaded.
int CColorPalCustomDlg::fnGetEntryCount() const {
    return EntriesOf(m_grid.fnGetDisplayPalette());
}

int CColorPalCustomDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CColorPalNextPageDlg::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Relies on the button ids from open to next being consecutive.
    for (int id = IDC_SWATCH_OPENPAL; id <= IDC_SWATCH_NEXTPAL; ++id)
        if (!CIconBtn::Create(m_hWnd, WS_CHILD | WS_VISIBLE | ZIBS_PARENTDRAW, static_cast<UINT>(id)))
            return -1;
    if (!m_grid.fnCreateWnd(this, CRect(0, 0, 0, 0), IDC_SWATCH_PALGRID, WS_CHILD | WS_VISIBLE,
                            WS_EX_NOPARENTNOTIFY))
        return -1;

    // The page always starts from the default file.
    char folder[MAX_PATH] = {0};
    z32GetQuarroTempDir(folder);
    zfdAddSlash(folder);
    const std::string name = folder + LoadText(IDS_SWATCH_DEFAULTPAL);
    // Stored before anything is read, so the name is that of the default file even if the palette
    // has to be made below.
    SetPaletteFile(name.c_str());

    std::vector<BYTE> buffer(SWATCHBAR_READBUFFER, 0);
    DWORD size = 0;
    int count = 0;
    // The record is checked against the number of bytes really read before a palette is built from
    // it, and here just a record of 256 entries is taken.
    if (gfnReadPaletteFileEx(name.c_str(), buffer.data(), SWATCHBAR_READBUFFER, &size) &&
        gfnPaletteRecordFits(buffer.data(), size, &count) && count == 256)
        m_hSource = gfnPaletteFromRecord(buffer.data(), size);
    // If the direct read gives no palette, the general file loader gets a try at the same file.
    if (!m_hSource) {
        HPALETTE loaded = nullptr;
        if (gfnLoadFilePalette(name.c_str(), &loaded, &count))
            m_hSource = loaded;
    }
    bool madeUp = false;
    if (!m_hSource) {
        m_hSource = disp32CreateColorPalette(0, 3, 256, 0);
        if (!m_hSource)
            return -1;
        // Remembered so that the new palette is written out below and can be found at the next
        // start.
        madeUp = true;
    }
    HPALETTE display = nullptr;
    // If this fails the window is not created; m_hSource is then freed by the destructor.
    if (!gfnFilterPalette(m_hSource, &display, m_nFilter))
        return -1;
    m_grid.fnSetPalettes(display, m_hSource);
    // The palette is kept as it is, not as the filter shows it.
    if (madeUp)
        gfnSavePalette(m_hSource, name.c_str()); // a failed save is not reported
    // A failed attempt above may have left an error record although the page now has a palette. It
    // is cleared so that a later zlShowErrMessage does not bring it up.
    c32ResetDLLErrInfo();
    return 0;
}

// Runs before the base class so that the grid still has its palette to count. OnCreate does not
// read these settings back; it starts from the default file.
void CColorPalCustomDlg::OnDestroy() {
    if (HPALETTE display = m_grid.fnGetDisplayPalette())
        if (CWinApp* app = AfxGetApp()) {
            app->WriteProfileInt("CustomDialog", "NumEntries", EntriesOf(display));
            app->WriteProfileString("CustomDialog", "PalFileName", g_paletteFile);
        }
    CColorPalNextPageDlg::OnDestroy();
}

BOOL CColorPalCustomDlg::FillGrid() {
    HBUF32 image = m_grid.fnGetBuffer();
    const int n = fnGetEntryCount();
    // Layouts exist for 16 and 256 entries; with another count the picture is left as it was.
    if (!image || (n != 16 && n != 256))
        return FALSE;
    const bool big = n == 256;
    BOOL made;
    // The picture holds its grid pages side by side. Compact with 256 entries: 4 pages, each 44
    // wide with 4 columns and 16 rows, 64 entries a page. Full-sized: 2 pages, each 176 wide with
    // 16 columns and 8 rows, 128 a page. With 16 entries one page holds them, 2 by 8 or 4 by 4.
    if (m_bCompact)
        made = gfnMakePaletteGrid(image, 44, big ? 4 : 1, big ? 4 : 2, n);
    else
        made = gfnMakePaletteGrid(image, 176, big ? 2 : 1, big ? 16 : 4, n);
    if (!made)
        return FALSE;
    // These numbers must agree with the picture just made. A cell and its gap of 1 fill the page
    // evenly: 4 x (10 + 1) = 44 across and 16 x (15 + 1) = 256 down in compact mode, 4 x (43 + 1)
    // = 176 across for 16 full-sized entries.
    if (m_bCompact)
        big ? m_grid.fnSetGridLayout(10, 15, 1, 44, 4) : m_grid.fnSetGridLayout(21, 31, 1, 44, 1);
    else
        big ? m_grid.fnSetGridLayout(10, 15, 1, 176, 2) : m_grid.fnSetGridLayout(43, 31, 1, 176, 1);
    return TRUE;
}

void CColorPalCustomDlg::fnMakeImage() {
    // Wide enough for the most pages: 4 x 44 = 176 in compact mode, 2 x 176 = 352 full-sized. A
    // buffer that already has this size is used again.
    const int w = m_bCompact ? 176 : 352;
    const int h = m_bCompact ? 256 : 128;
    int iw = 0, ih = 0, bytes = 0;
    HBUF32 image = m_grid.fnGetBuffer();
    if (!image || !buf32GetWHU(image, &iw, &ih, &bytes) || iw != w || ih != h || bytes != 1) {
        HBUF32 made = nullptr;
        if (!buf32Alloc(&made, 8, w, h, 0, nullptr))
            return;
        m_grid.fnSetBuffer(made);
    }
    // Records the mode the picture was made for; OnPaint compares it. When the allocation above
    // fails it is not updated, so the next paint tries again.
    m_grid.m_nCompact = m_bCompact;
    FillGrid();
}

void CColorPalCustomDlg::fnRefreshImage() {
    HPALETTE display = nullptr;
    // The old display palette is taken away first. If filtering then fails, the grid keeps the
    // source alone and fnGetEntryCount gives 0.
    m_grid.fnSetPalettes(nullptr, m_hSource);
    if (gfnFilterPalette(m_hSource, &display, m_nFilter))
        m_grid.fnSetPalettes(display, m_hSource);
    m_grid.Invalidate(FALSE);
}

void CColorPalCustomDlg::PlaceControls() {
    const bool big = fnGetEntryCount() == 256;
    const bool full = !m_bCompact;
    // The grid window shows one page of the picture and is 3 pixels larger each way: 176 x 128
    // gives 179 x 131, 44 x 256 gives 47 x 259.
    if (full)
        m_grid.SetWindowPos(nullptr, 2, 2, 179, 131, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        m_grid.SetWindowPos(nullptr, 4, 4, 47, 259, SWP_NOZORDER | SWP_NOACTIVATE);
    Place(::GetDlgItem(m_hWnd, IDC_SWATCH_OPENPAL), 190, 2, 24, 22, full);
    Place(::GetDlgItem(m_hWnd, IDC_SWATCH_SAVEPAL), 190, 26, 24, 22, full);
    // Turning pages makes sense with 256 entries alone, as 16 fit on one page. Full-sized mode
    // uses this button, compact mode the one in m_hNextButton.
    Place(::GetDlgItem(m_hWnd, IDC_SWATCH_NEXTPAL), 190, 66, 24, 22, full && big);
    ::ShowWindow(m_hNextButton, !full && big ? SW_SHOW : SW_HIDE);
}

void CColorPalCustomDlg::OnSize(UINT nType, int cx, int cy) {
    if (m_bInit)
        PlaceControls();
    CColorPalNextPageDlg::OnSize(nType, cx, cy);
}

void CColorPalCustomDlg::OnPaint() {
    // The picture must match the current mode before the base class paints.
    if (!m_grid.fnGetBuffer() || m_grid.m_nCompact != m_bCompact)
        fnMakeImage();
    CColorPalNextPageDlg::OnPaint();
}

void CColorPalCustomDlg::OnNextPage(UINT) {
    m_grid.fnNextGridPage();
}

void CColorPalCustomDlg::OnOpen() {
    const std::string filter = LoadText(IDS_SWATCH_OPENFILTER);
    const int current = EntriesOf(m_hSource);
    ZFOPENRESULT result{};
    char name[512] = {0};
    const ZFHELPINFO help{AfxGetInstanceHandle(), 1008, gfnGetHelpFile(), 3264};
    const int answer = z32FileShowOpenDlg(MainWindow(), filter.c_str(), &result, name, sizeof name, &help);
    // A negative answer keeps its error record for the message at the end; other answers clear
    // whatever was left from before.
    if (answer >= 0)
        c32ResetDLLErrInfo();
    if (answer > 0) {
        const int n = static_cast<int>(result.dwPaletteCount);
        HPALETTE display = nullptr;
        if (!result.hPalette) {
            Record(4005, 13);
        } else if (n != current && n != 16 && n != 256) {
            // Accepted are 16, 256 or the count already shown. With 256 loaded, a file of 64
            // colours is refused and its palette freed, and the old one stays.
            Record(5601, 14);
            DeleteObject(result.hPalette);
        } else {
            // The grid must let go of the old source before it is deleted.
            m_grid.fnSetPalettes(nullptr, nullptr);
            DeleteObject(m_hSource);
            m_hSource = result.hPalette;
            if (gfnFilterPalette(m_hSource, &display, m_nFilter)) {
                m_grid.fnSetPalettes(display, m_hSource);
                // With an unchanged count the cells keep their entry numbers, so new colours need
                // no new picture.
                if (n == current || FillGrid()) {
                    // The count decides whether the next button is shown.
                    if (n != current)
                        PlaceControls();
                    m_grid.Invalidate(FALSE);
                    m_grid.UpdateWindow();
                    SetPaletteFile(name);
                }
            } else {
                // The old source is already gone, so the grid gets the new one without a display
                // palette.
                m_grid.fnSetPalettes(nullptr, m_hSource);
            }
        }
    }
    zlShowErrMessage(nullptr);
}

void CColorPalCustomDlg::OnSave() {
    HGLOBAL chosen = gfnGetPaletteSaveName(MainWindow(), 0, IDS_SWATCH_SAVEFILTER, IDS_SWATCH_SAVETITLE);
    if (chosen) {
        char name[513] = {0};
        if (const auto* text = static_cast<const char*>(GlobalLock(chosen))) {
            // The array is zeroed and one byte longer than the copy, so the name is terminated
            // even when it is cut at 512.
            std::strncpy(name, text, 512);
            GlobalUnlock(chosen);
        } else {
            Record(1001, 15);
        }
        // Freed here whether or not the lock worked; if it failed, name is empty and nothing is
        // saved.
        GlobalFree(chosen);
        // The remembered name changes only after a successful save.
        if (name[0] && gfnSavePalette(m_hSource, name))
            SetPaletteFile(name);
    }
    zlShowErrMessage(nullptr);
}
