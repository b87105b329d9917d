#pragma once
// The Envelope tool (503): reshapes one object through an eight-node
// envelope laid round it. Dragging a node, a control point or a segment
// edits the envelope; on release the object's paths as they were before
// the first envelope are mapped again through it, as one undo step.
// Dragging the object moves it with its envelope. The option bar chooses
// the envelope method. The tool also fits envelopes dropped from the
// production library and serves the envelope undo record.

#include <memory>

#include "vector/paths/PathRecords.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzPaths.h"
#include "vectorapp/tools/Tool.h"

class CvxObj;
class CVxView;
class CVxPathView;
class CzAdjustPath;
class CSelObjsUndo;

// Error module of the Envelope tool.
constexpr int VXERR_ENVELOPETOOL = 16026;

// The rectangle a dropped envelope is resized to: a source without width
// or height counts 0.1 wide or high; the destination starts at the
// object's top-left and is the source scaled by 1.5 x the square root of
// the ratio of the areas.
struct tagRSXFORM;
void FitEnvelopeRect(tagRSXFORM* pXform, const CRectd& object);

class CEnvelopeTool : public CTool {
    DECLARE_DYNAMIC(CEnvelopeTool)
public:
    CEnvelopeTool();
    ~CEnvelopeTool() override;

    BOOL OnInitDialog() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;
    BOOL fnHasSelection(CView* pView) override;
    void fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    void fnOnDocChange(CView* pView) override;
    void fnOnMoveSel(CView* pView, const CPointd& offset) override;
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    void fnOnAutoScroll(int dx, int dy) override;

    // TRUE when the object at the index (the only selected one when the
    // index is negative) is the only selection, is the target and carries
    // an envelope of more than three nodes.
    virtual BOOL fnHasEnvelope(CView* pView, int nTarget);
    // The target's paths before any envelope (null when the tool has none).
    virtual const CzPaths* fnGetBasePaths() const;
    // The envelope in force on the target (null when there is none).
    virtual const CzEnvelope* fnGetEnvelope() const;
    // The envelope of the view's only selected object, built on its
    // rectangle when it has none yet; null without exactly one selected
    // object or when it cannot be built.
    CzEnvelope* fnGetEnvelope(CVxView* pView);
    // TRUE once an application was recorded since the base paths were
    // taken (a text object then holds an envelope command).
    virtual BOOL fnIsReEdit() const { return m_bApplied; }
    virtual void fnSetReEdit(BOOL bReEdit) { m_bApplied = bReEdit; }
    // Makes the object at the index the only selected target and copies
    // the base paths and the envelope in. An index outside the list, or an
    // object there that is not the expected one, gives 5800 (shown) and
    // resets.
    virtual BOOL fnSetTarget(CView* pView, int nTarget, const CzPaths* pBase, const CzEnvelope* pEnvelope,
                             const CvxObj* pExpected = nullptr);
    // Applies the current envelope to the target without a record.
    virtual BOOL fnApply(CView* pView);
    // Applies an envelope to the target: with a name an undo record (the
    // envelope before and after) is added first. FALSE (error recorded)
    // when memory is short, the record is refused or the mapping fails.
    BOOL fnApply(CVxView* pView, UINT nNameId, const CzEnvelope* pEnvelope, const CzEnvelope* pBefore,
                 BOOL bRedrawMarks);
    // Fits an envelope of the production library onto the selected object
    // and applies it as "Drop Envelope"; TRUE without a record when it
    // changes nothing.
    BOOL fnFitEnvelope(CVxView* pView, const CzEnvelope* pEnvelope);
    void fnReset();
    // The method the list shows (the envelope's without the list).
    int fnGetMethod();
    void fnSelectMethod(int nMethod);
    // Hit test of a client point: the envelope (mode 1, cursor 211) or an
    // object (mode 2, cursor 215); FALSE over nothing or a group member.
    BOOL fnHitTest(CVxView* pView, CPoint point);

    CzEnvelope m_env;
    CvxObj* m_pTarget = nullptr;
    CzPaths m_source;
    BOOL m_bApplied = FALSE;
    int m_nHitObj = -1;
    CPointd m_last;
    CPointd m_total;
    tagHITINFO m_hit{};
    int m_nHitMode = 0;
    BOOL m_bDragStarted = FALSE;
    BOOL m_bCaptured = FALSE;
    BOOL m_bMarksEnabled = TRUE;
    CzEnvelope m_startEnv;

protected:
    afx_msg void OnMethodChange();
    afx_msg void OnMethodCloseUp();
    DECLARE_MESSAGE_MAP()

    // The drawer and node editor bound to the view.
    CzAdjustPath* fnAdjuster(CVxView* pView);
    void fnMarks(CVxView* pView, CDC* pDC, const RECT* pClip, BOOL bShow);
    CRect fnCanvasClip(CVxView* pView, const RECT* pClip);
    BOOL fnEndObjectMove(CVxView* pView);
    static CRectd fnSelUnion(CVxView* pView);

    std::unique_ptr<CVxPathView> m_pPathView;
    std::unique_ptr<CzAdjustPath> m_pAdjust;
    std::unique_ptr<CSelObjsUndo> m_pMoveRec;
    CPoint m_pressClient;
    int m_nCursor = 0;
};

// The program's Envelope tool (the tool set's tool 503), or null.
CEnvelopeTool* VxEnvelopeTool();
