// The text editing records.

#include "vectorapp/text/TextUndo.h"

#include <cmath>

#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/text/CFontObj.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/objects/text/CzChar.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/text/VxViewTxt.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxView.h"

namespace {
// Adds a half and cuts towards zero, so 2.6 gives 3 and 2.4 gives 2. The "no selection" value -1
// becomes -0.5 and then 0, a valid index, so a caller that must tell the two apart has to test for
// -1 before it rounds.
int Round(float v) {
    return static_cast<int>(v + 0.5f);
}

// Deletes the characters themselves, so it is meant for arrays whose characters are no longer in
// the text. Emptying the array afterwards leaves no dangling pointers behind.
void FreeChars(CObArray& chars) {
    for (INT_PTR i = 0; i < chars.GetSize(); ++i)
        delete chars[i];
    chars.RemoveAll();
}

// Copies pointers, not characters. Going from the last to the first and inserting at 0 keeps the
// order: from A B C the target becomes C, then B C, then A B C. A null source stores nothing and
// counts as success.
BOOL StoreChars(CObArray& into, CObArray* from, int nFunction) {
    try {
        for (INT_PTR i = from ? from->GetSize() - 1 : -1; i >= 0; --i)
            into.InsertAt(0, from->GetAt(i));
    } catch (...) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_TEXT_RECORDS, nFunction, 0);
        return FALSE;
    }
    return TRUE;
}
} // namespace

// ---------------------------------------------------------------- base

CTextUndo::CTextUndo(UINT nNameId, CVxViewTxt* pEditor, CObjText* pText)
    : CVxUndo(nNameId), m_pEditor(pEditor), m_pText(pText) {
    // The state before the edit is read at construction, so a record that relies on it has to be
    // created before the text, caret or selection changes.
    m_before = fnState();
    m_bRewinds = FALSE;
}

VxTextState CTextUndo::fnState() const {
    VxTextState s;
    if (m_pEditor) {
        s.caret = m_pEditor->fnGetCaretPosition();
        s.anchor = m_pEditor->fnGetSelAnchor();
        s.end = m_pEditor->fnGetSelEnd();
    }
    return s;
}

void CTextUndo::fnApply(const VxTextState& s) {
    m_pEditor->fnSetState(s.caret, s.anchor, s.end);
}

// Lays the text out again from nFrom on, a negative index counting as 0, and redraws only when
// fnTypeset reports a nonzero result.
void CTextUndo::fnRepaint(int nFrom) {
    if (m_pText->fnGetText()->fnTypeset(std::max(0, nFrom)))
        m_pEditor->fnRedrawText(nullptr);
}

// Each hook of the tool link may be unset and is tested before its call. The caret comes last,
// after the attributes are loaded and the view has scrolled.
void CTextUndo::fnRefreshTool(BOOL bScroll, CView* pView) {
    VxTextToolLink& tool = VxTextTool();
    if (tool.loadTextAttr)
        tool.loadTextAttr();
    if (bScroll && tool.scrollToCaret)
        tool.scrollToCaret(pView);
    if (tool.showCaret)
        tool.showCaret(TRUE);
}

// Passes undo and redo on to the record's own pair of methods; an action of another kind changes
// nothing and counts as success.
BOOL CTextUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    switch (nAction) {
    case UNDO_ACTION_UNDO:
        return fnUndo(pDoc, pView);
    case UNDO_ACTION_REDO:
        return fnRedo(pDoc, pView);
    default:
        return TRUE;
    }
}

BOOL CTextUndo::fnUndo(CDocument*, CView*) {
    return TRUE;
}

BOOL CTextUndo::fnRedo(CDocument*, CView*) {
    return TRUE;
}

// ---------------------------------------------------------------- typing

CTypingUndo::CTypingUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId) : CTextUndo(nNameId, pEditor, pText) {}

// fnSwap moves characters between the text and these two arrays, so what is found here at the end
// belongs to the record alone.
CTypingUndo::~CTypingUndo() {
    FreeChars(m_typed);
    FreeChars(m_replaced);
}

// Called after the typing, since the present state becomes the one redo restores. nCount is how
// many characters now stand in place of the replaced ones. The index is held within the text: with
// 5 characters 7 becomes 4, and an empty text gives 0.
BOOL CTypingUndo::fnInit(CObArray* pReplaced, int nIndex, int nCount) {
    if (!StoreChars(m_replaced, pReplaced, 0))
        return FALSE;
    m_nCount = nCount;
    const int last = m_pText->fnGetText()->fnGetCharNo() - 1;
    m_nIndex = std::max(0, std::min(nIndex, last));
    m_after = fnState();
    return TRUE;
}

// One exchange serves both directions. With "xyz" typed over "cd" at index 2, undo takes 3
// characters out at 2, puts 2 back and sets m_nCount to 2; redo then takes those 2 out and inserts
// the 3 again.
BOOL CTypingUndo::fnSwap(CObArray& takeInto, CObArray& insertFrom, const VxTextState& state) {
    CzText* t = m_pText->fnGetText();
    m_pEditor->fnPreTextOut();
    if (m_nCount > 0) {
        takeInto.SetSize(m_nCount);
        // The index stays the same because each removal moves the following characters down by
        // one. The pointer is saved before the removal, and the loop ends early if the text does.
        for (int i = 0; i < m_nCount && m_nIndex < t->fnGetCharNo(); ++i) {
            takeInto[i] = t->GetAt(m_nIndex);
            t->RemoveAt(m_nIndex, 1);
        }
        // Stays 0 when there is nothing to insert, so the next exchange takes nothing out.
        m_nCount = 0;
    }
    if (insertFrom.GetSize() > 0) {
        for (INT_PTR i = 0; i < insertFrom.GetSize(); ++i)
            t->InsertAt(m_nIndex + i, insertFrom[i]);
        m_nCount = static_cast<int>(insertFrom.GetSize());
        // The text holds these characters again; pointers left here would be deleted with the
        // record.
        insertFrom.RemoveAll();
    }
    fnApply(state);
    fnRepaint(m_nIndex);
    fnRefreshTool(FALSE, nullptr);
    return TRUE;
}

BOOL CTypingUndo::fnUndo(CDocument*, CView*) {
    return fnSwap(m_typed, m_replaced, m_before);
}

BOOL CTypingUndo::fnRedo(CDocument*, CView*) {
    return fnSwap(m_replaced, m_typed, m_after);
}

// ---------------------------------------------------------------- Delete and Backspace

CDeleteTextUndo::CDeleteTextUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId)
    : CTextUndo(nNameId, pEditor, pText) {}

CDeleteTextUndo::~CDeleteTextUndo() {
    FreeChars(m_chars);
}

// The caller hands over the caret and selection from before the deletion, replacing what the
// constructor read, while the state after it is read here. nCount is kept as the repeat count for
// the key handler on redo.
BOOL CDeleteTextUndo::fnInit(CObArray* pRemoved, int nCount, float caret, float anchor, float end) {
    if (!StoreChars(m_chars, pRemoved, fnInitPlace()))
        return FALSE;
    m_before = {caret, anchor, end};
    m_after = fnState();
    m_nCount = nCount;
    return TRUE;
}

// Delete without a selection removes what follows the caret, so the characters return at the
// caret. With a selection they return at its lower edge, whichever way it was drawn: anchor 7 and
// end 3 give 3.
int CDeleteTextUndo::fnReinsertAt() const {
    if (m_before.anchor == -1.0f)
        return Round(m_before.caret);
    return Round(std::min(m_before.anchor, m_before.end));
}

// Backspace removes what stands before the caret, so the place lies as many characters further
// back: caret 5 with 2 removed gives 3.5, cut to 3.
int CBackspaceUndo::fnReinsertAt() const {
    if (m_before.anchor > -1.0f)
        return Round(std::min(m_before.anchor, m_before.end));
    return std::max(0, static_cast<int>(m_before.caret + 0.5f - static_cast<float>(m_chars.GetSize())));
}

CBackspaceUndo::CBackspaceUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId)
    : CDeleteTextUndo(pEditor, pText, nNameId) {}

BOOL CDeleteTextUndo::fnUndo(CDocument*, CView* pView) {
    const int p = fnReinsertAt();
    CzText* t = m_pText->fnGetText();
    m_pEditor->fnPreTextOut();
    for (INT_PTR i = 0; i < m_chars.GetSize(); ++i)
        t->InsertAt(p + i, m_chars[i]);
    // The text owns the characters from here on, so the record must forget them without deleting
    // them.
    m_chars.RemoveAll();
    fnApply(m_before);
    fnRepaint(p);
    fnRefreshTool(TRUE, pView);
    return TRUE;
}

// Redo runs the key handler again instead of removing the characters itself, so the caret and
// selection must first be as they were before the key.
BOOL CDeleteTextUndo::fnRedo(CDocument*, CView* pView) {
    fnApply(m_before);
    m_chars.RemoveAll();
    // Collected before the handler runs, as afterwards the characters can no longer be found in
    // the text. The next undo inserts them from here.
    m_pEditor->fnCollectDeletedChars(fnKey(), m_nCount, &m_chars);
    if (fnKey() == 8)
        m_pEditor->fnOnBackKey(static_cast<UINT>(m_nCount), 0, TRUE);
    else
        m_pEditor->fnOnDeleteKey(static_cast<UINT>(m_nCount), 0, TRUE);
    fnRefreshTool(TRUE, pView);
    return TRUE;
}

// ---------------------------------------------------------------- frame

CResizeTextFrameUndo::CResizeTextFrameUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId)
    : CTextUndo(nNameId, pEditor, pText), m_rcFrame(pText->fnGetText()->fnGetFrameRect()) {}

// Exchanges the stored frame with the current one, so a further call reverses this one.
BOOL CResizeTextFrameUndo::fnUndo(CDocument*, CView*) {
    CzText* t = m_pText->fnGetText();
    const CRectd kept = t->fnGetFrameRect();
    // Measured before the frame changes and united with the area after it, so that the repaint
    // also clears what the text covered before.
    CRect area = m_pEditor->fnGetTextoutRect();
    textStyle style{};
    style.frame = m_rcFrame;
    t->fnSetTextAction(TXT_ACTION_FRAME, style);
    const CRect now = m_pEditor->fnGetTextoutRect();
    area.UnionRect(&area, &now);
    if (VxTextTool().showCaret)
        VxTextTool().showCaret(FALSE);
    if (CVxView* v = m_pEditor->fnGetView())
        v->fnInvalidate(&area, TRUE, FALSE);
    if (VxTextTool().showCaret)
        VxTextTool().showCaret(TRUE);
    m_rcFrame = kept;
    return TRUE;
}

// ---------------------------------------------------------------- font

CChangeFontUndo::CChangeFontUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId)
    : CTextUndo(nNameId, pEditor, pText) {}

// Each stored font holds one registration, which is given back here.
CChangeFontUndo::~CChangeFontUndo() {
    for (INT_PTR i = 0; i < m_fonts.GetSize(); ++i)
        gfnUnregisterFont1(m_fonts[i]);
    m_fonts.RemoveAll();
}

BOOL CChangeFontUndo::fnInit() {
    const float a = m_pEditor->fnGetSelAnchor(), e = m_pEditor->fnGetSelEnd();
    CzText* t = m_pText->fnGetText();
    // Without a selection (anchor -1) the change touches no character.
    if (a <= -1.0f) {
        m_before = fnState();
        return TRUE;
    }
    // Selection edges are positions between characters: anchor 2 and end 5 cover the indexes 2, 3
    // and 4. When both are equal, only the character at that index is taken.
    const int first = Round(std::min(a, e));
    const int last = a != e ? std::max(0, Round(std::max(a, e)) - 1) : Round(a);
    for (int i = first; i <= last && i < t->fnGetCharNo(); ++i)
        m_fonts.Add(gfnRegisterFont(t->fnGetChar(i)->fnGetFontObj()));
    m_before = fnState();
    return TRUE;
}

BOOL CChangeFontUndo::fnUndo(CDocument*, CView*) {
    fnApply(m_before);
    const int i0 = Round(std::min(m_before.anchor, m_before.end));
    CzText* t = m_pText->fnGetText();
    m_pEditor->fnPreTextOut();
    CVxView* v = m_pEditor->fnGetView();
    // Without a view there is no device context to set fonts with; the stored fonts stay as they
    // are.
    if (!v)
        return FALSE;
    CClientDC dc(v);
    for (INT_PTR i = 0; i < m_fonts.GetSize() && i0 + i < t->fnGetCharNo(); ++i) {
        CzChar* ch = t->fnGetChar(static_cast<int>(i0 + i));
        // The present font is registered before it is replaced, then the stored one's registration
        // is released. The slot thus always holds one registration, and the next call can swap
        // back.
        CFontObj* old = gfnRegisterFont(ch->fnGetFontObj());
        ch->fnSetFont(&dc, *m_fonts[i]->fnGetCzFont());
        ch->fnSetCharInformation(&dc);
        gfnUnregisterFont1(m_fonts[i]);
        m_fonts[i] = old;
    }
    if (t->fnTypeset(i0))
        m_pEditor->fnRedrawText(&dc);
    fnRefreshTool(FALSE, nullptr);
    return TRUE;
}

// ---------------------------------------------------------------- settings

CChangeSettingUndo::CChangeSettingUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId, int nAction)
    : CTextUndo(nNameId, pEditor, pText), m_nAction(nAction) {
    // Reads the setting before it is changed, so the record has to be created first.
    m_nValue = fnRead();
}

// Action 2 stands for the alignment, 3 for the line spacing and any other for the kerning, all
// kept as an int.
int CChangeSettingUndo::fnRead() const {
    int k = 0, w = 0, l = 0;
    TextAlign a{};
    m_pText->fnGetText()->fnGetKAWL(&k, &a, &w, &l, nullptr);
    return m_nAction == 2 ? static_cast<int>(a) : m_nAction == 3 ? l : k;
}

BOOL CChangeSettingUndo::fnUndo(CDocument*, CView*) {
    // Read before the change but stored only after it succeeded, so a failure leaves the record's
    // value as it was.
    const int now = fnRead();
    m_pEditor->fnPreTextOut();
    textStyle style{};
    if (m_nAction == 2)
        style.alignment = static_cast<TextAlign>(m_nValue);
    else if (m_nAction == 3)
        style.lineSpacing = m_nValue;
    else
        style.kerning = m_nValue;
    if (!m_pText->fnGetText()->fnSetTextAction(static_cast<TextAction>(m_nAction), style))
        return FALSE;
    // For action 1 an empty text has nothing to redraw.
    if (m_nAction != 1 || m_pText->fnGetText()->fnGetCharNo() > 0)
        m_pEditor->fnRedrawText(nullptr);
    fnRefreshTool(FALSE, nullptr);
    m_nValue = now;
    return TRUE;
}

// ---------------------------------------------------------------- Text Editing

CTextEditUndo::CTextEditUndo(CObjText* pNew, CvxObj* pOld, int nIndex, UINT nNameId)
    : CVxUndo(nNameId), m_pNew(pNew), m_pOld(pOld), m_nIndex(nIndex) {
    m_bRewinds = FALSE;
}

// The record owns whichever object is out of the document: the old one while the edit is done, the
// new one once it is undone. Either may be null.
CTextEditUndo::~CTextEditUndo() {
    if (m_bDone)
        delete m_pOld;
    else
        delete m_pNew;
}

// Takes pOut from the document and puts pIn in its place; either may be null, which makes it a
// plain insertion or removal. C gathers the area to repaint in this view's client coordinates, R
// the same in document coordinates for the other views.
BOOL CTextEditUndo::fnSwap(CView* pView, CvxObj* pOut, CvxObj* pIn) {
    auto* v = dynamic_cast<CVxView*>(pView);
    if (!v)
        return FALSE;
    CVxDoc* doc = v->GetDocument();
    CvxObjs& L = doc->m_objs;
    CVxViewTxt* editor = VxTextEditor();
    const bool session = VxTextSessionOpen() != FALSE;
    if (session)
        editor->fnHideCaret();
    v->fnHideToolMarks(nullptr, TRUE);
    const BOOL wire = v->m_nDisplayMode == VXMODE_WIREFRAME;
    CRect C(0, 0, 0, 0);
    CRectd R;
    if (pOut) {
        // The remembered index is used only if pOut still stands there; otherwise its present
        // position is looked up.
        if (m_nIndex < 0 || L.fnGetObj(m_nIndex) != pOut)
            m_nIndex = L.fnGetObjOrder(pOut, 0) >= 0 ? L.fnGetObjOrder(pOut, 0) : m_nIndex;
        if (m_nIndex < 0)
            return FALSE;
        v->fnSelectObj(m_nIndex, FALSE, TRUE);
        doc->UpdateAllViews(nullptr, 10, pOut);
        // The paint rectangles come from the selection, so pOut is selected first and measured
        // before it leaves the list.
        C = v->fnDocToClientRect(L.fnGetSelPaintRect(wire));
        VxUniteRect(R, L.fnGetSelPaintRect(TRUE));
        VxUniteRect(R, L.fnGetSelPaintRect(FALSE));
        L.RemoveAt(m_nIndex);
        VxNotifyFrame(v, VXN_SELCHANGE, 0, 0);
    }
    if (pIn) {
        pIn->fnShowObj(TRUE);
        const int at = m_nIndex < 0 ? 0 : m_nIndex;
        L.InsertAt(at, pIn);
        v->fnSelectObj(at, FALSE, TRUE);
        const CRect c = v->fnDocToClientRect(L.fnGetSelPaintRect(wire));
        if (C.IsRectEmpty())
            C = c;
        else
            C.UnionRect(&C, &c);
        VxUniteRect(R, L.fnGetSelPaintRect(TRUE));
        VxUniteRect(R, L.fnGetSelPaintRect(FALSE));
        doc->UpdateAllViews(nullptr, 9, pIn);
        v->fnShowToolMarks(nullptr, TRUE);
        VxNotifyFrame(v, VXN_SELCHANGE, 0, 0);
    }
    if (!C.IsRectEmpty())
        v->fnInvalidate(&C, TRUE, FALSE);
    // The hint is really the address of a local CRectd, valid only during this call; a receiver of
    // hint 1 must cast it back and not keep it. This view is left out, having been invalidated
    // above.
    if (!R.IsRectEmpty())
        doc->UpdateAllViews(v, 1, reinterpret_cast<CObject*>(&R));
    if (session)
        editor->fnSetCaretWord(1);
    return TRUE;
}

BOOL CTextEditUndo::fnUndoStep(int nAction, CDocument*, CView* pView) {
    switch (nAction) {
    case UNDO_ACTION_UNDO:
        return fnSwap(pView, m_pNew, m_pOld);
    case UNDO_ACTION_REDO:
        return fnSwap(pView, m_pOld, m_pNew);
    default:
        return TRUE;
    }
}

// ---------------------------------------------------------------- style

CTextStyleUndo::CTextStyleUndo(const CzStyle* pStyle, CvxObj* pObj, int, UINT nNameId)
    : CVxUndo(nNameId), m_pObj(pObj) {
    if (pStyle)
        m_newStyle = *pStyle;
    m_bRewinds = FALSE;
    fnCaptureOldStyle();
}

// Keeps a copy, so later changes to the object's style do not reach it. Without an object there is
// nothing to capture.
void CTextStyleUndo::fnCaptureOldStyle() {
    if (m_pObj)
        m_oldStyle = *m_pObj->fnGetStyle(m_pObj->fnGetCurTime());
}

// Sets the whole kept style at the object's current time, then reloads the style panel so that it
// shows the values now in force.
BOOL CTextStyleUndo::fnUndoStep(int nAction, CDocument*, CView*) {
    if ((nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO) || !m_pObj)
        return TRUE;
    m_pObj->fnSetStyle(m_pObj->fnGetCurTime(), nAction == UNDO_ACTION_UNDO ? &m_oldStyle : &m_newStyle, 0xFFFF);
    VxStylePanel()->fnLoadStyle(m_pObj, TRUE);
    return TRUE;
}
