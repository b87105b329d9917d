// The view's default-style commands of its context menu: Set as Default
// Object Style and Apply Default Object Style.

#include "platform/mfc/CCmdTarget.h"
#include "vector/objects/CvxObj.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/VxUndoSteps.h"
#include "vectorapp/view/VxView.h"

void CVxView::OnSetDefaultStyle() {
    CvxObjs& objs = GetDocument()->m_objs;
    const int top = objs.fnGetTopSelObj();
    if (top < 0)
        return;
    CvxObj* o = objs.fnGetObj(top);
    VxDefaultStyle() = *o->fnGetStyle(o->fnGetCurTime());
    VxNotifyFrame(this, VXN_DEFSTYLECHANGE, 0, reinterpret_cast<LPARAM>(&VxDefaultStyle()));
}

void CVxView::OnApplyDefaultStyle() {
    CVxDoc* doc = GetDocument();
    const CzStyle style = VxDefaultStyle();
    if (!VxStylePanel()->fnRecordStyleChange(this, &style, 0xFFFF))
        return;
    CRectd area = VxSelPaintBoth(doc);
    doc->UpdateAllViews(nullptr, 5, nullptr);
    {
        CWaitCursor wait;
        CvxObjs& objs = doc->m_objs;
        for (int i = 0; i < objs.fnGetObjNo(); ++i) {
            CvxObj* o = objs.fnGetObj(i);
            if (o->fnIsSelected())
                o->fnSetStyle(o->fnGetCurTime(), &style, 0xFFFF);
        }
    }
    area.UnionRect(VxSelPaintBoth(doc));
    if (m_nDisplayMode == VXMODE_PREVIEW)
        fnInvalidate(fnDocToClientRect(area), TRUE, FALSE);
    // Marked only once the styles changed: a refused record leaves the
    // document as it was.
    doc->SetModifiedFlag(TRUE);
    CzStyle announced = style;
    VxNotifyFrame(this, VXN_STYLECHANGE, 0, reinterpret_cast<LPARAM>(&announced));
    doc->UpdateAllViews(this, 1, reinterpret_cast<CObject*>(&area));
}
