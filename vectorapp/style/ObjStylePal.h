#pragma once
// The Object Style panel: a floating dialog bar with the style sheet of the
// General, Color and Shadow pages. It shows the style of the active view's
// top selected object, or the default object style when the current tool
// has no selection, and applies every edit of its pages to the selection
// with an undo record, or makes it the new default style.

#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "vectorapp/view/VxStyleSeam.h"

class CzStylePSheet;
class CAttributePage;
class CColorPage;
class CShadowPage;
class CVxView;

class CObjStylePal : public CzDialogBar, public CObjStyleCore {
public:
    CObjStylePal();
    ~CObjStylePal() override;

    BOOL Create(CWnd* pParent, UINT nID);
    // The main frame's form: template and id are both 530.
    BOOL Create(CWnd* pParent, UINT nIDTemplate, UINT nStyle, UINT nID) override;

    BOOL fnLoadStyle(CvxObj* pObj, BOOL bEnable) override;
    CVxUndo* fnCreateStyleUndo(const CzStyle* pStyle, int nMask) override;
    int fnEnablePages(BOOL bOn);
    void fnSetPage(int nIndex);
    int fnGetPage() const;
    BOOL fnSetColor(int nTarget, COLORREF colour) override;
    UINT fnGetHelpIdAtCursor();
    BOOL fnGetStyle(CzStyle* pOut) const;
    // Applies the panel's style to the selected objects of the active view
    // with one record. FALSE when nothing was applied.
    BOOL fnApplyToSelection();

    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

    CzStylePSheet* fnGetSheet() const { return m_pSheet; }

    CzStylePSheet* m_pSheet = nullptr;
    CAttributePage* m_pGeneral = nullptr;
    CColorPage* m_pColor = nullptr;
    CShadowPage* m_pShadow = nullptr;

protected:
    BOOL fnBuildSheet();
    // A page changed m_style: apply it to the selection or the default style.
    BOOL OnStylePageChanged();
    // The style given to the text being edited in place. pDone: nothing
    // more to apply (the text has characters or the session an edit, or the
    // change failed).
    BOOL fnApplyToEditedText(const CzStyle& style, BOOL* pDone);
    // The style of the top selected object of the view's document, or the
    // default style when the current tool has no selection there.
    void fnLoadFromView(CVxView* pView);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The panel of the running program, or null.
CObjStylePal* VxObjStylePal();
