// The tool panel: the ten tool buttons, the zoom buttons and the default
// style sample, laid out for the button size.

#include <cmath>
#include <string>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/library/VxLibGallery.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/StylePropertiesDlg.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/tools/ZoomTool.h"
#include "vectorapp/view/VxView.h"

namespace {

// The zoom buttons' cells in the tools strips: large 20 x 18 from x 240,
// small 14 x 13 from x 160, in the order zoom in, zoom out, actual size.
struct ZoomButton {
    UINT id;
    int largeX, smallX;
};
constexpr ZoomButton kZoomButtons[3] = {
    {IDC_VX_ZOOM_IN_BTN, 240, 160}, {IDC_VX_ZOOM_OUT_BTN, 264, 177}, {IDC_VX_ACTUAL_BTN, 288, 194}};

// Builds the button's window text as the bitmap id, then the cell's x, y, width and height. Zoom
// out with large buttons gives the strip's id followed by ",264,0,20,18;".
std::string ZoomCaption(const ZoomButton& b, BOOL bLarge, BOOL bColor) {
    const int strip = bLarge ? (bColor ? IDB_TOOLS_LARGE : IDB_TOOLS_LARGE_GREY)
                             : (bColor ? IDB_TOOLS_SMALL : IDB_TOOLS_SMALL_GREY);
    return std::to_string(strip) + "," + std::to_string(bLarge ? b.largeX : b.smallX) + ",0," +
           (bLarge ? "20,18;" : "14,13;");
}

void BringFloatingFrameToTop(CControlBar* pBar) {
    CWnd* parent = pBar->GetParent();
    CFrameWnd* frame = parent ? parent->GetParentFrame() : nullptr;
    if (frame && frame->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
        frame->BringWindowToTop();
}

} // namespace

// Zoom is a whole number: n from 1 up enlarges n times, and -n from -2 down reduces to 1/n. The
// values 0 and -1 are stepped over, so zooming out from 1 gives -2 and zooming in from -2 gives 1,
// while 2 goes to 3 and -3 to -2. No upper or lower limit is applied here.
int VxNextZoom(UINT nButton, int z) {
    if (nButton == IDC_VX_ACTUAL_BTN)
        return 1;
    if (nButton == IDC_VX_ZOOM_IN_BTN)
        return z == -2 ? 1 : z + 1;
    return z == 1 ? -2 : z - 1;
}

// Tells whether the default style may go to the selection. It needs a view, a current tool with a
// selection in it, and no selected member of a group. Both the menu's grey state and the command
// itself ask this.
BOOL VxCanApplyDefaultStyle() {
    CVxView* view = VxCurrentView();
    CTool* tool = CVxView::fnCurTool();
    if (!view || !tool || !tool->fnHasSelection(view) || view->fnSelHasGroupMember())
        return FALSE;
    CvxObjs& objs = view->GetDocument()->m_objs;
    const double t = objs.fnGetCurTime();
    // At time 0 no key is looked for; at a later time the top selected object must already have a
    // key at exactly that time, and no selection there (a negative index) means no.
    if (std::fabs(t) <= 1e-6)
        return TRUE;
    const int top = objs.fnGetTopSelObj();
    return top >= 0 && objs.fnGetObj(top)->fnHaveKey(t);
}

// ---------------------------------------------------------------- sample

void CEditTool::fnSampleMenu(CPoint point) {
    CMenu menu;
    CMenu* popup = menu.LoadMenu(IDR_STYLE_SAMPLE_POPUP) ? menu.GetSubMenu(0) : nullptr;
    if (!popup) {
        menu.DestroyMenu();
        c32SetDLLErrInfo(nullptr, 1001, 2, 16034, 0, 0);
        ShowLastError(m_hWnd);
        return;
    }
    popup->EnableMenuItem(ID_VX_SAMPLE_APPLY, MF_BYCOMMAND | (VxCanApplyDefaultStyle() ? MF_ENABLED : MF_GRAYED));
    ClientToScreen(&point);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
    // While the menu was open, OnMenuSelect put its items' prompts in the status line, so the idle
    // text is put back once it closes.
    if (CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr)
        main->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    menu.DestroyMenu();
}

void CEditTool::fnApplyDefaultStyle() {
    // The menu may have been prepared for another selection.
    if (!VxCanApplyDefaultStyle() || !zlCheckMinMemory(1, 0x80000))
        return;
    // The view's Apply Default Object Style: one style record, the styles
    // at each object's time, the redraw and the notifications.
    VxCurrentView()->SendMessage(WM_COMMAND, 35136, 0);
}

// The dialog edits a copy made from the default style and the sample's look, so cancelling changes
// nothing. After OK the new style is stored first, then the frame is told, then the sample is
// redrawn.
void CEditTool::fnSampleProperties() {
    CStyleItem item(VxDefaultStyle());
    item.fnSetSampleType(m_sample.fnGetSampleType(nullptr));
    item.fnSetSampleChar(static_cast<char>(m_sample.fnGetSampleChar(0)));
    item.fnSetName(VxString(IDS_STYLE_ITEM_NAME));
    CStylePropertiesDlg dlg(item, AddStyleFromDialog, this);
    if (dlg.DoModal() != IDOK)
        return;
    CStyleItem edited;
    dlg.fnGetStyleItem(&edited);
    VxDefaultStyle() = edited.m_style;
    // The message carries the address of the stored default style, so the new value has to be in
    // place before it is sent.
    VxNotifyFrame(this, VXN_DEFSTYLECHANGE, 0, reinterpret_cast<LPARAM>(&VxDefaultStyle()));
    CWaitCursor wait;
    char ch = 'A';
    edited.fnGetSampleChar(&ch);
    m_sample.fnSetSampleChar(ch);
    m_sample.fnSetSampleType(edited.fnGetSampleType());
    m_sample.fnRefresh(FALSE);
}

LRESULT CEditTool::OnStyleDrop(WPARAM, LPARAM lParam) {
    VxNotifyFrame(nullptr, VXN_DEFSTYLECHANGE, 0, lParam);
    return 0;
}

void CEditTool::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    CzDialogBar::OnMenuSelect(nItemID, nFlags, hSysMenu);
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (!main)
        return;
    UINT prompt = AFX_IDS_IDLEMESSAGE;
    // Flags of 0xFFFF with no menu handle mean that the menu has closed. That case, submenus,
    // separators (id 0) and items without a prompt string show the idle text.
    if (!(nFlags == 0xFFFF && !hSysMenu) && !(nFlags & MF_POPUP) && nItemID && *VxString(nItemID))
        prompt = nItemID;
    main->SendMessage(WM_SETMESSAGESTRING, prompt);
}

// ---------------------------------------------------------------- panel

BEGIN_MESSAGE_MAP(CEditTool, CzDialogBar)
ON_WM_SIZE()
ON_WM_RBUTTONDOWN()
ON_WM_MENUSELECT()
ON_MESSAGE(WM_VX_STYLEDROP, OnStyleDrop)
END_MESSAGE_MAP()

CEditTool::CEditTool() : CVxStandInBar("edit"), m_group(VxToolButtons()) {}

// The children are made before the look is applied, because fnApplyLook writes the zoom buttons'
// captions and places all of them. Any child that cannot be made fails the whole bar.
BOOL CEditTool::fnCreate(CWnd* pParent, UINT nID, DWORD dwTips) {
    if (!Create(pParent, IDW_EDITTOOL, CBRS_LEFT | CBRS_BORDER_ANY | CBRS_BORDER_3D | CBRS_FLYBY | dwTips, nID))
        return FALSE;
    if (!m_group.fnCreate(this, IDC_VX_TOOL_GROUP) || !fnCreateSample())
        return FALSE;
    for (int i = 0; i < 3; ++i) {
        m_zoom[i] = CIconBtn::Create(m_hWnd, WS_CHILD | WS_VISIBLE, kZoomButtons[i].id);
        if (!m_zoom[i])
            return FALSE;
    }
    fnApplyLook();
    return TRUE;
}

BOOL CEditTool::fnCreateSample() {
    const CString ch = VxUIConfig().m_strSampleChar;
    m_sample.fnSetSampleType(VxUIConfig().m_nSampleType);
    // Only the first character of the setting is used, and 'A' stands in when it is empty.
    m_sample.fnSetSampleChar(ch.IsEmpty() ? 'A' : ch[0]);
    return m_sample.fnCreate(this, 0, 0, IDC_VX_STYLE_SAMPLE, &VxDefaultStyle(), WS_VISIBLE);
}

// Room for two columns and five rows of tools, the zoom row, the square sample and the margins,
// matching the positions in fnLayout. For a button of 24 x 22, s is 16 and the panel is 60 wide
// and 110 + 16 + 48 + 32 = 206 high. A change to the spacing there must be made here too.
CSize CEditTool::fnFixedSize() {
    const SIZE b = GetToolButtonSize();
    const int w = b.cx, h = b.cy, s = 2 * w / 3;
    return CSize(2 * w + 12, 5 * h + s + 2 * w + 32);
}

// The group must have its new look and button size before fnLayout runs, since the zoom row and
// the sample are placed below the height the group reports.
void CEditTool::fnApplyLook() {
    const SIZE b = GetToolButtonSize();
    const BOOL large = VxUIConfig().m_bBigButton != 0, colour = VxUIConfig().m_bColorButton != 0;
    m_group.fnSetLook(large, colour);
    m_group.fnSetButtonSize(b);
    for (int i = 0; i < 3; ++i)
        if (m_zoom[i])
            ::SetWindowTextA(m_zoom[i], ZoomCaption(kZoomButtons[i], large, colour).c_str());
    m_sizeDefault = fnFixedSize();
    fnLayout();
}

void CEditTool::fnLayout() {
    // OnSize can arrive while the bar is still being created, before the group has a window.
    if (!m_hWnd || !m_group.m_hWnd)
        return;
    const SIZE b = GetToolButtonSize();
    const int w = b.cx, s = 2 * w / 3;
    const SIZE group = m_group.fnGetSize();
    m_group.SetWindowPos(nullptr, 6, 8, group.cx, group.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // The zoom row is placed only when all three buttons exist; otherwise the sample moves up into
    // its place, 16 below the group's height instead of s + 24.
    const bool zoom = m_zoom[0] && m_zoom[1] && m_zoom[2];
    if (zoom)
        for (int i = 0; i < 3; ++i)
            ::MoveWindow(m_zoom[i], 6 + i * s, group.cy + 16, s, s, TRUE);
    if (m_sample.m_hWnd)
        m_sample.SetWindowPos(nullptr, 6, group.cy + (zoom ? s + 24 : 16), 2 * w, 2 * w,
                              SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditTool::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
    // Passing FALSE keeps the framework from disabling child buttons that have no command handler.
    CzDialogBar::OnUpdateCmdUI(pTarget, FALSE);
}

// The same size is given for every docking and stretching request, so the panel does not turn into
// a horizontal bar.
CSize CEditTool::CalcFixedLayout(BOOL, BOOL) {
    return fnFixedSize();
}

void CEditTool::OnSize(UINT nType, int cx, int cy) {
    CzDialogBar::OnSize(nType, cx, cy);
    if (cx && cy)
        fnLayout();
}

// The tool group and the style sample answer for their own areas, with the point converted to
// their coordinates. Once the point lies in one of them its answer is final, even -1, and the base
// class is asked only about the rest of the panel.
INT_PTR CEditTool::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    for (const CWnd* child : {static_cast<const CWnd*>(&m_group), static_cast<const CWnd*>(&m_sample)}) {
        if (!child->m_hWnd)
            continue;
        CRect rc;
        child->GetWindowRect(&rc);
        ScreenToClient(&rc);
        if (!rc.PtInRect(point))
            continue;
        const INT_PTR hit = child->OnToolHitTest(CPoint(point.x - rc.left, point.y - rc.top), pTI);
        if (hit != -1 && pTI)
            pTI->hwnd = m_hWnd; // the answer comes from the panel
        return hit;
    }
    return CzDialogBar::OnToolHitTest(point, pTI);
}

BOOL CEditTool::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The zoom buttons send ordinary click notifications, which are handled here rather than in
    // the message map. The two sample commands below come from the popup menu, whose high word is
    // 0.
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_VX_ZOOM_IN_BTN || id == IDC_VX_ZOOM_OUT_BTN || id == IDC_VX_ACTUAL_BTN)) {
        fnZoomButton(id);
        return TRUE;
    }
    if (HIWORD(wParam) == 0 && id == ID_VX_SAMPLE_APPLY) {
        fnApplyDefaultStyle();
        return TRUE;
    }
    if (HIWORD(wParam) == 0 && id == ID_VX_SAMPLE_PROPERTIES) {
        fnSampleProperties();
        return TRUE;
    }
    return CzDialogBar::OnCommand(wParam, lParam);
}

void CEditTool::fnZoomButton(UINT nId) {
    CVxView* view = VxCurrentView();
    if (!view) {
        ::MessageBeep(MB_ICONASTERISK);
        return;
    }
    VxZoomTool()->fnZoomTo(VxNextZoom(nId, view->fnGetZoom()), TRUE, nullptr);
}

// A right click first cancels what the current tool is doing in the view, so no drag is left half
// done when the sample's menu opens. The menu appears only for a point inside the sample;
// elsewhere the base class handles the click.
void CEditTool::OnRButtonDown(UINT nFlags, CPoint point) {
    BringFloatingFrameToTop(this);
    if (CTool* tool = CVxView::fnCurTool())
        if (CVxView* view = VxCurrentView())
            tool->fnOnCancelMode(view);
    if (m_sample.m_hWnd) {
        CRect rc;
        m_sample.GetWindowRect(&rc);
        ScreenToClient(&rc);
        if (rc.PtInRect(point)) {
            fnSampleMenu(point);
            return;
        }
    }
    CzDialogBar::OnRButtonDown(nFlags, point);
}

LRESULT CEditTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    CVxStandInBar::fnOnNotify(pSender, nCode, wParam, lParam);
    switch (nCode) {
    case 0: { // the button size changed
        fnApplyLook();
        const CSize size = fnFixedSize();
        // CalcFixedLayout reports the new size, but the window does not take it by itself. It is
        // resized in place first, and then a floating frame is laid out around it.
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CWnd* parent = GetParent();
        if (CFrameWnd* frame = parent ? parent->GetParentFrame() : nullptr;
            frame && frame->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
            frame->RecalcLayout();
        return 1;
    }
    case 1:
        m_sample.fnRefresh(TRUE);
        return 1;
    case 10:
        SetIconButtonsMode(m_hWnd, static_cast<BOOL>(wParam));
        return 1;
    case 20:
        EnableBarToolTips(this, static_cast<BOOL>(wParam));
        return 1;
    case 60:
        m_sample.fnRefresh(FALSE);
        return 1;
    default:
        return 0;
    }
}
