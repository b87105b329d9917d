// CWnd: the window calls on the object's handle, window classes and
// message boxes.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"

// Messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Unlike SendMessage this returns before the message is handled, so a pointer in wParam or
    // lParam must outlive the caller's stack frame. With a null handle the system posts to the
    // calling thread's queue instead of a window.
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    // For a window of the calling thread this waits like SendMessage; for a window of another
    // thread it returns at once.
    return ::SendNotifyMessageA(m_hWnd, message, wParam, lParam);
}

// Styles

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}

namespace {
// Shared body of the four ModifyStyle and ModifyStyleEx forms; nStyleOffset picks the style or
// extended style word. FALSE means that the word already had the wanted bits, so callers can't
// read it as a failure alone.
BOOL ModifyStyleOf(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongA(hWnd, nStyleOffset));
    // Removal comes before adding, so a bit named in both masks ends up set: style 0x6, remove
    // 0x3, add 0x1 gives 0x4 and then 0x5.
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLongA(hWnd, nStyleOffset, static_cast<LONG>(dwNewStyle));
    // The system keeps cached frame data that a new style word alone doesn't refresh. A caller
    // changing borders or a caption passes SWP_FRAMECHANGED here; the fixed flags keep size,
    // place, order and activation as they are.
    if (nFlags != 0)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}
} // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyStyleOf(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyStyleOf(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}
BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyStyleOf(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}
BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyStyleOf(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
int CWnd::SetDlgCtrlID(int nID) {
    // The result is the previous id, not a success flag.
    return static_cast<int>(::SetWindowLongA(m_hWnd, GWL_ID, nID));
}

// Text and font

void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString);
}
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const {
    // The length leaves out the terminator while the copy count includes it: "abc" gives n = 3 and
    // a count of 4. ReleaseBuffer must follow before the string is used again, since the text was
    // written behind its back.
    int n = ::GetWindowTextLengthA(m_hWnd);
    ::GetWindowTextA(m_hWnd, rString.GetBuffer(n), n + 1);
    rString.ReleaseBuffer();
}
int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLengthA(m_hWnd);
}
// The window doesn't take over the font: the caller must keep the GDI object alive as long as the
// window draws with it. A null pFont brings back the system font.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}
CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

// Geometry

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}
// A RECT lies in memory as two POINTs, left/top and then right/bottom. The system call converts
// one point at a time, hence the second call on the next POINT.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}
// The rectangle is passed as two points. A null pwndTo maps to screen coordinates.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
// Right and bottom lie just outside the rectangle, so plain differences give the size: {10, 20,
// 110, 70} becomes 100 by 50 at (10, 20).
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // A null pWndInsertAfter is the same value as HWND_TOP, so the window moves to the top of the
    // order unless nFlags holds SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

// Centres the window over another one and then pushes it back inside the allowed area. A child
// works in its parent's client coordinates, other windows in screen coordinates; rcArea and
// rcCenter must be in the same system as the final SetWindowPos.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    CRect rcDlg;
    GetWindowRect(&rcDlg);
    CRect rcArea(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    // The screen is the fallback centre: it stays in use for a window without an owner, or whose
    // owner is hidden or minimized and so has no useful place on screen.
    CRect rcCenter = rcArea;
    HWND hWndCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : nullptr;
    if (!hWndCenter) {
        hWndCenter = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    }
    if (GetStyle() & WS_CHILD) {
        // Centred in the parent's client area.
        HWND hWndParent = ::GetParent(m_hWnd);
        ::GetClientRect(hWndParent, &rcArea);
        ::GetClientRect(hWndCenter, &rcCenter);
        ::MapWindowPoints(hWndCenter, hWndParent, reinterpret_cast<LPPOINT>(&rcCenter), 2);
    } else if (hWndCenter && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter)) {
        ::GetWindowRect(hWndCenter, &rcCenter);
    }
    // The centre of the target less half the window's size: a target from 100 to 500 and a window
    // 200 wide give 300 - 100 = 200.
    int x = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
    // The right edge is checked before the left, and the bottom before the top, so a window too
    // large for the area keeps its upper left corner in view. A width of 2000 in an area 0 to 1920
    // gives x = -80 first, then 0.
    if (x + rcDlg.Width() > rcArea.right)
        x = rcArea.right - rcDlg.Width();
    if (x < rcArea.left)
        x = rcArea.left;
    if (y + rcDlg.Height() > rcArea.bottom)
        y = rcArea.bottom - rcDlg.Height();
    if (y < rcArea.top)
        y = rcArea.top;
    // The size of -1 by -1 is ignored because of SWP_NOSIZE.
    SetWindowPos(nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const {
    // The caller must set the structure's length member before the call.
    return ::GetWindowPlacement(m_hWnd, lpwndpl);
}
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl) {
    return ::SetWindowPlacement(m_hWnd, lpwndpl);
}
void CWnd::BringWindowToTop() {
    ::BringWindowToTop(m_hWnd);
}
CWnd* CWnd::ChildWindowFromPoint(POINT point) const {
    // The point is in client coordinates. A point inside this window but over no child gives this
    // window itself, so a result doesn't prove that a child was hit.
    return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}
CWnd* CWnd::ChildWindowFromPoint(POINT point, UINT nFlags) const {
    return FromHandle(::ChildWindowFromPointEx(m_hWnd, point, nFlags));
}
CWnd* CWnd::WindowFromPoint(POINT point) {
    // Takes screen coordinates, unlike ChildWindowFromPoint.
    return FromHandle(::WindowFromPoint(point));
}

// Relations

CWnd* CWnd::GetParent() const {
    // For a popup window the system call gives the owner, not a parent; GetTopLevelParent relies
    // on this.
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
    return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}
CWnd* CWnd::GetOwner() const {
    // An owner set with SetOwner comes first; without one the parent serves. The field is the
    // object's own record, and setting it leaves the system's owner relation untouched.
    return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent();
}
void CWnd::SetOwner(CWnd* pOwnerWnd) {
    m_hWndOwner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
}
CWnd* CWnd::GetParentOwner() const {
    // Climbs while the window is a child and stops at the first that isn't, which can be this
    // window itself. It doesn't go on to that window's owner, as GetTopLevelParent does.
    HWND hWnd = m_hWnd;
    while (hWnd && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);
    return FromHandle(hWnd);
}
CWnd* CWnd::GetTopLevelParent() const {
    HWND hWnd = m_hWnd;
    // Since ::GetParent gives a popup's owner, the climb goes through parents and owners alike:
    // from a button to its dialog and on to the frame that owns the dialog.
    for (HWND parent; (parent = ::GetParent(hWnd)) != nullptr;)
        hWnd = parent;
    return FromHandle(hWnd);
}
CWnd* CWnd::GetTopLevelOwner() const {
    HWND hWnd = m_hWnd;
    // Follows owner links alone. A child window has no owner in this sense, so for a child the
    // loop ends at once with the window itself.
    for (HWND owner; (owner = ::GetWindow(hWnd, GW_OWNER)) != nullptr;)
        hWnd = owner;
    return FromHandle(hWnd);
}
CWnd* CWnd::GetTopWindow() const {
    return FromHandle(::GetTopWindow(m_hWnd));
}
CWnd* CWnd::GetWindow(UINT nCmd) const {
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}
CWnd* CWnd::GetNextWindow(UINT nFlag) const {
    return FromHandle(::GetNextWindow(m_hWnd, nFlag));
}
CWnd* CWnd::GetLastActivePopup() const {
    return FromHandle(::GetLastActivePopup(m_hWnd));
}
CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}
// Hands out the bare handle without looking up or making a CWnd; null when no child has the id.
void CWnd::GetDlgItem(int nID, HWND* phWnd) const {
    *phWnd = ::GetDlgItem(m_hWnd, nID);
}
BOOL CWnd::IsChild(const CWnd* pWnd) const {
    // True for descendants at any depth, but not for the window itself.
    return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd);
}
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}
CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const {
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

// State

BOOL CWnd::ShowWindow(int nCmdShow) {
    // The result tells whether the window was visible before, not whether the call worked.
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}
BOOL CWnd::IsZoomed() const {
    return ::IsZoomed(m_hWnd);
}
BOOL CWnd::EnableWindow(BOOL bEnable) {
    // Nonzero means that the window was disabled before the call.
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}
CWnd* CWnd::SetActiveWindow() {
    return FromHandle(::SetActiveWindow(m_hWnd));
}
CWnd* CWnd::GetForegroundWindow() {
    return FromHandle(::GetForegroundWindow());
}
BOOL CWnd::SetForegroundWindow() {
    return ::SetForegroundWindow(m_hWnd);
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}
CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetDesktopWindow() {
    return FromHandle(::GetDesktopWindow());
}
CWnd* CWnd::FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName) {
    return FromHandle(::FindWindowA(lpszClassName, lpszWindowName));
}

// Painting

CDC* CWnd::GetDC() {
    // Each DC taken here must be given back through ReleaseDC, which also drops the temporary
    // wrapper. A null window handle gives a DC of the whole screen.
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
CDC* CWnd::GetDCEx(CRgn* prgnClip, DWORD flags) {
    return CDC::FromHandle(
        ::GetDCEx(m_hWnd, prgnClip ? static_cast<HRGN>(prgnClip->m_hObject) : nullptr, flags));
}
int CWnd::ReleaseDC(CDC* pDC) {
    if (!pDC)
        return 0;
    HDC hDC = pDC->m_hDC;
    int result = ::ReleaseDC(m_hWnd, hDC);
    // The wrapper is a temporary one: it goes now rather than at idle time,
    // so that a handle number used again gets a new wrapper.
    kn::mfc::HandleMap& map = kn::mfc::DcMap();
    // The identity check spares a CDC object that isn't the map's temporary one for this handle,
    // such as one the caller made and attached itself.
    if (map.LookupTemporary(hDC) == pDC)
        map.RemoveHandle(hDC);
    return result;
}
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) {
    return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint));
}
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) {
    ::EndPaint(m_hWnd, lpPaint);
}
// Needs a live window: with a null handle the system invalidates and redraws all windows.
void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::InvalidateRgn(CRgn* pRgn, BOOL bErase) {
    ::InvalidateRgn(m_hWnd, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}
void CWnd::ValidateRgn(CRgn* pRgn) {
    ::ValidateRgn(m_hWnd, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
}
// Sends WM_PAINT straight to the window procedure, past the queue, and does nothing when the
// update region is empty.
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate,
                          prgnUpdate ? static_cast<HRGN>(prgnUpdate->m_hObject) : nullptr, flags);
}
BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase) {
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}
// Turning redraw back on doesn't repaint what changed meanwhile; the caller invalidates the window
// afterwards.
void CWnd::SetRedraw(BOOL bRedraw) {
    ::SendMessageA(m_hWnd, WM_SETREDRAW, bRedraw, 0);
}
void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect) {
    ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
}

// Scroll bars

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}
int CWnd::GetScrollPos(int nBar) const {
    return ::GetScrollPos(m_hWnd, nBar);
}
void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
}
BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    // The size is filled in here, but fMask stays the caller's task. The position that the system
    // call returns is dropped.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    return TRUE;
}
BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    // Replaces the caller's fMask, so the wanted fields are chosen through nMask.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}
// Gives the highest position the thumb can reach, which is below the range's maximum when a page
// size is set. Range 0 to 99 with a page of 10 gives 99 - 9 = 90; a page of 0 or 1 leaves 99.
int CWnd::GetScrollLimit(int nBar) {
    SCROLLINFO info{};
    int nMin = 0, nMax = 0;
    ::GetScrollRange(m_hWnd, nBar, &nMin, &nMax);
    if (GetScrollInfo(nBar, &info, SIF_PAGE))
        nMax -= std::max<int>(static_cast<int>(info.nPage) - 1, 0);
    return nMax;
}
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) {
    ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow);
}
BOOL CWnd::EnableScrollBar(int nSBFlags, UINT nArrowFlags) {
    return ::EnableScrollBar(m_hWnd, static_cast<UINT>(nSBFlags), nArrowFlags);
}

// Timers, carets, menus, icons, drops

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse,
                        void(CALLBACK* lpfnTimer)(HWND, UINT, UINT_PTR, DWORD)) {
    // Without a callback the window gets WM_TIMER. An id already running on this window is
    // replaced, not added to.
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}
// The new caret is hidden until ShowCaret; HideCaret calls add up and need as many ShowCaret calls
// to undo them.
void CWnd::CreateSolidCaret(int nWidth, int nHeight) {
    ::CreateCaret(m_hWnd, nullptr, nWidth, nHeight);
}
void CWnd::ShowCaret() {
    ::ShowCaret(m_hWnd);
}
void CWnd::HideCaret() {
    ::HideCaret(m_hWnd);
}
void CWnd::SetCaretPos(POINT point) {
    ::SetCaretPos(point.x, point.y);
}
CPoint CWnd::GetCaretPos() {
    POINT pt{};
    ::GetCaretPos(&pt);
    return pt;
}
CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}
BOOL CWnd::SetMenu(CMenu* pMenu) {
    return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr);
}
void CWnd::DrawMenuBar() {
    ::DrawMenuBar(m_hWnd);
}
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    // Returns the icon used before; the window doesn't destroy either one, so both stay the
    // caller's concern.
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                                  reinterpret_cast<LPARAM>(hIcon)));
}
HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}
void CWnd::DragAcceptFiles(BOOL bAccept) {
    ::DragAcceptFiles(m_hWnd, bAccept);
}

// Dialog items

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}
int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
}
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    HWND hWnd = ::GetDlgItem(m_hWnd, nID);
    // Emptied before the lookup, so a missing control leaves an empty string and not the caller's
    // old text.
    rString.Empty();
    if (!hWnd)
        return 0;
    int n = ::GetWindowTextLengthA(hWnd);
    ::GetWindowTextA(hWnd, rString.GetBuffer(n), n + 1);
    rString.ReleaseBuffer();
    return rString.GetLength();
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    // A result of 0 can be a real zero or text that isn't a number; lpTrans tells the two apart.
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}
UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) {
    // Asks for each id in the inclusive range and takes the first checked one: with 1001 to 1003
    // and 1002 checked, the result is 1002. 0 means none, so 0 can't serve as a button id here.
    for (int nID = nIDFirstButton; nID <= nIDLastButton; ++nID)
        if (::IsDlgButtonChecked(m_hWnd, nID))
            return nID;
    return 0;
}
// With lParam 0, wParam is a direction: 0 for the next control, nonzero for the previous.
// GotoDlgCtrl passes lParam 1, which makes wParam a window handle. Going through the message lets
// the dialog keep its default button right, which a bare SetFocus wouldn't.
void CWnd::NextDlgCtrl() const {
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}
void CWnd::PrevDlgCtrl() const {
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}
void CWnd::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

// Help and message boxes

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    // Help belongs to the top-level window; a menu or drag in progress ends.
    CWinApp* pApp = AfxGetApp();
    // The climb crosses owners, so help asked for in a dialog belongs to the frame that owns it.
    // Both cancel messages are sent, not posted, and are thus handled before the help call.
    CWnd* pTop = GetTopLevelParent();
    HWND hWndTop = pTop ? pTop->m_hWnd : m_hWnd;
    ::SendMessageA(hWndTop, WM_CANCELMODE, 0, 0);
    SendMessageToDescendants(hWndTop, WM_CANCELMODE, 0, 0, TRUE, TRUE);
    ::WinHelpA(hWndTop, pApp ? pApp->m_pszHelpFilePath : nullptr, nCmd, dwData);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    // The caption falls back to the application's name; a null passed on to the system would show
    // its own "Error" title.
    if (!lpszCaption)
        lpszCaption = AfxGetAppName();
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

// Window classes

BOOL AfxRegisterClass(WNDCLASS* lpWndClass) {
    WNDCLASS existing{};
    // Only the name and instance are compared. When the name exists, the first registration's
    // styles, cursor and brush stay in force and the new ones are ignored.
    if (::GetClassInfoA(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    return ::RegisterClassA(lpWndClass) != 0;
}

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    // The same arguments give the same class; the names live as long as
    // the process.
    static std::mutex lock;
    // Never deleted, so the returned pointers hold even while static objects are destroyed. Map
    // nodes don't move when others are added, which keeps earlier pointers good as well.
    static auto* names = new std::map<std::string, std::string>;
    char name[128];
    // The name is the key: a difference in one argument gives another class. Four 64-bit pointers
    // printed with 0x, the style and the separators take at most 4 + 72 + 8 + 4 = 88 characters,
    // within the buffer.
    std::snprintf(name, sizeof(name), "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()),
                  nClassStyle, static_cast<void*>(hCursor), static_cast<void*>(hbrBackground),
                  static_cast<void*>(hIcon));
    // Held over lookup, registration and insertion, so two threads with the same arguments can't
    // both add the name.
    std::lock_guard<std::mutex> guard(lock);
    auto it = names->find(name);
    if (it != names->end())
        return it->second.c_str();
    WNDCLASS wc{};
    wc.style = nClassStyle;
    // Messages reach a CWnd through subclassing at creation, so the class itself needs just the
    // default procedure.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = name;
    // A failure isn't recorded in the map, so a later call with the same arguments tries again.
    if (!AfxRegisterClass(&wc))
        return nullptr;
    // The caller gets the map's copy, since the local buffer ends with this call.
    return (*names)[name].assign(name).c_str();
}

BOOL AfxDeferRegisterClass(LPCSTR lpszClassName) {
    if (!lpszClassName)
        return FALSE;
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    std::string name = lpszClassName;
    // The comparison is case-sensitive, and a name outside the set ends in FALSE with nothing
    // registered. Branches that set no brush leave the background null, so the window must paint
    // it itself.
    if (name == AFX_WND) {
        wc.style = CS_DBLCLKS;
    } else if (name == AFX_WNDCONTROLBAR) {
        wc.style = CS_DBLCLKS; // a double click docks or floats a bar
        // A system colour stands in for a brush as its index plus one, because index 0 would
        // otherwise look like a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    } else if (name == AFX_WNDMDIFRAME || name == AFX_WNDFRAMEORVIEW) {
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
    } else if (name == AFX_WNDOLECONTROL) {
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    } else {
        return FALSE;
    }
    wc.lpszClassName = lpszClassName;
    // Calling again for the same name is harmless: AfxRegisterClass finds the class and returns
    // TRUE.
    return AfxRegisterClass(&wc);
}
