/*
 * Runs the gallery's folder tree and keeps three things in step: the CZFolder objects, the tree
 * items that carry pointers to them as item data, and the gallery file. A selection travels
 * through OnSelChanged to the gallery, the document, the splitter and the other views. Menu
 * commands, keys and drops mostly end in RunFolderCommand, which works on the selected item and
 * saves afterwards. m_hWorking is the item being worked on, and nearly every selection change
 * overwrites it. While m_bHover is set, OnSelChanged makes no folder current, so it must be
 * cleared after each drag or rebuild.
 */
#include "gallery/windows/CZTreeView.h"

#include <cstring>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CZItemView.h"
#include "gallery/windows/CzListView.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/WindowHelpers.h"
#include "gallery/windows/HWState.h"
#include "gallery/windows/GalleryFileDlg.h"
#include "gallery/windows/ItemTransfer.h"
#include "gallery/core/ItemTypes.h"

namespace {

// These codes go first in CallGlobalProc. The next two arguments change with the code: a rename
// passes the old and new path, a creation passes the parent and the new folder.
constexpr unsigned long kCodeFolderMenu = 0x80;
constexpr unsigned long kCodeFolderCreated = 0x4000;
constexpr unsigned long kCodeFolderRenamed = 0x10000004;
constexpr unsigned long kCodeFolderDeleting = 0x10000010;
constexpr unsigned long kCodeHostFolderCommand = 0x80000;
// A new folder starts with these rights and takes over kUnnamedBit from its parent. With the bit
// set in the parent, 0x9DAE7 becomes 0xBDAE7.
constexpr DWORD kNewFolderTrusty = 0x9DAE7;
constexpr DWORD kUnnamedBit = 0x20000;

} // namespace

IMPLEMENT_DYNCREATE(CZTreeView, CTreeView)

BEGIN_MESSAGE_MAP(CZTreeView, CTreeView)
ON_WM_CREATE()
ON_WM_SYSCOLORCHANGE()
ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, OnSelChanged)
ON_NOTIFY_REFLECT(TVN_BEGINLABELEDITA, OnBeginLabelEdit)
ON_NOTIFY_REFLECT(TVN_ENDLABELEDITA, OnEndLabelEdit)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRightClick)
ON_NOTIFY_REFLECT(TVN_KEYDOWN, OnTreeKeyDown)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDINGA, OnItemExpanding)
ON_MESSAGE(HW_MSG_FOLDER_AT_POINT, OnFolderAtPoint)
ON_COMMAND_RANGE(ID_HW_FOLDER_CREATE, ID_HW_FOLDER_CREATE, OnFolderCommand)
ON_COMMAND_RANGE(ID_HW_FOLDER_DELETE, ID_HW_FOLDER_DELETE, OnFolderCommand)
ON_COMMAND_RANGE(ID_HW_DELETE, ID_HW_DELETE, OnFolderCommand)
ON_COMMAND(ID_HW_FOLDER_RENAME, OnRename)
ON_COMMAND(ID_HW_MENU, OnMenu)
ON_COMMAND_RANGE(ID_HW_SEARCH, ID_HW_SORT, OnForwardPost)
ON_COMMAND_RANGE(ID_HW_PROPERTIES, ID_HW_PREFERENCES, OnForwardSend)
ON_COMMAND_RANGE(ID_HW_FOLDER_PROPERTIES, ID_HW_FOLDER_PROPERTIES, OnForwardSend)
ON_COMMAND_RANGE(ID_HW_IMPORT_VIDEO, ID_HW_IMPORT_IMAGE, OnImport)
ON_COMMAND_RANGE(ID_HW_HOST_FOLDER_FIRST, ID_HW_HOST_FOLDER_LAST, OnHostFolderCommand)
ON_COMMAND_RANGE(ID_HW_ADOPT_FIRST, ID_HW_ADOPT_FIRST + 31, OnFlagCommand)
ON_COMMAND_RANGE(ID_HW_TRUSTY_FIRST, ID_HW_TRUSTY_FIRST + 15, OnFlagCommand)
ON_COMMAND_RANGE(ID_HW_DROP_COPY, ID_HW_DROP_MOVE_AFTER, OnTransfer)
ON_COMMAND_RANGE(ID_HW_FOLDER_COPY, ID_HW_FOLDER_PASTE, OnClipboard)
ON_NOTIFY_REFLECT(TVN_BEGINDRAGA, OnBeginDrag)
ON_NOTIFY_REFLECT(TVN_BEGINRDRAGA, OnBeginRightDrag)
ON_WM_CANCELMODE()
ON_COMMAND(ID_HW_FOLDER_SAVE, OnSaveFolder)
ON_COMMAND(ID_HW_FOLDER_LOAD, OnLoadFolder)
END_MESSAGE_MAP()

CZTreeView::CZTreeView() {
    // Holds the header of item data dragged over the tree. OnDragEnter fills it, OnDragOver reads
    // it, and the destructor frees it.
    m_pHeaderFolder = new CZFolder;
}

CZTreeView::~CZTreeView() {
    delete m_pHeaderFolder;
    delete m_pDragImage;
}

CZGalleryDoc* CZTreeView::GetGalleryDocument() const {
    return static_cast<CZGalleryDoc*>(m_pDocument);
}

BOOL CZTreeView::PreCreateWindow(CREATESTRUCT& cs) {
    // TVS_EDITLABELS is what lets EditLabel work, and TVS_SHOWSELALWAYS keeps the current folder
    // marked while the item pane has the focus.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS | WS_BORDER;
    return CTreeView::PreCreateWindow(cs);
}

int CZTreeView::OnCreate(LPCREATESTRUCT lpcs) {
    // While this is set, OnSelChanged does not call the splitter. Both ways out of the function
    // clear it again.
    m_bCreating = TRUE;
    if (CTreeView::OnCreate(lpcs) == -1) {
        m_bCreating = FALSE;
        return -1;
    }
    // The folder bitmap lies in the gallery's own module, so the resource handle points there just
    // for this load and is then put back for the rest of the program.
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(GetGalleryModule());
    m_glyphs.Create(IDB_HW_FOLDERS, 16, 0, RGB(255, 0, 255));
    AfxSetResourceHandle(old);
    m_glyphs.SetBkColor(::GetSysColor(COLOR_WINDOW));
    GetTreeCtrl().SetImageList(&m_glyphs, TVSIL_NORMAL);
    // Registering needs an existing window, so it follows the base OnCreate. Without it the view
    // gets none of the OnDrag calls or OnDrop.
    m_dropTarget.Register(this);
    m_bCreating = FALSE;
    return 0;
}

void CZTreeView::OnSysColorChange() {
    CTreeView::OnSysColorChange();
    // The image list keeps the background colour it was given, so a change of system colours has
    // to be passed on by hand.
    m_glyphs.SetBkColor(::GetSysColor(COLOR_WINDOW));
}

void CZTreeView::OnInitialUpdate() {
    CTreeView::OnInitialUpdate();
    // The base call sends OnUpdate with hint 0, which ends in its default case, so the first fill
    // must be asked for here.
    Rebuild();
}

// The hint selects the work. Hints 1 and 0x200 have the gallery window select the current gallery
// before the rebuild. Hint 2, which OnSelChanged sends to all views, falls to the default here, so
// a selection does not rebuild the tree it was made in.
void CZTreeView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
    if (!GetParentFrame())
        return;
    CHoardWnd* w = GetHWState().window;
    switch (lHint) {
    case 1:
        if (w)
            w->SelectCurrentGallery();
        Rebuild();
        break;
    case 0x40:
        Rebuild();
        GetParentFrame()->SetActiveView(this);
        break;
    case 0x200: {
        if (w)
            w->SelectCurrentGallery();
        Rebuild();
        // With this hint pHint is no object but an item position stored in the pointer. After the
        // rebuild that position is brought into view in whichever item pane is shown.
        int position = static_cast<int>(reinterpret_cast<INT_PTR>(pHint));
        CWnd* pane = w ? w->GetItemPane() : nullptr;
        if (pane) {
            pane->SetFocus();
            if (pane->IsKindOf(RUNTIME_CLASS(CZItemView)))
                static_cast<CZItemView*>(pane)->EnsureVisible(position, TRUE);
            else if (pane->IsKindOf(RUNTIME_CLASS(CzListView))) {
                auto* list = static_cast<CzListView*>(pane);
                // An open label edit is ended before the selection moves to another row.
                list->EndLabelEdit();
                list->SelectOnlyRange(position, position);
                list->GetListCtrl().EnsureVisible(position, FALSE);
            }
        }
        break;
    }
    case 0x400:
    case 0x1000:
        Rebuild();
        break;
    default:
        break;
    }
}

// Gives the image for an unselected item. Callers add 1 for the selected one, so the bitmap holds
// pairs: 0 and 1 for the root, 2 and 3 for a locked folder, 4 and 5 for other folders.
int CZTreeView::ImageOf(CZFolder* folder, bool root) {
    if (root)
        return 0;
    return IsLockedFolder(folder) ? 2 : 4;
}

// A null item gives a null folder, so callers can pass a failed hit test or an empty selection
// straight in and test the result once.
CZFolder* CZTreeView::FolderOf(HTREEITEM item) const {
    return item ? reinterpret_cast<CZFolder*>(GetTreeCtrl().GetItemData(item)) : nullptr;
}

// Searches depth first: each item is compared before its children, and its children before its
// next sibling. `from` itself is not compared. With null the search starts at the root items.
HTREEITEM CZTreeView::FindItem(CZFolder* folder, HTREEITEM from) const {
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM h = from ? tree.GetChildItem(from) : tree.GetRootItem(); h;
         h = tree.GetNextSiblingItem(h)) {
        if (FolderOf(h) == folder)
            return h;
        if (HTREEITEM inner = FindItem(folder, h))
            return inner;
    }
    return nullptr;
}

// Adds an item for each subfolder in list order and descends into it at once. The item of `wanted`
// is left in m_hWorking. Transfer and OnLoadFolder pass null, which matches no folder and leaves
// m_hWorking alone.
void CZTreeView::Fill(HTREEITEM item, CZFolder* folder, CZFolder* wanted) {
    CZFolderList* list = folder ? folder->GetFolderList() : nullptr;
    if (!list)
        return;
    CTreeCtrl& tree = GetTreeCtrl();
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        CZFolder* sub = list->GetNext(pos);
        int image = ImageOf(sub, false);
        HTREEITEM child = tree.InsertItem(sub->GetFolderName(), image, image + 1, item, TVI_LAST);
        tree.SetItemData(child, reinterpret_cast<DWORD_PTR>(sub));
        if (sub == wanted)
            m_hWorking = child;
        Fill(child, sub, wanted);
    }
}

void CZTreeView::Rebuild() {
    CTreeCtrl& tree = GetTreeCtrl();
    // Emptying the tree can send selection changes. With m_bHover set, OnSelChanged returns before
    // it makes any of the vanishing items' folders current.
    m_bHover = TRUE;
    tree.DeleteAllItems();
    m_bHover = FALSE;
    m_hRoot = nullptr;
    m_hWorking = nullptr;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    if (!g)
        return;
    m_hRoot = tree.InsertItem(g->GetFolderName(), 0, 1, TVI_ROOT, TVI_LAST);
    // The gallery is cast to CZFolder before it is stored, because FolderOf reads the item data
    // back as a CZFolder pointer and a base class pointer need not have the same address.
    tree.SetItemData(m_hRoot, reinterpret_cast<DWORD_PTR>(static_cast<CZFolder*>(g)));
    // The remembered path is turned into the current folder before the fill, so that Fill can
    // recognise that folder's item as it goes by.
    if (!g->GetActiveFolderPath().IsEmpty())
        g->SetCurrentFolderByPath(g->GetActiveFolderPath());
    CZFolder* current = g->GetCurrentFolder();
    Fill(m_hRoot, g, current);
    // No item matched, for instance because the gallery itself is the current folder, so the root
    // is selected.
    if (!m_hWorking)
        m_hWorking = m_hRoot;
    HTREEITEM select = m_hWorking;
    // Selecting an item that is already selected sends no notification. The handler is then called
    // directly, so that the gallery, document and views still learn the folder.
    if (tree.GetSelectedItem() == select) {
        LRESULT r = 0;
        NMTREEVIEWA nm{};
        nm.itemNew.hItem = select;
        OnSelChanged(&nm.hdr, &r);
    } else {
        tree.SelectItem(select);
    }
    // Selecting a subfolder makes the control open its parents by itself. A selected root stays
    // closed unless it is expanded here.
    if (m_hWorking == m_hRoot)
        tree.Expand(m_hRoot, TVE_EXPAND);
    Invalidate();
    UpdateWindow();
    FolderAddedFlag() = FALSE;
}

void CZTreeView::OnSelChanged(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // The working item follows the selection even while m_bHover is set; the test below holds back
    // just the change of current folder.
    m_hWorking = GetTreeCtrl().GetSelectedItem();
    if (!m_hWorking || m_bHover)
        return;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    CZFolder* folder = FolderOf(m_hWorking);
    if (!g || !folder)
        return;
    // The gallery and the document learn the folder before the splitter and the views are told, so
    // whatever those read from them is already the new folder.
    g->SetCurrentFolder(folder, TRUE);
    doc->SetCurrentFolder(folder);
    if (!m_bCreating)
        if (CHoardWnd* w = GetHWState().window)
            w->m_wndSplitter.FolderChanged(folder);
    doc->UpdateAllViews(nullptr, 2, nullptr);
}

CString CZTreeView::UniqueName(CZFolder* placed, const CString& wanted) {
    // The number goes on the base, not on the last candidate: with "Plants" and "Plants1" refused
    // the next try is "Plants2". A name of 259 characters is cut to 257, so one or two digits
    // still fit within 259. `placed` is the folder being named, and callers attach it to its
    // parent first so that the check is made in its new place.
    CString base = wanted.GetLength() >= 259 ? wanted.Left(wanted.GetLength() - 2) : wanted;
    CString candidate = wanted;
    for (int n = 1; !placed->IsFolderNameValid(candidate); ++n)
        candidate.Format("%s%d", static_cast<LPCSTR>(base), n);
    return candidate;
}

void CZTreeView::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMTVDISPINFOA*>(pNMHDR);
    // A result of 1 refuses the edit. This is the one place where the rename right is checked, so
    // it also covers edits started by OnRename and CreateFolder.
    CZFolder* folder = FolderOf(info->item.hItem);
    *pResult = (folder && (folder->GetTrusty() & HW_TRUSTY_RENAME_FOLDER)) ? 0 : 1;
    if (*pResult == 0)
        if (CEdit* edit = GetTreeCtrl().GetEditControl())
            edit->LimitText(259);
}

void CZTreeView::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMTVDISPINFOA*>(pNMHDR);
    *pResult = 0;
    if (!info->item.pszText) // cancelled: the old name stays
        return;
    CZFolder* folder = FolderOf(info->item.hItem);
    if (!folder)
        return;
    CString text = info->item.pszText;
    // An invalid name leaves the result at 0, so the control keeps the old label, and the edit box
    // is given the old name back.
    if (!folder->IsFolderNameValid(text)) {
        if (CEdit* edit = GetTreeCtrl().GetEditControl())
            edit->SetWindowText(folder->GetFolderName());
        return;
    }
    *pResult = 1;
    if (std::strcmp(text, folder->GetFolderName()) != 0) {
        // The path is built from folder names, so the old one must be taken before the name
        // changes. The global procedure then gets both, after the gallery has been saved.
        CString oldPath = GenerateFolderPath2(folder);
        folder->GetFolderName() = text;
        folder->SetModified(1);
        CZGalleryDoc* doc = GetGalleryDocument();
        if (doc && doc->GetCurrentGallery())
            SaveGalleryFile(doc->GetCurrentGallery(), nullptr);
        CString newPath = GenerateFolderPath2(folder);
        CallGlobalProc(kCodeFolderRenamed, reinterpret_cast<unsigned long>(static_cast<LPCSTR>(oldPath)),
                       reinterpret_cast<long>(static_cast<LPCSTR>(newPath)), nullptr);
    }
}

void CZTreeView::OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMTREEVIEWA*>(pNMHDR);
    *pResult = 0;
    // A result of 1 refuses the change. While the root is the selected item collapsing is refused;
    // expanding still works.
    if (GetTreeCtrl().GetSelectedItem() == m_hRoot && m_hRoot && (info->action & TVE_COLLAPSE))
        *pResult = 1;
}

void CZTreeView::OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    // The key takes the same way as the menu command, with the same check of rights and the same
    // question.
    if (reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey == VK_DELETE)
        RunFolderCommand(ID_HW_FOLDER_DELETE);
}

void CZTreeView::OnRightClick(NMHDR*, LRESULT* pResult) {
    *pResult = 1;
    // The notification carries no position, so the point is read from the cursor: in screen
    // coordinates for the menu, in client coordinates for the hit test.
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    ScreenToClient(&client);
    HTREEITEM hit = GetTreeCtrl().HitTest(client);
    m_hWorking = hit;
    if (CZFolder* folder = FolderOf(hit))
        ShowFolderMenu(screen, folder);
    // TrackPopupMenu posts the chosen command, so its handler runs after this selection. Handlers
    // that read the selected item therefore act on the folder that was clicked, not on the one
    // selected before.
    if (hit)
        GetTreeCtrl().SelectItem(hit);
}

void CZTreeView::AppendFlagMenus(CMenu* popup, CZFolder* folder) {
    if (!GetLiveSettings().m_nEnableModifyMenu)
        return;
    CMenu adopt, trusty;
    adopt.CreatePopupMenu();
    trusty.CreatePopupMenu();
    // Entry i of each menu stands for entry i of its table and has the id first + i, which
    // ToggleFlag turns back into the index. The counts 32 and 16 match the ranges in the message
    // map, so a longer table needs both changed.
    for (int i = 0; i < 32; ++i)
        adopt.AppendMenu(MF_STRING | ((folder->GetAdopt() & g_hwItemTypes[i].bit) ? MF_CHECKED : 0),
                         ID_HW_ADOPT_FIRST + i, g_hwItemTypes[i].name);
    for (int i = 0; i < 16; ++i)
        trusty.AppendMenu(MF_STRING | ((folder->GetTrusty() & g_hwTrustyBits[i].bit) ? MF_CHECKED : 0),
                          ID_HW_TRUSTY_FIRST + i, g_hwTrustyBits[i].name);
    // Detach hands the menu handle over to the popup, which destroys it along with itself.
    // Otherwise the local CMenu would destroy the submenu when this function returns.
    popup->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(adopt.Detach()), "Adopt type");
    popup->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(trusty.Detach()), "Trusty type");
}

void CZTreeView::ShowFolderMenu(CPoint at, CZFolder* folder) {
    CMenu menu;
    if (!gallery::LoadGalleryMenu(menu, IDR_HW_FOLDER_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    auto enable = [popup](UINT id, bool on) { gallery::EnableEntry(popup, id, on); };
    DWORD t = folder->GetTrusty();
    enable(ID_HW_FOLDER_CREATE, t & HW_TRUSTY_ADD_FOLDER);
    enable(ID_HW_FOLDER_RENAME, t & HW_TRUSTY_RENAME_FOLDER);
    enable(ID_HW_FOLDER_DELETE, t & HW_TRUSTY_DELETE_FOLDER);
    enable(ID_HW_FOLDER_COPY, t & HW_TRUSTY_COPY_FOLDER);
    enable(ID_HW_FOLDER_PASTE, CanPasteClipboardFolder(folder) != 0);
    enable(ID_HW_FOLDER_SAVE, t & HW_TRUSTY_SAVE);
    enable(ID_HW_FOLDER_LOAD, t & HW_TRUSTY_LOAD);
    // The global procedure gets the popup after the entries are set and before it is shown, so its
    // own changes to the menu are not overwritten by the calls above.
    CallGlobalProc(kCodeFolderMenu, reinterpret_cast<unsigned long>(popup), reinterpret_cast<long>(folder),
                   nullptr);
    AppendFlagMenus(popup, folder);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void CZTreeView::OnMenu() {
    if (CzListView* list = GetHWState().listView)
        list->EndLabelEdit();
    CZFolder* folder = FolderOf(m_hWorking);
    CHoardWnd* w = GetHWState().window;
    if (!folder || !w)
        return;
    CMenu menu;
    if (!gallery::LoadGalleryMenu(menu, IDR_HW_ITEM_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    auto enable = [popup](UINT id, bool on) { gallery::EnableEntry(popup, id, on); };
    enable(ID_HW_DELETE, folder->GetTrusty() & HW_TRUSTY_DELETE_FOLDER);
    // The working object is a folder, so the entries that act on a single item are turned off.
    enable(ID_HW_ITEM_EDIT, false);
    enable(ID_HW_PROPERTIES, false);
    enable(ID_HW_RENAME, false);
    CWnd* pane = w->GetItemPane();
    enable(ID_HW_SORT, !(pane && pane->IsKindOf(RUNTIME_CLASS(CzListView))));
    // Each removal moves the later entries up one place, so position 5 four times takes out the
    // entries that stood at 5, 6, 7 and 8.
    for (int k = 0; k < 4; ++k)
        popup->RemoveMenu(5, MF_BYPOSITION);
    AppendFlagMenus(popup, folder);
    CPoint at = w->MenuButtonPoint();
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void CZTreeView::OnFolderCommand(UINT nID) {
    RunFolderCommand(nID);
}

// The common way for creating, deleting and transferring folders. It works on the selected item
// and saves the gallery at the end, unless a deletion was refused. Create and transfer commands
// save in any case, even when they found nothing to do.
void CZTreeView::RunFolderCommand(UINT nID) {
    CWaitCursor wait;
    CTreeCtrl& tree = GetTreeCtrl();
    m_hWorking = tree.GetSelectedItem();
    if (!m_hWorking)
        return;
    CZGalleryDoc* doc = GetGalleryDocument();
    bool save = true;
    if (nID == ID_HW_FOLDER_CREATE) {
        CreateFolder();
    } else if (nID >= ID_HW_DROP_COPY && nID <= ID_HW_DROP_MOVE_AFTER) {
        Transfer(nID);
    } else {
        CZFolder* folder = FolderOf(m_hWorking);
        if (!tree.GetParentItem(m_hWorking) || !folder || !(folder->GetTrusty() & HW_TRUSTY_DELETE_FOLDER)) {
            save = false; // the root is never deleted
        } else {
            CString question = GalleryString(IDS_HW_DELETE_FOLDER);
            int answer = gallery::GalleryBox(question, MB_OKCANCEL);
            // The message box took the activation, so it is given back to the gallery window
            // whatever the answer was.
            if (CHoardWnd* w = GetHWState().window)
                w->SetActiveWindow();
            if (answer != IDOK)
                save = false;
            else {
                // The other views are told while the folder still exists, because DeleteFolder
                // frees it. Transfer sends the same hint before it deletes the source of a move.
                doc->UpdateAllViews(this, 0x100, nullptr);
                CString path = GenerateFolderPath2(folder);
                // If a global procedure is set, it can forbid the deletion by returning 0. It gets
                // the path and the folder, both still valid at this point.
                if (GetGlobalProc() &&
                    CallGlobalProc(kCodeFolderDeleting,
                                   reinterpret_cast<unsigned long>(static_cast<LPCSTR>(path)),
                                   reinterpret_cast<long>(folder), nullptr) == 0)
                    save = false;
                else
                    DeleteFolder();
            }
        }
    }
    // The drag is over, and after a move or a deletion the handle could name an item that is gone.
    m_hDragSource = nullptr;
    if (save && doc && doc->GetCurrentGallery())
        SaveGalleryFile(doc->GetCurrentGallery(), nullptr);
}

void CZTreeView::CreateFolder() {
    CZFolder* parent = FolderOf(m_hWorking);
    if (!parent)
        return;
    DWORD trusty = kNewFolderTrusty | (parent->GetTrusty() & kUnnamedBit);
    auto* folder = new CZFolder(GalleryString(IDS_HW_NEW_FOLDER), trusty, parent->GetAdopt(), 0);
    // The folder is attached before it is named, since UniqueName checks the name from the
    // folder's place under its parent.
    parent->AddFolder(folder, TRUE);
    folder->GetFolderName() = UniqueName(folder, folder->GetFolderName());
    // The global procedure sees the folder with its final default name, before the folder has a
    // tree item.
    CallGlobalProc(kCodeFolderCreated, reinterpret_cast<unsigned long>(parent),
                   reinterpret_cast<long>(folder), nullptr);
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM item = tree.InsertItem(folder->GetFolderName(), 4, 5, m_hWorking, TVI_LAST);
    tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(folder));
    // Selecting the item makes the new folder current through OnSelChanged. The label is then
    // opened for typing, and a changed name is saved separately by OnEndLabelEdit.
    tree.SelectItem(item);
    tree.EditLabel(item);
}

void CZTreeView::DeleteFolder() {
    CTreeCtrl& tree = GetTreeCtrl();
    // Both parents are read first: after the deletion neither the folder nor its tree item can be
    // asked for them.
    HTREEITEM parentItem = tree.GetParentItem(m_hWorking);
    CZFolder* folder = FolderOf(m_hWorking);
    CZFolder* parent = folder->GetParent();
    folder->RemoveSubFolder();
    folder->DetachParent();
    delete folder;
    // The gallery may still have the deleted folder as its current one, so that is cleared. The
    // root is reached through the parent, because the folder itself is already gone.
    if (parent)
        if (auto* top = static_cast<CZGallery*>(parent->GetRoot()))
            top->SetCurrentFolderNull();
    tree.DeleteItem(m_hWorking);
    // Deleting the selected item makes the control select another, and OnSelChanged then
    // overwrites m_hWorking. It is set again from the handle saved at the start.
    m_hWorking = parentItem;
    tree.SelectItem(parentItem);
}

void CZTreeView::OnRename() {
    // Whether the folder may be renamed is decided in OnBeginLabelEdit, not here.
    if (HTREEITEM item = GetTreeCtrl().GetSelectedItem())
        GetTreeCtrl().EditLabel(item);
}

void CZTreeView::OnFlagCommand(UINT nID) {
    ToggleFlag(nID);
}

// A toggled word is marked and written at once, as every other folder
// change is; otherwise it would be lost unless something else saved.
void CZTreeView::ToggleFlag(UINT command) {
    CWaitCursor wait;
    m_hWorking = GetTreeCtrl().GetSelectedItem();
    CZFolder* folder = FolderOf(m_hWorking);
    if (!folder)
        return;
    // One comparison tells the two command ranges apart, so the trusty ids must all lie above the
    // adopt ids. The bit is flipped, which unchecks a checked entry and checks an unchecked one.
    if (command >= ID_HW_TRUSTY_FIRST)
        folder->GetTrusty() ^= g_hwTrustyBits[command - ID_HW_TRUSTY_FIRST].bit;
    else
        folder->GetAdopt() ^= g_hwItemTypes[command - ID_HW_ADOPT_FIRST].bit;
    folder->SetModified(1);
    CZGalleryDoc* doc = GetGalleryDocument();
    if (doc && doc->GetCurrentGallery())
        SaveGalleryFile(doc->GetCurrentGallery(), nullptr);
}

void CZTreeView::OnForwardPost(UINT nID) {
    if (CHoardWnd* w = GetHWState().window)
        if (CWnd* pane = w->GetItemPane())
            pane->PostMessage(WM_COMMAND, nID, 0);
}

void CZTreeView::OnForwardSend(UINT nID) {
    // The preferences stay closed while the search dialog is open; the other commands in this
    // handler are still passed on.
    if (nID == ID_HW_PREFERENCES && GetHWState().searchDialog)
        return;
    if (CHoardWnd* w = GetHWState().window)
        if (CWnd* pane = w->GetItemPane())
            pane->SendMessage(WM_COMMAND, nID, 0);
}

void CZTreeView::OnImport(UINT nID) {
    gallery::RunImportCommand(nID);
}

void CZTreeView::OnHostFolderCommand(UINT nID) {
    CWaitCursor wait;
    m_hWorking = GetTreeCtrl().GetSelectedItem();
    // The command id is passed on unchanged, so the global procedure can tell the entries of the
    // range apart.
    if (CZFolder* folder = FolderOf(m_hWorking))
        CallGlobalProc(kCodeHostFolderCommand, nID, reinterpret_cast<long>(folder), nullptr);
}

LRESULT CZTreeView::OnFolderAtPoint(WPARAM, LPARAM lParam) {
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    UINT flags = 0;
    HTREEITEM hit = GetTreeCtrl().HitTest(pt, &flags);
    m_hWorking = hit;
    // A hit counts when one of the flags in the mask is set, the same test BeginFolderDrag uses.
    // Anything else clears the selection and gives 0.
    if (hit && flags && (flags & 0x46)) {
        GetTreeCtrl().SelectItem(hit);
        CZFolder* folder = FolderOf(hit);
        return folder && lParam ? GenerateFolderPath(folder, reinterpret_cast<char*>(lParam)) : 0;
    }
    GetTreeCtrl().SelectItem(nullptr);
    return 0;
}

// Drops on the tree: folders dragged inside it, item data from the item
// views, and files from the desktop.

DROPEFFECT CZTreeView::FolderDragEffect(CZFolder* source, CZFolder* target, DWORD keys, BOOL rightDrag) {
    if (!source || !target)
        return DROPEFFECT_NONE;
    // A right drag is shown as a move over any folder, because the real choice is made later in
    // the drop menu, where ShowDropMenu checks the rights.
    if (rightDrag)
        return DROPEFFECT_MOVE;
    if (!target->CanMatchAdopt(source->GetAdopt()))
        return DROPEFFECT_NONE;
    // Later tests override earlier ones. Ctrl gives a copy, Ctrl with Shift a move, and a source
    // without HW_TRUSTY_DELETE_ITEM turns that move back into a copy. A right missing on the
    // target, or the copy right missing on the source, then cancels the drop altogether.
    DROPEFFECT effect = DROPEFFECT_NONE;
    if (keys & MK_CONTROL)
        effect = DROPEFFECT_COPY;
    if (keys & MK_SHIFT)
        effect = DROPEFFECT_MOVE;
    if (!(source->GetTrusty() & HW_TRUSTY_DELETE_ITEM))
        effect = DROPEFFECT_COPY;
    if (!(target->GetTrusty() & HW_TRUSTY_ADD_ITEM))
        return DROPEFFECT_NONE;
    if (!(source->GetTrusty() & HW_TRUSTY_COPY_FOLDER))
        return DROPEFFECT_NONE;
    return effect;
}

DROPEFFECT CZTreeView::ItemDragEffect(CZFolder& header, CZFolder* target, DWORD keys) {
    // The folder name in the header is used as a mark of origin: data whose header does not bear
    // this application's name is refused before any rights are compared.
    if (!target || header.GetFolderName() != gallery::ApplicationName() ||
        !target->CanMatchAdopt(header.GetAdopt()))
        return DROPEFFECT_NONE;
    // The same order of tests as in FolderDragEffect, with the rights of the dragged items taken
    // from their header.
    DROPEFFECT effect = DROPEFFECT_NONE;
    if (keys & MK_CONTROL)
        effect = DROPEFFECT_COPY;
    if (keys & MK_SHIFT)
        effect = DROPEFFECT_MOVE;
    if (!(header.GetTrusty() & HW_TRUSTY_DELETE_ITEM))
        effect = DROPEFFECT_COPY;
    if (!(target->GetTrusty() & HW_TRUSTY_ADD_ITEM))
        return DROPEFFECT_NONE;
    return effect;
}

DROPEFFECT CZTreeView::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    // Stays set for the whole drag, so that selection changes during it make no folder current.
    // OnDragLeave, OnDrop and OnCancelMode clear it.
    m_bHover = TRUE;
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CImageList::DragMove(point);
    if (HTREEITEM hit = GetTreeCtrl().HitTest(point))
        ShowDropTarget(hit);
    // The header is read once on entry, since OnDragOver runs again for every move of the pointer.
    // The header format is preferred, and the record format serves when it is absent.
    if (pDataObject->IsDataAvailable(formats.header))
        GetClipBoardDataHeader(m_pHeaderFolder, pDataObject, formats.header);
    else if (pDataObject->IsDataAvailable(formats.record))
        GetClipBoardDataHeader(m_pHeaderFolder, pDataObject, formats.record);
    else if (!pDataObject->IsDataAvailable(CF_HDROP))
        return DROPEFFECT_NONE;
    return OnDragOver(pDataObject, dwKeyState, point);
}

DROPEFFECT CZTreeView::OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CTreeCtrl& tree = GetTreeCtrl();
    CImageList::DragMove(point);
    HTREEITEM hit = tree.HitTest(point);
    if (!hit)
        return DROPEFFECT_NONE;
    m_hWorking = hit;
    ShowDropTarget(hit);
    CZFolder* target = FolderOf(hit);
    // Tested before the data formats, because a folder drag from this tree also announces the
    // record format and would otherwise be judged as dragged items.
    if (m_bInternalDrag)
        return FolderDragEffect(FolderOf(m_hDragSource), target, dwKeyState, m_bRightDrag);
    if (pDataObject->IsDataAvailable(formats.header) || pDataObject->IsDataAvailable(formats.record))
        return ItemDragEffect(*m_pHeaderFolder, target, dwKeyState);
    // Files are accepted by a folder that adopts file paths, and always as a copy.
    if (pDataObject->IsDataAvailable(CF_HDROP))
        return target && (target->GetAdopt() & HW_ITEMTYPE_FILEPATH) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return DROPEFFECT_NONE;
}

void CZTreeView::OnDragLeave() {
    m_bHover = FALSE;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    CImageList::DragMove(cursor);
    CImageList::DragShowNolock(FALSE);
    GetTreeCtrl().SelectDropTarget(nullptr);
    CTreeView::OnDragLeave();
}

BOOL CZTreeView::OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint) {
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CTreeCtrl& tree = GetTreeCtrl();
    CImageList::DragShowNolock(FALSE);
    ReleaseDragImage();
    // The highlighted item is the target the user saw, so it is read before the highlight is
    // removed.
    m_hDropTarget = tree.GetDropHilightItem();
    tree.SelectDropTarget(nullptr);
    // m_bHover is still set here, so OnSelChanged just notes the item. The branches for items and
    // files below set the current folder themselves.
    if (m_hDropTarget)
        tree.SelectItem(m_hDropTarget);
    m_hWorking = m_hDropTarget;
    if (m_bInternalDrag) {
        m_bHover = FALSE;
        if (m_bRightDrag) {
            // The menu posts its command, which reaches Transfer after this function has returned.
            // m_hDragSource and m_hDropTarget therefore have to stay set, although the drag flags
            // are cleared below.
            if (FolderOf(m_hDragSource) && FolderOf(m_hDropTarget))
                ShowDropMenu();
        } else if (dropEffect == DROPEFFECT_COPY) {
            RunFolderCommand(ID_HW_DROP_COPY);
        } else if (dropEffect == DROPEFFECT_MOVE) {
            RunFolderCommand(ID_HW_DROP_MOVE);
        }
        m_bInternalDrag = FALSE;
        m_bRightDrag = FALSE;
        return TRUE;
    }
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* target = FolderOf(m_hDropTarget);
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    if (!target || !g) {
        m_bHover = FALSE;
        return FALSE;
    }
    if (pDataObject->IsDataAvailable(formats.full) || pDataObject->IsDataAvailable(formats.record)) {
        CWaitCursor wait;
        // Full data is preferred to the plain record when both are offered, and the format chosen
        // also decides the mode passed to ReadItemRecord.
        bool full = pDataObject->IsDataAvailable(formats.full) != FALSE;
        CZFolder record;
        bool ok =
            gallery::ReadItemRecord(pDataObject, full ? formats.full : formats.record, full ? 3 : 1, record);
        m_bHover = FALSE;
        if (!ok)
            return FALSE;
        g->SetCurrentFolder(target, FALSE);
        doc->SetCurrentFolder(target);
        if (!record.GetItemArray() || record.GetItemArray()->GetSize() == 0)
            return FALSE;
        int n = gallery::TakeItems(record, target);
        // The folder is saved and the views updated before the selection, so that the pane already
        // knows the new items when they are selected.
        SaveGalleryFile(g, target);
        doc->UpdateViews(0x20);
        SelectLastInPane(target, n);
        return TRUE;
    }
    if (pDataObject->IsDataAvailable(CF_HDROP)) {
        CWaitCursor wait;
        g->SetCurrentFolder(target, TRUE);
        doc->SetCurrentFolder(target);
        int n = gallery::AddDroppedFiles(target, pDataObject);
        doc->UpdateViews(0x20);
        SelectLastInPane(target, n);
        m_bHover = FALSE;
        return FALSE;
    }
    m_bHover = FALSE;
    return FALSE;
}

void CZTreeView::SelectLastInPane(CZFolder* target, int n) {
    CHoardWnd* w = GetHWState().window;
    CWnd* pane = w ? w->GetItemPane() : nullptr;
    int count = target->GetItemArray() ? static_cast<int>(target->GetItemArray()->GetSize()) : 0;
    // New items stand at the end of the array: with 10 items of which 3 are new, rows 7 to 9 are
    // selected. Without a pane, without new items, or with fewer items than n, the selection stays
    // as it is.
    if (!pane || n <= 0 || count < n)
        return;
    if (pane->IsKindOf(RUNTIME_CLASS(CZItemView))) {
        auto* v = static_cast<CZItemView*>(pane);
        // The item view is laid out again first, so that the new items have their places before
        // they are selected.
        v->LayoutItems();
        v->SelectRange(count - n, count - 1, TRUE);
    } else if (pane->IsKindOf(RUNTIME_CLASS(CzListView))) {
        static_cast<CzListView*>(pane)->SelectOnlyRange(count - n, count - 1);
    }
}

// Folder transfers (the drop menu's commands), and copy and paste through
// the clipboard gallery.

bool CZTreeView::IsInside(HTREEITEM item, HTREEITEM ancestor) const {
    // Climbs from the item to the root. An item counts as inside itself.
    for (HTREEITEM h = item; h; h = GetTreeCtrl().GetParentItem(h))
        if (h == ancestor)
            return true;
    return false;
}

void CZTreeView::ShowDropMenu() {
    CZFolder* source = FolderOf(m_hDragSource);
    CZFolder* target = FolderOf(m_hDropTarget);
    CMenu menu;
    if (!gallery::LoadGalleryMenu(menu, IDR_HW_DROP_MENU) || !source || !target)
        return;
    CMenu* popup = menu.GetSubMenu(0);
    auto enable = [popup](UINT id, bool on) { gallery::EnableEntry(popup, id, on); };
    // A folder without a parent is the gallery's root. Nothing can be moved into it or placed
    // beside it from this menu, and a locked folder cannot be copied into it.
    bool top = target->GetParent() == nullptr;
    bool fits = target->CanMatchAdopt(source->GetAdopt()) != 0;
    CZFolder* parent = target->GetParent();
    enable(ID_HW_DROP_COPY, (source->GetTrusty() & HW_TRUSTY_COPY_FOLDER) &&
                                (target->GetTrusty() & HW_TRUSTY_ADD_FOLDER) && fits &&
                                !(top && IsLockedFolder(source)));
    enable(ID_HW_DROP_MOVE, !top && (target->GetTrusty() & HW_TRUSTY_ADD_FOLDER) && fits &&
                                (source->GetTrusty() & HW_TRUSTY_DELETE_FOLDER));
    // Before and after put the folder into the target's parent, so the parent's right to add and
    // its adopted types count here, not those of the target.
    bool beside = !top && parent && (parent->GetTrusty() & HW_TRUSTY_ADD_FOLDER) &&
                  parent->CanMatchAdopt(source->GetAdopt()) &&
                  (source->GetTrusty() & HW_TRUSTY_DELETE_FOLDER);
    enable(ID_HW_DROP_MOVE_BEFORE, beside);
    enable(ID_HW_DROP_MOVE_AFTER, beside);
    CPoint at;
    ::GetCursorPos(&at);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void CZTreeView::ShowRenamed(UINT message, const CString& from, const CString& to) {
    CString text = GalleryString(message);
    text.Replace("%1", from);
    text.Replace("%2", to);
    CWnd* main = AfxGetMainWnd();
    // The main window is disabled while the message is up and enabled again afterwards, so no
    // other command can start in the middle of a transfer.
    if (main)
        main->EnableWindow(FALSE);
    gallery::GalleryBox(text, MB_OK, main);
    if (main)
        main->EnableWindow(TRUE);
}

// Rights of a folder that arrives under `target` as a copy: the library's
// defaults, or the target's permission word in every folder below it.
void CZTreeView::GiveRightsOfPlace(CZFolder* arrived, CZFolder* target) {
    if (LibraryRelated(target)) {
        arrived->EnumerateItems(3);
    } else if (target->GetParent()) {
        // The arrived folder takes the word first, then EnumerateItems runs from it. The root's
        // word is not handed down: a target without a parent goes to the last branch.
        arrived->GetTrusty() = target->GetTrusty();
        arrived->EnumerateItems(4);
    } else {
        arrived->EnumerateItems(0);
    }
}

void CZTreeView::Transfer(UINT command) {
    HTREEITEM srcItem = m_hDragSource, targetItem = m_hDropTarget;
    // A folder cannot be dropped on itself or into its own subtree. A move deletes its source at
    // the end, and the copy placed below it would go as well.
    if (!srcItem || !targetItem || srcItem == targetItem || IsInside(targetItem, srcItem))
        return;
    CZFolder* source = FolderOf(srcItem);
    CZFolder* target = FolderOf(targetItem);
    if (!source || !target)
        return;
    // The items are enumerated before the storages are closed. CopyToClipboardGallery and
    // OnSaveFolder do the same before they write a folder out.
    source->EnumerateItems(0);
    source->CloseAllStorage();
    if (CZFolder* root = source->GetFileRoot())
        root->CloseFileStorage();
    // A move is also made as a copy: the complete copy is placed first and the source deleted
    // last, so an early return leaves the source as it was.
    CZFolder* copy = new CZFolder(*source);
    CZFolderAccess::CopyItems(copy, source);
    CZFolderAccess::CopyRecursive(copy, source);
    CZFolder* receiver = target;
    if (command == ID_HW_DROP_COPY || command == ID_HW_DROP_MOVE) {
        target->AddFolder(copy, FALSE);
    } else {
        receiver = target->GetParent();
        if (!receiver) {
            // The copy has no parent yet, so nothing else would free it.
            delete copy;
            return;
        }
        // The last argument gives the side of the target: 1 places the copy after it, 0 before it.
        CZFolderAccess::Insert(receiver, target, copy, command == ID_HW_DROP_MOVE_AFTER ? 1 : 0);
    }
    // A moved folder keeps the rights it had; a copied one gets those of its new place.
    if (command == ID_HW_DROP_COPY)
        GiveRightsOfPlace(copy, target);
    // In a move within one parent the source is still there while the copy is named. A uniqueness
    // check would find it and turn "Plants" into "Plants1", so the check is left out.
    bool keepName = command != ID_HW_DROP_COPY && source->GetParent() == receiver;
    if (!keepName) {
        CString old = copy->GetFolderName();
        copy->GetFolderName() = UniqueName(copy, old);
        if (copy->GetFolderName() != old)
            ShowRenamed(IDS_HW_RENAMED_FOLDER, old, copy->GetFolderName());
    }
    CTreeCtrl& tree = GetTreeCtrl();
    int image = ImageOf(copy, false);
    HTREEITEM item;
    if (command == ID_HW_DROP_COPY || command == ID_HW_DROP_MOVE) {
        item = tree.InsertItem(copy->GetFolderName(), image, image + 1, targetItem, TVI_LAST);
    } else if (command == ID_HW_DROP_MOVE_AFTER) {
        item = tree.InsertItem(copy->GetFolderName(), image, image + 1, tree.GetParentItem(targetItem),
                               targetItem);
    } else {
        // The control can insert after an item but not before one, so the copy goes after the
        // target's previous sibling, or first when the target has none.
        HTREEITEM previous = tree.GetPrevSiblingItem(targetItem);
        item = tree.InsertItem(copy->GetFolderName(), image, image + 1, tree.GetParentItem(targetItem),
                               previous ? previous : TVI_FIRST);
    }
    tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(copy));
    Fill(item, copy, nullptr);
    // The copy is renumbered after it has been attached, since the file root is asked of the copy
    // itself and depends on where it now stands.
    copy->ResetFolderStorageNumber();
    copy->RearrangeStorageNumber(copy->GetFileRoot());
    // A copy ends here, with the source untouched. Selecting the item makes the copy current, and
    // RunFolderCommand saves the gallery.
    if (command == ID_HW_DROP_COPY) {
        tree.SelectItem(item);
        return;
    }
    CZGalleryDoc* doc = GetGalleryDocument();
    if (doc)
        doc->UpdateAllViews(this, 0x100, nullptr);
    CZFolder* oldParent = source->GetParent();
    // The same order as in DeleteFolder: subfolders out, folder detached, then deleted. The old
    // parent was read before, as it is needed to clear the gallery's current folder.
    source->RemoveSubFolder();
    source->DetachParent();
    delete source;
    if (oldParent)
        if (auto* top = static_cast<CZGallery*>(oldParent->GetRoot()))
            top->SetCurrentFolderNull();
    // The item's data now points to a deleted folder. With m_bHover set, OnSelChanged returns
    // before it reads any item data.
    m_bHover = TRUE;
    tree.DeleteItem(srcItem);
    m_bHover = FALSE;
    m_hDragSource = nullptr;
    tree.SelectItem(item);
    // If the deletion had already moved the selection to this item, SelectItem sends no
    // notification, so the current folder is also set directly.
    if (doc && doc->GetCurrentGallery()) {
        doc->GetCurrentGallery()->SetCurrentFolder(copy, TRUE);
        doc->SetCurrentFolder(copy);
    }
}

// After a paste or a load: the gallery is saved, the arrived folder made
// current and the tree built again around it.
void CZTreeView::SaveAndShow(CZFolder* arrived) {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    if (g) {
        SaveGalleryFile(g, nullptr);
        g->SetCurrentFolder(arrived, TRUE);
        // Rebuild picks the current folder from the active path. The path must be made after the
        // arrived folder is current, or the tree would come back at the old place.
        g->GenerateActiveFolderPath();
    }
    if (doc)
        doc->SetCurrentFolder(arrived);
    Rebuild();
}

// A paste or load that failed half-way: the target's storages are closed
// and the arrived folder goes again.
void CZTreeView::DiscardArrived(CZFolder* target, CZFolder* arrived) {
    target->CloseAllStorage();
    // The failure may have come before the folder was attached, and then there is no parent to
    // detach it from.
    if (arrived->GetParent())
        arrived->DetachParent();
    delete arrived;
}

void CZTreeView::CopyToClipboardGallery() {
    CWaitCursor wait;
    CZFolder* folder = FolderOf(m_hWorking);
    CString path = GetClipboardGalleryPath();
    // Copying goes through a gallery file at this path, which PasteFromClipboardGallery opens
    // again. Without a path neither of them does anything.
    if (!folder || path.IsEmpty())
        return;
    folder->EnumerateItems(0);
    folder->CloseAllStorage();
    if (CZFolder* root = folder->GetFileRoot())
        root->CloseFileStorage();
    CZFolderAccess::CreateFile2(folder, path);
}

void CZTreeView::PasteFromClipboardGallery() {
    CWaitCursor wait;
    CZFolder* target = FolderOf(m_hWorking);
    CString path = GetClipboardGalleryPath();
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!target || path.IsEmpty() || !doc)
        return;
    if (auto* top = static_cast<CZGallery*>(target->GetRoot()))
        top->GenerateActiveFolderPath();
    target->CloseStorage(1);
    auto* pasted = new CZFolder;
    try {
        if (!pasted->OpenFile(path, 1)) {
            delete pasted;
            return;
        }
        // The storages are closed and the file path emptied before the folder is attached, so that
        // it no longer refers to the clipboard gallery's file.
        pasted->CloseAllStorage();
        pasted->GetFilePath().Empty();
        target->AddFolder(pasted, FALSE);
        CString old = pasted->GetFolderName();
        // Named after AddFolder, as in CreateFolder, because the check needs the folder's new
        // place. The user is told when the name had to change.
        pasted->GetFolderName() = UniqueName(pasted, old);
        if (pasted->GetFolderName() != old)
            ShowRenamed(IDS_HW_RENAMED_FOLDER, old, pasted->GetFolderName());
        pasted->ResetFolderStorageNumber();
        pasted->RearrangeStorageNumber(pasted->GetFileRoot());
        GiveRightsOfPlace(pasted, target);
    } catch (CException* e) {
        e->Delete();
        // Handles a failure before or after the folder was attached; the pasted folder is freed in
        // both cases and the gallery is not saved.
        DiscardArrived(target, pasted);
        return;
    }
    SaveAndShow(pasted);
}

void CZTreeView::OnTransfer(UINT nID) {
    RunFolderCommand(nID);
}

void CZTreeView::OnClipboard(UINT nID) {
    // Both commands work on the selected folder, which is the source for a copy and the receiver
    // for a paste.
    m_hWorking = GetTreeCtrl().GetSelectedItem();
    if (nID == ID_HW_FOLDER_COPY)
        CopyToClipboardGallery();
    else
        PasteFromClipboardGallery();
}

void CZTreeView::OnCancelMode() {
    CTreeView::OnCancelMode();
    // A drag that is broken off may not reach OnDrop. If m_bHover stayed set, later selections
    // would no longer change the current folder.
    m_bHover = FALSE;
    m_bInternalDrag = FALSE;
    m_bRightDrag = FALSE;
    ReleaseDragImage();
}

void CZTreeView::BeginFolderDrag(NMHDR* pNMHDR, bool right) {
    auto* info = reinterpret_cast<NMTREEVIEWA*>(pNMHDR);
    CTreeCtrl& tree = GetTreeCtrl();
    UINT flags = 0;
    HTREEITEM hit = tree.HitTest(CPoint(info->ptDrag), &flags);
    if (!hit || !flags || !(flags & 0x46))
        return;
    // Kept for the drop: OnDragOver judges this folder's rights, and Transfer copies or moves it.
    m_hDragSource = hit;
    tree.SelectItem(hit);
    // The folder's picture follows the pointer over the tree.
    ReleaseDragImage();
    // CreateDragImage returns a new image list that belongs to the caller; ReleaseDragImage
    // deletes it.
    m_pDragImage = tree.CreateDragImage(hit);
    if (m_pDragImage && m_pDragImage->BeginDrag(0, CPoint(0, 0))) {
        CImageList::DragEnter(&tree, info->ptDrag);
        CImageList::DragMove(info->ptDrag);
    }
    // The flags must be set before DoDragDrop, which runs the whole drag, including this view's
    // own OnDragOver and OnDrop, before it returns.
    m_bInternalDrag = TRUE;
    m_bRightDrag = right ? TRUE : FALSE;
    // The drag carries no data: only this tree acts on its drop.
    COleDataSource source;
    // One format is announced so that OnDragEnter finds something it knows and goes on to
    // OnDragOver.
    source.DelayRenderFileData(gallery::DropFormats::Registered().record);
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    // After a drop OnDrop has already released the image and this call does nothing; after a
    // cancelled drag it does the work.
    ReleaseDragImage();
    m_bInternalDrag = FALSE;
    m_bRightDrag = FALSE;
}

void CZTreeView::ReleaseDragImage() {
    // The pointer is null whenever no image is held, so repeated calls from OnDrop, OnCancelMode
    // and BeginFolderDrag do no harm.
    if (!m_pDragImage)
        return;
    CImageList::DragLeave(this);
    CImageList::EndDrag();
    delete m_pDragImage;
    m_pDragImage = nullptr;
}

void CZTreeView::ShowDropTarget(HTREEITEM item) {
    // The drag image is hidden while the highlight is drawn beneath it.
    CImageList::DragShowNolock(FALSE);
    GetTreeCtrl().SelectDropTarget(item);
    CImageList::DragShowNolock(TRUE);
}

void CZTreeView::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    BeginFolderDrag(pNMHDR, false);
}

void CZTreeView::OnBeginRightDrag(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    BeginFolderDrag(pNMHDR, true);
}

// Saving a folder as a gallery file of its own, and loading one under a
// folder.

namespace {

// The filter list for the folder's gallery and its number of entries.
CString FolderFileFilter(CZFolder* top, int* count) {
    CString text;
    int n = top ? BuildAdoptFileFilter(top, text) : 0;
    if (n == 0 || text.IsEmpty()) {
        *count = 2;
        return GalleryString(IDS_HW_GALLERY_FILTER);
    }
    *count = n + 1;
    // The entry for all files is added last, hence n + 1. SaveFolderPath relies on that place and
    // adds no extension for the last entry.
    return text + GalleryString(IDS_HW_ALL_FILTER);
}

// The extension of entry `index` (1-based) of a filter list: its pattern
// from the first "." on ("" when there is none).
CString FilterExtension(const CString& filter, int index) {
    std::string s(filter);
    size_t at = 0;
    // Names and patterns alternate, so the pattern of entry i is field 2i - 1, counted from 0. In
    // "Images|*.png;*.jpg|All|*.*", entry 1 skips one bar, finds "*.png;*.jpg" and gives ".png";
    // entry 2 skips three and gives ".*".
    for (int field = 0; field < 2 * index - 1; ++field) {
        at = s.find('|', at);
        if (at == std::string::npos)
            return "";
        ++at;
    }
    size_t end = s.find('|', at);
    std::string pattern = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t dot = pattern.find('.');
    if (dot == std::string::npos)
        return "";
    pattern = pattern.substr(dot);
    size_t semi = pattern.find(';');
    return pattern.substr(0, semi).c_str();
}

bool EndsWithNoCase(const CString& text, const CString& end) {
    int n = end.GetLength();
    // The length is checked first, so a text shorter than the ending does not match. Case is
    // ignored, so ".PNG" counts as ".png".
    return text.GetLength() >= n && text.Right(n).CompareNoCase(end) == 0;
}

} // namespace

CString CZTreeView::SaveFolderPath(const CString& chosen, const CString& filter, int filterIndex, int count) {
    CString path = chosen;
    // With ".png" as entry 1 of 2, "Trees" becomes "Trees.png" and "Trees.PNG" stays as it is. The
    // last entry, for all files, leaves the name as typed.
    if (filterIndex >= 1 && filterIndex < count) {
        CString ext = FilterExtension(filter, filterIndex);
        if (!ext.IsEmpty() && ext != ".*" && !EndsWithNoCase(path, ext))
            path += ext;
    }
    return path;
}

void CZTreeView::OnSaveFolder() {
    if (GetHWState().searchDialog)
        return;
    m_hWorking = GetTreeCtrl().GetSelectedItem();
    CZFolder* folder = FolderOf(m_hWorking);
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!folder || !doc)
        return;
    int count = 0;
    CString filter = FolderFileFilter(doc->GetCurrentGallery(), &count);
    CGalleryFileDlg dlg(nullptr, FALSE, nullptr, nullptr, 0, filter, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    CString path = SaveFolderPath(dlg.m_strPath.IsEmpty() ? dlg.GetPathName() : dlg.m_strPath, filter,
                                  static_cast<int>(dlg.m_ofn.nFilterIndex), count);
    // Checked after the extension was added, as that can push the path over the limit, and before
    // the folder is changed or written.
    if (path.GetLength() > 260) {
        gallery::GalleryBox(GalleryString(IDS_HW_NAME_TOO_LONG), MB_OK);
        return;
    }
    // The texts from the dialog are stored in the folder itself before it is written, so they stay
    // with it in the open gallery too.
    folder->GetSubject() = dlg.m_strSubject;
    folder->GetDescription() = dlg.m_strDescription;
    folder->EnumerateItems(0);
    folder->CloseAllStorage();
    folder->CloseFileStorage();
    CZFolderAccess::CreateFile2(folder, path);
}

void CZTreeView::OnLoadFolder() {
    if (GetHWState().searchDialog)
        return;
    m_hWorking = GetTreeCtrl().GetSelectedItem();
    CZFolder* target = FolderOf(m_hWorking);
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!target || !doc)
        return;
    int count = 0;
    CString filter = FolderFileFilter(doc->GetCurrentGallery(), &count);
    CGalleryFileDlg dlg(target, TRUE, nullptr, nullptr, 0, filter, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    CString path = dlg.m_strPath.IsEmpty() ? dlg.GetPathName() : dlg.m_strPath;
    // A path without any dot gets the extension of the chosen filter entry. The entry for all
    // files gives ".*", which is not added.
    if (path.Find('.') < 0) {
        CString ext = FilterExtension(filter, static_cast<int>(dlg.m_ofn.nFilterIndex));
        if (!ext.IsEmpty() && ext != ".*")
            path += ext;
    }
    auto* loaded = new CZFolder;
    target->CloseStorage(1);
    try {
        if (!loaded->OpenFile(path, 1)) {
            delete loaded;
            // A file that cannot be opened is reported through the document, while a failed paste
            // ends silently.
            doc->ReportSaveLoadException(path, nullptr, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
            return;
        }
        loaded->GetFilePath().Empty();
        loaded->CloseAllStorage();
        // The global procedure may refuse the loaded folder by returning 0. It is asked before the
        // folder is attached, so deleting the folder is all that is left to undo.
        if (GetGlobalProc() && CallGlobalProc(0x10000002, reinterpret_cast<unsigned long>(target),
                                              reinterpret_cast<long>(loaded), nullptr) == 0) {
            delete loaded;
            return;
        }
        // The loaded folders take over the target's adopted types before they are attached.
        loaded->SetAllFolderAdopt(target->GetAdopt());
        target->AddFolder(loaded, FALSE);
        target->SetModified(1);
        CString old = loaded->GetFolderName();
        loaded->GetFolderName() = UniqueName(loaded, old);
        if (loaded->GetFolderName() != old)
            ShowRenamed(IDS_HW_RENAMED_LOADED, old, loaded->GetFolderName());
        CTreeCtrl& tree = GetTreeCtrl();
        int image = ImageOf(loaded, false);
        HTREEITEM item = tree.InsertItem(loaded->GetFolderName(), image, image + 1, m_hWorking, TVI_LAST);
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(loaded));
        // Brings the loaded subfolders into the tree at once. On success SaveAndShow builds the
        // whole tree again, and these items are replaced.
        Fill(item, loaded, nullptr);
        GiveRightsOfPlace(loaded, target);
        loaded->ResetFolderStorageNumber();
        loaded->RearrangeStorageNumber(loaded->GetFileRoot());
    } catch (CException* e) {
        e->Delete();
        // An exception after AddFolder finds the folder already attached to the target, so
        // DiscardArrived detaches it before freeing it.
        DiscardArrived(target, loaded);
        return;
    }
    SaveAndShow(loaded);
}
