// The Object Style panel.

#include "vectorapp/style/ObjStylePal.h"

#include <cmath>

#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/AttributePage.h"
#include "vectorapp/style/ColorPage.h"
#include "vectorapp/style/ShadowPage.h"
#include "vectorapp/style/StylePSheet.h"
#include "vectorapp/text/TextUndo.h"
#include "vectorapp/text/VxViewTxt.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {
// Keeps one working style, m_style, which the pages edit through pointers, and moves it between
// the document and the sheet. Notifications about selection, time, view or default style load it
// and refill the pages. In return a page change or a palette colour ends in OnStylePageChanged,
// which gives the style to the text being edited, to the selection or to the program's default.
// Changes are announced with the panel as sender, so that it can ignore its own echo.
CObjStylePal* g_pal = nullptr;

// The 0x607 sub-code of a palette colour and its key bits.
constexpr int kPaletteColor = 9;
constexpr int kKeyControl = 0x100;
constexpr int kKeyShift = 0x10;

BOOL ToolHasSelection(CView* pView) {
    CTool* tool = VxTools().fnGetCurTool();
    // The view is tested first, so the tool is never asked about a null view.
    return pView && tool && tool->fnHasSelection(pView);
}
} // namespace

CObjStylePal* VxObjStylePal() {
    return g_pal;
}

CObjStylePal::CObjStylePal() {
    g_pal = this;
    VxSetStylePanel(this);
}

CObjStylePal::~CObjStylePal() {
    // The sheet goes before the pages it was given, and the pages are deleted here because the
    // panel owns them.
    delete m_pSheet;
    delete m_pGeneral;
    delete m_pColor;
    delete m_pShadow;
    // A newer panel may have registered itself since; its pointer must survive the end of this
    // one.
    if (g_pal == this)
        g_pal = nullptr;
}

BOOL CObjStylePal::Create(CWnd* pParent, UINT nID) {
    // The one id serves both as the dialog template and as the window's id.
    return Create(pParent, nID, CBRS_FLYBY | CBRS_TOOLTIPS, nID);
}

BOOL CObjStylePal::Create(CWnd* pParent, UINT nIDTemplate, UINT nStyle, UINT nID) {
    if (!CzDialogBar::Create(pParent, nIDTemplate, nStyle | CBRS_TOOLTIPS | CBRS_FLYBY, nID))
        return FALSE;
    SetWindowText(VxString(IDS_OBJSTYLE_TITLE));
    EnableToolTips(TRUE);
    // No side is named, so the bar cannot dock at any edge of the frame.
    EnableDocking(0);
    // The pages built next receive the address of m_style, so it must hold sensible values before
    // one of them reads it.
    m_style = VxDefaultStyle();
    if (!fnBuildSheet())
        return FALSE;
    m_pSheet->SetWindowPos(nullptr, 4, 4, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    CRect r;
    m_pSheet->GetWindowRect(&r);
    // Four pixels are the offset of the sheet at the left and top, five are left at the right and
    // bottom: a sheet of 200 by 300 gives 209 by 309.
    m_sizeDefault = CSize(r.Width() + 9, r.Height() + 9);
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
    return TRUE;
}

BOOL CObjStylePal::fnBuildSheet() {
    // All objects are kept in members as soon as they exist, so when a later allocation throws,
    // the destructor still frees the earlier ones.
    try {
        m_pSheet = new CzStylePSheet(this, 0);
        m_pGeneral = new CAttributePage(&m_style);
        m_pColor = new CColorPage(&m_style);
        m_pShadow = new CShadowPage(&m_style);
    } catch (...) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_STYLEPAL, 1, 0);
        ShowLastError();
        return FALSE;
    }
    m_pSheet->fnAddPage(m_pGeneral, IDD_STYLE_GENERAL, IDS_TAB_GENERAL);
    m_pSheet->fnAddPage(m_pColor, IDD_STYLE_COLOR, IDS_TAB_COLOR);
    m_pSheet->fnAddPage(m_pShadow, IDD_STYLE_SHADOW, IDS_TAB_SHADOW);
    return m_pSheet->fnCreateSheet(this, WS_CHILD | WS_VISIBLE, IDC_STYLE_TAB);
}

// ---------------------------------------------------------------- loading

BOOL CObjStylePal::fnLoadStyle(CvxObj* pObj, BOOL bEnable) {
    if (!CObjStyleCore::fnLoadStyle(pObj, bEnable)) {
        fnEnablePages(FALSE);
        return FALSE;
    }
    // Before the sheet exists, loading the style alone counts as success.
    if (!m_pSheet)
        return TRUE;
    // The pages are filled first and then enabled or disabled. Editing needs both the style core's
    // m_bEditable and the caller's consent.
    const BOOL loaded = m_pSheet->fnLoadPages();
    fnEnablePages(m_bEditable && bEnable);
    return loaded;
}

int CObjStylePal::fnEnablePages(BOOL bOn) {
    // Kept even without a sheet, because WindowProc refuses palette colours by this flag.
    m_bEnabled = bOn;
    return m_pSheet ? m_pSheet->fnEnablePages(bOn) : 0;
}

void CObjStylePal::fnSetPage(int nIndex) {
    if (m_pSheet)
        m_pSheet->fnSetCurPage(nIndex);
}

int CObjStylePal::fnGetPage() const {
    return m_pSheet ? m_pSheet->fnGetCurSel() : -1;
}

BOOL CObjStylePal::fnGetStyle(CzStyle* pOut) const {
    *pOut = m_style;
    return TRUE;
}

void CObjStylePal::fnLoadFromView(CVxView* pView) {
    if (pView && ToolHasSelection(pView)) {
        CvxObjs& objs = pView->GetDocument()->m_objs;
        // With several objects selected the panel shows the style of the topmost one. A selection
        // that includes a member of a group is shown but cannot be edited.
        const int top = objs.fnGetTopSelObj();
        if (top >= 0) {
            fnLoadStyle(objs.fnGetObj(top), !pView->fnSelHasGroupMember());
            return;
        }
    }
    fnLoadStyle(nullptr, TRUE);
}

// ---------------------------------------------------------------- records

CVxUndo* CObjStylePal::fnCreateStyleUndo(const CzStyle* pStyle, int nMask) {
    // During a text session the record is made for the edited text object; otherwise the base
    // class makes the usual one. Null means that no memory was left, with the error set but not
    // shown.
    if (VxTools().fnGetCurToolId() == VXTOOL_TEXT && VxTextSessionOpen()) {
        CVxUndo* record = VxNewUndo<CTextStyleUndo>(pStyle, VxTextEditor()->fnGetEditObj(), nMask, 20201u);
        if (!record)
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, 16044, 0, 0);
        return record;
    }
    return CObjStyleCore::fnCreateStyleUndo(pStyle, nMask);
}

// With *pDone TRUE the change ends here and the result is final. With *pDone FALSE the caller goes
// on to the selection or the default style, as it does when no text session is open.
BOOL CObjStylePal::fnApplyToEditedText(const CzStyle& style, BOOL* pDone) {
    *pDone = FALSE;
    CVxViewTxt* editor = VxTextEditor();
    if (!VxTextSessionOpen())
        return TRUE;
    if (editor->fnIsEditingExisting()) {
        // The record goes to the manager in force (the session's) before
        // the style changes, so that a refused record changes nothing.
        if (!fnRecordStyleChange(editor->fnGetView(), &style, 0xFFFF)) {
            *pDone = TRUE;
            return FALSE;
        }
        editor->fnSetEditStyle(&style);
    }
    CObjText* edited = editor->fnGetEditObj();
    *pDone = edited->fnGetText()->fnGetCharNo() > 0 || editor->fnIsEdited();
    return TRUE;
}

// ---------------------------------------------------------------- applying

BOOL CObjStylePal::fnApplyToSelection() {
    // Everything below uses this copy, so a reload of m_style on the way cannot alter what is
    // applied.
    const CzStyle copy = m_style;
    EndToolAction(FALSE);
    CVxView* view = VxCurrentView();
    if (!view)
        return FALSE;
    CVxDoc* doc = view->GetDocument();
    const int count = doc->m_objs.fnGetObjNo();
    // The memory check and the undo record come before the first object is touched, so a failure
    // in either leaves every object's style as it was.
    if (!zlCheckMinMemory(0, 0x80000))
        return FALSE;
    if (!fnRecordStyleChange(view, &copy, 0xFFFF))
        return FALSE;
    // The area covers the selection before and after the change. A thinner line or a removed
    // shadow would otherwise leave its old outer pixels on the screen.
    CRectd area = doc->m_objs.fnGetSelPaintRect(TRUE);
    area.UnionRect(doc->m_objs.fnGetSelPaintRect(FALSE));
    for (int i = 0; i < count; ++i) {
        CvxObj* o = doc->m_objs.fnGetObj(i);
        if (o && o->fnIsSelected())
            o->fnSetStyle(o->fnGetCurTime(), &copy, 0xFFFF);
    }
    view->SetFocus();
    area.UnionRect(doc->m_objs.fnGetSelPaintRect(TRUE));
    area.UnionRect(doc->m_objs.fnGetSelPaintRect(FALSE));
    {
        CWaitCursor wait;
        if (view->m_nDisplayMode != VXMODE_WIREFRAME)
            view->fnInvalidate(view->fnDocToClientRect(area), TRUE, FALSE);
    }
    // The message carries a pointer to this local copy, so a receiver may use it only during the
    // call and must not keep it.
    CzStyle announced = copy;
    VxNotifyFrame(this, VXN_STYLECHANGE, 0, reinterpret_cast<LPARAM>(&announced));
    // The current view is passed as the sender and skipped, since it was dealt with above. The
    // area is a local too and is valid only during this call.
    doc->UpdateAllViews(view, VUH_REDRAW, reinterpret_cast<CObject*>(&area));
    doc->SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CObjStylePal::OnStylePageChanged() {
    // Playback is stopped before the style goes anywhere. The hook is optional, hence the test.
    if (VxIsPlaying() && VxPlaybackHooks().stop)
        VxPlaybackHooks().stop();
    // The order decides who gets the style: first the text being edited, then the current tool's
    // selection, and the default style only when neither takes it.
    BOOL done = FALSE;
    const BOOL applied = fnApplyToEditedText(m_style, &done);
    if (done)
        return applied;
    CVxView* view = VxCurrentView();
    if (view && ToolHasSelection(view))
        return fnApplyToSelection();
    VxDefaultStyle() = m_style;
    CWaitCursor wait;
    VxNotifyFrame(this, VXN_DEFSTYLECHANGE, 0, reinterpret_cast<LPARAM>(&VxDefaultStyle()));
    return TRUE;
}

BOOL CObjStylePal::fnSetColor(int nTarget, COLORREF colour) {
    // Ends the current tool action before m_style is touched. Target 0 is the fill, 1 the line and
    // 2 the shadow; another number changes nothing, yet the answer is still TRUE.
    EndToolAction(FALSE);
    bool reload = true;
    CObjStylePage* page = m_pColor;
    switch (nTarget) {
    case 0:
        // An equal colour skips only the assignment. The page is still reloaded and the style
        // applied.
        if (m_style.m_FillColor.m_nType == 1 && m_style.m_FillColor.m_PureColor.m_crColor == colour)
            break;
        m_style.m_FillColor.m_nType = 1;
        m_style.m_FillColor.m_PureColor = colour;
        break;
    case 1:
        if (m_style.m_LineColor.m_nType == 1 && m_style.m_LineColor.m_PureColor.m_crColor == colour)
            break;
        m_style.m_LineColor.m_nType = 1;
        m_style.m_LineColor.m_PureColor = colour;
        break;
    case 2: {
        page = m_pShadow;
        CzShadowStyle& s = m_style.m_ShadowStyle;
        if (s.m_nType == 1)
            s.m_DropShadow.m_Color = colour;
        else if (s.m_nType == 2)
            s.m_GlowShadow.m_Color = colour;
        else if (s.m_nType == 3) {
            // An extruded shadow has a full colour record, so its type must be set to the plain
            // colour as well. Drop and glow shadows hold just a colour, and other shadow types are
            // left unchanged.
            s.m_ExtrudeShadow.m_Color.m_nType = 1;
            s.m_ExtrudeShadow.m_Color.m_PureColor = colour;
        }
        break;
    }
    default:
        reload = false;
        break;
    }
    // The page takes over the new colour before it is applied; if the page cannot load, nothing is
    // applied.
    if (reload && page && page->fnLoadFromStyle())
        OnStylePageChanged();
    return TRUE;
}

// ---------------------------------------------------------------- help and tips

UINT CObjStylePal::fnGetHelpIdAtCursor() {
    CObjStylePage* page = m_pSheet ? m_pSheet->fnGetCurPage() : nullptr;
    if (!page || !page->m_hWnd)
        return 0;
    POINT at;
    GetCursorPos(&at);
    CRect r;
    page->GetWindowRect(&r);
    if (!r.PtInRect(at))
        return 0;
    // The deepest visible control under the cursor: sub-pages hold their own.
    HWND host = page->m_hWnd;
    // Each pass steps down into a nested style page. The loop ends at a control, or when the point
    // lies on the bare surface of the host, for which the call returns the host itself.
    for (;;) {
        POINT local = at;
        ::ScreenToClient(host, &local);
        HWND child = ::ChildWindowFromPointEx(host, local, CWP_SKIPINVISIBLE);
        if (!child || child == host)
            break;
        // Only windows with a lasting C++ object are found, so a plain control gives null and goes
        // on to the id test.
        CWnd* w = CWnd::FromHandlePermanent(child);
        if (w && w->IsKindOf(RUNTIME_CLASS(CObjStylePage))) {
            host = child;
            continue;
        }
        const int id = ::GetDlgCtrlID(child);
        // Ids 0 and 0xFFFF identify no control, and for them the page's own topic is used. Control
        // 1001, which is 0x3E9, gives 0x503E9.
        if (id > 0 && id != 0xFFFF)
            return 0x50000u + static_cast<UINT>(id);
        break;
    }
    CWnd* w = CWnd::FromHandlePermanent(host);
    const int nTemplate = w == m_pGeneral  ? IDD_STYLE_GENERAL
                          : w == m_pColor  ? IDD_STYLE_COLOR
                          : w == m_pShadow ? IDD_STYLE_SHADOW
                                           : 0;
    if (nTemplate)
        return 0x50000u + static_cast<UINT>(nTemplate);
    if (m_pShadow) {
        // The order must match the indexes of fnGetSubPage, since k serves for both.
        static const int kSub[] = {IDD_SHADOW_NONE, IDD_SHADOW_DROP, IDD_SHADOW_GLOW, IDD_SHADOW_EXTRUDE};
        for (int k = 0; k < 4; ++k)
            if (w == m_pShadow->fnGetSubPage(k))
                return 0x50000u + static_cast<UINT>(kSub[k]);
    }
    return 0x50000u + IDD_STYLE_GENERAL;
}

INT_PTR CObjStylePal::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    CObjStylePage* page = m_pSheet ? m_pSheet->fnGetCurPage() : nullptr;
    if (page && page->m_hWnd) {
        CRect r;
        page->GetWindowRect(&r);
        // The point comes in the panel's client coordinates and reaches the page's by way of the
        // screen.
        CPoint screen = point;
        ClientToScreen(&screen);
        if (r.PtInRect(screen)) {
            CPoint inner = screen;
            page->ScreenToClient(&inner);
            const INT_PTR hit = page->fnToolHitTest(inner, pTI);
            // The page filled in its own window, but the panel is the one answering the hit test,
            // so the tip is tied to the panel's handle. A miss leaves the record alone.
            if (hit >= 0 && pTI)
                pTI->hwnd = m_hWnd;
            // A miss inside the page is returned as it is; the bar is asked only for points
            // outside the page.
            return hit;
        }
    }
    return CzDialogBar::OnToolHitTest(point, pTI);
}

// ---------------------------------------------------------------- notifications

LRESULT CObjStylePal::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    switch (nCode) {
    case VXN_REPAINT:
        if (m_pSheet)
            if (CObjStylePage* page = m_pSheet->fnGetCurPage())
                if (page->m_hWnd)
                    page->fnRepaintPreviews();
        return 1;
    case VXN_BUTTONCOLOR:
        IButtonAction(m_hWnd,
                      LOWORD(wParam) ? (zlIsDisplayMoreThan256() ? ZIB_COLOR_DEEP : ZIB_COLOR) : ZIB_GREY);
        return 1;
    case VXN_TOOLTIPS:
        if (m_pSheet)
            if (CObjStylePage* page = m_pSheet->fnGetCurPage())
                page->EnableToolTips(LOWORD(wParam) != 0);
        EnableBarToolTips(this, LOWORD(wParam) != 0);
        return 1;
    case VXN_STYLECHANGE:
        // The panel sent this itself after applying m_style, so there is nothing to reload. A
        // style change from elsewhere is handled like a new selection.
        if (pSender == this)
            return 1;
        [[fallthrough]];
    case VXN_SELCHANGE:
        // A sender that is not a view, such as another panel, falls back to the current view.
        fnLoadFromView(dynamic_cast<CVxView*>(pSender) ? dynamic_cast<CVxView*>(pSender) : VxCurrentView());
        return 1;
    case VXN_TIMECHANGE: {
        auto* view = reinterpret_cast<CVxView*>(lParam);
        // Time matters only to a selection's styles; without one the shown style stays.
        if (!view || !ToolHasSelection(view))
            return 1;
        fnLoadFromView(view);
        return 1;
    }
    case VXN_DEFSTYLECHANGE:
        if (pSender == this)
            return 1;
        // While a selection is shown, a new default style must not replace it in the panel.
        if (VxCurrentDoc() && ToolHasSelection(VxCurrentView()))
            return 1;
        fnLoadStyle(nullptr, TRUE);
        return 1;
    case VXN_VIEWACTIVATE:
        // A delayed change still waiting is ended first, because the load below overwrites
        // m_style.
        if (VxDelayTimer().fnIsRunning())
            VxDelayTimer().fnStopNotify();
        fnLoadFromView(dynamic_cast<CVxView*>(pSender));
        return 1;
    default:
        return CzDialogBar::fnOnNotify(pSender, nCode, wParam, lParam);
    }
}

LRESULT CObjStylePal::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VX_PAGECHANGE) {
        // The delay in wParam is not looked at here: a message that arrives is applied at once.
        OnStylePageChanged();
        return 0;
    }
    // The high word holds the sub-code and the low word the keys, so 0x90010 is a palette colour
    // with Shift. The upper limit rejects values with bits above the two words.
    if (message == ZFC_COMMNOTIFY && HIWORD(wParam) == kPaletteColor && wParam < 0x100000) {
        if (VxDelayTimer().fnIsRunning())
            EndToolAction(FALSE);
        // Answers 0 while the pages are disabled, so the sender can tell that the colour was not
        // taken.
        if (!m_bEnabled)
            return 0;
        const int keys = LOWORD(wParam);
        // Control is tested first, so with both keys held the line gets the colour and not the
        // shadow.
        const int target = (keys & kKeyControl) ? 1 : (keys & kKeyShift) ? 2 : 0;
        fnSetColor(target, static_cast<COLORREF>(lParam));
        return 1;
    }
    return CzDialogBar::WindowProc(message, wParam, lParam);
}
