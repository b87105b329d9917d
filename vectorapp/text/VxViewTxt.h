#pragma once
// The vector program's in-place text editor: the text library's editor
// bound to a drawing view (its zoom, origin and frame offset, its display
// queue), characters taken out without being deleted so that undo records
// can keep them, and the session that edits a new text or a copy of a
// document text and commits it as one "Text Editing" step.

#include <functional>

#include "platform/mfc/Arrays.h"
#include "platform/mfc/Templates.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/CzViewTxt.h"
#include "vectorapp/view/VxUndo.h"

class CVxView;

// Error modules of the editor and its records.
enum { VXERR_TEXT_RECORDS = 16041, VXERR_TEXT_EDITOR = 16042 };

// The message the editor posts to the Text tool's window: wParam the string
// id to show (0: the last recorded error).
#define WM_VX_TEXTMESSAGE (WM_USER + 1)
#define IDS_TEXT_FRAME_SMALL 21028
#define IDS_TEXT_NO_VALID 21039

// What the editor and its records ask of the Text tool: its window for
// messages, its option bar refreshed from the text, its caret, scrolling
// to the caret and its remembered font settings. The tool fills them in.
struct VxTextToolLink {
    std::function<HWND()> window;
    std::function<void()> loadTextAttr;
    std::function<void(BOOL bShow)> showCaret;
    std::function<void(CView* pView)> scrollToCaret;
    std::function<void()> updateFontState;
    // The tool's fonts checked against the fonts here: 0 all present, 2
    // some substituted, another value a failure.
    std::function<int(CObjText* pText)> verifyFonts;
};
VxTextToolLink& VxTextTool();

class CVxViewTxt : public CzViewTxt {
    DECLARE_DYNAMIC(CVxViewTxt)
public:
    CVxViewTxt();
    ~CVxViewTxt() override;

    void Serialize(CArchive& ar) override;

    CRectd fnClientToDoc(const CRect& rect) override;
    CPointd fnClientToDoc(const CPoint& pt) override;
    CRect fnDocToClient(const CRectd& rect) override;
    CPoint fnDocToClient(const CPointd& pt) override;
    int fnGetZoomRatio() override;
    int fnTextOut(CDC* pDC, int nFrom, const CRect* pClip, int bFull) override;
    int fnRemoveChar(int i) override;
    int fnRemoveChars(int a, int b) override;
    CRect fnGetTextoutRect() override;
    int fnTxformLF(LOGFONTA* pLF) override;
    int fnTxformBasePt(CPointd* pPt) override;
    void fnInvalidateRect(RECT* pRect, int bErase, int bUpdateNow) override;

    BOOL fnStartEdit(CObjText* pText, CView* pView, int nIndex);
    BOOL fnFinishEdit(CDC* pDC, BOOL bDiscard, BOOL bNoFrameCheck);
    CObjText* fnGetEditObj() const { return m_pEditObj; }

    BOOL fnRedrawText(CDC* pDC);
    void fnMarkEdited();
    void fnBeginSessionUndo();
    void fnEndSessionUndo();
    BOOL fnCollectDeletedChars(int nKey, int nCount, CObArray* pOut);
    BOOL fnIsCaretInView(CView* pView, int* pDirection);
    BOOL fnIsEditingExisting() const { return m_pEditObj && m_nObjIndex >= 0; }
    void fnSetEditStyle(const CzStyle* pStyle);
    static BOOL fnHasValidChars(CzText* pText) { return pText && pText->fnHasValidChars(); }
    static BOOL fnTextFitsFrame(CObjText* pText);
    void fnPlaceCopy(CView* pView, CObjText* pText, const CRectd* pRect);

    // The editor's state, for its records.
    void fnSetState(float caret, float anchor, float end) {
        caretPos = caret;
        selAnchor = anchor;
        selEnd = end;
    }
    CVxView* fnGetView() const;
    int fnGetObjIndex() const { return m_nObjIndex; }
    BOOL fnIsEdited() const { return m_bEdited; }
    void fnSetCaretWord(int n) { caretState = n; }

    CVxUndoMgr m_undoMgr;
    BOOL m_bSessionUndo = FALSE;
    CObjText* m_pEditObj = nullptr;
    CRectd m_rcExtent;
    BOOL m_bEdited = FALSE;
    CRectd m_rcStartFrame;

    // For tests: the next commits whose insert into the document or whose
    // fnEndEdit fails (a record that cannot be allocated is VxNewUndo's).
    static int s_nFailInsert;
    static int s_nFailEndEdit;

protected:
    double fnScale();
    void fnGrowExtent();
    // Posts a message to the Text tool's window.
    static void fnPostToTool(UINT nStringId);
    int m_nObjIndex = -1;
};

// The program's editor (the Text tool makes it), or null.
CVxViewTxt* VxTextEditor();
void VxSetTextEditor(CVxViewTxt* pEditor);
// TRUE while the editor has an object and a view.
BOOL VxTextSessionOpen();

// r grows by add; an empty r becomes add; an empty add changes nothing.
void VxUniteRect(CRectd& r, const CRectd& add);

CRectd ClientRectToDocRect(CView* pView, const CRect& rect);
CRect GetTextBoxClientRect(CView* pView, const CObjText* pText);
