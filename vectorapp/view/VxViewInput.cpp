// The drawing view's input: mouse, keys and cursor requests go to the
// current tool; the view keeps Esc, the temporary tools while C or Z is
// held, '+' and '-', the two context menus and the corner box between the
// scroll bars, which opens the Global Viewer.

#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/UserDraw.h"
#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameModes.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/tools/ToolBtnGroup.h"
#include "vectorapp/view/GlbViewer.h"
#include "vectorapp/view/VxView.h"
#include "vectorapp/view/VxClipboard.h"

namespace {

// The tool that was current when a temporary tool came (0: none), and the
// temporary tool itself.
int g_nTempMemory = 0;
int g_nTempTool = 0;
// Set while the hook is installed; TempKeyHook clears it on release, so the next press can install
// it again.
HHOOK g_hKeyHook = nullptr;

bool IsTempKey(UINT key) {
    return key == 'C' || key == 'Z';
}

bool ControlHeld() {
    return (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// While C or Z is held, this takes both keys before a window gets them: repeats are dropped, and
// the release is posted to the current view, whichever window has the focus. The release also
// removes the hook.
LRESULT CALLBACK TempKeyHook(int nCode, WPARAM wParam, LPARAM lParam) {
    // Negative codes must be passed on. So is HC_NOREMOVE, where the message stays queued and
    // comes by again: acting on it would post the release twice.
    if (nCode < 0 || nCode != HC_ACTION || !IsTempKey(static_cast<UINT>(wParam)))
        return ::CallNextHookEx(g_hKeyHook, nCode, wParam, lParam);
    // Bit 31 is the transition state: 0 for a press or a repeat, 1 for a release.
    const bool up = (static_cast<DWORD>(lParam) & 0x80000000u) != 0;
    if (up) {
        if (HWND view = VxCurrentViewWindow())
            ::PostMessageA(view, WM_KEYUP, wParam, lParam);
        ::UnhookWindowsHookEx(g_hKeyHook);
        g_hKeyHook = nullptr;
    }
    return 1;
}

// An existing hook stays: a second would overwrite the handle needed to remove the first.
void InstallTempKeyHook() {
    if (!g_hKeyHook)
        g_hKeyHook = ::SetWindowsHookExA(WH_KEYBOARD, TempKeyHook, nullptr, ::GetCurrentThreadId());
}

} // namespace

// Handed out by reference so that a caller can fill the hooks in; either may be unset, so each is
// tested before it is called.
VxPlayback& VxPlaybackHooks() {
    static VxPlayback hooks;
    return hooks;
}

BOOL VxIsPlaying() {
    return VxPlaybackHooks().isPlaying && VxPlaybackHooks().isPlaying();
}

// Starts a temporary tool, or with 0 goes back. With tool 5 current and 9 wanted, 9 is selected,
// the memory becomes 5 and the temporary tool 9; a later call with 0 selects 5 and clears both.
// FALSE means that the selection was refused.
BOOL SwitchTemporaryTool(CVxView* pView, int nToolId) {
    int wanted = nToolId;
    const int current = VxTools().fnGetCurToolId();
    if (wanted == 0) {
        if (!g_nTempMemory)
            return TRUE;
        // Another tool chosen meanwhile drops the memory.
        if (current != g_nTempTool) {
            g_nTempMemory = g_nTempTool = 0;
            return TRUE;
        }
        wanted = g_nTempMemory;
    }
    // A repeated request must stop here: going on would store the temporary tool as its own memory
    // and lose the way back.
    if (wanted == current)
        return TRUE;
    if (!VxToolButtons().fnSelectTool(wanted)) {
        g_nTempMemory = g_nTempTool = 0;
        return FALSE;
    }
    g_nTempMemory = nToolId ? current : 0;
    g_nTempTool = nToolId ? nToolId : 0;
    if (pView && pView->m_hWnd) {
        // Windows asks for a cursor when the mouse moves; sending the request shows the new tool's
        // cursor under a mouse at rest.
        pView->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pView->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
    return TRUE;
}

// Finds the key from the current tool: C for the eyedropper, Z for zoom. Another tool means that
// the user has moved on, so the memory is dropped and the answer is FALSE.
BOOL IsTemporaryToolKeyUp() {
    if (!g_nTempMemory)
        return FALSE;
    const int current = VxTools().fnGetCurToolId();
    int key = 0;
    if (current == VXTOOL_EYEDROPPER)
        key = 'C';
    else if (current == VXTOOL_ZOOM)
        key = 'Z';
    else {
        g_nTempMemory = g_nTempTool = 0;
        return FALSE;
    }
    return (::GetAsyncKeyState(key) & 0x8000) == 0;
}

// ---------------------------------------------------------------- mouse

BOOL CVxView::fnTakesMouse(CPoint point) {
    if (!fnIsCurrentView())
        return FALSE;
    // With the capture held, points outside the canvas count too, so a drag that leaves it still
    // gets its moves and its button release.
    return ::GetCapture() == m_hWnd || fnCanvasRect().PtInRect(point);
}

void CVxView::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!fnIsCurrentView() || VxDelayTimer().fnIsRunning())
        return;
    if (fnTakesMouse(point)) {
        fnCurTool()->fnOnLButtonDown(this, nFlags, point.x, point.y);
        return;
    }
    if (!m_rcCornerBox.IsRectEmpty() && m_rcCornerBox.PtInRect(point)) {
        if (VxIsPlaying() && VxPlaybackHooks().stop)
            VxPlaybackHooks().stop();
        EndToolAction(FALSE);
        CGlbViewerDlg viewer(this);
        viewer.fnRun(this);
    }
}

void CVxView::OnLButtonUp(UINT nFlags, CPoint point) {
    if (fnTakesMouse(point))
        fnCurTool()->fnOnLButtonUp(this, nFlags, point.x, point.y);
}

void CVxView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (fnTakesMouse(point))
        fnCurTool()->fnOnLButtonDblClk(this, nFlags, point.x, point.y);
    CScrollView::OnLButtonDblClk(nFlags, point);
}

void CVxView::OnMouseMove(UINT nFlags, CPoint point) {
    if (!fnIsCurrentView())
        return;
    // The rulers follow the mouse off the canvas as well, so they come before the canvas test.
    if (m_bShowRulers) {
        CPoint screen = point;
        ClientToScreen(&screen);
        m_rulers.fnTrackCursor(screen.x, screen.y);
    }
    if (fnTakesMouse(point)) {
        fnCurTool()->fnOnMouseMove(this, nFlags, point.x, point.y);
    } else if (CVxStatusBar* bar = VxStatusBar()) {
        bar->fnClearMessage();
    }
}

// TRUE stops further handling, which could set another cursor. On the canvas the tool decides, and
// the base class takes over if it declines; elsewhere in the client area the answer is TRUE, even
// where no cursor is set.
BOOL CVxView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    if (fnIsCurrentView() && nHitTest == HTCLIENT) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(m_hWnd, &cursor);
        if (fnCanvasRect().PtInRect(cursor)) {
            if (fnCurTool()->fnOnSetCursor(this, pWnd, nHitTest, message))
                return TRUE;
        } else {
            if (!m_rcCornerBox.IsRectEmpty() && m_rcCornerBox.PtInRect(cursor))
                ::SetCursor(::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(IDC_VX_OVERVIEW)));
            return TRUE;
        }
    }
    return CScrollView::OnSetCursor(pWnd, nHitTest, message);
}

void CVxView::OnCancelMode() {
    // The tool hears first, while the capture may still be held; the default handling of
    // WM_CANCELMODE releases it.
    fnCurTool()->fnOnCancelMode(this);
    CScrollView::OnCancelMode();
}

void CVxView::OnNcMouseMove(UINT nHitTest, CPoint point) {
    if (nHitTest != HTCLIENT)
        if (CVxStatusBar* bar = VxStatusBar())
            bar->fnClearMessage();
    CScrollView::OnNcMouseMove(nHitTest, point);
}

// The corner box lies outside the client area. Reporting HTCLIENT makes its clicks arrive in
// OnLButtonDown and its cursor requests in OnSetCursor.
LRESULT CVxView::OnNcHitTest(CPoint point) {
    if (!m_rcCornerBox.IsRectEmpty()) {
        CPoint client = point;
        ScreenToClient(&client);
        if (m_rcCornerBox.PtInRect(client))
            return HTCLIENT;
    }
    return CScrollView::OnNcHitTest(point);
}

void CVxView::OnNcPaint() {
    // The base class paints first; painting later, it could cover the box.
    CScrollView::OnNcPaint();
    if (m_rcCornerBox.IsRectEmpty())
        return;
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc)
        return;
    // The box in window coordinates: the client origin's place in the window.
    CRect window;
    GetWindowRect(&window);
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    CRect box = m_rcCornerBox;
    // A window DC starts at the window's top left corner. With the window at (100, 50) and the
    // client origin at (104, 76) on screen, the box moves by (4, 26).
    box.OffsetRect(origin.x - window.left, origin.y - window.top);
    ::FillRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    ::DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
    ::ReleaseDC(m_hWnd, dc);
}

// ---------------------------------------------------------------- keys

void CVxView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!fnIsCurrentView()) {
        CScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // The tool has first say, so one that takes letters can keep C, Z and Esc for itself.
    if (fnCurTool()->fnOnKeyDown(this, nChar, nRepCnt, nFlags))
        return;
    // A held capture means that a mouse action is under way, and the tool must not change in the
    // middle of it.
    if (::GetCapture())
        return;
    if (nChar == VK_ESCAPE) {
        // Esc ends the tool's action and leaves full screen.
        EndToolAction(FALSE);
        if (IVxFrameModes* frame = VxFrameModes())
            frame->fnCancelModes();
        return;
    }
    // With Ctrl down the letters go to the base class, so Ctrl+C and Ctrl+Z do not switch tools.
    if (IsTempKey(nChar) && !ControlHeld()) {
        SwitchTemporaryTool(this, nChar == 'C' ? VXTOOL_EYEDROPPER : VXTOOL_ZOOM);
        // Installed even if the switch failed; the release then finds an empty memory and changes
        // nothing.
        InstallTempKeyHook();
        return;
    }
    CScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CVxView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!fnIsCurrentView()) {
        CScrollView::OnKeyUp(nChar, nRepCnt, nFlags);
        return;
    }
    if (fnCurTool()->fnOnKeyUp(this, nChar, nRepCnt, nFlags))
        return;
    if (::GetCapture())
        return;
    if (IsTempKey(nChar) && !ControlHeld()) {
        SwitchTemporaryTool(this, 0);
        // The hook may have posted this release while another window had the focus.
        SetFocus();
        return;
    }
    CScrollView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CVxView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CFrameWnd* frame = GetParentFrame();
    if (!fnIsCurrentView() || (frame && frame->IsIconic())) {
        CScrollView::OnChar(nChar, nRepCnt, nFlags);
        return;
    }
    if (fnCurTool()->fnOnChar(this, nChar, nRepCnt, nFlags))
        return;
    if (::GetCapture())
        return;
    // Tested as characters, not key codes, so the keypad's keys work as well.
    if (nChar == '+')
        OnZoomIn();
    else if (nChar == '-')
        OnZoomOut();
    else
        CScrollView::OnChar(nChar, nRepCnt, nFlags);
}

namespace {

// The Text tool when it is the current one.
CTextTool* CurrentTextTool() {
    if (VxTools().fnGetCurToolId() != VXTOOL_TEXT)
        return nullptr;
    CTool* tool = VxTools().fnGetCurTool();
    // The class is checked besides the id, which makes the cast valid.
    return tool && tool->IsKindOf(RUNTIME_CLASS(CTextTool)) ? static_cast<CTextTool*>(tool) : nullptr;
}

} // namespace

void CVxView::OnSetFocus(CWnd* pOldWnd) {
    CScrollView::OnSetFocus(pOldWnd);
    // The caret goes with the focus: shown here, hidden again in OnKillFocus.
    if (CTextTool* text = CurrentTextTool())
        text->fnShowCaret(1);
}

void CVxView::OnKillFocus(CWnd* pNewWnd) {
    CScrollView::OnKillFocus(pNewWnd);
    if (CTextTool* text = CurrentTextTool())
        text->fnShowCaret(0);
}

// ---------------------------------------------------------------- context menus

void CVxView::fnSelectOnly(int nIndex) {
    CvxObjs& objs = GetDocument()->m_objs;
    fnHideToolMarks(nullptr, TRUE);
    // Invalidated before and after the change: first for the objects that lose the selection, then
    // for the one that gains it.
    fnInvalidateSel(FALSE);
    objs.fnDeselectAll();
    objs.fnSelectObj(nIndex, FALSE, TRUE);
    fnInvalidateSel(FALSE);
    fnShowToolMarks(nullptr, TRUE);
    VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

namespace {

// The top selected object has a moving path: more than one key, or a
// route of two nodes or more with a bounding rectangle that is not empty.
bool HasMovingPath(CvxObj* obj) {
    CzMotionPath* motion = obj->fnGetMotion();
    if (motion->fnGetKeyNo() > 1)
        return true;
    const CzPath* route = motion->fnGetPath();
    if (route->fnGetNodeNo() < 2)
        return false;
    const CRectd r = route->fnGetBoundingRect();
    // One extent is enough: a level route from (0, 0) to (50, 0) has no height but still counts.
    return r.Width() > 0 || r.Height() > 0;
}

// MF_BYCOMMAND also searches submenus, so the paste items are reached through the popup itself.
void Enable(CMenu* menu, UINT id, bool on) {
    menu->EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

} // namespace

void CVxView::OnContextMenu(CWnd*, CPoint pos) {
    if (!fnIsCurrentView() || VxIsPlaying())
        return;
    CPoint client = pos;
    ScreenToClient(&client);
    if (!fnCanvasRect().PtInRect(client) || VxDelayTimer().fnIsRunning())
        return;
    EndToolAction(FALSE);
    fnShowContextMenu(pos);
}

void CVxView::fnShowContextMenu(CPoint screen) {
    CPoint client = screen;
    ScreenToClient(&client);
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    CTool* tool = fnCurTool();
    const int toolId = VxTools().fnGetCurToolId();
    const int hit = fnHitTestObjs(client, nullptr);
    // An object already selected keeps the whole selection, so the menu can act on several; an
    // unselected one becomes the sole selection.
    if (hit >= 0 && (!objs.fnIsObjSelected(hit) || !tool->fnHasSelection(this)))
        fnSelectOnly(hit);
    // Asked again, since fnSelectOnly may have changed the answer.
    const BOOL selection = tool->fnHasSelection(this);
    const bool objectMenu = hit >= 0 && selection;
    CMenu menu;
    if (!menu.LoadMenu(objectMenu ? IDR_VX_OBJECT_MENU : IDR_VX_CANVAS_MENU)) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_INPUT, 0, 0);
        ShowLastError(m_hWnd);
        return;
    }
    // TrackPopupMenu needs a popup, which the loaded menu holds as its first entry.
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) {
        menu.DestroyMenu();
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_INPUT, 0, 0);
        ShowLastError(m_hWnd);
        return;
    }
    const bool clip = IsObjectClipboardAvailable() != FALSE;
    const int count = objs.fnGetObjNo();
    if (objectMenu) {
        // The paste items follow the clipboard's objects; without the
        // format the whole submenu is off.
        if (clip) {
            Enable(popup, 35073, IsPasteAvailable(this, nullptr, 35073) != FALSE);
            CvxObjs list;
            const BOOL read = fnReadClipboardObjs(list);
            for (UINT id : {35074u, 35076u, 35075u})
                Enable(popup, id, read && IsPasteAvailable(this, &list, id));
            // The list was read just for these tests, so its objects are deleted again.
            list.fnDeleteAll();
        } else {
            // A submenu has no command id, so it is greyed by its zero-based position;
            // OnMenuSelect tests for the same 2.
            popup->EnableMenuItem(2, MF_BYPOSITION | MF_GRAYED);
        }
        Enable(popup, 35134, toolId == VXTOOL_ENVELOPE);
        const int top = objs.fnGetTopSelObj();
        CvxObj* topObj = top >= 0 ? objs.fnGetObj(top) : nullptr;
        const double t = objs.fnGetCurTime();
        // Time 0 passes without a key. At 1.5 the top object must have a key there, or the item is
        // greyed.
        const bool noKey = std::fabs(t) > 1e-6 && topObj && !topObj->fnHaveKey(t);
        Enable(popup, 35136, !(noKey || fnSelHasGroupMember()));
        Enable(popup, 35135, objs.fnGetSelObjNo() <= 1);
        // With 4 objects the ends of the list are 3 and 0. The count test keeps an empty list from
        // being asked for index -1.
        const bool topSelected = count > 0 && objs.fnIsObjSelected(count - 1);
        const bool bottomSelected = count > 0 && objs.fnIsObjSelected(0);
        Enable(popup, 35078, selection && !topSelected);
        Enable(popup, 35079, selection && !topSelected);
        Enable(popup, 35080, selection && !bottomSelected);
        Enable(popup, 35081, selection && !bottomSelected);
        Enable(popup, 35132, topObj && HasMovingPath(topObj));
    } else {
        Enable(popup, 35073, clip);
        // In an empty document both counts are 0, so the item is greyed there too.
        const bool noSelectAll = toolId == VXTOOL_ENVELOPE || toolId == VXTOOL_ADJUST || toolId == VXTOOL_PATH ||
                                 toolId == VXTOOL_MOVINGPATH || toolId == VXTOOL_TEXT ||
                                 objs.fnGetSelObjNo() == count;
        Enable(popup, 35086, !noSelectAll);
        Enable(popup, 35087, selection != FALSE);
    }
    // OnMenuSelect runs while TrackPopupMenu is open and knows this menu by the handle, which is
    // cleared once the menu closes.
    m_hContextMenu = popup->GetSafeHmenu();
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    m_hContextMenu = nullptr;
    if (CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr)
        main->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    menu.DestroyMenu();
}

void CVxView::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    CScrollView::OnMenuSelect(nItemID, nFlags, hSysMenu);
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (!main)
        return;
    UINT prompt = AFX_IDS_IDLEMESSAGE;
    // Flags of 0xFFFF with no menu mean that the menu has closed, which brings back the idle
    // prompt.
    if (!(nFlags == 0xFFFF && !hSysMenu)) {
        // For a submenu nItemID is a position, not a command, so the menu's handle must match too.
        // An ordinary item uses its own id as the prompt, if a string exists for it.
        if ((nFlags & MF_POPUP) && hSysMenu == m_hContextMenu && nItemID == 2)
            prompt = 57637;
        else if (!(nFlags & MF_POPUP) && nItemID && *VxString(nItemID))
            prompt = nItemID;
    }
    main->SendMessage(WM_SETMESSAGESTRING, prompt);
}
