// Preferences: the program's page "General" of the suite's sheet, which
// edits a working copy of the settings, and the confirmed settings applied
// to the program, its recent-file menus and every open document.

#include <algorithm>

#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/ViewGeometry.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32file/Preference.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

namespace {

enum : int {
    kFilterOne = 1801,
    kFilterTwo = 1802,
    kFilter = 1811,
    kUndo = 1812,
    kSkip = 1813,
    kReset = 1814,
    kMacro = 1815,
    kLevel = 1831,
    kSkipFrames = 1832,
    kRecent = 1833,
    kSafe = 1834,
    kLevelLabel = 1881,
    kLevelHint = 1882,
    kSkipLabel = 1883,
    kSkipHint = 1884,
    kLevelSpin = 1981,
    kSkipSpin = 1982,
    kRecentSpin = 1983,
    kSafeSpin = 1984,
};
constexpr UINT kRecentFirst = 57616;
constexpr int kRecentMost = 9;

struct PageState {
    FrbSettings work;
    int nRememberedFilter = 0; // the filter the check turns back on
};

PageState& Page() {
    static PageState state;
    return state;
}

void Enable(HWND page, int id, bool on) {
    if (HWND w = ::GetDlgItem(page, id))
        ::EnableWindow(w, on ? TRUE : FALSE);
}

bool Checked(HWND page, int id) {
    return ::IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void Check(HWND page, int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// The level fields follow the undo check; the skip fields need both checks.
void EnableUndoFields(HWND page) {
    const bool undo = Checked(page, kUndo), skip = undo && Checked(page, kSkip);
    for (int id : {kLevelLabel, kLevel, kLevelSpin, kLevelHint})
        Enable(page, id, undo);
    Enable(page, kSkip, undo);
    for (int id : {kSkipLabel, kSkipFrames, kSkipSpin, kSkipHint})
        Enable(page, id, skip);
}

void Init(HWND page) {
    PageState& p = Page();
    const FrbSettings& w = p.work;
    if (w.nFilterMode == 2) {
        Check(page, kFilter, false);
        Enable(page, kFilterOne, false);
        Enable(page, kFilterTwo, false);
    } else {
        p.nRememberedFilter = w.nFilterMode;
        Check(page, kFilter, true);
        Check(page, w.nFilterMode == 1 ? kFilterTwo : kFilterOne, true);
    }
    zlSetDlgItemInt(page, kLevel, kLevelSpin, 1, 99, w.nUndoLevel, 0);
    Check(page, kUndo, w.bEnableUndo != 0);
    Check(page, kSkip, w.bEnableSkip != 0);
    zlSetDlgItemInt(page, kSkipFrames, kSkipSpin, 2, 99, w.nFrameSkip, 0);
    zlSetDlgItemInt(page, kRecent, kRecentSpin, 1, 9, w.nSizeMRU, 0);
    zlSetDlgItemInt(page, kSafe, kSafeSpin, 10, 20, w.nSafeRegion, 0);
    Check(page, kReset, w.bResetFrame != 0);
    Check(page, kMacro, w.bMacroPlay != 0);
    EnableUndoFields(page);
}

// The check turns the filter off (remembering the chosen one) or back on.
void FilterChecked(HWND page) {
    PageState& p = Page();
    const bool on = Checked(page, kFilter);
    if (on) {
        p.work.nFilterMode = p.nRememberedFilter;
    } else {
        if (p.work.nFilterMode != 2)
            p.nRememberedFilter = p.work.nFilterMode;
        p.work.nFilterMode = 2;
    }
    Check(page, p.nRememberedFilter == 1 ? kFilterTwo : kFilterOne, on);
    Check(page, p.nRememberedFilter == 1 ? kFilterOne : kFilterTwo, false);
    Enable(page, kFilterOne, on);
    Enable(page, kFilterTwo, on);
}

// Reads the fields into the working values in order; 0, or the id of the
// first field to correct (a level or skip field only while it is in use).
int Validate(HWND page) {
    FrbSettings& w = Page().work;
    int value = 0;
    w.bEnableUndo = Checked(page, kUndo) ? 1 : 0;
    if (zlGetDlgItemInt(page, kLevel, &value, 1, 99, TRUE, FALSE))
        w.nUndoLevel = value;
    else if (w.bEnableUndo)
        return kLevel;
    w.bEnableSkip = Checked(page, kSkip) ? 1 : 0;
    if (zlGetDlgItemInt(page, kSkipFrames, &value, 2, 99, TRUE, FALSE))
        w.nFrameSkip = value;
    else if (w.bEnableUndo && w.bEnableSkip)
        return kSkipFrames;
    if (!zlGetDlgItemInt(page, kRecent, &value, 1, 9, TRUE, FALSE))
        return kRecent;
    w.nSizeMRU = value;
    w.bResetFrame = Checked(page, kReset) ? 1 : 0;
    w.bMacroPlay = Checked(page, kMacro) ? 1 : 0;
    if (!zlGetDlgItemInt(page, kSafe, &value, 10, 20, TRUE, FALSE))
        return kSafe;
    w.nSafeRegion = value;
    return 0;
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        Init(page);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case Z32PREF_VALIDATE:
            ::SetWindowLongPtrA(page, DWLP_MSGRESULT, Validate(page));
            return 1;
        case Z32PREF_APPLY:
            ::SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
            return 1;
        case kFilterOne:
        case kFilterTwo:
            if (HIWORD(wParam) == BN_CLICKED && Checked(page, LOWORD(wParam)))
                Page().work.nFilterMode = LOWORD(wParam) - kFilterOne;
            return 0;
        case kFilter:
            if (HIWORD(wParam) == BN_CLICKED)
                FilterChecked(page);
            return 0;
        case kUndo:
        case kSkip:
            if (HIWORD(wParam) == BN_CLICKED)
                EnableUndoFields(page);
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// The recent-file list takes n entries: a shorter list loses its menu items
// past n in the frame's menu and the documents' menu, and the entries
// beyond either size are emptied.
void ResizeRecentFiles(CWinApp& app, CMainFrame* main, int nOld, int nNew) {
    CRecentFileList* list = app.m_pRecentFileList;
    if (!list || nNew == nOld)
        return;
    if (nNew < nOld) {
        CFRBDocTemplate* tmpl = FrbApp() ? FrbApp()->m_pTemplate : nullptr;
        HMENU docFile = tmpl && tmpl->m_hMenuShared ? ::GetSubMenu(tmpl->m_hMenuShared, 0) : nullptr;
        for (int i = nNew; i < kRecentMost; ++i) {
            if (main && main->m_hMenuDefault)
                ::DeleteMenu(main->m_hMenuDefault, kRecentFirst + UINT(i), MF_BYCOMMAND);
            if (docFile)
                ::DeleteMenu(docFile, kRecentFirst + UINT(i), MF_BYCOMMAND);
        }
    }
    for (int i = std::min(nOld, nNew); i < int(list->m_arrNames.size()); ++i)
        list->m_arrNames[size_t(i)].Empty();
    list->m_nSize = nNew;
}

// The union of the old and new safe-region frames of a view's document, in
// client coordinates with the frame's pen around it.
RECT SafeFrames(CFrbView& view, int nOld, int nNew) {
    CFrbDoc* doc = view.GetDocument();
    RECT out{0, 0, 0, 0};
    for (int percent : {nOld, nNew}) {
        const RECT s = FrbSafeRegionRect(doc->m_nWidth, doc->m_nHeight, percent);
        const POINT a = view.fnImageToClient(POINT{s.left, s.top}), b = view.fnImageToClient(POINT{s.right, s.bottom});
        RECT c{a.x - 1, a.y - 1, b.x + 2, b.y + 2};
        if (::IsRectEmpty(&out))
            out = c;
        else
            ::UnionRect(&out, &out, &c);
    }
    return out;
}

} // namespace

void CFrbApp::fnPreferences() {
    CFrbView* active = FrbActiveView();
    if (active && !active->fnFinishPending(FALSE))
        return;
    FrbSettings& s = FrbSettingsValues();
    PageState& p = Page();
    p.work = s;
    p.nRememberedFilter = 0;
    // The suite's sheet shows its first page only (it has no way to turn
    // to another), so the preview-file manager's folders page, which would
    // still be asked to validate unseen, stays out of it.
    const Z32PREFPAGE page{Get_FBRC_InstanceHandle(), 322, "General"};
    const Z32PREFPROC proc{AfxGetInstanceHandle(), PageProc, 310};
    CMainFrame* main = FrbMainFrame();
    const int result = z32ShowPreference(main ? main->m_hWnd : nullptr, 1, &page, 15, &proc);
    if (result <= 0)
        return;
    const FrbSettings& w = p.work;
    CFrbDoc* doc = active ? active->GetDocument() : nullptr;
    zlEnableBufSizeChecking(doc ? DWORD(doc->m_nWidth) * DWORD(doc->m_nHeight) * 8 : 0x80000);
    const int oldSafe = s.nSafeRegion;
    s.bEnableSkip = w.bEnableSkip;
    s.nFrameSkip = w.nFrameSkip;
    s.bMacroPlay = w.bMacroPlay;
    s.nSafeRegion = w.nSafeRegion;
    s.bResetFrame = w.bResetFrame;
    ResizeRecentFiles(*this, main, s.nSizeMRU, w.nSizeMRU);
    s.nSizeMRU = w.nSizeMRU;
    if (w.nFilterMode != s.nFilterMode) {
        s.nFilterMode = w.nFilterMode;
        const int filter = GetColorFilterMode();
        if (main)
            main->fnBroadcast(FRB_COMMNOTIFY, 0xC0000, filter, FALSE);
        HWND owner = main ? main->m_hWnd : nullptr;
        SetToolColor(1, zlColorFilter(GetToolColor(0), filter, owner, TRUE));
        const COLORREF back = zlColorFilter(GetToolColor(2), filter, owner, TRUE);
        SetToolColor(3, back);
        FrbSetNewDocBackground(back);
    }
    s.nUndoLevel = w.nUndoLevel;
    s.bEnableUndo = w.bEnableUndo;
    for (CDocIterator it; CDocument* d = it.fnGetNext();) {
        auto* frb = dynamic_cast<CFrbDoc*>(d);
        if (!frb)
            continue;
        frb->m_undo.fnSetUndoLevel(s.bEnableUndo ? s.nUndoLevel : 0);
        if (result & 4)
            frb->UpdateAllViews(nullptr);
        if (s.nSafeRegion == oldSafe || !frb->m_bShowSafe)
            continue;
        POSITION pos = frb->GetFirstViewPosition();
        while (pos)
            if (auto* view = dynamic_cast<CFrbView*>(frb->GetNextView(pos))) {
                const RECT dirty = SafeFrames(*view, oldSafe, s.nSafeRegion);
                view->InvalidateRect(&dirty, FALSE);
                view->UpdateWindow();
            }
    }
}
