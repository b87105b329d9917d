#include "vectorapp/document/VxHelpers.h"

#include "platform/mfc/CDocTemplate.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxView.h"

void RedrawAllDocuments() {
    CVxView* view = VxCurrentView();
    CDocument* active = view ? view->GetDocument() : nullptr;
    if (!active)
        return;
    active->UpdateAllViews(nullptr, VUH_REDRAW);
    CDocTemplate* docTemplate = active->GetDocTemplate();
    if (!docTemplate)
        return;
    for (POSITION at = docTemplate->GetFirstDocPosition(); at;)
        if (CDocument* doc = docTemplate->GetNextDoc(at); doc && doc != active)
            doc->UpdateAllViews(nullptr, VUH_REDRAW);
}
