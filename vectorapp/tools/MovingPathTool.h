#pragma once
// The Moving Path tool (tool 507) as the Edit menu's moving-path pastes
// use it: applying a moving path to the selection, assigning a path as
// the selection's moving path, the size check, the key states of the
// selection and the two records of those pastes. Until the tool itself is
// built on these members they record 3200 (module 16021) and answer 0, so
// the pastes end on their failure path.

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vectorapp/tools/Tool.h"

class CVxUndo;

namespace vxmotion {
inline int NotYet(int nFunction) {
    c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 2, 16021, nFunction, 0);
    return 0;
}
} // namespace vxmotion

class CMovingPathTool : public CTool {
public:
    CMovingPathTool() : CTool(VXTOOL_MOVINGPATH) {}
    // Applies the parts (1 path, 2 key frames) of the moving path to the
    // selection.
    virtual BOOL fnPasteMotion(CView* /*pView*/, CzMotionPath* /*pSrc*/, int /*nFlags*/) {
        return vxmotion::NotYet(1);
    }
    // Makes the path the moving path of the selection.
    virtual BOOL fnRemoveMotion(CView* /*pView*/, CzPath* /*pPath*/) { return vxmotion::NotYet(2); }
    // Reports (30009) an object grown too large; TRUE when none did.
    virtual BOOL fnCheckSizeLimit(CView* /*pView*/) { return vxmotion::NotYet(3); }
};

// The key states of the selected objects at the document time.
class CSelKeyStates {
public:
    BOOL fnCapture(CvxObjs& /*sel*/, double /*dTime*/) { return vxmotion::NotYet(4); }
};

// The records of Paste Moving Path and Paste Object as Moving Path.
inline CVxUndo* VxNewMotionCopyUndo(UINT /*nNameId*/, CzMotionPath* /*pOld*/, CzMotionPath* /*pApplied*/,
                                    CSelKeyStates* /*pStates*/, double /*dTime*/, int /*nFlags*/) {
    vxmotion::NotYet(5);
    return nullptr;
}
inline CVxUndo* VxNewPathPairUndo(UINT /*nNameId*/, CzMotionPath* /*pOld*/, CzPath* /*pAssigned*/,
                                  double /*dTime*/) {
    vxmotion::NotYet(6);
    return nullptr;
}
