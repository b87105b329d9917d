#pragma once
// The in-place editor of one text inside a view window. It keeps a caret
// and a selection as positions between characters (j before character j,
// j + 0.5 after it, -0.5 before the first), turns keys, typed characters
// and mouse actions into edits of the text, paints the text with plain
// text output while editing (outlines are built when the edit ends),
// highlights the selection by inverting a region and works out what must
// be repainted. The mapping, zoom and drawing hooks are virtual: this class
// maps document units 1:1 to client pixels; a program's view derives from
// it to supply its own. One text is edited at a time.
//
// Errors go to the suite's error record (module 19346, severity 2):
// function 0 begin with no text or view (3200), 1 end when not editing
// (5800), 2 region without a DC (3200), 3 text out (6006 no DC), 4 band
// erase without a DC (3200), 5 top-left without a text (5800), 6 drawing
// font (6009).

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/Geometry.h"
#include "vector/objects/text/CzText.h"

class CView;
class CWnd;

class KN_EXPORT CzViewTxt : public CObject {
    DECLARE_DYNAMIC(CzViewTxt)
public:
    CzViewTxt();
    // Ends an edit still going on and detaches the text, which belongs to
    // its object: it is never deleted here.
    ~CzViewTxt() override;
    CzViewTxt(const CzViewTxt&) = delete;
    CzViewTxt& operator=(const CzViewTxt&) = delete;

    virtual int fnBeginEdit(CzText* pText, CView* pView);
    // Builds the outlines on the DC (a client DC of the view for null)
    // unless bNoPaths is set, then repaints and detaches.
    virtual int fnEndEdit(CDC* pDC, int bNoPaths);
    virtual CRectd fnClientToDoc(const CRect& rect);
    virtual CPointd fnClientToDoc(const CPoint& pt);
    virtual CRect fnDocToClient(const CRectd& rect);
    virtual CPoint fnDocToClient(const CPointd& pt);
    // r > 1 magnified r times, r < -1 reduced -r times, else 1:1.
    virtual int fnGetZoomRatio();
    virtual int fnTextOut(CDC* pDC, int nFrom, const CRect* pClip, int bFull);
    virtual int fnOnDirectionKey(UINT nKey, UINT nRepeat, UINT nFlags);
    virtual int fnOnDeleteKey(UINT nRepeat, UINT nFlags, int bRepaint);
    virtual int fnOnBackKey(UINT nRepeat, UINT nFlags, int bRepaint);
    virtual int fnRemoveChar(int i);
    virtual int fnRemoveChars(int a, int b);
    virtual CRect fnGetTextoutRect();
    virtual void fnCalcTextoutRect();
    virtual void fnInvalidateDirty();
    // Hooks applied to each drawing font and each drawing point.
    virtual int fnTxformLF(LOGFONTA* pLF);
    virtual int fnTxformBasePt(CPointd* pPt);
    virtual void fnInvalidateRect(RECT* pRect, int bErase, int bUpdateNow);

    // Input the view forwards.
    int fnOnKeyDown(UINT nKey, UINT nRepeat, UINT nFlags);
    int fnOnKeyUp(UINT nKey, UINT nRepeat, UINT nFlags);
    // 1 inserted, 0 ignored, -1 the insertion failed (the character is
    // forgotten: the next one goes in as typed).
    int fnOnChar(UINT nChar, UINT nRepeat, UINT nFlags, const CzFont& font, int nUnused);
    void fnOnCharPostProcess(int bSkipCheck, int bInvalidateFirst);
    int fnOnLButtonDown(UINT nFlags, CPoint point, CDC* pDC);
    int fnOnLButtonUp(UINT nFlags, CPoint point, CDC* pDC);
    int fnOnMouseMove(UINT nFlags, CPoint point, CDC* pDC);
    void fnOnSetFocus(CWnd*) {}
    void fnOnKillFocus(CWnd*) {}

    // Caret and selection.
    void fnSetCaret();
    void fnHideCaret();
    int fnGetCaretPos() const { return static_cast<int>(caretPos + 0.5f); }
    int fnHaveSelection() const;
    int fnGetSelectStart() const;
    int fnGetSelectEnd() const;
    void fnResetSelection() { selAnchor = -1.0f; }
    int fnGetInvertRgn(CRgn& rgn, float a, float b);
    int fnGetInvertRgn() { return fnGetInvertRgn(invertRgn, selAnchor, selEnd); }
    int fnCalcSelectedRgn(CDC* pDC);

    // Painting.
    void fnPreTextOut();
    int fnBrushDirtyRgn(CDC* pDC, int nFromLine);
    void fnDrawCurRect(CDC* pDC, const CRect* pRect);
    void fnClearCacheDirtyRect() { repaintArea = CRectd(); }
    CFont* fnCreateFont(const CzChar* pChar);
    CRectd fnGetLineDRect(int nLine);
    CRectd fnGetCharTextoutRect(int i);
    CRect fnGetCharTextoutRect(CDC* pDC, int i);
    int fnGetCharTopLeft(CPointd* pOut, int i, double* pHeight);

    float fnGetCaretPosition() const { return caretPos; }
    float fnGetSelAnchor() const { return selAnchor; }
    float fnGetSelEnd() const { return selEnd; }
    CzText* fnGetText() const { return text; }
    int fnGetCaretHeight() const { return caretHeight; }
    const CRgn& fnGetShownRgn() const { return invertRgn; }
    const CRectd& fnGetRepaintArea() const { return repaintArea; }

protected:
    CPointd caretDocPoint;
    POINT caretClientPoint{0, 0};
    float caretPos = -0.5f;
    float selAnchor = -1.0f;
    float selEnd = -1.0f;
    CzText* text = nullptr;
    CView* view = nullptr;
    int caretState = 0;
    CRgn invertRgn;
    int rgnZoom = 1;
    int paintEnabled = 1;
    int caretHeight = 0;
    int tracking = 0;
    CRectd repaintArea;
    CPen framePen;
    int shiftDown = 0;
    float shiftAnchor = -1.0f;
    RECT textoutClientRect{0, 0, 0, 0};

private:
    int N() const { return text ? text->fnGetCharNo() : 0; }
    // The highlight shown inverted once more on a client DC and forgotten.
    void Unhighlight();
    // The zoom applied to a length in pixels.
    double Zoomed(double v);
};

// 0.35 x the largest point size among the last characters of the text's
// lines, at least 40 points.
KN_EXPORT double gfnGetInflateRange(CzText* pText);
