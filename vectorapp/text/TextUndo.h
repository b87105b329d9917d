/*
 * Declares the step objects behind undo and redo of text editing, at two levels. Records derived
 * from CTextUndo live in the editor's session manager and carry raw pointers to the editor and its
 * text, plus a caret and selection state for either side of the change. CTextEditUndo stands for a
 * whole finished session and goes to the document's own undo manager instead. Session records must
 * therefore be cleared before the edited text is deleted, which the editor does at the start of
 * its commit work.
 */
#pragma once
// The undo records of in-place text editing: one per keystroke or setting
// change inside a session (held by the editor's session manager), the
// "Text Editing" step that swaps the committed text into the document, and
// the style change of the text being edited.

#include "platform/mfc/Arrays.h"
#include "platform/mfc/Templates.h"
#include "vector/objects/CObjText.h"
#include "vectorapp/view/VxUndo.h"

class CVxViewTxt;
class CFontObj;
class CzChar;

struct VxTextState {
    float caret = -0.5f;
    float anchor = -1.0f;
    float end = -1.0f;
};

class CTextUndo : public CVxUndo {
public:
    CTextUndo(UINT nNameId, CVxViewTxt* pEditor, CObjText* pText);
    ~CTextUndo() override = default;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    virtual BOOL fnUndo(CDocument* pDoc, CView* pView);
    virtual BOOL fnRedo(CDocument* pDoc, CView* pView);

    // Both pointers are plain references into the running session. fnFinishEdit clears the session
    // manager before it deletes or hands over the text, so no record outlives what it points at.
    CVxViewTxt* m_pEditor;
    CObjText* m_pText;
    VxTextState m_after;
    VxTextState m_before;

protected:
    VxTextState fnState() const;
    void fnApply(const VxTextState& s);
    // Layout from the position, then the text drawn again.
    void fnRepaint(int nFrom);
    void fnRefreshTool(BOOL bScroll, CView* pView);
};

class CTypingUndo : public CTextUndo {
public:
    CTypingUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20301);
    ~CTypingUndo() override;
    BOOL fnInit(CObArray* pReplaced, int nIndex, int nCount);
    BOOL fnUndo(CDocument* pDoc, CView* pView) override;
    BOOL fnRedo(CDocument* pDoc, CView* pView) override;

    CObArray m_typed;
    CObArray m_replaced;
    int m_nIndex = 0;
    int m_nCount = 0;

protected:
    BOOL fnSwap(CObArray& takeInto, CObArray& insertFrom, const VxTextState& state);
};

class CDeleteTextUndo : public CTextUndo {
public:
    CDeleteTextUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20302);
    ~CDeleteTextUndo() override;
    BOOL fnInit(CObArray* pRemoved, int nCount, float caret, float anchor, float end);
    BOOL fnUndo(CDocument* pDoc, CView* pView) override;
    BOOL fnRedo(CDocument* pDoc, CView* pView) override;

    CObArray m_chars;
    int m_nCount = 0;

protected:
    // The virtual key and place values let one class serve both deletions. 46 is the Delete key
    // and 8 is Backspace, the value fnCollectDeletedChars tests to decide which side of the caret
    // loses characters.
    virtual int fnKey() const { return 46; }
    virtual int fnInitPlace() const { return 1; }
    virtual int fnReinsertAt() const;
};

class CBackspaceUndo : public CDeleteTextUndo {
public:
    CBackspaceUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20300);

protected:
    int fnKey() const override { return 8; }
    int fnInitPlace() const override { return 2; }
    int fnReinsertAt() const override;
};

class CResizeTextFrameUndo : public CTextUndo {
public:
    CResizeTextFrameUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20303);
    BOOL fnUndo(CDocument* pDoc, CView* pView) override;
    // Redo runs the same code as undo, so fnUndo has to exchange m_rcFrame with the frame in use.
    // A plain restore would leave nothing to redo.
    BOOL fnRedo(CDocument* pDoc, CView* pView) override { return fnUndo(pDoc, pView); }
    CRectd m_rcFrame;
};

class CChangeFontUndo : public CTextUndo {
public:
    CChangeFontUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20304);
    ~CChangeFontUndo() override;
    BOOL fnInit();
    BOOL fnUndo(CDocument* pDoc, CView* pView) override;
    // As with the frame record, one exchange serves both directions, so m_fonts has to hold the
    // other set of fonts after each step.
    BOOL fnRedo(CDocument* pDoc, CView* pView) override { return fnUndo(pDoc, pView); }
    CArray<CFontObj*, CFontObj*> m_fonts;
};

// Alignment (action 2), leading (3) and kerning (1) swaps.
class CChangeSettingUndo : public CTextUndo {
public:
    CChangeSettingUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId, int nAction);
    BOOL fnUndo(CDocument* pDoc, CView* pView) override;
    BOOL fnRedo(CDocument* pDoc, CView* pView) override { return fnUndo(pDoc, pView); }
    // The value not in force at the moment. Undo and redo are the same swap, so it alternates
    // between the old and the new setting.
    int m_nValue = 0;

protected:
    int fnRead() const;
    int m_nAction;
};

class CChangeAlignUndo : public CChangeSettingUndo {
public:
    CChangeAlignUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20305)
        : CChangeSettingUndo(pEditor, pText, nNameId, 2) {}
};
class CChangeLeadingUndo : public CChangeSettingUndo {
public:
    CChangeLeadingUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20306)
        : CChangeSettingUndo(pEditor, pText, nNameId, 3) {}
};
class CChangeKerningUndo : public CChangeSettingUndo {
public:
    CChangeKerningUndo(CVxViewTxt* pEditor, CObjText* pText, UINT nNameId = 20307)
        : CChangeSettingUndo(pEditor, pText, nNameId, 1) {}
};

class CTextEditUndo : public CVxUndo {
public:
    // For a text created in the session, pOld is null and nIndex is -1. For an existing text that
    // was emptied, pNew is null, so a step can be a pure insertion, a pure removal or a
    // replacement.
    CTextEditUndo(CObjText* pNew, CvxObj* pOld, int nIndex, UINT nNameId = 20308);
    ~CTextEditUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;

    // Code that abandons a record before its objects are in the document must null both pointers
    // first, as fnFinishEdit does, because it still deletes or keeps those objects itself.
    CObjText* m_pNew;
    CvxObj* m_pOld;
    int m_nIndex;

protected:
    BOOL fnSwap(CView* pView, CvxObj* pOut, CvxObj* pIn);
};

class CTextStyleUndo : public CVxUndo {
public:
    CTextStyleUndo(const CzStyle* pStyle, CvxObj* pObj, int nMask, UINT nNameId = 20201);
    void fnCaptureOldStyle();
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;

    CvxObj* m_pObj;
    CzStyle m_newStyle;
    CzStyle m_oldStyle;
};
