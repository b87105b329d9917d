/*
 * Connects the program to the gallery host: it opens one gallery for each of four item types,
 * answers the host's callbacks, and shows or edits single items. InitProductionLibrary must run
 * first; it registers the callbacks and fills g_galleries, which VxLibraryGallery reads until
 * ReleaseProductionLibrary sets it back to 0. Item events pass through LibraryItemProc to
 * ShowItemProperties, which picks a dialog by the type the folder adopts. Menu, folder and command
 * events reach LibraryGlobalProc, where a style item can restyle the selection or replace the
 * default style.
 */
#include "vectorapp/library/VxLibGallery.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/library/VxLibDrop.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/resources/VxLibraryRes.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/style/StylePropertiesDlg.h"
#include "vectorapp/view/VxClipboard.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

namespace {

constexpr unsigned long kEventShowInfo = HW_CODE_ITEM_SHOWINFO;
constexpr unsigned long kEventDoubleClick = HW_CODE_ITEM_DBCLICK;
constexpr unsigned long kEventItemMenu = HW_CODE_ITEM_MENU;
constexpr unsigned long kEventFolderCreated = 0x4000;
constexpr unsigned long kEventBarsMenu = 0x40000;
constexpr unsigned long kEventCommand = 0x100000;
// Attribute that AddStyleFromDialog puts on the items it creates.
constexpr DWORD kAttribFromDialog = 4;

// The galleries in the order they are opened.
struct GalleryKind {
    // The type finds the row; the other fields are string ids for the gallery's file name, its
    // title, its first folder and the file type's filter.
    DWORD type;
    UINT file, title, folder, filter;
};
// A row's position is also its index in g_galleries, so HW_ITEMTYPE_VX, the second row, has its id
// in g_galleries[1]. The loops and that array use a fixed 4, which must change together with the
// number of rows.
constexpr GalleryKind kGalleries[] = {
    {HW_ITEMTYPE_VX1, IDS_GALLERY_OBJECT_FILE, IDS_GALLERY_OBJECT_TITLE, IDS_GALLERY_OBJECT_FOLDER,
     IDS_FILTER_OBJECTS},
    {HW_ITEMTYPE_VX, IDS_GALLERY_STYLE_FILE, IDS_GALLERY_STYLE_TITLE, IDS_GALLERY_STYLE_FOLDER, IDS_FILTER_STYLES},
    {HW_ITEMTYPE_VX2, IDS_GALLERY_MOTION_FILE, IDS_GALLERY_MOTION_TITLE, IDS_GALLERY_MOTION_FOLDER,
     IDS_FILTER_MOTIONS},
    {HW_ITEMTYPE_VX3, IDS_GALLERY_ENVELOPE_FILE, IDS_GALLERY_ENVELOPE_TITLE, IDS_GALLERY_ENVELOPE_FOLDER,
     IDS_FILTER_ENVELOPES},
};
// The order the item procedures are registered in.
constexpr DWORD kRegisterOrder[] = {HW_ITEMTYPE_VX, HW_ITEMTYPE_VX1, HW_ITEMTYPE_VX2, HW_ITEMTYPE_VX3};

// 0 means the gallery is not open: before start-up, after release, and for the rows from the one
// at which InitProductionLibrary gave up.
unsigned long g_galleries[4] = {};

int IndexOf(DWORD type) {
    for (int i = 0; i < 4; ++i)
        if (kGalleries[i].type == type)
            return i;
    return -1;
}

// Null for an unknown type. InitProductionLibrary uses the result unchecked, so each type in
// kRegisterOrder needs a row in kGalleries.
const GalleryKind* KindOf(DWORD type) {
    const int i = IndexOf(type);
    return i < 0 ? nullptr : &kGalleries[i];
}

bool FileExists(const CString& path) {
    const DWORD a = GetFileAttributes(path);
    // A directory of the same name does not count as a gallery file.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A gallery file that does not load keeps the user's items: it is renamed
// to the first free "<path>.damaged", "<path>.1.damaged", ... FALSE when no
// name could be taken.
BOOL SetAside(const CString& path) {
    for (int n = 0; n < 1000; ++n) {
        CString target;
        if (n == 0)
            target = path + ".damaged";
        else
            target.Format("%s.%d.damaged", static_cast<LPCSTR>(path), n);
        if (FileExists(target))
            continue;
        // The first free name settles it: if the rename fails, no further name is tried and the
        // caller gets FALSE.
        return MoveFile(path, target);
    }
    return FALSE;
}

// Parent for the item dialogs. The main window stands in when the hook is not set or has no window
// to give.
CWnd* LibraryWindow() {
    if (auto f = VxLibraryFrameHooks().libraryWindow)
        if (CWnd* w = f())
            return w;
    return AfxGetMainWnd();
}

CString PixelsText(double length) {
    CString s;
    // The cast cuts the fraction off, so 99.9 is shown as 99.
    s.Format(VxString(IDS_ITEM_PIXELS), static_cast<int>(length));
    return s;
}

CString NumberText(int n) {
    CString s;
    s.Format("%d", n);
    return s;
}

// OK and Cancel both give 1, because these dialogs have no changes to bring back.
int RunItemDialog(CVxItemDlg& dlg) {
    dlg.DoModal();
    return 1;
}

} // namespace

VxLibraryFrame& VxLibraryFrameHooks() {
    // One table for the whole program, created on the first call; its hooks start as null, so
    // users test them before calling.
    static VxLibraryFrame hooks;
    return hooks;
}

CString VxLibraryGalleryPath(DWORD dwType) {
    const GalleryKind* kind = KindOf(dwType);
    char folder[MAX_PATH] = "";
    if (!kind || !z32GetQuarroTempDir(folder))
        return CString();
    CString path;
    // Folder and file name are joined with nothing between them, so the folder must end in its own
    // separator. An empty path reports an unknown type or a missing folder.
    path.Format("%s%s", folder, VxString(kind->file));
    return path;
}

unsigned long VxLibraryGallery(DWORD dwType) {
    const int i = IndexOf(dwType);
    return i < 0 ? 0 : g_galleries[i];
}

// Registers the callbacks, types and drop formats before any gallery is opened, so that they are
// in place for events during loading. The first gallery that can be neither loaded nor created
// ends the start with FALSE; the ids stored before it remain.
BOOL InitProductionLibrary() {
    RegisterGlobalProc(LibraryGlobalProc);
    VxInstallDropHandlers();
    for (DWORD type : kRegisterOrder) {
        RegisterItemProc(type, LibraryItemProc);
        RegisterFileType(type, VxString(KindOf(type)->filter));
    }
    RegisterDropFormat("Quarro_VX_Hoard", "Quarro_VX_Hoard_Header", "Quarro_Hoard_Internal");
    for (int i = 0; i < 4; ++i) {
        const GalleryKind& kind = kGalleries[i];
        const CString path = VxLibraryGalleryPath(kind.type);
        if (path.IsEmpty())
            return FALSE;
        unsigned long g = 0;
        if (FileExists(path)) {
            g = LoadGallery(path);
            // A file that does not load is dealt with right here, so its error must not linger.
            // Once SetAside has renamed it, the path is free and CreateGallery cannot write over
            // the user's items.
            c32ResetDLLErrInfo();
            if (!g && !SetAside(path))
                return FALSE;
        }
        if (!g) {
            g = CreateGallery(VxString(kind.title), path, kind.type, kVxGalleryTrusty, 0);
            if (!g)
                return FALSE;
            // Written at once, so that the next start finds the folder.
            if (!CreateFolder(g, VxString(kind.folder), kind.type, kVxFolderTrusty, 0) || !UpdateGallery(g))
                return FALSE;
        }
        g_galleries[i] = g;
    }
    // Styles are the current gallery after start-up, though the objects gallery is opened first.
    SetCurrentGallery(g_galleries[IndexOf(HW_ITEMTYPE_VX)], nullptr);
    return TRUE;
}

// Takes back just the callbacks that are still its own; a procedure registered by others in the
// meantime stays. The gallery ids are forgotten here, not closed.
void ReleaseProductionLibrary() {
    if (GetGlobalProc() == LibraryGlobalProc)
        RegisterGlobalProc(nullptr);
    for (DWORD type : kRegisterOrder)
        if (GetItemProc(type) == LibraryItemProc)
            UnregisterItemProc(type);
    for (unsigned long& g : g_galleries)
        g = 0;
}

// ------------------------------------------------------------------ callbacks

namespace {

// The active view where the current tool has a selection that a style item
// can restyle: at time 0 or a key of the top selected object, no group
// member among it.
CVxView* StyleTarget() {
    CVxView* view = VxCurrentView();
    CTool* tool = view ? CVxView::fnCurTool() : nullptr;
    // The order matters: tool is null when there is no view, so fnHasSelection and
    // fnSelHasGroupMember are not reached without one.
    if (!tool || !tool->fnHasSelection(view) || view->fnSelHasGroupMember())
        return nullptr;
    CvxObjs& objs = view->GetDocument()->m_objs;
    const int top = objs.fnGetTopSelObj();
    if (top < 0)
        return nullptr;
    const double t = objs.fnGetCurTime();
    // Times within 1e-6 of 0 pass without a key. At 0.25 the top selected object must have a key
    // at 0.25.
    if (std::fabs(t) > 1e-6 && objs.fnGetObj(top)->fnGetMotion()->fnGetKeyOrder(t) < 0)
        return nullptr;
    return view;
}

} // namespace

BOOL CanApplyToSelection() {
    return StyleTarget() != nullptr;
}

// Restyles the whole selection with the full mask. It checks for a view alone; whether the
// selection suits is asked by CanApplyToSelection when the menu is built.
BOOL ApplyItemStyle(const CzStyle& style) {
    CVxView* view = VxCurrentView();
    if (!view)
        return FALSE;
    CVxDoc* doc = view->GetDocument();
    // The record goes to the manager in force before the styles change, so
    // that a record that cannot be kept changes nothing.
    if (!VxStylePanel()->fnRecordStyleChange(view, &style, 0xFFFF))
        return FALSE;
    ApplyStyleToSel(view, &style, 0xFFFF);
    doc->SetModifiedFlag(TRUE);
    return TRUE;
}

// Edits a copy, and the item is rewritten only after OK. The result is 0 when the item does not
// load, 2 when the dialog cannot be created, and otherwise what DoModal returned. As IDCANCEL is
// also 2, running out of memory looks like a cancelled dialog to the caller.
int EditStyleItem(CWnd* pParent, CZItem* pItem) {
    CStyleItem style;
    if (!LoadStyleFromItem(pItem, style))
        return 0;
    std::unique_ptr<CStylePropertiesDlg> dlg;
    try {
        dlg.reset(new CStylePropertiesDlg(style, AddStyleFromDialog, pParent));
    } catch (CMemoryException* e) {
        // dlg stays empty after the exception, which the test below turns into error 1001.
        e->Delete();
    }
    if (!dlg) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kLibItemModule, kFnItemDialog, 0);
        return 2;
    }
    const INT_PTR result = dlg->DoModal();
    if (result == IDOK) {
        CStyleItem edited;
        dlg->fnGetStyleItem(&edited);
        // The gallery is saved only if the item took the edited style.
        if (FillStyleItem(edited, pItem))
            UpdateGallery(VxLibraryGallery(HW_ITEMTYPE_VX));
    }
    return static_cast<int>(result);
}

// Showing information and double-clicking both open the item's dialog; other events get 0. The
// item's pointer arrives in a long.
int LibraryItemProc(unsigned long code, unsigned long, long item, void* folder) {
    if (code != kEventShowInfo && code != kEventDoubleClick)
        return 0;
    return ShowItemProperties(AfxGetMainWnd(), static_cast<CZFolder*>(folder), reinterpret_cast<CZItem*>(item));
}

int ShowItemProperties(CWnd* pParent, CZFolder* pFolder, CZItem* pItem) {
    // Playback is stopped before a modal dialog opens, provided a stop hook is installed.
    if (VxIsPlaying() && VxPlaybackHooks().stop)
        VxPlaybackHooks().stop();
    // A missing folder counts as type 0 and falls to the default, which returns 1 without a
    // dialog.
    switch (pFolder ? pFolder->GetAdopt() : 0) {
    case HW_ITEMTYPE_VX1:
        return ShowObjectsItem(pParent, pItem);
    case HW_ITEMTYPE_VX2:
        return ShowMotionItem(pParent, pItem);
    case HW_ITEMTYPE_VX3:
        return ShowEnvelopeItem(pParent, pItem);
    case HW_ITEMTYPE_VX:
        return EditStyleItem(pParent, pItem);
    default:
        return 1;
    }
}

// The meaning of a and b depends on the code: menu and folder for an item menu, parent and new
// folder for a created folder, and the command id in a for a command. Each case must cast them
// accordingly before use.
int LibraryGlobalProc(unsigned long code, unsigned long a, long b, void* item) {
    switch (code) {
    case kEventItemMenu: {
        auto* menu = reinterpret_cast<CMenu*>(a);
        auto* folder = reinterpret_cast<CZFolder*>(b);
        if (!menu)
            return 1;
        // Positions count from 0, so this greys the second entry.
        menu->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
        if (folder && folder->GetAdopt() == HW_ITEMTYPE_VX && item) {
            menu->AppendMenu(MF_SEPARATOR);
            {
                CWaitCursor wait;
                // The tool's action is finished before CanApplyToSelection asks the tool about its
                // selection, so the menu reflects the finished state.
                EndToolAction(TRUE);
            }
            if (CanApplyToSelection())
                menu->AppendMenu(MF_STRING, ID_LIB_APPLY_STYLE, VxString(IDS_LIB_APPLY_STYLE));
            // Setting the default style needs no selection, so this entry appears for each item of
            // a style folder.
            menu->AppendMenu(MF_STRING, ID_LIB_DEFAULT_STYLE, VxString(IDS_LIB_DEFAULT_STYLE));
        }
        return 1;
    }
    case 0x10000000:
    case 0x10000002:
    case 0x10000004:
    case 0x10000008:
    case 0x10000010:
        return 1;
    case kEventFolderCreated: {
        auto* parent = reinterpret_cast<CZFolder*>(a);
        auto* folder = reinterpret_cast<CZFolder*>(b);
        // A new folder takes the type its parent adopts. If the parent has none of the four types,
        // the folder is left as it is and 1 is returned.
        if (!parent || !folder || !KindOf(parent->GetAdopt()))
            return 1;
        folder->SetTrusty(kVxFolderTrusty);
        folder->SetAdopt(parent->GetAdopt());
        return 0;
    }
    case kEventBarsMenu:
        // The menu opens at the cursor, in screen coordinates. Without a hook nothing appears, and
        // the event still gets 0.
        if (auto show = VxLibraryFrameHooks().showBarsMenu) {
            POINT at{};
            ::GetCursorPos(&at);
            show(at.x, at.y);
        }
        return 0;
    case kEventCommand:
        if (a == ID_LIB_APPLY_STYLE && item) {
            CStyleItem style;
            if (LoadStyleFromItem(static_cast<CZItem*>(item), style))
                ApplyItemStyle(style.fnStyle());
            // Clears the error of an item that did not load, so that a later ShowLastError does
            // not report it.
            c32ResetDLLErrInfo();
        }
        if (a == ID_LIB_DEFAULT_STYLE && item) {
            CStyleItem style;
            if (LoadStyleFromItem(static_cast<CZItem*>(item), style)) {
                // The shared default style is overwritten first, so the frame's message points to
                // the new values.
                style.fnGetStyle(&VxDefaultStyle());
                VxNotifyFrame(static_cast<CWnd*>(VxCurrentView()), VXN_DEFSTYLECHANGE, 0,
                              reinterpret_cast<LPARAM>(&VxDefaultStyle()));
            }
            c32ResetDLLErrInfo();
        }
        return 0;
    default:
        return 0;
    }
}

// ------------------------------------------------------------------ dialogs

void CVxItemDlg::fnSetField(int nId, const CString& text) {
    // Texts are kept here because the controls do not exist before OnInitDialog. kFirstField + 3
    // goes to m_fields[3]; kFirstField + 4 and ids below the first are ignored.
    if (nId >= kFirstField && nId < kFirstField + 4)
        m_fields[nId - kFirstField] = text;
}

BOOL CVxItemDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    // A template may have fewer than four fields: the text of a missing control is skipped.
    for (int i = 0; i < 4; ++i)
        if (HWND field = ::GetDlgItem(m_hWnd, kFirstField + i))
            ::SetWindowTextA(field, m_fields[i]);
    return TRUE;
}

CObjectsItemDlg::CObjectsItemDlg(CWnd* pParent) : CVxItemDlg(IDD_OBJECTS_ITEM, pParent) {}
CMotionItemDlg::CMotionItemDlg(CWnd* pParent) : CVxItemDlg(IDD_MOTION_ITEM, pParent) {}
CEnvelopeItemDlg::CEnvelopeItemDlg(CWnd* pParent) : CVxItemDlg(IDD_ENVELOPE_ITEM, pParent) {}

int ShowObjectsItem(CWnd*, CZItem* pItem) {
    CvxObjs objs;
    if (!LoadObjectsFromItem(pItem, objs)) {
        ShowLastError();
        return 0;
    }
    const int n = objs.fnGetObjNo();
    // An item that loads but holds no objects has nothing to describe, so no dialog opens.
    if (n == 0)
        return 0;
    CObjectsItemDlg dlg(LibraryWindow());
    CvxObj* first = objs.fnGetObj(0);
    // Two or more objects are described as a group; a single one by its type.
    if (n > 1)
        dlg.fnSetField(IDC_ITEM_FIELD1, VxString(IDS_ITEM_GROUP));
    else
        dlg.fnSetField(IDC_ITEM_FIELD1,
                       VxString(first->fnGetObjType() == CvxObj::OBJ_TEXT ? IDS_ITEM_TEXT : IDS_ITEM_GRAPHIC));
    // The size is that of all the objects together. The casts cut fractions off, so 120.7 by 80.2
    // reads "120 * 80".
    CRectd area;
    for (int i = 0; i < n; ++i)
        area.UnionRect(objs.fnGetObj(i)->fnGetGraphics()->fnGetBoundingRect());
    CString size;
    size.Format("%u * %u", static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()));
    dlg.fnSetField(IDC_ITEM_FIELD2, size);
    // The first object alone decides between animated and still, also for a group.
    dlg.fnSetField(IDC_ITEM_FIELD4, VxString(first->fnHaveAnimation() ? IDS_ITEM_ANIMATED : IDS_ITEM_STILL));
    RunItemDialog(dlg);
    // The loaded objects belong to this function, and the dialog was given texts, not objects.
    objs.fnDeleteAll();
    return 1;
}

int ShowMotionItem(CWnd*, CZItem* pItem) {
    CzMotionPath motion;
    // Unlike ShowObjectsItem, a failed load shows no message here; the caller gets 0.
    if (!LoadMotionFromItem(pItem, motion))
        return 0;
    double length = 0.0;
    motion.fnGetPath()->fnGetLength(&length);
    CMotionItemDlg dlg(LibraryWindow());
    dlg.fnSetField(IDC_ITEM_FIELD1, PixelsText(length));
    dlg.fnSetField(IDC_ITEM_FIELD2, NumberText(motion.fnGetKeyNo()));
    return RunItemDialog(dlg);
}

int ShowEnvelopeItem(CWnd*, CZItem* pItem) {
    CzEnvelope envelope;
    if (!LoadEnvelopeFromItem(pItem, envelope))
        return 0;
    double length = 0.0;
    envelope.m_path.fnGetLength(&length);
    CEnvelopeItemDlg dlg(LibraryWindow());
    dlg.fnSetField(IDC_ITEM_FIELD1, PixelsText(length));
    dlg.fnSetField(IDC_ITEM_FIELD2, NumberText(envelope.m_path.fnGetNodeNo()));
    // The string ids must follow m_nType without gaps: type 2 uses IDS_ENVELOPE_METHOD0 + 2.
    dlg.fnSetField(IDC_ITEM_FIELD3, VxString(IDS_ENVELOPE_METHOD0 + static_cast<UINT>(envelope.m_nType)));
    return RunItemDialog(dlg);
}

// The callback EditStyleItem hands to the style dialog, which uses it to save a style as a new
// item. Failures show their message here and return 0.
int AddStyleFromDialog(int, CStyleItem* pStyle, CWnd*) {
    std::unique_ptr<CZItem> item(NewLibraryItem(HW_ITEMTYPE_VX));
    if (!item || !pStyle) {
        // Error 1001 is recorded only when the item could not be created; a null style shows
        // whatever error was recorded last.
        if (!item)
            c32SetDLLErrInfo(nullptr, 1001, 2, kLibItemModule, kFnAddFromDialog, 0);
        ShowLastError();
        return 0;
    }
    if (!FillStyleItem(*pStyle, item.get())) {
        ShowLastError();
        return 0;
    }
    item->GetAttrib() = kAttribFromDialog;
    const unsigned long g = VxLibraryGallery(HW_ITEMTYPE_VX);
    // Until here the unique_ptr deletes the item on each early return; release() passes it on to
    // the host.
    AddItemToHW(g, GetCurrentFolder(g), item.release(), nullptr, 1, nullptr);
    return 1;
}
