#pragma once
// The Envelope tool (tool 503) as the view's envelope record drives it.
// The members answer "no envelope" until the tool itself is built on them.

#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzPaths.h"
#include "vectorapp/tools/Tool.h"

class CEnvelopeTool : public CTool {
public:
    CEnvelopeTool() : CTool(VXTOOL_ENVELOPE) {}
    // TRUE when the tool's target is the object at the index and carries an
    // envelope of more than three nodes.
    virtual BOOL fnHasEnvelope(CView* /*pView*/, int /*nTarget*/) { return FALSE; }
    // The target's paths before any envelope (null when the tool has none).
    virtual const CzPaths* fnGetBasePaths() const { return nullptr; }
    // The envelope in force on the target.
    virtual const CzEnvelope* fnGetEnvelope() const { return nullptr; }
    // TRUE while the target already carried an envelope (re-edit mode).
    virtual BOOL fnIsReEdit() const { return FALSE; }
    virtual void fnSetReEdit(BOOL /*bReEdit*/) {}
    // Binds the tool to the target with its base paths and an envelope.
    virtual BOOL fnSetTarget(CView* /*pView*/, int /*nTarget*/, const CzPaths* /*pBase*/,
                             const CzEnvelope* /*pEnvelope*/) {
        return FALSE;
    }
    // Applies the bound envelope to the target without making a record.
    virtual BOOL fnApply(CView* /*pView*/) { return FALSE; }
};
