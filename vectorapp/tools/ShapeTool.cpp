/*
 * Turns a mouse drag into an ellipse, rectangle, polygon or star object, using options kept in
 * step with a dialog. A press reads the options and builds a temporary drag shape, moves reshape
 * it, and the release converts its path into a document object, selects it and records an undo
 * step. The drag shape in m_pShape marks a drawing in progress, so most mouse, paint and scroll
 * handlers test it first. The option bits in m_nModeFlags are fixed at the press, and live key
 * states are merged in by fnStepFlags. Escape or a cancel ends the drag without creating anything.
 */
#include "vectorapp/tools/ShapeTool.h"

#include <cmath>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/VxDragShapes.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

// The shape kinds double as the ids of their buttons, so they must stay consecutive for this range
// and for the loops that check the buttons.
BEGIN_MESSAGE_MAP(CShapeTool, CTool)
ON_COMMAND_RANGE(SHAPE_ELLIPSE, SHAPE_STAR, OnKind)
ON_BN_CLICKED(645, OnFromCenter)
ON_BN_CLICKED(646, OnEqualSides)
ON_BN_CLICKED(647, OnFixedSize)
ON_EN_CHANGE(652, OnSidesChange)
ON_EN_CHANGE(654, OnPointinessChange)
END_MESSAGE_MAP()

BOOL VxPushCreateUndo(CVxView* pView, CvxObj* pObj, UINT nNameId, int nModule, int nFunction) {
    // The record belongs to this function until the manager accepts it. FALSE means no step was
    // added; only the allocation failure shows its error here.
    CCreateObjUndo* rec = VxNewUndo<CCreateObjUndo>(nNameId);
    if (!rec) {
        c32SetDLLErrInfo(nullptr, 1001, 2, nModule, nFunction, 0);
        ShowLastError(pView ? pView->m_hWnd : nullptr);
        return FALSE;
    }
    rec->m_pBound = pObj;
    // The manager in force: the text editor's while a text is edited.
    CVxUndoMgr* mgr = pView->GetDocument()->fnGetUndoMgr();
    if (!mgr->fnAddUndo(rec, pView)) {
        // Refused: the record never joined the history; only it goes.
        delete rec;
        return FALSE;
    }
    return TRUE;
}

CShapeTool::CShapeTool() : CTool(VXTOOL_SHAPE) {}

CShapeTool::~CShapeTool() = default;

namespace {
bool Checked(HWND dlg, int id) {
    return ::SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void Check(HWND dlg, int id, bool on) {
    ::SendDlgItemMessageA(dlg, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
void Enable(HWND dlg, int id, bool on) {
    if (HWND h = ::GetDlgItem(dlg, id))
        ::EnableWindow(h, on);
}
// Maps a kind to the string id of its undo step by its distance from SHAPE_ELLIPSE: the ellipse
// gives 20202, the next kind 20203. The strings must keep the order of the kinds.
UINT NameOfKind(int kind) {
    return 20202u + static_cast<UINT>(kind - SHAPE_ELLIPSE);
}
} // namespace

// Enables the fields that the current kind and options use: size fields for a fixed size, sides
// for polygon and star, pointiness for the star alone. Equal sides is unavailable while the size
// is fixed. Call it after changing m_nKind or m_bFixedSize.
void CShapeTool::fnEnableEdits() {
    if (!m_hWnd)
        return;
    for (int id : {648, 649, 650, 651})
        Enable(m_hWnd, id, m_bFixedSize != FALSE);
    const bool sides = m_nKind == SHAPE_POLYGON || m_nKind == SHAPE_STAR;
    Enable(m_hWnd, 652, sides);
    Enable(m_hWnd, 653, sides);
    Enable(m_hWnd, 654, m_nKind == SHAPE_STAR);
    Enable(m_hWnd, 655, m_nKind == SHAPE_STAR);
    Enable(m_hWnd, 646, !m_bFixedSize);
}

BOOL CShapeTool::OnInitDialog() {
    CTool::OnInitDialog();
    for (int id = SHAPE_ELLIPSE; id <= SHAPE_STAR; ++id)
        Check(m_hWnd, id, id == m_nKind);
    Check(m_hWnd, 645, m_bFromCenter);
    Check(m_hWnd, 646, m_bEqualSides);
    Check(m_hWnd, 647, m_bFixedSize);
    zlSetDlgItemInt(m_hWnd, 648, 649, 3, 2048, m_nWidth, 0);
    zlSetDlgItemInt(m_hWnd, 650, 651, 3, 2048, m_nHeight, 0);
    zlSetDlgItemInt(m_hWnd, 652, 653, 3, 100, m_nSides, 0);
    zlSetDlgItemInt(m_hWnd, 654, 655, 0, 100, m_nPointiness, 0);
    fnEnableEdits();
    m_separators.Add(1751);
    // Cleared only after the fields are filled, since the change handlers ignore notifications
    // while it is set.
    m_bUpdatingControls = FALSE;
    return TRUE;
}

BOOL CShapeTool::fnActivate(BOOL bOn) {
    if (bOn && m_hWnd) {
        // Writing an edit field raises EN_CHANGE just as typing does; the flag keeps the handlers
        // from taking these writes for user input.
        m_bUpdatingControls = TRUE;
        zlSetDlgItemInt(m_hWnd, 648, 649, 3, 2048, m_nWidth, 0);
        zlSetDlgItemInt(m_hWnd, 650, 651, 3, 2048, m_nHeight, 0);
        zlSetDlgItemInt(m_hWnd, 652, 653, 3, 100, m_nSides, 0);
        zlSetDlgItemInt(m_hWnd, 654, 655, 0, 100, m_nPointiness, 0);
        m_bUpdatingControls = FALSE;
    }
    return CTool::fnActivate(bOn);
}

// Copies the fields in use into the members and returns FALSE at the first one that fails its
// range check. Values read before that one stay stored. Without a dialog window the members are
// used as they are.
BOOL CShapeTool::fnReadOptions() {
    if (!m_hWnd)
        return TRUE;
    int v = 0;
    // Width and height are read only here, as they have no change handler; without a fixed size
    // their text is not checked and cannot block a drawing.
    if (m_bFixedSize) {
        if (!zlGetDlgItemInt(m_hWnd, 648, &v, 3, 2048, TRUE, TRUE))
            return FALSE;
        m_nWidth = v;
        if (!zlGetDlgItemInt(m_hWnd, 650, &v, 3, 2048, TRUE, TRUE))
            return FALSE;
        m_nHeight = v;
    }
    if (m_nKind == SHAPE_POLYGON || m_nKind == SHAPE_STAR) {
        if (!zlGetDlgItemInt(m_hWnd, 652, &v, 3, 100, TRUE, TRUE))
            return FALSE;
        m_nSides = v;
    }
    if (m_nKind == SHAPE_STAR) {
        if (!zlGetDlgItemInt(m_hWnd, 654, &v, 0, 100, TRUE, TRUE))
            return FALSE;
        m_nPointiness = v;
    }
    return TRUE;
}

// Passes the data on only when the fields in use are valid; the base handler is not called.
void CShapeTool::OnOK() {
    if (fnReadOptions())
        UpdateData(TRUE);
}

void CShapeTool::fnSetKind(int nKind) {
    if (nKind < SHAPE_ELLIPSE || nKind > SHAPE_STAR)
        return;
    // The buttons are set even when the kind is unchanged, so a call from code also brings them in
    // line.
    if (m_hWnd)
        for (int id = SHAPE_ELLIPSE; id <= SHAPE_STAR; ++id)
            Check(m_hWnd, id, id == nKind);
    if (nKind == m_nKind)
        return;
    m_bUpdatingControls = TRUE;
    const bool hadSides = m_nKind == SHAPE_POLYGON || m_nKind == SHAPE_STAR;
    const bool hasSides = nKind == SHAPE_POLYGON || nKind == SHAPE_STAR;
    // When the new kind has no use for a field, its text goes back to the last stored value, which
    // drops an unfinished entry. Going from polygon to star keeps the sides field, as both use it.
    if (m_hWnd && hadSides && !hasSides)
        zlSetDlgItemInt(m_hWnd, 652, 653, 3, 100, m_nSides, 0);
    if (m_hWnd && m_nKind == SHAPE_STAR)
        zlSetDlgItemInt(m_hWnd, 654, 655, 0, 100, m_nPointiness, 0);
    m_bUpdatingControls = FALSE;
    m_nKind = nKind;
    fnEnableEdits();
}

void CShapeTool::OnKind(UINT nId) {
    fnSetKind(static_cast<int>(nId));
}

void CShapeTool::OnFromCenter() {
    if (!m_bUpdatingControls)
        m_bFromCenter = Checked(m_hWnd, 645);
}

void CShapeTool::OnEqualSides() {
    if (!m_bUpdatingControls)
        m_bEqualSides = Checked(m_hWnd, 646);
}

void CShapeTool::OnFixedSize() {
    if (m_bUpdatingControls)
        return;
    m_bFixedSize = Checked(m_hWnd, 647);
    m_bUpdatingControls = TRUE;
    // A fixed size rules out equal sides, so that option is cleared in both the button and the
    // member. Switching the fixed size off instead restores the stored width and height over any
    // text not yet read.
    if (m_bFixedSize) {
        Check(m_hWnd, 646, false);
        m_bEqualSides = FALSE;
    } else {
        zlSetDlgItemInt(m_hWnd, 648, 649, 3, 2048, m_nWidth, 0);
        zlSetDlgItemInt(m_hWnd, 650, 651, 3, 2048, m_nHeight, 0);
    }
    m_bUpdatingControls = FALSE;
    fnEnableEdits();
}

void CShapeTool::OnSidesChange() {
    if (m_bUpdatingControls)
        return;
    int v = 0;
    // While 12 is being typed the text is first 1, which is below 3, so the previous count stays
    // until the entry is usable.
    if (zlGetDlgItemInt(m_hWnd, 652, &v, 3, 100, FALSE, FALSE) && v >= 3)
        m_nSides = v;
}

void CShapeTool::OnPointinessChange() {
    if (m_bUpdatingControls)
        return;
    int v = 0;
    if (zlGetDlgItemInt(m_hWnd, 654, &v, 0, 100, TRUE, FALSE))
        m_nPointiness = v;
}

// ---------------------------------------------------------------- drawing

int CShapeTool::fnStepFlags(UINT nFlags, BOOL bFirstLeave) const {
    int flags = m_nModeFlags;
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    if (nFlags & MK_CONTROL) {
        flags |= 8;
        if (m_nKind == SHAPE_STAR && alt && !bFirstLeave)
            flags |= 0x10;
    } else if (nFlags & MK_SHIFT) {
        flags |= 0x10;
    }
    return flags;
}

void CShapeTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    // Invalid options stop the press before the selection is touched.
    if (!view || !fnReadOptions())
        return;
    fnHideHandles(view, nullptr, nullptr);
    view->fnDeselectAll();
    if (!zlCheckMinMemory(1, 0x80000))
        return;
    try {
        switch (m_nKind) {
        case SHAPE_RECT:
            m_pShape = std::make_unique<CVxDragRect>(view);
            break;
        case SHAPE_POLYGON:
            m_pShape = std::make_unique<CVxDragPolygon>(view, m_nSides);
            break;
        case SHAPE_STAR:
            // Pointiness is kept as a percentage while the shape takes a fraction: 50 becomes 0.5.
            // fnOnMouseMove does the reverse.
            m_pShape = std::make_unique<CVxDragStar>(view, m_nSides, m_nPointiness * 0.01);
            break;
        default:
            m_pShape = std::make_unique<CVxDragEllipse>(view);
            break;
        }
    } catch (...) {
        m_pShape.reset();
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_SHAPETOOL, 0, 0);
        ShowLastError(view->m_hWnd);
        CTool::fnOnLButtonDown(view, nFlags, x, y);
        return;
    }
    // Kept for fnCreateObject and fnOffsetTracking, which are not given the view.
    m_pView = view;
    m_nModeFlags = (m_bFixedSize ? 1 : 0) | (m_bEqualSides ? 2 : 0) | (m_bFromCenter ? 4 : 0);
    CSized size(m_nWidth, m_nHeight);
    CClientDC dc(view);
    m_pShape->fnOnLButtonDown(&dc, view->fnClientToDoc(CPoint(x, y)), m_bFromCenter, m_bFixedSize ? &size : nullptr);
    // Extents stay within 16383 units.
    m_pShape->fnSetLimit(CSized(16383, 16383));
    // Capture keeps the moves and the release coming to this view when the cursor leaves it.
    view->SetCapture();
    m_nPressX = x;
    m_nPressY = y;
    m_bMoved = FALSE;
    CTool::fnOnLButtonDown(view, nFlags, x, y);
}

void CShapeTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    BOOL firstLeave = FALSE;
    // The timer call comes first so that it runs on every move, with or without a shape. Up to 5
    // pixels on both axes still counts as a click: a move of (5, 5) is ignored, (6, 0) starts the
    // drag. Once started, the drag goes on even when the cursor returns to the press point.
    if (SetToolTimer(nullptr, FALSE) || !m_pShape ||
        (!m_bMoved && std::abs(x - m_nPressX) <= 5 && std::abs(y - m_nPressY) <= 5)) {
        CTool::fnOnMouseMove(view, nFlags, x, y);
        return;
    }
    if (!m_bMoved) {
        m_bMoved = TRUE;
        firstLeave = TRUE;
    }
    const int flags = fnStepFlags(nFlags, firstLeave);
    {
        CClientDC dc(view);
        m_pShape->fnOnMouseMove(&dc, view->fnClientToDoc(CPoint(x, y)), flags);
    }
    CRectd r;
    if (m_pShape->fnGetBoundingRect(&r))
        if (CVxStatusBar* bar = VxStatusBar()) {
            // The status bar shows positions relative to the ruler origin, not raw document
            // coordinates.
            const CPointd o = view->m_rulers.m_origin;
            bar->fnShowPosSize(r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y, TRUE);
        }
    // Both bits together mean the star's points are being shaped, so the result is read back as a
    // whole percentage: 0.376 gives 38. The member and field are updated only on a change, and
    // automatic scrolling is skipped in this mode.
    if (m_nKind == SHAPE_STAR && (flags & 0x18) == 0x18) {
        auto* star = static_cast<CzDragPolygon*>(m_pShape.get());
        const int p = VxRoundAway(star->fnGetConcave() * 100);
        if (p != m_nPointiness) {
            m_nPointiness = p;
            if (m_hWnd) {
                m_bUpdatingControls = TRUE;
                zlSetDlgItemInt(m_hWnd, 654, 655, 0, 100, p, 0);
                m_bUpdatingControls = FALSE;
            }
        }
    } else {
        fnCheckAutoScroll(view, CPoint(x, y));
    }
}

// Discards the shape without making an object. Capture is released only if this view holds it, so
// another window's capture is left alone.
void CShapeTool::fnDropShape(CVxView* view) {
    m_pShape.reset();
    if (view && ::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    ::ClipCursor(nullptr);
}

void CShapeTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_pShape) {
        CTool::fnOnLButtonUp(pView, nFlags, x, y);
        return;
    }
    // A plain click draws nothing unless the size is fixed; the shape still gets its button-up
    // before it is dropped.
    if (!m_bMoved && !m_bFixedSize) {
        CClientDC dc(view);
        m_pShape->fnOnLButtonUp(&dc, view->fnClientToDoc(CPoint(x, y)), 0);
        fnDropShape(view);
        m_nModeFlags = 0;
        CTool::fnOnLButtonUp(view, nFlags, x, y);
        return;
    }
    const CPointd at = view->fnClientToDoc(CPoint(x, y));
    {
        CClientDC dc(view);
        // A click with a fixed size has had no move, so one is sent here to give the shape its
        // extent before the release.
        if (!m_bMoved)
            m_pShape->fnOnMouseMove(&dc, at, m_nModeFlags);
        m_bMoved = FALSE;
        m_pShape->fnOnLButtonUp(&dc, at, fnStepFlags(nFlags, FALSE));
    }
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    ::ClipCursor(nullptr);
    CRectd r;
    BOOL created = FALSE;
    if (m_pShape->fnGetBoundingRect(&r) && r.left <= r.right && r.top <= r.bottom && !r.IsRectEmpty() &&
        zlCheckMinMemory(1, 0x80000)) {
        // The result is 1 for a created object, 0 for a failure that is reported, and -1 when the
        // user declined, which needs no message.
        const int result = fnCreateObject(m_pShape.get());
        if (result == 1) {
            created = TRUE;
            view->GetDocument()->SetModifiedFlag(TRUE);
            CWaitCursor wait;
            view->fnSelectObjPtr(m_pCreated, FALSE, TRUE);
            // The shape goes before the handles are shown and the views updated, so that
            // fnDrawOver no longer treats a drawing as in progress.
            m_pShape.reset();
            fnShowHandles(view, nullptr, nullptr);
            view->GetDocument()->UpdateAllViews(nullptr, 4, nullptr);
        } else if (result == 0) {
            ShowLastError(view->m_hWnd);
        }
    }
    if (!created) {
        m_pShape.reset();
        view->fnDeselectAll();
    }
    m_pCreated = nullptr;
    m_nModeFlags = 0;
    CTool::fnOnLButtonUp(view, nFlags, x, y);
}

// Builds an object from the drag shape's path and adds it to the view. Ownership moves in steps:
// the path is deleted here until fnInsertPath accepts it, then goes with the object, and the
// object is deleted here until fnAddObj succeeds.
int CShapeTool::fnCreateObject(CzDragShape* pShape) {
    CVxView* view = m_pView;
    if (!view || !pShape)
        return 0;
    CzPath* path = pShape->fnDragShapeToCzPath();
    if (!path)
        return 0;
    CvxObj* obj = nullptr;
    try {
        obj = new CvxObj;
    } catch (...) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_SHAPETOOL, 1, 0);
        delete path;
        return 0;
    }
    if (obj->fnGetGraphics()->fnInsertPath(0, path) < 0) {
        delete path;
        delete obj;
        return 0;
    }
    CVxDoc* doc = view->GetDocument();
    // The question comes before the object is added, so a refusal needs only the delete and leaves
    // no undo step.
    if (doc->fnIsObjOutside(obj) && AskObjectsOutside() == IDNO) {
        delete obj;
        return -1;
    }
    if (!view->fnAddObj(obj, &VxDefaultStyle())) {
        delete obj;
        return 0;
    }
    m_pCreated = obj;
    // The object stays (listed, and selected by the caller) also when its
    // record cannot be made; the record's failure is shown here.
    if (IsUndoEnabled())
        fnPushCreateUndo();
    return 1;
}

BOOL CShapeTool::fnPushCreateUndo() {
    return VxPushCreateUndo(m_pView, m_pCreated, NameOfKind(m_nKind), VXERR_SHAPETOOL, 2);
}

BOOL CShapeTool::fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    CTool::fnOnKeyDown(pView, nKey, nRepeat, nFlags);
    // TRUE is returned only when Escape ended a drawing; other keys, and Escape with no shape,
    // give FALSE.
    if (nKey == VK_ESCAPE && m_pShape) {
        fnOnCancelMode(pView);
        return TRUE;
    }
    return FALSE;
}

// Ends a drawing without an object: the shape gets its button-up at the current cursor position,
// converted from screen to client and then document coordinates, and is dropped. The mode bits and
// the moved flag are reset for the next press.
void CShapeTool::fnOnCancelMode(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    if (m_pShape) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(view->m_hWnd, &cursor);
        CClientDC dc(view);
        m_pShape->fnOnLButtonUp(&dc, view->fnClientToDoc(CPoint(cursor)), 0);
    }
    fnDropShape(view);
    m_nModeFlags = 0;
    m_bMoved = FALSE;
    fnShowHandles(view, nullptr, nullptr);
}

BOOL CShapeTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(217)))
        ::SetCursor(c);
    return TRUE;
}

void CShapeTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView())
        return;
    // With no drawing, or during automatic scrolling, the handles are painted instead; fnEndScroll
    // puts the shape back after a scroll.
    if (!m_pShape || m_nScrollDirs) {
        fnShowHandles(view, pDC, &rect);
        return;
    }
    CRect band, clip;
    if (m_pShape->fnGetClientBoundingRect(&band) && clip.IntersectRect(band, &rect))
        m_pShape->fnRedrawShape(pDC, &rect);
}

// Takes the shape off the screen before the view scrolls; fnEndScroll draws it again afterwards,
// so the two must be called as a pair.
void CShapeTool::fnBeginScroll(CView* pView) {
    if (auto* view = dynamic_cast<CVxView*>(pView); view && m_pShape) {
        CClientDC dc(view);
        m_pShape->fnClearShape(&dc, nullptr);
    }
}

void CShapeTool::fnEndScroll(CView* pView) {
    if (auto* view = dynamic_cast<CVxView*>(pView); view && m_pShape) {
        CClientDC dc(view);
        m_pShape->fnDrawShape(&dc, nullptr);
    }
}

void CShapeTool::fnOffsetTracking(CPoint point) {
    // Uses the bits fixed at the press, so Ctrl, Shift and Alt have no effect on this update.
    if (m_pShape && m_pView)
        m_pShape->fnOnScrollQueryMouse(m_pView->fnClientToDoc(point), m_nModeFlags);
}
