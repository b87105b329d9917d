// The view's Add to Production Library commands: the selection's objects,
// moving paths and styles, and the Envelope tool's envelope, as items of
// the current folder of their gallery.

#include <vector>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/library/VxLibDrop.h"
#include "vectorapp/library/VxLibGallery.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/view/VxView.h"

namespace {

constexpr int kCommandModule = 16010;
constexpr UINT kNoResources = 21025;

// The selected members of the object's group, in list order (the object
// alone when it is in no group).
std::vector<CvxObj*> GroupOf(const std::vector<CvxObj*>& working, CvxObj* o) {
    if (!o->fnIsGroupObj())
        return {o};
    CzGroupLink* top = o->fnGetTopParentLink();
    std::vector<CvxObj*> members;
    for (CvxObj* m : working)
        if (m->fnIsGroupObj() && m->fnGetTopParentLink() == top)
            members.push_back(m);
    return members;
}

void Drop(std::vector<CvxObj*>& working, const std::vector<CvxObj*>& gone) {
    for (CvxObj* g : gone)
        for (auto it = working.begin(); it != working.end(); ++it)
            if (*it == g) {
                working.erase(it);
                break;
            }
}

} // namespace

int VxAddToLibrary(CVxView* v, UINT nId) {
    DWORD type = 0;
    UINT name = 0;
    switch (nId) {
    case ID_VX_ADD_OBJECT:
        type = HW_ITEMTYPE_VX1, name = 24415;
        break;
    case ID_VX_ADD_MOTION:
        type = HW_ITEMTYPE_VX2, name = 24416;
        break;
    case ID_VX_ADD_STYLE:
        type = HW_ITEMTYPE_VX, name = 24414;
        break;
    case ID_VX_ADD_ENVELOPE:
        type = HW_ITEMTYPE_VX3, name = 24417;
        break;
    default:
        return 0;
    }
    const unsigned long g = VxLibraryGallery(type);
    CZFolder* folder = g ? GetCurrentFolder(g) : nullptr;
    CvxObjs& objs = v->GetDocument()->m_objs;
    std::vector<CvxObj*> working;
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (objs.fnGetObj(i)->fnIsSelected())
            working.push_back(objs.fnGetObj(i));
    int last = 1, added = 0;
    // Adds one built item (null: it could not be built); false ends the
    // loop.
    auto add = [&](CZItem* item) {
        if (!item || !g) {
            delete item;
            last = 0;
            return false;
        }
        item->GetItemName() = VxString(name);
        last = AddItemToHW(g, folder, item, nullptr, 1, nullptr);
        added += last == 1;
        return last == 1;
    };
    switch (nId) {
    case ID_VX_ADD_OBJECT:
        while (!working.empty()) {
            const std::vector<CvxObj*> part = GroupOf(working, working.front());
            CvxObjs list;
            try {
                list.fnGoTo(objs.fnGetCurTime()); // the list's time only: it is empty
                for (CvxObj* o : part)
                    list.Add(o);
            } catch (CMemoryException* e) {
                e->Delete();
                list.RemoveAll();
                c32SetDLLErrInfo(nullptr, 1001, 2, kCommandModule, 0, part.size() > 1 ? 1 : 0);
                last = 0;
                break;
            }
            CZItem* item = CreateObjectsItem(list, v);
            list.RemoveAll(); // the document's objects
            Drop(working, part);
            if (!add(item))
                break;
        }
        break;
    case ID_VX_ADD_MOTION:
        while (!working.empty()) {
            CvxObj* o = working.back();
            const CRectd rect = o->fnGetObjRect();
            o->fnAddPermKey();
            if (!add(CreateMotionItem(o->fnGetMotion(), rect)))
                break;
            Drop(working, GroupOf(working, o));
        }
        break;
    case ID_VX_ADD_STYLE:
        for (CvxObj* o : working)
            if (!add(CreateStyleItem(o)))
                break;
        break;
    case ID_VX_ADD_ENVELOPE:
        // The Envelope tool gives no envelope to take yet.
        last = 0;
        break;
    default:
        break;
    }
    if (added > 0)
        SetCurrentGallery(g, nullptr);
    if (last == 0)
        ShowErrorById(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, kNoResources, kCommandModule, 0, 2);
    return added;
}
