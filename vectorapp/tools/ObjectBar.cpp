// The Object tool's option bar: the mode buttons, the selection's position,
// size and rotation angle, Keep Aspect Ratio and Reset Rotation Center;
// typed values are applied through the delayed-update timer.

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/ObjectTool.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {

// Bound for the typed positions in both directions and for the largest typed width and height.
constexpr double kLimit = 16383.0;

// Turns a value into field text with a format string from the resources, falling back to string
// 20103 and then to a built-in format. The loaded string must contain one conversion for a double.
// Padding is trimmed: the built-in format makes " 5.0" from 5, and the field gets "5.0".
std::string Format(UINT nFormat, double v) {
    char fmt[32] = {};
    if (!::LoadStringA(VxRcGetModule(), nFormat, fmt, sizeof fmt) &&
        !::LoadStringA(VxRcGetModule(), 20103, fmt, sizeof fmt))
        std::snprintf(fmt, sizeof fmt, "%%4.1f");
    char text[64] = {};
    std::snprintf(text, sizeof text, fmt, v);
    std::string s = text;
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// An empty rectangle counts as 0 by 0, so its edges never produce a meaningless or negative size.
CPointd Extent(const CRectd& r) {
    return r.IsRectEmpty() ? CPointd(0, 0) : CPointd(r.right - r.left, r.bottom - r.top);
}

void Enable(HWND dlg, int id, BOOL on) {
    if (HWND h = ::GetDlgItem(dlg, id))
        ::EnableWindow(h, on);
}

// A control that does not exist counts as disabled, so fnApplyTypedSize skips its value.
BOOL IsEnabled(HWND dlg, int id) {
    HWND h = ::GetDlgItem(dlg, id);
    return h && ::IsWindowEnabled(h);
}

} // namespace

BOOL CObjectTool::OnInitDialog() {
    CTool::OnInitDialog();
    // Filling the fields raises change notifications; the flag keeps fnValueChange from treating
    // them as typed input.
    m_bUpdatingControls = TRUE;
    m_separators.Add(1751);
    for (int id = OBJMODE_RESIZE; id <= OBJMODE_DISTORT; ++id)
        ::SendDlgItemMessageA(m_hWnd, id, BM_SETCHECK, id == m_nMode ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendDlgItemMessageA(m_hWnd, 628, BM_SETCHECK, m_bKeepAspect ? BST_CHECKED : BST_UNCHECKED, 0);
    CVxView* view = VxCurrentView();
    if (view && fnHasSelection(view)) {
        const CRectd r = view->GetDocument()->m_objs.fnGetSelRect();
        const CPointd ruler = view->m_rulers.m_origin;
        // Positions are shown relative to the ruler origin: with the selection's left edge at 120
        // and the origin at 100, the field shows 20. The applied values record what the document
        // has, the shown ones what the bar displays, and the difference is what gets applied.
        m_appliedPos = m_shownPos = CPointd(r.left - ruler.x, r.top - ruler.y);
        const CPointd e = Extent(r);
        m_appliedSize[0] = m_shownSize[0] = e.x;
        m_appliedSize[1] = m_shownSize[1] = e.y;
    }
    // fnAddNumField writes the text at once and stores the address of the value, so the members
    // must be filled before these calls and must live as long as the field list.
    fnAddNumField(616, 618, &m_shownPos.x, -kLimit, kLimit, 20106);
    fnAddNumField(619, 621, &m_shownPos.y, -kLimit, kLimit, 20106);
    fnAddNumField(622, 624, &m_shownSize[0], 0.1, kLimit, 20106);
    fnAddNumField(625, 627, &m_shownSize[1], 0.1, kLimit, 20106);
    for (int id : {616, 619, 622, 625})
        ::SendDlgItemMessageA(m_hWnd, id, EM_LIMITTEXT, 8, 0);
    m_dShownAngle = 0;
    zlSetDlgItemInt(m_hWnd, 629, 631, -359, 359, 0, TRUE);
    fnEnableControls(view && fnHasSelection(view));
    m_bUpdatingControls = FALSE;
    return TRUE;
}

// The spin control identifies a field: a second call with the same spin changes nothing and still
// answers TRUE. The spin's own range is only 0 to 1, so the real value is never held in its
// position.
BOOL CObjectTool::fnAddNumField(int nEdit, int nSpin, double* pValue, double dMin, double dMax, UINT nFormat) {
    if (fnFindNumField(nSpin) >= 0)
        return TRUE;
    m_fields.push_back(NumField{nEdit, nSpin, pValue, dMin, dMax, nFormat});
    ::SendDlgItemMessageA(m_hWnd, nSpin, UDM_SETRANGE, 0, MAKELPARAM(1, 0));
    ::SendDlgItemMessageA(m_hWnd, nSpin, UDM_SETPOS, 0, 0);
    ::SetDlgItemTextA(m_hWnd, nEdit, Format(nFormat, *pValue).c_str());
    return TRUE;
}

int CObjectTool::fnFindNumField(int nSpin) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].nSpin == nSpin)
            return static_cast<int>(i);
    return -1;
}

void CObjectTool::fnShowPosition(double x, double y) {
    if (!m_hWnd)
        return;
    // The previous flag is restored rather than cleared, because fnUpdateBar calls this while its
    // own guard is still set.
    const BOOL guard = m_bUpdatingControls;
    m_bUpdatingControls = TRUE;
    ::SetDlgItemTextA(m_hWnd, 616, Format(20106, x).c_str());
    ::SetDlgItemTextA(m_hWnd, 619, Format(20106, y).c_str());
    m_bUpdatingControls = guard;
}

void CObjectTool::fnShowSize(double w, double h) {
    if (!m_hWnd)
        return;
    const BOOL guard = m_bUpdatingControls;
    m_bUpdatingControls = TRUE;
    ::SetDlgItemTextA(m_hWnd, 622, Format(20106, w).c_str());
    ::SetDlgItemTextA(m_hWnd, 625, Format(20106, h).c_str());
    m_bUpdatingControls = guard;
}

// Width and height are enabled separately, as an extent of practically zero cannot be scaled. A
// selection 80 wide and 0.02 high keeps its width field but loses the height field and Keep Aspect
// Ratio.
void CObjectTool::fnEnableControls(BOOL bHasSel) {
    if (!m_hWnd)
        return;
    const BOOL resize = m_nMode == OBJMODE_RESIZE && bHasSel;
    for (int id : {616, 618, 619, 621})
        Enable(m_hWnd, id, resize);
    Enable(m_hWnd, 622, resize && m_appliedSize[0] > 0.05);
    Enable(m_hWnd, 624, resize && m_appliedSize[0] > 0.05);
    Enable(m_hWnd, 625, resize && m_appliedSize[1] > 0.05);
    Enable(m_hWnd, 627, resize && m_appliedSize[1] > 0.05);
    const BOOL aspect = resize && m_appliedSize[0] > 0.05 && m_appliedSize[1] > 0.05;
    // The option itself is switched off, not just its button. Leaving resize mode or losing the
    // selection therefore clears it, and it does not come back by itself.
    if (!aspect && m_bKeepAspect) {
        Enable(m_hWnd, 628, TRUE);
        const BOOL guard = m_bUpdatingControls;
        m_bUpdatingControls = TRUE;
        ::SendDlgItemMessageA(m_hWnd, 628, BM_SETCHECK, BST_UNCHECKED, 0);
        m_bUpdatingControls = guard;
        m_bKeepAspect = FALSE;
    }
    Enable(m_hWnd, 628, aspect);
    const BOOL rotate = m_nMode == OBJMODE_ROTATE && bHasSel;
    for (int id : {629, 631, 633})
        Enable(m_hWnd, id, rotate);
}

// Reads the selection afresh and makes applied and shown values equal, which also discards typed
// text that was not applied. Without a selection the position and size fields are emptied and the
// angle becomes 0.
void CObjectTool::fnUpdateBar(CView* pView) {
    if (!m_hWnd)
        return;
    const BOOL guard = m_bUpdatingControls;
    m_bUpdatingControls = TRUE;
    auto* view = dynamic_cast<CVxView*>(pView);
    const BOOL sel = view && view->GetDocument()->m_objs.fnGetSelObjNo() > 0;
    if (sel) {
        const CRectd r = view->GetDocument()->m_objs.fnGetSelRect();
        const CPointd ruler = view->m_rulers.m_origin;
        m_appliedPos = m_shownPos = CPointd(r.left - ruler.x, r.top - ruler.y);
        const CPointd e = Extent(r);
        m_appliedSize[0] = m_shownSize[0] = e.x;
        m_appliedSize[1] = m_shownSize[1] = e.y;
        fnShowPosition(m_shownPos.x, m_shownPos.y);
        fnShowSize(m_shownSize[0], m_shownSize[1]);
        zlSetDlgItemInt(m_hWnd, 629, 631, -359, 359, VxRoundAway(m_dShownAngle), TRUE);
    } else {
        for (int id : {616, 619, 622, 625})
            ::SetDlgItemTextA(m_hWnd, id, "");
        ::SetDlgItemInt(m_hWnd, 629, 0, TRUE);
    }
    fnEnableControls(sel);
    m_bUpdatingControls = guard;
}

void CObjectTool::fnSetMode(int nMode) {
    CVxView* view = VxCurrentView();
    if (!view || nMode == m_nMode || nMode < OBJMODE_RESIZE || nMode > OBJMODE_DISTORT)
        return;
    // Done before m_nMode changes, because fnApplyValues picks its action by the mode and a value
    // typed for the old mode must not be taken for the new one.
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    {
        CClientDC dc(view);
        // The marks have to be hidden while m_nMode still names the mode they were drawn in, and
        // shown after the switch.
        fnHideHandles(view, &dc, nullptr);
        m_nMode = nMode;
        m_nSlantAxis = 0;
        fnShowHandles(view, &dc, nullptr);
    }
    if (m_hWnd)
        for (int id = OBJMODE_RESIZE; id <= OBJMODE_DISTORT; ++id)
            ::SendDlgItemMessageA(m_hWnd, id, BM_SETCHECK, id == m_nMode ? BST_CHECKED : BST_UNCHECKED, 0);
    // The angle field counts from the moment the mode was chosen, so each switch starts again at
    // 0.
    m_dShownAngle = 0;
    const BOOL guard = m_bUpdatingControls;
    m_bUpdatingControls = TRUE;
    if (m_hWnd)
        ::SetDlgItemInt(m_hWnd, 629, 0, TRUE);
    m_bUpdatingControls = guard;
    fnEnableControls((m_nMode == OBJMODE_RESIZE || m_nMode == OBJMODE_ROTATE) && fnHasSelection(view));
}

// The button identifiers are the mode values themselves; fnSetMode rejects anything outside the
// range.
void CObjectTool::OnModeButton(UINT nId) {
    fnSetMode(static_cast<int>(nId));
}

void CObjectTool::OnKeepAspect() {
    if (m_bUpdatingControls)
        return;
    const BOOL ticked = ::SendDlgItemMessageA(m_hWnd, 628, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Ticking needs a valid width and height, otherwise the tick is taken back and the option
    // stays as it was. Unticking needs no check.
    if (ticked) {
        double w = 0, h = 0;
        if (!zlGetDlgItemFloat(m_hWnd, 622, &w, 0.1, kLimit, TRUE, 0) ||
            !zlGetDlgItemFloat(m_hWnd, 625, &h, 0.1, kLimit, TRUE, 0)) {
            m_bUpdatingControls = TRUE;
            ::SendDlgItemMessageA(m_hWnd, 628, BM_SETCHECK, BST_UNCHECKED, 0);
            m_bUpdatingControls = FALSE;
            return;
        }
        m_shownSize[0] = w;
        m_shownSize[1] = h;
    }
    m_bKeepAspect = ticked;
}

BOOL CObjectTool::fnStartTypedValue() {
    // When the timer cannot be started the value is applied immediately, so typed input is not
    // lost.
    if (!VxDelayTimer().fnStart(this, VxUpdateDelay()))
        fnApplyValues();
    return TRUE;
}

void CObjectTool::OnPositionChange() {
    // Serves both coordinates: fnValueChange treats 616 and 619 alike, and fnApplyTypedPosition
    // reads both fields anyway.
    fnValueChange(616);
}
void CObjectTool::OnWidthChange() {
    fnValueChange(622);
}
void CObjectTool::OnHeightChange() {
    fnValueChange(625);
}
void CObjectTool::OnAngleChange() {
    fnValueChange(629);
}

// Common path for edits in the bar. With Keep Aspect Ratio on, a typed width or height first
// updates its partner field; then the delayed update is started.
void CObjectTool::fnValueChange(int id) {
    if (m_bUpdatingControls || !m_hWnd)
        return;
    if ((id == 622 || id == 625) && m_bKeepAspect) {
        if (VxDelayTimer().fnIsOwner(this))
            VxDelayTimer().fnReset();
        else if (VxDelayTimer().fnIsRunning())
            VxDelayTimer().fnStopNotify();
        const bool width = id == 622;
        // The ratio comes from the applied size, not from the shown one, so it does not drift with
        // each keystroke. With 200 by 100 applied, typing a width of 50 gives r = 0.5 and a height
        // of 25.
        const double a = m_appliedSize[width ? 0 : 1], b = m_appliedSize[width ? 1 : 0];
        const double r = a > 0 ? b / a : 1.0;
        // Caps the typed value so that the partner stays within kLimit too. Editing the height of
        // a 200 by 100 selection gives r = 2, so at most 8191.5 is accepted.
        double largest = r > 0 ? kLimit / r : kLimit;
        if (largest > kLimit)
            largest = kLimit;
        double typed = 0;
        m_bUpdatingControls = TRUE;
        const int other = width ? 625 : 622;
        if (zlGetDlgItemFloat(m_hWnd, id, &typed, 0.1, largest, FALSE, 1)) {
            m_shownSize[width ? 0 : 1] = typed;
            // The lower bound keeps the partner acceptable to the later range check: a ratio of
            // 0.01 with 5 typed would give 0.05, which becomes 0.1.
            const double follow = std::max(0.1, r * typed);
            m_shownSize[width ? 1 : 0] = follow;
            ::SetDlgItemTextA(m_hWnd, other, Format(20106, VxRoundAway(follow * 10) * 0.1).c_str());
        } else {
            ::SetDlgItemTextA(m_hWnd, other, "");
        }
        m_bUpdatingControls = FALSE;
    }
    if ((id == 616 || id == 619) && !VxCurrentView())
        return;
    fnStartTypedValue();
}

void CObjectTool::OnResetCenter() {
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    CVxView* view = VxCurrentView();
    if (!view || !view->m_hWnd)
        return;
    CClientDC dc(view);
    // The mark is toggled off at the old centre and on at the new one, so the first call must come
    // before m_center changes.
    fnXorCenterMark(view, &dc, nullptr);
    m_center = fnGetDefaultCenter(view);
    fnXorCenterMark(view, &dc, nullptr);
}

void CObjectTool::OnOK() {
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
}

LRESULT CObjectTool::OnApplyValues(WPARAM, LPARAM) {
    return fnApplyValues();
}

// Dispatches by mode. Position is applied only after the size step succeeded; 0 means failure,
// while 1 also covers modes with nothing to apply.
LRESULT CObjectTool::fnApplyValues() {
    CVxView* view = VxCurrentView();
    if (!view || !m_hWnd)
        return 0;
    if (m_nMode == OBJMODE_ROTATE)
        return fnApplyTypedAngle(view);
    if (m_nMode != OBJMODE_RESIZE)
        return 1;
    if (!fnEnsureHandles(view))
        return 1;
    if (!fnApplyTypedSize(view))
        return 0;
    return fnApplyTypedPosition(view);
}

BOOL CObjectTool::fnApplyTypedAngle(CVxView* view) {
    int value = 0;
    // A difference of up to half a degree is no change. If the angle is 30.4 the field shows 30,
    // and reading that back must not rotate the selection by -0.4.
    if (!zlGetDlgItemInt(m_hWnd, 629, &value, -359, 359, TRUE, TRUE) || std::fabs(value - m_dShownAngle) <= 0.5)
        return 1;
    // Only the step from the angle already shown is applied. Going from 30 to 10 gives -20, turned
    // into 340 degrees, which is about 5.934 in radians.
    double delta = value - m_dShownAngle;
    if (delta < 0)
        delta += 360;
    else if (delta >= 360)
        delta -= 360;
    if (!fnEnsureHandles(view))
        return 1;
    m_dDragAngle = delta * 0.005555555555555556 * 3.14159265359;
    CVxDoc* doc = view->GetDocument();
    std::unique_ptr<CRotateUndo> rec(fnNewRotateUndo());
    // The state must be captured before fnApplyRotate touches the objects, since the same record
    // also serves to take the rotation back below.
    if (!rec || !rec->fnCaptureBefore(view)) {
        ShowLastError(view->m_hWnd);
        m_dDragAngle = 0;
        fnUpdateBar(view);
        return 0;
    }
    m_dShownAngle = value;
    const tagRTXFORM rt{{m_center.x, m_center.y}, m_dDragAngle};
    tagAEMATRIX3 m{};
    if (zpathGetRotateMat(&rt, &m)) {
        // Toggled once to erase the marks at the old handles and once more to draw them at the
        // rotated ones. Handles must not change outside such a pair.
        fnToggleMarks(view, nullptr, FALSE, nullptr);
        zpathApplyMatrixPT(m_handles, m_nHandles, &m);
        fnToggleMarks(view, nullptr, FALSE, nullptr);
    }
    {
        CWaitCursor wait;
        fnApplyRotate(view);
    }
    if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
        // Answering No replays the record at once. It never reaches the undo manager and is freed
        // on return.
        if (!rec->fnUndoProc(UNDO_ACTION_UNDO, doc, view))
            ShowLastError(view->m_hWnd);
        return 1;
    }
    if (IsUndoEnabled()) {
        if (!doc->fnGetUndoMgr()->fnAddUndo(rec.get(), view))
            return 0;
        // The pointer is released only after the undo manager has accepted the record; until then
        // this method still owns and frees it.
        rec.release();
    }
    fnUpdateBar(view);
    doc->SetModifiedFlag(TRUE);
    return 1;
}

// Applies width and height in one resize with corner 0 fixed. Each field is judged on its own: a
// refused width goes back to the applied value, while a valid new height still takes effect.
BOOL CObjectTool::fnApplyTypedSize(CVxView* view) {
    CVxDoc* doc = view->GetDocument();
    // Keeps the four corners as they were before the typed size moves them.
    for (int i = 0; i < 4; ++i)
        m_start[i] = m_handles[i];
    BOOL changed = FALSE, erased = FALSE;
    int refused = 0;
    BOOL widthPassed = TRUE;
    if (IsEnabled(m_hWnd, 622)) {
        double w = 0;
        if (!zlGetDlgItemFloat(m_hWnd, 622, &w, 0.1, kLimit, TRUE, 0)) {
            m_shownSize[0] = m_appliedSize[0];
            refused = 622;
            widthPassed = FALSE;
        } else if (std::fabs(w - m_appliedSize[0]) > 0.05) {
            fnToggleMarks(view, nullptr, FALSE, nullptr);
            erased = TRUE;
            m_shownSize[0] = w;
            // Keeps the direction from corner 0 to corner 1, so a mirrored box stays mirrored:
            // with corners at 300 and 200, a width of 50 puts the second at 250.
            const double x = m_handles[1].x > m_handles[0].x ? m_handles[0].x + w : m_handles[0].x - w;
            m_handles[1].x = m_handles[2].x = x;
            changed = TRUE;
        } else {
            m_shownSize[0] = m_appliedSize[0];
        }
    }
    if (IsEnabled(m_hWnd, 625)) {
        double h = 0;
        if (!zlGetDlgItemFloat(m_hWnd, 625, &h, 0.1, kLimit, widthPassed, 0)) {
            m_shownSize[1] = m_appliedSize[1];
            if (!refused)
                refused = 625;
        } else if (std::fabs(h - m_appliedSize[1]) > 0.05) {
            // The marks may already have been erased for the width; toggling again would draw them
            // back.
            if (!erased)
                fnToggleMarks(view, nullptr, FALSE, nullptr);
            erased = TRUE;
            m_shownSize[1] = h;
            const double y = m_handles[2].y > m_handles[0].y ? m_handles[0].y + h : m_handles[0].y - h;
            m_handles[2].y = m_handles[3].y = y;
            changed = TRUE;
        } else {
            m_shownSize[1] = m_appliedSize[1];
        }
    }
    fnShowSize(m_shownSize[0], m_shownSize[1]);
    // The focus goes to the first refused field, so the width wins when both are bad.
    if (refused)
        zlSetEditFocus(m_hWnd, refused);
    if (!changed) {
        m_shownSize[0] = m_appliedSize[0];
        m_shownSize[1] = m_appliedSize[1];
        fnShowSize(m_appliedSize[0], m_appliedSize[1]);
        return TRUE;
    }
    CPointd* hd = m_handles;
    // Rebuilds the edge midpoints from the corners. For corners (0,0), (100,0) and (100,40) they
    // are (50,0), (100,20), (50,40) and (0,20). Handles 6 and 7 reuse 4 and 5, so the order
    // matters.
    hd[4] = CPointd(hd[0].x + (hd[1].x - hd[0].x) / 2, hd[0].y);
    hd[5] = CPointd(hd[1].x, hd[1].y + (hd[2].y - hd[1].y) / 2);
    hd[6] = CPointd(hd[4].x, hd[3].y);
    hd[7] = CPointd(hd[0].x, hd[5].y);
    m_nHandles = 8;
    fnToggleMarks(view, nullptr, FALSE, nullptr);
    std::unique_ptr<CResizeUndo> rec(fnNewResizeUndo());
    // The handles have already moved here but the objects have not, so the record still holds the
    // old state. On failure the marks are taken off and the bar and handles are rebuilt from the
    // unchanged selection.
    if (!rec || !rec->fnCaptureBefore(view)) {
        ShowLastError(view->m_hWnd);
        fnToggleMarks(view, nullptr, FALSE, nullptr);
        fnResetState();
        fnUpdateBar(view);
        fnShowHandles(view, nullptr, nullptr);
        return FALSE;
    }
    {
        CWaitCursor wait;
        fnApplyResize(view);
    }
    if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
        if (!rec->fnUndoProc(UNDO_ACTION_UNDO, doc, view))
            ShowLastError(view->m_hWnd);
        // Rereads the selection after the resize was taken back, so the fields show the real size
        // again.
        fnUpdateBar(view);
        return TRUE;
    }
    if (IsUndoEnabled()) {
        if (!doc->fnGetUndoMgr()->fnAddUndo(rec.get(), view))
            return FALSE;
        rec.release();
    }
    doc->SetModifiedFlag(TRUE);
    // Updated last, so a failure or a No on the way leaves the applied size unchanged.
    m_appliedSize[0] = m_shownSize[0];
    m_appliedSize[1] = m_shownSize[1];
    return TRUE;
}

// Unlike the size, the position is all or nothing: if either coordinate is refused, both return to
// the applied position and nothing moves.
BOOL CObjectTool::fnApplyTypedPosition(CVxView* view) {
    CVxDoc* doc = view->GetDocument();
    BOOL changed = FALSE;
    int refused = 0;
    double x = 0, y = 0;
    const BOOL xPassed = zlGetDlgItemFloat(m_hWnd, 616, &x, -kLimit, kLimit, TRUE, 0);
    if (!xPassed) {
        m_shownPos = m_appliedPos;
        refused = 616;
    } else if (std::fabs(x - m_appliedPos.x) > 0.05) {
        m_shownPos.x = x;
        changed = TRUE;
    } else {
        m_shownPos.x = m_appliedPos.x;
    }
    if (!zlGetDlgItemFloat(m_hWnd, 619, &y, -kLimit, kLimit, xPassed, 0)) {
        m_shownPos = m_appliedPos;
        if (!refused)
            refused = 619;
        // Cancels a change already noted for x, so that a bad y does not let the selection move
        // sideways alone.
        changed = FALSE;
    } else if (xPassed && std::fabs(y - m_appliedPos.y) > 0.05) {
        m_shownPos.y = y;
        changed = TRUE;
    } else {
        m_shownPos.y = m_appliedPos.y;
    }
    fnShowPosition(m_shownPos.x, m_shownPos.y);
    if (refused)
        zlSetEditFocus(m_hWnd, refused);
    if (!changed) {
        m_shownPos = m_appliedPos;
        fnShowPosition(m_appliedPos.x, m_appliedPos.y);
        return TRUE;
    }
    // The move is relative: from an applied (20, 10), typing 25 for x gives the offset (5, 0).
    const CPointd offset(m_shownPos.x - m_appliedPos.x, m_shownPos.y - m_appliedPos.y);
    std::unique_ptr<CSelObjsUndo> rec(VxNewUndo<CSelObjsUndo>(20224u));
    if (rec && !rec->fnCaptureBefore(view))
        rec.reset();
    view->fnMoveSel(offset, TRUE, FALSE);
    if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
        // Taken back by the opposite move rather than through the record, so it works without one.
        // The handles have not been shifted yet and need no correction.
        view->fnMoveSel(CPointd(-offset.x, -offset.y), TRUE, FALSE);
        fnUpdateBar(view);
        return TRUE;
    }
    m_appliedPos = m_shownPos;
    // The marks are erased at the old handles before the whole array is shifted, then drawn at the
    // new place.
    fnToggleMarks(view, nullptr, FALSE, nullptr);
    for (auto& h : m_handles)
        h = h + offset;
    fnToggleMarks(view, nullptr, FALSE, nullptr);
    doc->SetModifiedFlag(TRUE);
    if (IsUndoEnabled()) {
        if (!rec) {
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 5, 0);
            return FALSE;
        }
        // The record was captured before the move, so the offset is added just before it is handed
        // over.
        rec->m_offset = offset;
        if (!doc->fnGetUndoMgr()->fnAddUndo(rec.get(), view))
            return FALSE;
        rec.release();
    }
    return TRUE;
}
