// Production-library items and shell files dropped on the drawing view:
// whether the view takes them, and what a drop does.

#include "vectorapp/library/VxLibDrop.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/windows/ItemTransfer.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/style/StyleSample.h"
#include "vectorapp/view/ImageFile.h"
#include "vectorapp/view/VxEditDlgs.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

namespace {

constexpr int kDropModule = 16005;
// Amount VxLibDrop passes to zlCheckMinMemory before it unpacks the dragged items; when that check
// fails, nothing is read.
constexpr DWORD kDropMemory = 524288;
constexpr UINT kStyleDropName = 20321;
constexpr UINT kObjectDropName = 20320;
// The dwFileKind that makes BackgroundKind refuse a file the video library could open, as a second
// test after the file's first four bytes.
constexpr int kOwnDocumentType = 128;

// The folder header VxLibDragEnter stored in the view. Null means no library items are being
// dragged, and the handlers then turn to the file list.
CZFolder* Header(CVxView* v) {
    return static_cast<CZFolder*>(v->m_pDropFolder);
}

BOOL IsOwnGroupMember(CVxView* v, int i) {
    return v->GetDocument()->m_objs.fnIsGroupObj(i);
}

// The object at the index has a key at the document's time (or the time
// is 0).
BOOL HasKeyNow(CVxView* v, int i) {
    CvxObjs& objs = v->GetDocument()->m_objs;
    const double t = objs.fnGetCurTime();
    // fnGetKeyOrder gives a negative number when no key lies at t. With keys at 0 and 1 and the
    // document at 0.5, the result is FALSE; at 0 it is TRUE without asking the motion path.
    return std::fabs(t) <= 1e-6 || objs.fnGetObj(i)->fnGetMotion()->fnGetKeyOrder(t) >= 0;
}

// Joins the paint rectangles for both values of the flag. DropStyleItem calls it before and after
// the change, so that the repaint covers the old look as well as the new one.
CRectd SelPaint(CVxDoc* doc) {
    CRectd r = doc->m_objs.fnGetSelPaintRect(TRUE);
    r.UnionRect(doc->m_objs.fnGetSelPaintRect(FALSE));
    return r;
}

// Callers must reach fnShowToolMarks on each way out after this call, or the marks stay hidden.
void HideMarks(CVxView* v) {
    if (CTool* tool = CVxView::fnCurTool(); tool && tool->fnHasSelection(v))
        v->fnHideToolMarks(nullptr, TRUE);
}

// The names of the file list (never read past its block).
std::vector<std::string> FileNames(COleDataObject* data) {
    std::vector<std::string> names;
    HGLOBAL block = data ? data->GetGlobalData(CF_HDROP) : nullptr;
    if (!block)
        return names;
    if (const void* p = GlobalLock(block)) {
        gallery::ReadDropFileList(static_cast<const BYTE*>(p), GlobalSize(block), names);
        GlobalUnlock(block);
    }
    // The caller owns the handle GetGlobalData returns, so it is freed here even when the lock
    // failed.
    GlobalFree(block);
    return names;
}

// The kind a file makes as a background: 2 image, 1 video, 0 none (the
// reason shown).
// True when the file starts as this program's documents do. The video
// library here claims no such file, so the drop asks the file itself.
bool IsOwnDocument(const std::string& name) {
    char head[4] = {};
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The length is tested first: a file shorter than four bytes does not match, whatever it
    // holds. head has no closing null, hence memcmp and not a string compare.
    return got == sizeof head && std::memcmp(head, "ZLVX", sizeof head) == 0;
}

// Shared by both document tests in BackgroundKind, so the user gets the same message whichever one
// recognises the file.
void RefuseOwnDocument() {
    ShowMessageById(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, 21044, MB_OK | MB_ICONEXCLAMATION,
                    kDropModule, 6, 1);
}

// A file that reads as an image is settled at once. The document test runs before the video
// library is asked, so that a document gets its own refusal and not error 4005. On each path that
// returns 0 the message has been shown, and the caller can simply go on to the next name.
int BackgroundKind(const std::string& name) {
    if (CanReadImageFile(name.c_str()))
        return CVxBackground::KIND_IMAGE;
    if (IsOwnDocument(name)) {
        RefuseOwnDocument();
        return 0;
    }
    VIOFILEINFO record{};
    VIOFILEINFO* info = &record;
    info->dwSize = sizeof record;
    std::snprintf(info->szFileName, sizeof info->szFileName, "%s", name.c_str());
    if (!zVideoGetFileInfo(info)) {
        c32SetDLLErrInfo(nullptr, 4005, 2, kDropModule, 6, 0);
        ShowLastError();
        return 0;
    }
    // The kind is copied out before the record is released, since info must not be read after
    // zVideoFreeFileInfo.
    const bool own = info->dwFileKind == kOwnDocumentType;
    zVideoFreeFileInfo(info);
    if (own) {
        RefuseOwnDocument();
        return 0;
    }
    return CVxBackground::KIND_VIDEO;
}

} // namespace

// ---------------------------------------------------------------- drag

DROPEFFECT VxLibDragOver(CVxView* v, COleDataObject*, DWORD, CPoint point) {
    // Starts from a refusal, so that the early returns below leave no earlier consent in the view.
    v->m_bDropOK = FALSE;
    if (VxIsPlaying())
        return DROPEFFECT_NONE;
    v->fnUpdateCanvasRect();
    if (!v->fnCanvasRect().PtInRect(point))
        return DROPEFFECT_NONE;
    BOOL ok = FALSE;
    if (CZFolder* folder = Header(v)) {
        const DWORD adopt = folder->GetAdopt();
        // Objects are taken anywhere on the canvas and in any number. The other types need exactly
        // one item in the folder and an object under the point.
        if (adopt == HW_ITEMTYPE_VX1) {
            ok = TRUE;
        } else if (folder->GetItemsCount() == 1) {
            // Kept in the view because DropStyleItem takes its target from m_nDropObj and makes no
            // hit test of its own. A negative index means no object was hit.
            v->m_nDropObj = v->fnHitTestObjs(point, nullptr);
            const int i = v->m_nDropObj;
            if (i >= 0) {
                // A style is set at the document's current time, so the object needs a key there.
                // An envelope is only refused for group members.
                if (adopt == HW_ITEMTYPE_VX)
                    ok = HasKeyNow(v, i) && !IsOwnGroupMember(v, i);
                else if (adopt == HW_ITEMTYPE_VX3)
                    ok = !IsOwnGroupMember(v, i);
                else
                    ok = TRUE;
            }
        }
    } else if (v->m_nDropFiles > 0) {
        ok = TRUE;
    }
    v->m_bDropOK = ok;
    return ok ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT VxLibDragEnter(CVxView* v, COleDataObject* data, DWORD keys, CPoint point) {
    if (VxIsPlaying())
        return DROPEFFECT_NONE;
    // The running tool action and the previous drag are ended before this drag's folder, key state
    // or file count is stored.
    EndToolAction(TRUE);
    v->m_bDropOK = FALSE;
    v->fnEndDrag();
    // The header is enough to decide whether the view takes the drag; VxLibDrop fetches the items
    // themselves through VxHoardFormat.
    if (data->IsDataAvailable(static_cast<CLIPFORMAT>(VxHoardHeaderFormat()))) {
        CZFolder* folder = nullptr;
        try {
            folder = new CZFolder;
        } catch (CMemoryException* e) {
            // The exception becomes a null folder, so that running out of memory refuses the drag
            // with error 1001 recorded and does not escape into the drag handling.
            e->Delete();
        }
        if (!folder) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kDropModule, 0, 0);
            return DROPEFFECT_NONE;
        }
        if (!GetClipBoardDataHeader(folder, data, static_cast<unsigned short>(VxHoardHeaderFormat()))) {
            delete folder;
            return DROPEFFECT_NONE;
        }
        v->m_pDropFolder = folder;
        // DropStyleItem looks for MK_RBUTTON in this copy, because VxLibDrop is given no key
        // state.
        v->m_dwDropKeyState = keys;
        return VxLibDragOver(v, data, keys, point);
    }
    if (data->IsDataAvailable(CF_HDROP)) {
        // FALSE makes the call count the names and leave the document alone.
        v->m_nDropFiles = DropBackgroundFiles(v, data, FALSE);
        if (v->m_nDropFiles > 0) {
            v->m_bDropOK = TRUE;
            return DROPEFFECT_COPY;
        }
    }
    return DROPEFFECT_NONE;
}

// ---------------------------------------------------------------- drop

BOOL VxLibDrop(CVxView* v, COleDataObject* data, DROPEFFECT, CPoint point) {
    // A held header wins: data that offers both formats is treated as library items.
    if (data->IsDataAvailable(CF_HDROP) && !Header(v)) {
        // One file becomes the background. With two, for example, none is loaded and message 21043
        // appears.
        if (v->m_nDropFiles == 1)
            DropBackgroundFiles(v, data, TRUE);
        else
            ShowMessageById(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, 21043, MB_OK | MB_ICONEXCLAMATION,
                            kDropModule, 0, 0);
        v->fnEndDrag();
        return TRUE;
    }
    CZFolder* header = Header(v);
    HGLOBAL block = header ? data->GetGlobalData(static_cast<CLIPFORMAT>(VxHoardFormat())) : nullptr;
    CZFolder items;
    // The tests stop at the first failure, so LoadFolderFromGlobal runs with a block in hand and
    // the memory check passed.
    const bool read = block && zlCheckMinMemory(1, kDropMemory) && LoadFolderFromGlobal(block, &items);
    if (block)
        GlobalFree(block);
    if (read) {
        CVxDoc* doc = v->GetDocument();
        // A drop into a view that was not the current one starts with nothing selected there.
        if (VxCurrentView() != v)
            v->fnDeselectAll();
        if (CFrameWnd* frame = v->GetParentFrame())
            frame->BringWindowToTop();
        v->SetFocus();
        int result = 0;
        {
            // The block ends the wait cursor before ShowLastError can open a message.
            CWaitCursor wait;
            switch (header->GetAdopt()) {
            case HW_ITEMTYPE_VX:
                result = DropStyleItem(&items, v);
                break;
            case HW_ITEMTYPE_VX1:
                result = DropObjectItems(&items, v, point);
                break;
            default:
                // Moving paths and envelopes go to their tools, which do not
                // take drops yet.
                result = 0;
                break;
            }
        }
        // 1 marks the document as changed, -1 shows the error the drop function recorded, and 0
        // does neither.
        if (result > 0)
            doc->SetModifiedFlag(TRUE);
        else if (result < 0)
            ShowLastError();
    }
    items.RemoveAllItems(TRUE);
    v->fnEndDrag();
    // TRUE says the drop was dealt with here, not that the document changed.
    return TRUE;
}

// Puts the first item's style on the object VxLibDragOver found. Loading, selecting and recording
// all come before fnSetStyle, so a failure or a cancelled dialog leaves the object's style as it
// was.
int DropStyleItem(CZFolder* pItems, CVxView* v) {
    CZItemArray* list = pItems->GetItemArray();
    if (!list || list->GetSize() == 0 || v->m_nDropObj < 0)
        return 0;
    // The full mask applies unless the right button was down on entry; then the dialog supplies
    // the mask.
    int mask = 0xFFFF;
    if (v->m_dwDropKeyState & MK_RBUTTON) {
        CPasteStyleDlg dialog(v);
        if (dialog.DoModal() != IDOK)
            return 0;
        mask = dialog.m_nMask;
    }
    CStyleItem style;
    if (!LoadStyleFromItem(list->GetAt(0), style))
        return -1;
    CVxDoc* doc = v->GetDocument();
    CvxObj* target = doc->m_objs.fnGetObj(v->m_nDropObj);
    if (!target)
        return 0;
    HideMarks(v);
    // The target must be selected before recording, because fnRecordStyleChange is given the view
    // and no object.
    v->fnSelectObjPtr(target, FALSE, TRUE);
    if (!VxStylePanel()->fnRecordStyleChange(v, &style.fnStyle(), mask, kStyleDropName)) {
        v->fnShowToolMarks(nullptr, TRUE);
        return 0; // shown already
    }
    // Measured while the old style is still on. If the painted width shrinks from 120 to 100, the
    // union stays 120 and the old edge is repainted too.
    CRectd area = SelPaint(doc);
    target->fnSetStyle(target->fnGetCurTime(), &style.fnStyle(), mask);
    area.UnionRect(SelPaint(doc));
    v->fnShowToolMarks(nullptr, TRUE);
    // The hint is a CRectd behind a CObject pointer, and it points to a local: views must cast it
    // back and not keep it.
    doc->UpdateAllViews(nullptr, 1, reinterpret_cast<CObject*>(&area));
    CzStyle announced = style.fnStyle();
    VxNotifyFrame(v, VXN_STYLECHANGE, 0, reinterpret_cast<LPARAM>(&announced));
    return 1;
}

// Adds the items one by one, centred on the point. Each item's objects belong to objs until
// fnAddObjs succeeds and to the document afterwards; dropped merely gathers them for the
// selection. A failing item ends the loop with -1, but the items added before it stay.
int DropObjectItems(CZFolder* pItems, CVxView* v, CPoint point) {
    v->fnUpdateCanvasRect();
    if (!v->fnCanvasRect().PtInRect(point))
        return 0;
    CZItemArray* list = pItems->GetItemArray();
    if (!list)
        return 0;
    // Worked out once, so two items dropped together share the same centre.
    const CPointd at = v->fnClientToDoc(point);
    CVxDoc* doc = v->GetDocument();
    HideMarks(v);
    CvxObjs dropped;
    int result = 1;
    for (INT_PTR k = 0; k < list->GetSize(); ++k) {
        CvxObjs objs;
        if (!LoadObjectsFromItem(list->GetAt(k), objs)) {
            objs.fnDeleteAll();
            result = -1;
            break;
        }
        for (int i = 0; i < objs.fnGetObjNo(); ++i) {
            CvxObj* o = objs.fnGetObj(i);
            o->fnAddPermKey();
            // The item may come from a document of another length, so its keys are fitted to this
            // one's frame count.
            o->fnGetMotion()->fnRemapKeys(doc->m_nFrameCount);
        }
        objs.fnMoveTo(at, ALIGN_CENTER, ALIGN_CENTER);
        if (!v->fnAddObjs(&objs, nullptr)) {
            objs.fnDeleteAll();
            result = -1;
            break;
        }
        // Whatever Add throws is caught here, so that fnRemoveAll below still runs: the objects
        // are the document's by now and must not be deleted through objs.
        try {
            for (int i = 0; i < objs.fnGetObjNo(); ++i)
                dropped.Add(objs.fnGetObj(i));
        } catch (...) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kDropModule, 5, 0);
            result = -1;
        }
        objs.fnRemoveAll(); // the document holds them now
        if (result < 0)
            break;
    }
    if (dropped.fnGetObjNo() > 0) {
        // Selecting comes before the undo record, which is handed the view but no list of objects.
        v->fnSelectObjList(&dropped, TRUE);
        v->fnShowToolMarks(nullptr, TRUE);
        doc->UpdateAllViews(nullptr, 4, nullptr);
        VxNotifyFrame(v, VXN_STYLECHANGE, 0, 0);
        // What reached the document is one step, also when a later item
        // failed: one Undo takes it all out again.
        if (IsUndoEnabled()) {
            CInsertObjsUndo* record = VxNewUndo<CInsertObjsUndo>(kObjectDropName);
            // The manager owns the record once fnAddUndo succeeds; a refused one is deleted here.
            if (record && !doc->fnGetUndoMgr()->fnAddUndo(record, v))
                delete record;
        }
        doc->SetModifiedFlag(TRUE);
    } else {
        v->fnShowToolMarks(nullptr, TRUE);
    }
    // Lets go of the objects without deleting them, since the document owns them.
    dropped.fnRemoveAll();
    return result;
}

// Works in two ways: without bApply it only counts the names, as during a drag; with it, each file
// is loaded in turn. The result is the number of names in both cases, not the number of
// backgrounds set.
int DropBackgroundFiles(CVxView* v, COleDataObject* data, BOOL bApply) {
    if (bApply && AfxGetMainWnd())
        ::SetForegroundWindow(AfxGetMainWnd()->m_hWnd);
    const std::vector<std::string> names = FileNames(data);
    if (!bApply)
        return static_cast<int>(names.size());
    CVxView* view = VxCurrentView() ? VxCurrentView() : v;
    CVxDoc* doc = view->GetDocument();
    for (const std::string& name : names) {
        CVxBackground copy;
        // Loading works on a copy that starts from the current settings, so a file that fails
        // leaves the document's background untouched.
        copy = doc->m_background;
        const int kind = BackgroundKind(name);
        if (kind == 0)
            continue;
        int loaded = 0;
        {
            CWaitCursor wait;
            loaded = copy.fnSetKind(kind, name.c_str(), 0);
        }
        if (loaded == 0) {
            CString text;
            text.Format(VxString(30005), name.c_str());
            ShowMessageText(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text, MB_OK | MB_ICONEXCLAMATION,
                            kDropModule, 6, 2);
            continue;
        }
        if (loaded != 1)
            continue;
        // The record must be stored before the document changes. If it cannot be made or kept, the
        // loop ends with the old background in place. With undo off, the change goes ahead without
        // one.
        if (IsUndoEnabled()) {
            CBackgroundUndo* record = VxNewUndo<CBackgroundUndo>(20242u);
            if (!record) {
                c32SetDLLErrInfo(nullptr, 1001, 2, kDropModule, 6, 3);
                ShowLastError();
                break;
            }
            record->fnInit(doc->m_background, copy);
            if (!doc->fnGetUndoMgr()->fnAddUndo(record, view)) {
                delete record;
                break;
            }
        }
        doc->m_background = copy;
        // Must come after record->fnInit, which needs copy with its image still attached. The
        // detached image then goes to the document's background.
        CBuf image;
        copy.fnDetachImage(image);
        doc->m_background.fnSetImage(image);
        doc->SetModifiedFlag(TRUE);
        {
            CWaitCursor wait;
            // The mode is set before VXN_VIEWMODE goes out, so a receiver that reads it from the
            // view finds the new one.
            view->m_nDisplayMode = VXMODE_PREVIEW;
            view->fnDiscardOutlineMap();
            VxNotifyFrame(view, VXN_VIEWMODE, 0, 0);
            view->Invalidate(TRUE);
            doc->UpdateAllViews(nullptr, 1, nullptr);
        }
    }
    return static_cast<int>(names.size());
}

// Works without a drag header, and looks at the first item alone. The && chain stops before
// GetAt(0) when the block did not load or the list is empty. pStyle must not be null.
BOOL VxReadDroppedStyle(COleDataObject* data, CStyleItem* pStyle) {
    HGLOBAL block = data ? data->GetGlobalData(static_cast<CLIPFORMAT>(VxHoardFormat())) : nullptr;
    if (!block)
        return FALSE;
    CZFolder items;
    BOOL ok = LoadFolderFromGlobal(block, &items);
    GlobalFree(block);
    CZItemArray* list = items.GetItemArray();
    ok = ok && list && list->GetSize() > 0 && LoadStyleFromItem(list->GetAt(0), *pStyle);
    items.RemoveAllItems(TRUE);
    return ok;
}

// InitProductionLibrary calls this. The view code reaches these functions through the stored
// pointers, so drops on a view do nothing here until it has run.
void VxInstallDropHandlers() {
    VxDropHooks().addToLibrary = VxAddToLibrary;
    VxDroppedStyleReader() = VxReadDroppedStyle;
    VxDropHooks().enter = VxLibDragEnter;
    VxDropHooks().over = VxLibDragOver;
    VxDropHooks().drop = VxLibDrop;
}
