// The in-place text editor of the drawing views.

#include "vectorapp/text/VxViewTxt.h"

#include <cmath>

#include "platform/mfc/CDC.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/text/TextUndo.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CVxViewTxt, CzViewTxt)

int CVxViewTxt::s_nFailInsert = 0;
// Each counter makes that many coming calls of its step in fnFinishEdit fail without running it.
// At 0 the step runs normally.
int CVxViewTxt::s_nFailEndEdit = 0;

namespace {
CVxViewTxt* g_editor = nullptr;

// The undo level of the session manager.
constexpr int kSessionUndoLevel = 65536;
constexpr UINT kTextEditingName = 20308;

// The cast truncates toward zero, so the half is added with the sign of the value: 2.5 becomes 3
// and -2.5 becomes -3.
long RoundHalfAway(double v) {
    return static_cast<long>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Zoomed frame pixels per document unit.
double ViewScale(const CVxView* v) {
    // Zoom is a signed code rather than a factor: 4 gives 4.0, -4 gives 0.25, and -1, 0 and 1 all
    // give 1.0. The result is never zero, so callers can divide by it.
    const int z = v ? v->fnGetZoom() : 1;
    return z >= 2 ? z : z <= -2 ? 1.0 / -z : 1.0;
}

// Counts down and reports true while the counter is positive: a value of 2 yields true twice, then
// false from then on.
bool Consume(int& counter) {
    if (counter <= 0)
        return false;
    --counter;
    return true;
}

CRectd Inflated(CRectd r, double d) {
    r.left -= d;
    r.top -= d;
    r.right += d;
    r.bottom += d;
    return r;
}
} // namespace

// The function-local static is built on first use, so every caller shares one link regardless of
// initialization order. Its hooks may be empty and are tested before each call here.
VxTextToolLink& VxTextTool() {
    static VxTextToolLink link;
    return link;
}

CVxViewTxt* VxTextEditor() {
    return g_editor;
}

// Stores the pointer without taking ownership and keeps the session hook in step with it. Passing
// null removes both, so the hook is never left behind without an editor.
void VxSetTextEditor(CVxViewTxt* pEditor) {
    g_editor = pEditor;
    VxTextEditorHook() = pEditor ? std::function<BOOL()>([] { return VxTextSessionOpen(); }) : nullptr;
}

BOOL VxTextSessionOpen() {
    return g_editor && g_editor->fnGetEditObj() && g_editor->fnGetView();
}

CVxViewTxt::CVxViewTxt() = default;

CVxViewTxt::~CVxViewTxt() {
    // A new object or a copy: the editor's own either way.
    delete m_pEditObj;
    m_pEditObj = nullptr;
    // Another editor may have been registered since, and its registration must survive this one's
    // destruction.
    if (g_editor == this)
        VxSetTextEditor(nullptr);
}

void CVxViewTxt::Serialize(CArchive&) {}

// Gives null for a missing view and for a view of another class alike, so callers have to test the
// result.
CVxView* CVxViewTxt::fnGetView() const {
    return dynamic_cast<CVxView*>(view);
}

// ---------------------------------------------------------------- mapping

double CVxViewTxt::fnScale() {
    return ViewScale(fnGetView());
}

// Adding the scroll offset turns a client pixel into a zoomed frame pixel, which is then scaled
// down and shifted by the document origin. With x 100, offset 50, scale 2 and origin 10 the result
// is 150 / 2 - 10 = 65.
CPointd CVxViewTxt::fnClientToDoc(const CPoint& pt) {
    CVxView* v = fnGetView();
    if (!v)
        return CzViewTxt::fnClientToDoc(pt);
    const double s = fnScale();
    const CPointd o = v->fnGetDocOrigin();
    const CPoint off = v->fnOffset();
    return CPointd((pt.x + off.x) / s - o.x, (pt.y + off.y) / s - o.y);
}

CRectd CVxViewTxt::fnClientToDoc(const CRect& rect) {
    const CPointd a = fnClientToDoc(CPoint(rect.left, rect.top));
    const CPointd b = fnClientToDoc(CPoint(rect.right, rect.bottom));
    return CRectd(a.x, a.y, b.x, b.y);
}

CPoint CVxViewTxt::fnDocToClient(const CPointd& pt) {
    CVxView* v = fnGetView();
    if (!v)
        return CzViewTxt::fnDocToClient(pt);
    const double s = fnScale();
    const CPointd o = v->fnGetDocOrigin();
    const CPoint off = v->fnOffset();
    // Rounding comes before the whole-pixel scroll offset is subtracted, so scrolling shifts a
    // point by exact pixels and never changes how it rounds. Document x 65 with origin 10, scale 2
    // and offset 50 returns to client 100.
    return CPoint(static_cast<int>(RoundHalfAway((pt.x + o.x) * s)) - off.x,
                  static_cast<int>(RoundHalfAway((pt.y + o.y) * s)) - off.y);
}

CRect CVxViewTxt::fnDocToClient(const CRectd& rect) {
    const CPoint tl = fnDocToClient(CPointd(rect.left, rect.top));
    const double s = fnScale();
    const bool empty = rect.IsRectEmpty();
    // The size is scaled on its own instead of mapping the far corner, so a rectangle keeps its
    // pixel size wherever it lies. The extra pixel below makes a width of 10 at scale 2 come out
    // as 21, and an empty rectangle as 1 by 1.
    const int w = empty ? 0 : static_cast<int>(RoundHalfAway(rect.Width() * s));
    const int h = empty ? 0 : static_cast<int>(RoundHalfAway(rect.Height() * s));
    return CRect(tl.x, tl.y, tl.x + w + 1, tl.y + h + 1);
}

// Returns the signed zoom code, not the factor from fnScale, so a reduced view gives a negative
// number.
int CVxViewTxt::fnGetZoomRatio() {
    CVxView* v = fnGetView();
    return v ? v->fnGetZoom() : 1;
}

// Reports success and leaves the font description as it came, so no transform is added to the text
// here.
int CVxViewTxt::fnTxformLF(LOGFONTA*) {
    return TRUE;
}

int CVxViewTxt::fnTxformBasePt(CPointd*) {
    return TRUE;
}

// ---------------------------------------------------------------- drawing

void CVxViewTxt::fnGrowExtent() {
    if (!m_pEditObj)
        return;
    // The extent accumulates over the session. Places the text has since left stay inside it, and
    // fnFinishEdit adds it to the final repaint so that no remains are left on screen.
    VxUniteRect(m_rcExtent, m_pEditObj->fnGetBoundingRect(2));
    m_rcExtent = Inflated(m_rcExtent, gfnGetInflateRange(m_pEditObj->fnGetText()));
}

// With a null DC a client DC is made for the view and clipped to the canvas; a DC passed in is
// used as it is. The base class does the drawing, and the extent is widened afterwards, once the
// text has its new layout.
int CVxViewTxt::fnTextOut(CDC* pDC, int nFrom, const CRect* pClip, int bFull) {
    if (bFull)
        fnInvalidateDirty();
    CVxView* v = fnGetView();
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        if (!v)
            return FALSE;
        own = std::make_unique<CClientDC>(v);
        if (!own->GetSafeHdc()) {
            c32SetDLLErrInfo(nullptr, 6006, 2, VXERR_TEXT_EDITOR, 2, 0);
            return FALSE;
        }
        const CRect canvas = v->fnCanvasRect();
        own->IntersectClipRect(&canvas);
        pDC = own.get();
    }
    const int result = CzViewTxt::fnTextOut(pDC, nFrom, pClip, bFull);
    fnGrowExtent();
    // A window class with its own DC keeps the clip region between uses, so it is taken off again
    // before the DC is released.
    if (own)
        own->SelectClipRgn(nullptr);
    return result;
}

// Text with characters or a frame uses the base rectangle, and a frame adds its box with 8 pixels
// around it. An empty free text has no extent, so it gets a strip one pixel wide and one line high
// at its start point.
CRect CVxViewTxt::fnGetTextoutRect() {
    CVxView* v = fnGetView();
    if (!m_pEditObj || !v)
        return CRect(0, 0, 0, 0);
    CzText* t = m_pEditObj->fnGetText();
    if (t->fnGetCharNo() > 0 || t->fnIsFrameTxt()) {
        CRect r = CzViewTxt::fnGetTextoutRect();
        if (t->fnIsFrameTxt()) {
            CRect box = GetTextBoxClientRect(v, m_pEditObj);
            box.InflateRect(8, 8);
            r.UnionRect(&r, &box);
        }
        return r;
    }
    const CRectd& frame = t->fnGetFrameRect();
    const CPoint at = fnDocToClient(CPointd(frame.left, frame.top));
    CClientDC dc(v);
    const double points = CTextTool::fnCurrentFont().pointSize;
    // Points become pixels at 72 points per inch, then follow the zoom: 12 points at 96 dpi give
    // 16 pixels, 32 at zoom 2 and 8 at zoom -2.
    int h = static_cast<int>(dc.GetDeviceCaps(LOGPIXELSY) * points / 72.0);
    const int z = v->fnGetZoom();
    if (z > 0)
        h *= z;
    else if (z < 0)
        h /= -z;
    return CRect(at.x, at.y, at.x + 1, at.y + h);
}

void CVxViewTxt::fnInvalidateRect(RECT* pRect, int bErase, int bUpdateNow) {
    CVxView* v = fnGetView();
    if (!v)
        return;
    // The view takes the update flag before the erase flag, the reverse of this method's own
    // parameters.
    v->fnInvalidate(pRect, bUpdateNow, bErase);
    if (bUpdateNow)
        d32IsInQueue(v->m_hWnd, TRUE);
}

BOOL CVxViewTxt::fnRedrawText(CDC* pDC) {
    if (CVxView* v = fnGetView())
        d32IsInQueue(v->m_hWnd, TRUE);
    // An empty text has nothing to draw, so only the dirty areas are invalidated and the call
    // still succeeds.
    if (text && text->fnGetCharNo() > 0)
        return fnTextOut(pDC, 0, nullptr, TRUE);
    fnInvalidateDirty();
    return TRUE;
}

// ---------------------------------------------------------------- characters

int CVxViewTxt::fnRemoveChar(int i) {
    return m_pEditObj ? m_pEditObj->fnGetText()->fnRemoveChar(i) : FALSE;
}

// The bounds may come in either order, as a selection can be dragged backwards: 7, 3 removes the
// same range as 3, 7.
int CVxViewTxt::fnRemoveChars(int a, int b) {
    return m_pEditObj ? m_pEditObj->fnGetText()->fnRemoveChars(std::min(a, b), std::max(a, b)) : FALSE;
}

// Lists the characters a deletion would take, without changing the text. A selection wins over key
// and count. Otherwise Backspace takes those before the caret and other keys those from it onward:
// at caret 5, Backspace with count 2 gives indices 3 and 4, Delete gives 5 and 6. An empty text
// succeeds with nothing added.
BOOL CVxViewTxt::fnCollectDeletedChars(int nKey, int nCount, CObArray* pOut) {
    CzText* t = text;
    const int n = t ? t->fnGetCharNo() : 0;
    if (n == 0)
        return TRUE;
    const int last = n - 1;
    int first, end;
    if (fnHaveSelection()) {
        first = fnGetSelectStart();
        end = fnGetSelectEnd();
    } else {
        const int caret = fnGetCaretPos();
        if (nKey == 8) {
            first = caret - nCount;
            end = caret - 1;
        } else {
            first = caret;
            end = caret + nCount - 1;
        }
        // A count may reach past either end, so the range is cut to the text: with 10 characters,
        // Delete of 5 at caret 8 takes only 8 and 9.
        first = std::clamp(first, 0, last);
        end = std::clamp(end, 0, last);
        // Needed after the clamping, which would turn Backspace at caret 0 into a removal of
        // character 0. A zero count or Backspace at the start succeeds with nothing collected; a
        // negative count fails.
        if (nCount <= 0 || (nKey == 8 && caret <= 0))
            return nCount >= 0 && !(nKey == 8 && caret <= 0 && nCount < 0);
    }
    if (end < first)
        return FALSE;
    for (int i = first; i <= end; ++i)
        pOut->Add(t->fnGetChar(i));
    return TRUE;
}

BOOL CVxViewTxt::fnIsCaretInView(CView* pView, int* pDirection) {
    auto* v = dynamic_cast<CVxView*>(pView);
    if (!caretState || !v)
        return FALSE;
    const CRect canvas = v->fnCanvasRect();
    const CPoint p(caretClientPoint);
    if (canvas.PtInRect(p))
        return TRUE;
    // The sides combine as bits: 1 left, 2 above, 4 right, 8 below, so a caret off the top left
    // corner gives 3. Right and bottom edges count as outside, matching PtInRect. pDirection is
    // written only when there is a caret and it is out of view.
    int d = 0;
    if (p.x < canvas.left)
        d |= 1;
    if (p.x >= canvas.right)
        d |= 4;
    if (p.y < canvas.top)
        d |= 2;
    if (p.y >= canvas.bottom)
        d |= 8;
    if (pDirection)
        *pDirection = d;
    return FALSE;
}

// Asks whether the frame can show anything at all: one character lying wholly inside is enough,
// and the rest may overflow. Free text passes at once. A frame text without characters fails, so
// fnFinishEdit checks the count before calling.
BOOL CVxViewTxt::fnTextFitsFrame(CObjText* pText) {
    CzText* t = pText->fnGetText();
    if (!t->fnIsFrameTxt())
        return TRUE;
    const CRectd& f = t->fnGetFrameRect();
    if (f.left > f.right || f.top > f.bottom || (f.left == f.right && f.top == f.bottom))
        return FALSE;
    for (int i = 0; i < t->fnGetCharNo(); ++i) {
        const CRectd c = t->fnGetChar(i)->fnGetCharRect();
        if (c.left >= f.left && c.left <= f.right && c.right >= f.left && c.right <= f.right && c.top >= f.top &&
            c.top <= f.bottom && c.bottom >= f.top && c.bottom <= f.bottom)
            return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- session undo

void CVxViewTxt::fnMarkEdited() {
    // fnStartEdit opens the undo session for existing and framed texts only. A new free text gets
    // it here at its first edit, which works only while the text is still empty, so this has to be
    // called before the first character goes in.
    if (text && text->fnGetCharNo() == 0 && !m_bEdited)
        fnBeginSessionUndo();
    if (m_pEditObj)
        m_bEdited = TRUE;
}

void CVxViewTxt::fnBeginSessionUndo() {
    CVxView* v = fnGetView();
    // Repeated calls are harmless because the flag stops a second fnInit from running on a manager
    // that already holds steps.
    if (!IsUndoEnabled() || !v || m_bSessionUndo)
        return;
    CVxDoc* doc = v->GetDocument();
    m_undoMgr.fnInit(doc);
    m_undoMgr.fnSetUndoLevel(kSessionUndoLevel);
    // The document only borrows this pointer. fnEndSessionUndo has to take it back before the
    // editor goes away.
    doc->m_pTextUndoMgr = &m_undoMgr;
    m_bSessionUndo = TRUE;
}

void CVxViewTxt::fnEndSessionUndo() {
    // An open session is closed even if undo was switched off in the meantime; otherwise the
    // document would keep the pointer to this manager.
    if (!IsUndoEnabled() && !m_bSessionUndo)
        return;
    m_undoMgr.fnClearUndo();
    if (CVxView* v = fnGetView())
        if (v->GetDocument()->m_pTextUndoMgr == &m_undoMgr)
            v->GetDocument()->m_pTextUndoMgr = nullptr;
    m_bSessionUndo = FALSE;
}

void CVxViewTxt::fnSetEditStyle(const CzStyle* pStyle) {
    // New texts are left out because they receive the default style when they are committed.
    if (!fnIsEditingExisting() || !pStyle)
        return;
    m_pEditObj->fnSetStyle(m_pEditObj->fnGetCurTime(), pStyle, 0xFFFF);
    fnMarkEdited();
}

// ---------------------------------------------------------------- placing

void CVxViewTxt::fnPlaceCopy(CView* pView, CObjText* pText, const CRectd* pRect) {
    // Puts the working copy where its source appears. Without a command list the base point is
    // enough. With one, the copy is centred on the source's bounds and then pushed into the
    // visible canvas. A missing or all-zero rectangle leaves the copy where it is.
    CzText* t = pText->fnGetText();
    if (pText->fnGetCmdListSize() == 0) {
        t->fnMoveTo(pText->fnGetBasePoint());
        return;
    }
    auto* v = dynamic_cast<CVxView*>(pView);
    if (!v || !pRect)
        return;
    const CRectd& R = *pRect;
    if (std::fabs(R.left) < 1e-6 && std::fabs(R.top) < 1e-6 && std::fabs(R.right) < 1e-6 && std::fabs(R.bottom) < 1e-6)
        return;
    const int z = v->fnGetZoom();
    double m = 0;
    if (t->fnIsFrameTxt())
        m = z >= 2 ? 10.0 * z : z <= -2 ? static_cast<double>(RoundHalfAway(10.0 / -z)) : 10.0;
    const CRectd T = t->fnIsFrameTxt() ? t->fnGetFrameRect() : t->fnGetTextoutRect();
    CRect canvas = v->fnCanvasRect();
    // The scroll offset moves the canvas into frame pixels first, so that dividing by the scale
    // and taking off the origin gives the visible area in document units.
    canvas.OffsetRect(v->fnOffset());
    const double s = ViewScale(v);
    const CPointd o = v->fnGetDocOrigin();
    const CRectd V(canvas.left / s - o.x, canvas.top / s - o.y, canvas.right / s - o.x, canvas.bottom / s - o.y);
    auto half = [](double a, double b) { return b > a ? (b - a) / 2 : 0.0; };
    // Centres one box on the other: a source from 100 to 200 and a copy 40 wide give 150 - 20 =
    // 130. An inverted or empty side counts as zero size.
    CPointd P((R.left + half(R.left, R.right)) - half(T.left, T.right),
              (R.top + half(R.top, R.bottom)) - half(T.top, T.bottom));
    // The inner limit is the far edge and the outer one the near edge, so when the visible area is
    // too narrow for both, the left and top edges win.
    P.x = std::max(V.left + m, std::min(P.x, V.right - m));
    P.y = std::max(V.top + m, std::min(P.y, V.bottom - m));
    t->fnMoveTo(P);
}

// ---------------------------------------------------------------- start

BOOL CVxViewTxt::fnStartEdit(CObjText* pText, CView* pView, int nIndex) {
    // Opens a session on a new text (negative index) or on a copy of the object at nIndex. The
    // source stays in the document, only hidden, until fnFinishEdit replaces it or shows it again.
    // On success the editor owns the edited object; on failure a new text still belongs to the
    // caller.
    auto* v = dynamic_cast<CVxView*>(pView);
    if (!pText || !v) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 2, VXERR_TEXT_EDITOR, 0, 0);
        return FALSE;
    }
    CObjText* edited = pText;
    CRect R(0, 0, 0, 0);
    BOOL fontsChanged = FALSE;
    if (nIndex < 0) {
        pText->fnSetStyle(pText->fnGetCurTime(), &VxDefaultStyle(), 0xFFFF);
        m_rcStartFrame = pText->fnGetText()->fnGetFrameRect();
    } else {
        CObjText* copy = nullptr;
        try {
            copy = new CObjText;
        } catch (...) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_TEXT_EDITOR, 0, 1);
            return FALSE;
        }
        const CRectd bounds = pText->fnGetBoundingRect(1);
        if (!copy->fnCopyObj(pText)) {
            delete copy;
            return FALSE;
        }
        if (VxTextTool().verifyFonts) {
            const int checked = VxTextTool().verifyFonts(copy);
            // Results 0 and 2 let the session go on, and 2 also counts as a change to the text.
            // Anything else abandons the start before the document or view has been touched.
            if (checked != 0 && checked != 2) {
                delete copy;
                return FALSE;
            }
            fontsChanged = checked == 2;
        }
        fnPlaceCopy(v, copy, &bounds);
        // Recorded after the copy was placed, so that fnFinishEdit measures only the frame
        // movement made during the session and not the placement itself.
        m_rcStartFrame = copy->fnGetText()->fnGetFrameRect();
        v->fnSelectObj(nIndex, FALSE, TRUE);
        v->fnUpdateOutlineMap(10, pText);
        pText->fnShowObj(FALSE);
        const BOOL wire = v->m_nDisplayMode == VXMODE_WIREFRAME;
        // Keeps the area the hidden source occupied, since it must be repainted even where the
        // copy does not cover it.
        R = v->fnDocToClientRect(pText->fnGetObjPaintRect(wire));
        edited = copy;
    }
    m_nObjIndex = nIndex;
    m_pEditObj = edited;
    if (!fnBeginEdit(edited->fnGetText(), v)) {
        m_pEditObj = nullptr;
        // Only the copy is deleted, and the source becomes visible again. A new text is left for
        // the caller, and the index is reset so no session seems open.
        if (nIndex >= 0) {
            pText->fnShowObj(TRUE);
            delete edited;
        }
        m_nObjIndex = -1;
        ShowLastError();
        return FALSE;
    }
    if (nIndex >= 0 || edited->fnGetText()->fnIsFrameTxt()) {
        CRect out = fnGetTextoutRect();
        if (R.IsRectEmpty())
            R = out;
        else if (!out.IsRectEmpty())
            R.UnionRect(&R, &out);
        // The inflate range is in document units and R in client pixels, so it is scaled first: a
        // range of 3 at zoom 2 grows R by 6 pixels.
        const int grow = static_cast<int>(RoundHalfAway(gfnGetInflateRange(edited->fnGetText()) * fnScale()));
        R.InflateRect(grow, grow);
        fnInvalidateRect(&R, TRUE, TRUE);
        fnBeginSessionUndo();
    }
    m_rcExtent = Inflated(edited->fnGetBoundingRect(2), gfnGetInflateRange(edited->fnGetText()));
    // A font change reported by the check makes the session count as edited, so closing it without
    // typing still commits the copy.
    m_bEdited = fontsChanged;
    VxStylePanel()->fnLoadStyle(edited, TRUE);
    return TRUE;
}

// ---------------------------------------------------------------- finish

void CVxViewTxt::fnPostToTool(UINT nStringId) {
    // The message is posted rather than sent, so the tool handles it after the current call has
    // unwound. Without a hook or window it is dropped silently.
    if (!VxTextTool().window)
        return;
    if (HWND w = VxTextTool().window())
        ::PostMessage(w, WM_VX_TEXTMESSAGE, nStringId, 0);
}

// Ends the session by discarding or committing the text. It returns TRUE when no session is open.
// FALSE has two outcomes: after the frame check the session is still open and can go on, while any
// later failure has closed it and cleared m_pEditObj.
BOOL CVxViewTxt::fnFinishEdit(CDC* pDC, BOOL bDiscard, BOOL bNoFrameCheck) {
    CVxView* v = fnGetView();
    if (!m_pEditObj || !v)
        return TRUE;
    fnHideCaret();
    CVxDoc* doc = v->GetDocument();
    CvxObjs& L = doc->m_objs;
    CzText* t = m_pEditObj->fnGetText();
    if (t->fnGetCharNo() > 0 && !bNoFrameCheck && !bDiscard && !fnTextFitsFrame(m_pEditObj)) {
        fnPostToTool(IDS_TEXT_FRAME_SMALL);
        return FALSE;
    }
    CvxObj* source = nullptr;
    if (m_nObjIndex >= 0) {
        source = L.fnGetObj(m_nObjIndex);
        source->fnShowObj(TRUE);
        v->fnUpdateOutlineMap(9, source);
    }
    // Has to come before the text is changed, deleted or handed over, because the session records
    // point into it. It also detaches the session manager from the document.
    fnEndSessionUndo();
    BOOL result = TRUE;
    BOOL posted = FALSE;
    CTextEditUndo* record = nullptr;
    CRectd R;
    const bool undo = IsUndoEnabled() != FALSE;
    auto makeRecord = [&](CObjText* pNew) -> bool {
        // With undo off this succeeds and leaves record null, so a true result means the commit
        // may go on, not that a record exists.
        if (!undo)
            return true;
        record = VxNewUndo<CTextEditUndo>(pNew, source, m_nObjIndex, kTextEditingName);
        if (!record) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_TEXT_EDITOR, 1, 1);
            return false;
        }
        return true;
    };
    if (bDiscard || !m_bEdited) {
        // An unchanged session takes the same path as a discarded one: the working object is
        // deleted, the source is already visible again, and the document gets no undo step.
        R = Inflated(fnClientToDoc(fnGetTextoutRect()), gfnGetInflateRange(t));
        if (m_nObjIndex >= 0) {
            VxUniteRect(R, L.fnGetSelPaintRect(FALSE));
            VxUniteRect(R, L.fnGetSelPaintRect(TRUE));
        }
        result = fnEndEdit(pDC, 1);
        delete m_pEditObj;
    } else {
        R = fnClientToDoc(fnGetTextoutRect());
        if (m_pEditObj->fnGetCmdListSize() != 0)
            t->fnRemovePaths();
        if (m_nObjIndex < 0 && VxTextTool().updateFontState)
            VxTextTool().updateFontState();
        const bool ended = !Consume(s_nFailEndEdit) && fnEndEdit(pDC, 0);
        bool drop = false;
        bool failedCommit = false;
        if (!ended) {
            // Nothing reached the document.
            result = FALSE;
            // Stops the document from being marked as modified at the end. An existing source is
            // still in its list and was shown again above.
            m_bEdited = FALSE;
            delete m_pEditObj;
        } else {
            t->fnClearLeadSpace();
            if (t->fnGetCharNo() == 0) {
                drop = true;
            } else {
                const CRectd& frame = t->fnGetFrameRect();
                // The frame's shift since the start is passed on to the object: from (100, 50) to
                // (130, 45) moves it by (30, -5). The tolerance ignores rounding noise.
                if (t->fnIsFrameTxt() && (std::fabs(frame.left - m_rcStartFrame.left) > 1e-6 ||
                                          std::fabs(frame.top - m_rcStartFrame.top) > 1e-6))
                    m_pEditObj->fnMove(CPointd(frame.left - m_rcStartFrame.left, frame.top - m_rcStartFrame.top));
                if (!m_pEditObj->fnRelinkWholePath()) {
                    // Picks the more specific message for a text that yields no paths. The posted
                    // flag then holds back the general message further down.
                    if (!t->fnHasValidChars()) {
                        fnPostToTool(IDS_TEXT_NO_VALID);
                        posted = TRUE;
                    } else if (m_pEditObj->fnGetGraphics()->fnGetPathNo() == 0) {
                        fnPostToTool(IDS_TEXT_FRAME_SMALL);
                        posted = TRUE;
                    }
                    result = FALSE;
                    drop = true;
                }
            }
            if (!drop) {
                CObjText* obj = m_pEditObj;
                // Made before the insertion, so running out of memory is noticed while the
                // document is still unchanged.
                bool placed = makeRecord(obj);
                if (placed) {
                    if (m_nObjIndex < 0)
                        obj->fnSetStyle(obj->fnGetCurTime(), &VxDefaultStyle(), 0xFFFF);
                    VxUniteRect(R, obj->fnGetObjPaintRect(TRUE));
                    VxUniteRect(R, obj->fnGetObjPaintRect(FALSE));
                    if (m_nObjIndex >= 0) {
                        VxUniteRect(R, L.fnGetSelPaintRect(FALSE));
                        VxUniteRect(R, L.fnGetSelPaintRect(TRUE));
                        // Inserting at the source's index gives the new text the same place in the
                        // stacking order; only then is the source taken out.
                        placed = !Consume(s_nFailInsert) && v->fnInsertObj(m_nObjIndex, obj, nullptr);
                        if (placed) {
                            // The source (just above the copy) is the selection.
                            v->fnSelectObjPtr(source, FALSE, TRUE);
                            // With undo on, the record still refers to the source, so it is
                            // removed from the list. Without undo nothing needs it any more and it
                            // is deleted.
                            if (undo)
                                v->fnRemoveSelObjs();
                            else
                                v->fnDeleteSelObjs();
                        }
                    } else {
                        placed = !Consume(s_nFailInsert) && v->fnAddObj(obj, nullptr);
                    }
                }
                if (placed) {
                    v->fnSelectObjPtr(obj, FALSE, TRUE);
                } else {
                    // The object could not be put into the document: it
                    // goes as a dropped text, the source leaving the list
                    // as one step. The record owns neither object yet.
                    if (record) {
                        record->m_pNew = nullptr;
                        record->m_pOld = nullptr;
                        delete record;
                    }
                    record = nullptr;
                    result = FALSE;
                    drop = true;
                    failedCommit = true;
                    if (m_nObjIndex >= 0 && source && L.fnGetObjOrder(source, 0) >= 0)
                        v->fnSelectObjPtr(source, FALSE, TRUE);
                }
            }
            if (drop) {
                // The working object is released once here for every dropped case. Its pointer
                // stays set until after the views are updated, so nothing in between may use it.
                delete m_pEditObj;
                if (m_nObjIndex >= 0 && source && L.fnGetObjOrder(source, 0) >= 0) {
                    // An emptied text leaves the document as one step; a
                    // source that no step could keep stays where it is.
                    const bool remove = undo ? makeRecord(nullptr) : !failedCommit;
                    if (remove) {
                        v->fnSelectObjPtr(source, FALSE, TRUE);
                        VxUniteRect(R, L.fnGetSelPaintRect(FALSE));
                        VxUniteRect(R, L.fnGetSelPaintRect(TRUE));
                        if (undo)
                            v->fnRemoveSelObjs();
                        else
                            v->fnDeleteSelObjs();
                    }
                } else if (m_nObjIndex < 0) {
                    m_bEdited = FALSE;
                }
            }
        }
    }
    VxUniteRect(R, m_rcExtent);
    {
        CWaitCursor wait;
        // The editor's painting is held off during the update because m_pEditObj may already be
        // deleted or belong to the document.
        paintEnabled = 0;
        // The hint is really the address of a local CRectd, marked by code 1. Views must cast it
        // back and must not keep it past the call.
        doc->UpdateAllViews(nullptr, 1, reinterpret_cast<CObject*>(&R));
        paintEnabled = 1;
    }
    m_pEditObj = nullptr;
    VxStylePanel()->fnLoadStyle(nullptr, TRUE);
    if (!result && !posted)
        fnPostToTool(0);
    if (record && !doc->fnGetUndoMgr()->fnAddUndo(record, v)) {
        // The step could not be kept: the record keeps nothing the document
        // still holds.
        record->m_bDone = TRUE;
        delete record;
    }
    // A new text that was dropped or failed to end has cleared m_bEdited by now, so it does not
    // mark the document.
    if (!bDiscard && m_bEdited)
        doc->SetModifiedFlag(TRUE);
    m_nObjIndex = -1;
    return result;
}

// ---------------------------------------------------------------- helpers

void VxUniteRect(CRectd& r, const CRectd& add) {
    // Empty rectangles are skipped, and an empty target is replaced rather than united. Otherwise
    // a default rectangle at 0, 0 would stretch the result to the origin.
    if (add.IsRectEmpty())
        return;
    if (r.IsRectEmpty())
        r = add;
    else
        r.UnionRect(add);
}

CRectd ClientRectToDocRect(CView* pView, const CRect& rect) {
    CRect r = rect;
    // Takes off the margin of 2 and 1 pixels that GetTextBoxClientRect adds around a frame. For a
    // view of another class the remaining pixels are returned unconverted.
    r.DeflateRect(2, 1);
    auto* v = dynamic_cast<CVxView*>(pView);
    if (!v)
        return CRectd(r.left, r.top, r.right, r.bottom);
    const double s = ViewScale(v);
    const CPointd o = v->fnGetDocOrigin();
    const CPoint off = v->fnOffset();
    return CRectd((r.left + off.x) / s - o.x, (r.top + off.y) / s - o.y, (r.right + off.x) / s - o.x,
                  (r.bottom + off.y) / s - o.y);
}

CRect GetTextBoxClientRect(CView* pView, const CObjText* pText) {
    auto* v = dynamic_cast<CVxView*>(pView);
    auto* text = const_cast<CObjText*>(pText);
    // Free text has no box, so it gives an empty rectangle, as do a null text and a view of
    // another class.
    if (!v || !text || !text->fnGetText()->fnIsFrameTxt())
        return CRect(0, 0, 0, 0);
    const CRectd& f = text->fnGetText()->fnGetFrameRect();
    const double s = ViewScale(v);
    const CPointd o = v->fnGetDocOrigin();
    const CPoint off = v->fnOffset();
    const int left = static_cast<int>(RoundHalfAway((f.left + o.x) * s));
    const int top = static_cast<int>(RoundHalfAway((f.top + o.y) * s));
    const bool empty = f.IsRectEmpty();
    const int w = empty ? 0 : static_cast<int>(RoundHalfAway(f.Width() * s));
    const int h = empty ? 0 : static_cast<int>(RoundHalfAway(f.Height() * s));
    // A frame from x 10 to 60 at scale 2, with no origin or scroll, spans 20 to 121, and the
    // margin widens it to 18 to 123.
    CRect r(left - off.x, top - off.y, left + w + 1 - off.x, top + h + 1 - off.y);
    r.InflateRect(2, 1);
    return r;
}
