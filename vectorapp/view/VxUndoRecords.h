#pragma once
// The undo records of edits on the selected objects (removal, insertion,
// order, groups, alignment, moves, shadows, styles, creation, ungrouping)
// and of edits of geometry and document settings (resize, rotate, skew,
// path edits, envelopes, frame properties, background, grid and guides).
//
// Most records capture the selection when they are added and make exactly
// those objects the selection again before each step. Records that change
// objects in place give them back exactly: each captured object's own
// record is kept from before and after the change and read back into the
// same object (its pointer and group links stay). The before-state is taken
// when the record is added before the change (Align, Group, Ungroup, style),
// or through fnCaptureBefore, which a tool calls before it changes the
// selection; a record added after the change without it takes its
// before-state at the first undo, after applying the inverse once.

#include <vector>

#include "platform/mfc/Arrays.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/Envelope.h"
#include "vector/paths/Transform.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vector/render/CzStyle.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/view/GuideList.h"
#include "vectorapp/view/VxUndo.h"

class CVxDoc;
class CzPaths;

// The full records of a list's objects, in list order.
class CVxObjStates {
public:
    // FALSE (error 1001 recorded) when a record cannot be written.
    BOOL fnCapture(const CvxObjs& objs);
    // Reads each record back into the object at the same place; each object
    // keeps its selected flag and is moved to the given time when its record
    // was taken at another. FALSE when the list does not match.
    BOOL fnRestore(const CvxObjs& objs, double dTime) const;
    BOOL fnIsEmpty() const { return m_records.empty(); }
    void fnClear() { m_records.clear(); }
    std::vector<std::vector<BYTE>> m_records;
};

// The full record of one object (a text object's with its own part).
BOOL VxWriteObjRecord(CvxObj* pObj, std::vector<BYTE>& out);
BOOL VxReadObjRecord(CvxObj* pObj, const std::vector<BYTE>& in);

class CSelListUndo : public CVxUndo {
public:
    explicit CSelListUndo(UINT nNameId);
    ~CSelListUndo() override;
    // Action 0 captures the selection (bottom first); other actions: TRUE.
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;

    // The selection and each selected object's record, taken before the
    // caller changes them.
    BOOL fnCaptureBefore(CVxView* pView);
    // Makes the captured objects the selection (nothing when they are).
    void fnReselect(CVxView* pView);
    CvxObjs m_captured;
    CVxObjStates m_before;
    CVxObjStates m_after;

    // The selected objects into the captured list (emptied first).
    BOOL fnCaptureList(CVxView* pView);
};

class CObjListUndo : public CSelListUndo {
public:
    CObjListUndo(UINT nNameId, int nKind);
    ~CObjListUndo() override;
    // Action 3 deletes the captured objects while the record owns them
    // (kind equal to the done flag).
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    int m_nKind;
};

// Cut and Delete: the selected objects are taken out after the record is
// added; undo puts them back at their indices.
class CRemoveObjsUndo : public CObjListUndo {
public:
    explicit CRemoveObjsUndo(UINT nNameId);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CvxIndexArray m_indices;
};
class CCutUndo : public CRemoveObjsUndo {
public:
    CCutUndo() : CRemoveObjsUndo(33104) {}
};
class CDeleteUndo : public CRemoveObjsUndo {
public:
    CDeleteUndo() : CRemoveObjsUndo(33120) {}
};

// Paste, drops, imports and Duplicate: the inserted objects are the
// selection when the record is added.
class CInsertObjsUndo : public CObjListUndo {
public:
    explicit CInsertObjsUndo(UINT nNameId);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    // The objects selected before a duplication (empty for the others).
    CvxIndexArray m_indices;
};
class CDuplicateUndo : public CInsertObjsUndo {
public:
    CDuplicateUndo() : CInsertObjsUndo(33121) {}
};

// Bring to Front, Bring Forward, Send to Back, Send Backward, Reverse: the
// selection moves by the same number of levels each way (or is reversed).
class COrderUndo : public CSelListUndo {
public:
    explicit COrderUndo(UINT nNameId);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    int m_nShift = 0;
};

class CGroupUndo : public CSelListUndo {
public:
    CGroupUndo() : CSelListUndo(33118) {}
    ~CGroupUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CArray<CzMotionPath*, CzMotionPath*> m_motions;
};

class CAlignUndo : public CSelListUndo {
public:
    CAlignUndo();
    ~CAlignUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CArray<CPointd*, CPointd*> m_oldPos;
    CArray<CPointd*, CPointd*> m_newPos;
    BOOL m_bNewTaken = FALSE;
};

class CSelObjsUndo : public CSelListUndo {
public:
    explicit CSelObjsUndo(UINT nNameId = 20224) : CSelListUndo(nNameId) {}
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CPointd m_offset;
};

class CMoveShadowUndo : public CSelListUndo {
public:
    explicit CMoveShadowUndo(UINT nNameId = 20225) : CSelListUndo(nNameId) {}
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    double m_dShadow[3] = {0, 0, 0}; // x offset, y offset, glow
};

class CSetStyleUndo : public CSelListUndo {
public:
    CSetStyleUndo(const CzStyle* pStyle, int nMask, UINT nNameId = 20201);
    ~CSetStyleUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CArray<CzStyle*, CzStyle*> m_oldStyles;
    CzStyle m_newStyle;
    int m_nMask;
};

// One object that a drawing tool appended to the document.
class CCreateObjUndo : public CVxUndo {
public:
    explicit CCreateObjUndo(UINT nNameId) : CVxUndo(nNameId) { m_bRewinds = FALSE; }
    ~CCreateObjUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    // The object while the document lists it (the record does not own it
    // then); undo takes out exactly that object. Null: the last object.
    CvxObj* m_pBound = nullptr;
    CvxObj* m_pObj = nullptr;
};

// Ungroup's record: the group's moving path and its members' keys; each
// step regroups or ungroups.
class CMotionUndo : public CSelListUndo {
public:
    CMotionUndo(UINT nNameId, const CzMotionPath* pMotion);
    ~CMotionUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CzMotionPath m_motion;
    CArray<CzMotionKeySeq*, CzMotionKeySeq*> m_keys;
};

// ------------------------------------------------------------ geometry

class CResizeUndo : public CSelListUndo {
public:
    explicit CResizeUndo(UINT nNameId = 20226) : CSelListUndo(nNameId) {}
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    tagRSXFORM m_xform[2]{}; // redo, undo
};

class CRotateUndo : public CSelListUndo {
public:
    explicit CRotateUndo(UINT nNameId = 20227) : CSelListUndo(nNameId) {}
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    tagRTXFORM m_xform{};
};

class CSkewUndo : public CSelListUndo {
public:
    explicit CSkewUndo(UINT nNameId = 20228) : CSelListUndo(nNameId) {}
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    tagSKXFORM m_xform[2]{};
};

class CPathEditUndo : public CSelListUndo {
public:
    explicit CPathEditUndo(UINT nNameId) : CSelListUndo(nNameId) {}
    ~CPathEditUndo() override;
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CArray<CzPaths*, CzPaths*> m_paths;
    BOOL m_bKeepDistortion = FALSE;
    tagDSXFORM m_distortion{};
    CArray<tagDSXFORM*, tagDSXFORM*> m_oldDistortions;

protected:
    void fnFreeCopies();
};

// Builds a path-edit record and adds it before the Adjust tool changes
// the paths. FALSE without a view or a name (3200), or when it cannot be
// built or added.
BOOL SetPathEditUndo(CVxView* pView, UINT nNameId);

class CEnvelopeUndo : public CSelListUndo {
public:
    explicit CEnvelopeUndo(UINT nNameId = 20231) : CSelListUndo(nNameId) {}
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    int m_nTarget = -1;
    CzPaths* m_pBasePaths = nullptr;
    CzEnvelope m_envBefore;
    CzEnvelope m_envAfter;
    BOOL m_bReEdit = FALSE;
    ~CEnvelopeUndo() override;
};

// ------------------------------------------------------------ document

struct tagFRAMEPROPBLOCK {
    int32_t nWidth;
    int32_t nHeight;
    double dPasteboard;
    int32_t nFrameCount;
    double dFrameRate;
};

class CFramePropUndo : public CVxUndo {
public:
    explicit CFramePropUndo(UINT nNameId = 20240) : CVxUndo(nNameId) {}
    ~CFramePropUndo() override;
    BOOL fnInit(const void* pOld, const void* pNew, CVxDoc* pDoc, BOOL bKeys);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    tagFRAMEPROPBLOCK m_old{};
    tagFRAMEPROPBLOCK m_new{};
    BOOL m_bKeysSaved = FALSE;
    CArray<CzMotionKeySeq*, CzMotionKeySeq*> m_keys;
    // Every object's record before the change, so that undo gives each its
    // exact keys and styles back.
    CVxObjStates m_states;
    CVxObjStates m_statesAfter;
};

class CBackgroundUndo : public CVxUndo {
public:
    explicit CBackgroundUndo(UINT nNameId = 20242) : CVxUndo(nNameId) {}
    void fnInit(const CVxBackground& oldBg, const CVxBackground& newBg);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    CVxBackground m_old;
    CVxBackground m_new;
};

class CGridGuideUndo : public CVxUndo {
public:
    explicit CGridGuideUndo(UINT nNameId = 20241) : CVxUndo(nNameId) {}
    void fnInit(const tagGRIDGUIDEOPT& oldOpt, const tagGRIDGUIDEOPT& newOpt);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    tagGRIDGUIDEOPT m_old{};
    tagGRIDGUIDEOPT m_new{};
};

// The grid and guide options of a document as the options dialog edits
// them, and back.
tagGRIDGUIDEOPT VxGetGridGuideOpt(const CVxDoc* pDoc);
void VxSetGridGuideOpt(CVxDoc* pDoc, const tagGRIDGUIDEOPT& opt);

enum { VXGUIDE_VERT = 1, VXGUIDE_HORZ = 2 };

class CMoveGuideUndo : public CVxUndo {
public:
    CMoveGuideUndo(double dOld, double dNew, int nDir, UINT nNameId = 20243);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    double m_dOld, m_dNew;
    int m_nDir;
};

class CAddGuideUndo : public CVxUndo {
public:
    CAddGuideUndo(double dPos, int nDir, UINT nNameId = 20245);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    double m_dPos;
    int m_nDir;
};

class CDeleteGuideUndo : public CVxUndo {
public:
    CDeleteGuideUndo(int nIndex, double dPos, int nDir, UINT nNameId = 20244);
    BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) override;
    int m_nIndex;
    double m_dPos;
    int m_nDir;
};
