/*
 * Runs the gallery's modal dialogs for sort order, preferences and adding items to a folder, and
 * the host calls built on the last of them. A host call fills the dialog's fields, sets the
 * gallery's current folder from a path and runs it; on opening, the dialog turns that folder into
 * the tree selection. Each change of selection recomputes m_pChosen, which the host call reads
 * after OK to place items or build a path. Folder edits made in the tree are saved at once, so
 * Cancel does not take them back.
 */
#include "gallery/windows/GalleryDialogs.h"

#include <algorithm>
#include <cstring>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CZTreeView.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/WindowHelpers.h"
#include "gallery/windows/HWState.h"
#include "platform/kernel/Atoms.h"
#include "platform/user/WinHelp.h"

namespace {

constexpr UINT kHelpPreferences = 1, kHelpSort = 2, kHelpAddToLibrary = 4;
constexpr unsigned long kCodeFolderCreated = 0x4000;
// A variable and not a constant expression, because the number exists only at run time and
// ON_REGISTERED_MESSAGE stores the variable's address in the message map.
const UINT s_fileUpdateMsg = GetFileUpdateMessage();

using gallery::GalleryResources;

// Without a live gallery window CenterWindow gets null and falls back on the dialog's own parent
// or owner.
void CentreOnGalleryWindow(CWnd* dlg) {
    CHoardWnd* w = GetHWState().window;
    dlg->CenterWindow(w && ::IsWindow(w->m_hWnd) ? w : nullptr);
}

} // namespace

void GalleryHelp(UINT context) {
    CWnd* main = AfxGetMainWnd();
    ::WinHelpA(main ? main->m_hWnd : nullptr, GetGalleryHelpPath(), HELP_CONTEXT, context);
}

// Sort.

BEGIN_MESSAGE_MAP(CSortDlg, CDialog)
ON_BN_CLICKED(IDC_HW_HELP, OnHelp)
END_MESSAGE_MAP()

CSortDlg::CSortDlg(CWnd* pParent) : CDialog(IDD_HW_SORT, pParent) {}

// Row i shows the key that sortOrder[i] points to. An index past the end of the keys, or a missing
// document, still adds an empty row, so that row numbers and sort positions keep matching.
BOOL CSortDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_HW_SORT_LIST, this);
    CentreOnGalleryWindow(this);
    CZGalleryDoc* doc = FindGalleryDoc();
    const HWState& s = GetHWState();
    for (INT_PTR i = 0; i < s.sortOrder.GetSize(); ++i) {
        UINT key = s.sortOrder[i];
        CString name =
            doc && key < static_cast<UINT>(doc->GetKeys().GetSize()) ? doc->GetKeys()[key] : CString();
        m_list.AddString(name);
    }
    return TRUE;
}

// Only OK writes the new order into the caller's array.
void CSortDlg::OnOK() {
    CZGalleryDoc* doc = FindGalleryDoc();
    if (doc && m_pOrder) {
        const CStringArray& keys = doc->GetKeys();
        // Turns the row order back into key indices by looking up the row of each key text. With
        // keys Name, Date, Size and rows Size, Name, Date the array becomes 2, 0, 1.
        for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
            // An empty key cannot be told from the empty rows of OnInitDialog, so it is passed
            // over and the caller's value in that slot stays.
            if (keys[k].IsEmpty())
                continue;
            // The search starts after row 0 but wraps round, so row 0 is found as well. A row at
            // or past m_nOrder has no slot in the caller's array.
            int p = m_list.FindStringExact(0, keys[k]);
            if (p >= 0 && p < m_nOrder)
                m_pOrder[p] = static_cast<UINT>(k);
        }
    }
    CDialog::OnOK();
}

void CSortDlg::OnHelp() {
    GalleryHelp(kHelpSort);
}

// Preferences.

BEGIN_MESSAGE_MAP(CPreferencesDlg, CDialog)
ON_BN_CLICKED(IDC_HW_FONT, OnFont)
ON_BN_CLICKED(IDC_HW_HELP, OnHelp)
END_MESSAGE_MAP()

CPreferencesDlg::CPreferencesDlg(CWnd* pParent) : CDialog(IDD_HW_PREFERENCES, pParent) {}

BOOL CPreferencesDlg::OnInitDialog() {
    // The entries must be in the box before the base call below: that call runs DoDataExchange,
    // and DDX_CBIndex can only select an entry that is already there.
    if (CWnd* list = GetDlgItem(IDC_HW_SIZE_LIST))
        for (const char* text : {"40x30", "60x45", "80x60", "100x75"})
            list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    CDialog::OnInitDialog();
    CentreOnGalleryWindow(this);
    if (CWnd* ok = GetDlgItem(IDOK)) {
        ok->SetFocus();
        // FALSE tells the dialog manager that the focus was set here; TRUE would move it to the
        // first control.
        return FALSE;
    }
    return TRUE;
}

void CPreferencesDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_HW_SHOW_BORDER, m_bBorder);
    DDX_Check(pDX, IDC_HW_SHOW_NAME, m_bShowName);
    DDX_CBIndex(pDX, IDC_HW_SIZE_LIST, m_nSizeIndex);
}

void CPreferencesDlg::OnFont() {
    HWState& s = GetHWState();
    // A copy, since the font dialog writes the pick straight into lf. Cancelling thus leaves both
    // the live settings and the earlier choice untouched. A second visit starts from the font
    // picked in the first.
    LOGFONTA lf = m_bFontChosen ? s.chosenFont : GetLiveSettings().m_logFont;
    CFontDialog dlg(&lf, CF_SCREENFONTS | CF_LIMITSIZE, nullptr, this);
    // The size limits, in points, count only because CF_LIMITSIZE is set.
    dlg.m_cf.nSizeMin = 6;
    dlg.m_cf.nSizeMax = 18;
    if (dlg.DoModal() == IDOK) {
        s.chosenFont = lf;
        m_bFontChosen = 1;
    } else {
        // Cancel also withdraws a font accepted on an earlier visit: the flag drops, though
        // s.chosenFont keeps its value.
        m_bFontChosen = 0;
    }
}

void CPreferencesDlg::OnHelp() {
    GalleryHelp(kHelpPreferences);
}

// Add To Library.

BEGIN_MESSAGE_MAP(CAddToLibraryDlg, CDialog)
ON_NOTIFY(TVN_SELCHANGEDA, IDC_HW_FOLDER_TREE, OnSelChanged)
ON_NOTIFY(TVN_BEGINLABELEDITA, IDC_HW_FOLDER_TREE, OnBeginLabelEdit)
ON_NOTIFY(TVN_ENDLABELEDITA, IDC_HW_FOLDER_TREE, OnEndLabelEdit)
ON_NOTIFY(NM_RCLICK, IDC_HW_FOLDER_TREE, OnRightClick)
ON_NOTIFY(TVN_KEYDOWN, IDC_HW_FOLDER_TREE, OnTreeKeyDown)
ON_COMMAND_RANGE(ID_HW_FOLDER_CREATE, ID_HW_FOLDER_DELETE, OnCommandRange)
ON_REGISTERED_MESSAGE(s_fileUpdateMsg, OnFileUpdate)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_HW_HELP, OnHelp)
END_MESSAGE_MAP()

CAddToLibraryDlg::CAddToLibraryDlg(const CString& caption, CWnd* pParent)
    : CDialog(IDD_HW_ADD_TO_LIBRARY, pParent), m_strCaption(caption) {}

CAddToLibraryDlg::~CAddToLibraryDlg() = default;

void CAddToLibraryDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_HW_NAME, m_strName);
    DDX_Text(pDX, IDC_HW_ANNOTATION, m_strAnnotation);
}

BOOL CAddToLibraryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_HW_FOLDER_TREE, this);
    {
        GalleryResources res;
        // Magenta is the mask colour: those pixels become transparent and show the background set
        // below.
        m_images.Create(IDB_HW_FOLDERS, 16, 0, RGB(255, 0, 255));
    }
    m_images.SetBkColor(::GetSysColor(COLOR_WINDOW));
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    // Comes last, because it needs the subclassed tree with its images, and ends by enabling or
    // disabling OK.
    FillTree();
    return TRUE;
}

// Climbs from the barred folder to the root, so the barred folder and its ancestors are barred,
// but not its siblings or subfolders. With A/B/C barred, A and B answer true and A/D false.
// Without a barred folder nothing is barred.
bool CAddToLibraryDlg::Bars(CZFolder* folder) const {
    for (CZFolder* f = m_pBarred; f; f = f->GetParent())
        if (f == folder)
            return true;
    return false;
}

// Each tree entry carries its folder as item data, without owning it. An entry must therefore not
// be asked after its folder is deleted or reloaded.
CZFolder* CAddToLibraryDlg::FolderOf(HTREEITEM item) const {
    return item ? reinterpret_cast<CZFolder*>(m_tree.GetItemData(item)) : nullptr;
}

// Rebuilds the tree from the gallery's folders and picks the entry to start on. Called on opening
// and again after each reload, when the old entries point to folders that were replaced.
void CAddToLibraryDlg::FillTree() {
    m_bFilling = 1;
    m_tree.DeleteAllItems();
    // These three refer to the entries just removed. They are cleared by hand because OnSelChanged
    // ignores an empty selection and would keep the old caret.
    m_hRoot = nullptr;
    m_hCaret = nullptr;
    m_pChosen = nullptr;
    if (!m_pGallery) {
        m_bFilling = 0;
        UpdateChoice();
        return;
    }
    m_hRoot = m_tree.InsertItem(m_pGallery->GetFolderName(), 0, 1, TVI_ROOT, TVI_LAST);
    // The cast to CZFolder comes before the cast to a number because FolderOf reads the number
    // back as a CZFolder pointer.
    m_tree.SetItemData(m_hRoot, reinterpret_cast<DWORD_PTR>(static_cast<CZFolder*>(m_pGallery)));
    // The current folder is preferred if it takes items, else the first folder that does. If no
    // folder takes items the current one stays preselected, and UpdateChoice then keeps OK
    // disabled.
    CZFolder* preselect = m_pGallery->GetCurrentFolder();
    if (!preselect)
        preselect = m_pGallery->GetFirstCanAddItemFolder();
    else if (!(preselect->GetTrusty() & HW_TRUSTY_ADD_ITEM))
        if (CZFolder* first = m_pGallery->GetFirstCanAddItemFolder())
            preselect = first;
    HTREEITEM selected = nullptr;
    // A named type and not a lambda, since it calls itself for each subfolder. It goes depth first
    // and notes the entry of the wanted folder on the way.
    struct Filler {
        CAddToLibraryDlg* dlg;
        CZFolder* wanted;
        HTREEITEM* found;
        void operator()(HTREEITEM item, CZFolder* folder) const {
            CZFolderList* list = folder->GetFolderList();
            if (!list)
                return;
            for (POSITION pos = list->GetHeadPosition(); pos;) {
                CZFolder* sub = list->GetNext(pos);
                // Images come in pairs, plain and selected: 2 and 3 for a locked folder, 4 and 5
                // for others, 0 and 1 for the root.
                int image = IsLockedFolder(sub) ? 2 : 4;
                HTREEITEM child =
                    dlg->m_tree.InsertItem(sub->GetFolderName(), image, image + 1, item, TVI_LAST);
                dlg->m_tree.SetItemData(child, reinterpret_cast<DWORD_PTR>(sub));
                if (sub == wanted)
                    *found = child;
                (*this)(child, sub);
            }
        }
    };
    Filler{this, preselect, &selected}(m_hRoot, m_pGallery);
    m_tree.Expand(m_hRoot, TVE_EXPAND);
    m_bFilling = 0;
    if (selected) {
        m_tree.SelectItem(selected);
        m_tree.EnsureVisible(selected);
    } else {
        m_tree.SelectItem(nullptr); // the root is never preselected
        // Selecting nothing leaves m_hCaret as it was, since OnSelChanged returns early, so it is
        // reset here before UpdateChoice reads it.
        m_hCaret = nullptr;
    }
    UpdateChoice();
    Invalidate();
}

// The one place that decides whether OK is allowed. The caret folder must accept the type of the
// first item and permit adding; for several items only the first one's type is asked. Without a
// folder or an item the button is disabled.
void CAddToLibraryDlg::UpdateChoice() {
    CZFolder* folder = FolderOf(m_hCaret);
    CZItem* first = FirstItem();
    bool ok = folder && first && folder->CanMatchAdopt(first->GetItemType()) &&
              (folder->GetTrusty() & HW_TRUSTY_ADD_ITEM);
    m_pChosen = ok ? folder : nullptr;
    if (CWnd* button = GetDlgItem(IDOK))
        button->EnableWindow(ok);
}

void CAddToLibraryDlg::OnSelChanged(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // A lost selection keeps the last caret and choice, so OK still refers to the folder last
    // selected.
    HTREEITEM item = m_tree.GetSelectedItem();
    if (!item)
        return;
    m_hCaret = item;
    UpdateChoice();
}

void CAddToLibraryDlg::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMTVDISPINFOA*>(pNMHDR);
    // A nonzero result forbids the edit, so a folder without the rename right never opens its edit
    // field.
    CZFolder* folder = FolderOf(info->item.hItem);
    *pResult = (folder && (folder->GetTrusty() & HW_TRUSTY_RENAME_FOLDER)) ? 0 : 1;
}

// Escape (and Cancel while editing) ends the edit without a text: the old
// name stays, as in the gallery window's tree.
void CAddToLibraryDlg::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMTVDISPINFOA*>(pNMHDR);
    *pResult = 0;
    CZFolder* folder = FolderOf(info->item.hItem);
    if (!folder || !info->item.pszText)
        return;
    CString text = info->item.pszText;
    folder->SetModified(1);
    if (!folder->IsFolderNameValid(text)) {
        // A refused name restores the old text, and the result stays 0 so that the control does
        // not take over the typed one.
        m_tree.SetItemText(info->item.hItem, folder->GetFolderName());
        return;
    }
    m_tree.SetItemText(info->item.hItem, text);
    // GetFolderName gives access to the stored name itself, so this assignment is the rename.
    folder->GetFolderName() = text;
    *pResult = 1;
    SaveAndTell();
}

void CAddToLibraryDlg::SaveAndTell() {
    SaveGalleryFile(m_pGallery, nullptr);
    if (CZGalleryDoc* doc = FindGalleryDoc())
        doc->UpdateViews(1);
    // Lets RunAdd know, even after Cancel, that folders were changed and the gallery must be saved
    // and shown again.
    m_bChanged = 1;
}

void CAddToLibraryDlg::OnRightClick(NMHDR*, LRESULT* pResult) {
    *pResult = 1;
    // NM_RCLICK carries no position, so the cursor is read and hit-tested. A click beside the
    // entries gives no folder and no menu.
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint client = screen;
    m_tree.ScreenToClient(&client);
    HTREEITEM hit = m_tree.HitTest(client);
    CZFolder* folder = FolderOf(hit);
    if (!folder)
        return;
    CMenu menu;
    {
        GalleryResources res;
        if (!menu.LoadMenu(IDR_HW_ADD_MENU))
            return;
    }
    CMenu* popup = menu.GetSubMenu(0);
    bool barred = Bars(folder);
    auto enable = [popup](UINT id, bool on) { gallery::EnableEntry(popup, id, on); };
    enable(ID_HW_FOLDER_CREATE, folder->GetTrusty() & HW_TRUSTY_ADD_FOLDER);
    enable(ID_HW_FOLDER_RENAME, folder->GetTrusty() & HW_TRUSTY_RENAME_FOLDER);
    // The bar affects only Delete; a barred folder can still be renamed or get subfolders if its
    // rights allow it.
    enable(ID_HW_FOLDER_DELETE, !barred && (folder->GetTrusty() & HW_TRUSTY_DELETE_FOLDER));
    // The click alone does not move the selection, but OnCommandRange acts on the selected entry,
    // so the clicked one is selected before the menu opens.
    m_tree.SelectItem(hit);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    menu.DestroyMenu();
}

void CAddToLibraryDlg::OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    if (reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey != VK_DELETE)
        return;
    CZFolder* folder = FolderOf(m_tree.GetSelectedItem());
    // The root needs no test here, because DeleteFolder refuses an entry without a parent.
    if (folder && (folder->GetTrusty() & HW_TRUSTY_DELETE_FOLDER))
        DeleteFolder();
}

void CAddToLibraryDlg::OnCommandRange(UINT nID) {
    CWaitCursor wait;
    if (!m_tree.GetSelectedItem())
        return;
    switch (nID) {
    case ID_HW_FOLDER_CREATE:
        CreateFolder();
        break;
    case ID_HW_FOLDER_RENAME:
        // This only opens the edit field. The new name is checked, stored and saved in
        // OnEndLabelEdit.
        m_tree.EditLabel(m_tree.GetSelectedItem());
        if (CZGalleryDoc* doc = FindGalleryDoc())
            doc->UpdateViews(1);
        break;
    case ID_HW_FOLDER_DELETE:
        DeleteFolder();
        break;
    default:
        break;
    }
}

// Adds a folder below the selected one, saves it under a default name and then leaves its name
// open for editing. Escape therefore keeps the folder with that default name; a typed name causes
// a second save.
void CAddToLibraryDlg::CreateFolder() {
    HTREEITEM parentItem = m_tree.GetSelectedItem();
    CZFolder* parent = FolderOf(parentItem);
    if (!parent)
        return;
    auto* folder = new CZFolder(GalleryString(IDS_HW_NEW_FOLDER), HW_LIBRARY_FOLDER_TRUSTY, 0xFFFFFFFF, 0);
    if (LibraryRelated(parent))
        folder->SetAdopt(HW_LIBRARY_ADOPT);
    parent->AddFolder(folder, 1);
    // The name is settled before the host is told and the entry inserted, so both see the final
    // text.
    folder->GetFolderName() = CZTreeView::UniqueName(folder, folder->GetFolderName());
    CallGlobalProc(kCodeFolderCreated, reinterpret_cast<unsigned long>(parent),
                   reinterpret_cast<long>(folder), nullptr);
    int image = IsLockedFolder(folder) ? 2 : 4;
    HTREEITEM item = m_tree.InsertItem(folder->GetFolderName(), image, image + 1, parentItem, TVI_LAST);
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(folder));
    m_tree.SelectItem(item);
    m_tree.EditLabel(item);
    SaveAndTell();
}

// Deletes the selected folder after a confirmation. The root has no parent entry and is left
// alone. Everything that may still point to the folder, such as the document, the gallery and
// m_pChosen, is moved off it before the tree is updated.
void CAddToLibraryDlg::DeleteFolder() {
    HTREEITEM item = m_tree.GetSelectedItem();
    HTREEITEM parentItem = item ? m_tree.GetParentItem(item) : nullptr;
    CZFolder* folder = FolderOf(item);
    if (!folder || !parentItem)
        return;
    if (gallery::GalleryBox(GalleryString(IDS_HW_DELETE_FOLDER), MB_OKCANCEL, this) != IDOK)
        return;
    // Must be read before DetachParent cuts the link; the document moves to this folder further
    // down.
    CZFolder* parent = folder->GetParent();
    // The Delete key may take the barred folder or an ancestor of it: the
    // bar goes with it.
    if (Bars(folder))
        m_pBarred = nullptr;
    folder->RemoveSubFolder();
    folder->DetachParent();
    delete folder;
    CZGalleryDoc* doc = FindGalleryDoc();
    if (doc && doc->GetCurrentGallery() == m_pGallery)
        doc->SetCurrentFolder(parent);
    m_pGallery->SetCurrentFolderNull();
    // Only the pointer's value is compared here; the folder no longer exists.
    if (m_pChosen == folder)
        m_pChosen = nullptr;
    m_tree.DeleteItem(item);
    // Goes through OnSelChanged, which makes the parent the new caret and recomputes the choice.
    m_tree.SelectItem(parentItem);
    SaveAndTell();
}

void CAddToLibraryDlg::OnOK() {
    // Enter while a name is being edited ends the edit and keeps the text; the dialog stays open
    // until OK comes without an edit field.
    if (m_tree.GetEditControl()) {
        m_tree.SendMessage(TVM_ENDEDITLABELNOW, FALSE, 0);
        return;
    }
    CDialog::OnOK();
}

void CAddToLibraryDlg::OnCancel() {
    if (m_tree.GetEditControl()) {
        // TRUE discards the typed text, so OnEndLabelEdit gets a null text and leaves the folder's
        // name alone.
        m_tree.SendMessage(TVM_ENDEDITLABELNOW, TRUE, 0);
        m_tree.SetFocus();
        return;
    }
    CDialog::OnCancel();
}

// Reloads the gallery when its file was changed elsewhere. wParam is a global atom holding the
// file's path and lParam the sender's token; a message with this gallery's own token comes from
// its own save and is ignored.
LRESULT CAddToLibraryDlg::OnFileUpdate(WPARAM wParam, LPARAM lParam) {
    if (!m_pGallery || lParam == m_pGallery->GetToken())
        return 1;
    char path[MAX_PATH + 1] = {0};
    ::GlobalGetAtomName(static_cast<ATOM>(wParam), path, sizeof path);
    CString file = path;
    if (!m_pGallery->IsFileInUse(file))
        return 1;
    CString own = m_pGallery->GetFilePath();
    // A reload makes the folders anew: a barred folder of this gallery is
    // found again by its path (and is gone when the path is).
    bool ownBarred = m_pBarred && m_pBarred->GetFileRoot() == m_pGallery;
    CString barredPath = ownBarred ? GenerateFolderPath2(m_pBarred) : CString();
    m_pGallery->Reload(own);
    if (ownBarred) {
        // Starts at the gallery and goes down one name at a time: for A/B it visits A, then B. A
        // missing name gives null, which ends the loop and lifts the bar. An empty path leaves the
        // gallery itself barred.
        m_pBarred = m_pGallery;
        for (POSITION pos = SplitGalleryPath(barredPath); pos && m_pBarred;) {
            CString name = GalleryPathNames().GetNext(pos);
            m_pBarred = m_pBarred->GetSubFolder(name, nullptr);
        }
    }
    m_pGallery->SetCurrentFolder(nullptr, 0);
    // Has to follow the reload at once, as the tree entries still carry pointers to the folders
    // from before it.
    FillTree();
    return 1;
}

// Draws the preview of the first item in a frame as wide as the name field, reaching from the top
// of the tree to 6 pixels above that field. The cache is read as a DIB: header, colour table, then
// pixel rows.
void CAddToLibraryDlg::OnPaint() {
    CPaintDC dc(this);
    CWnd* tree = GetDlgItem(IDC_HW_FOLDER_TREE);
    CWnd* name = GetDlgItem(IDC_HW_NAME);
    if (!tree || !name)
        return;
    CRect rTree, rName;
    tree->GetWindowRect(&rTree);
    name->GetWindowRect(&rName);
    ScreenToClient(&rTree);
    ScreenToClient(&rName);
    CRect frame(rName.left, rTree.top, rName.right, rName.top - 6);
    CRect picture = frame;
    picture.DeflateRect(8, 8);
    CZItem* item = FirstItem();
    const BYTE* cache = item ? static_cast<const BYTE*>(item->GetCache()) : nullptr;
    bool drawn = false;
    if (cache && item->GetCacheSize() >= sizeof(BITMAPINFOHEADER)) {
        const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(cache);
        // A negative height marks a bitmap stored top row first; only its size matters for the
        // reckoning here.
        int w = bih->biWidth, h = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
        // An 8-bit bitmap has a colour table of 4 bytes an entry, and a count of 0 stands for all
        // 256. With a 40-byte header the pixels then start at 40 + 1024 = 1064.
        size_t colours = bih->biBitCount == 8 ? (bih->biClrUsed ? bih->biClrUsed : 256) : 0;
        size_t header = bih->biSize + colours * 4;
        // Rows are padded to 4 bytes. At 8 bits a width of 80 gives 80 bytes, a width of 81 gives
        // 84.
        size_t stride = ((static_cast<size_t>(w) * bih->biBitCount + 31) / 32) * 4;
        // The cache must hold the header and all rows, or StretchDIBits would read past its end.
        // An 80x60 bitmap of 8 bits with a full table needs 1064 + 4800 = 5864 bytes. Anything
        // that fails gets the crossed box below.
        if (w > 0 && h > 0 && bih->biSize >= sizeof(BITMAPINFOHEADER) &&
            header + stride * static_cast<size_t>(h) <= item->GetCacheSize()) {
            CRect r(0, 0, w, h);
            // Centred at its own size, without scaling. A bitmap wider than the area gets a
            // negative offset and sticks out equally on both sides.
            r.OffsetRect(picture.left + (picture.Width() - w) / 2, picture.top + (picture.Height() - h) / 2);
            ::StretchDIBits(dc.m_hDC, r.left, r.top, w, h, 0, 0, w, h, cache + header,
                            reinterpret_cast<const BITMAPINFO*>(cache), DIB_RGB_COLORS, SRCCOPY);
            CRect edge = r;
            edge.InflateRect(2, 2);
            dc.Draw3dRect(&edge, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
            drawn = true;
        }
    }
    if (!drawn) {
        dc.FillSolidRect(&picture, RGB(255, 255, 255));
        CPen black(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* old = dc.SelectObject(&black);
        dc.MoveTo(picture.left, picture.top);
        dc.LineTo(picture.right, picture.bottom);
        dc.MoveTo(picture.right, picture.top);
        dc.LineTo(picture.left, picture.bottom);
        // The pen must leave the device context before its destructor runs, since a selected pen
        // cannot be deleted.
        dc.SelectObject(old);
    }
    CPen light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    CPen* old = dc.SelectObject(&light);
    // One continuous line round the frame with its corners cut by 3 pixels. Changing the pen keeps
    // the current position, so the dark right and bottom edges go on where the light ones stop.
    dc.MoveTo(frame.left, frame.bottom - 3);
    dc.LineTo(frame.left, frame.top + 3);
    dc.LineTo(frame.left + 3, frame.top);
    dc.LineTo(frame.right - 3, frame.top);
    dc.SelectObject(&dark);
    dc.LineTo(frame.right, frame.top + 3);
    dc.LineTo(frame.right, frame.bottom - 3);
    dc.LineTo(frame.right - 3, frame.bottom);
    dc.LineTo(frame.left + 3, frame.bottom);
    dc.LineTo(frame.left, frame.bottom - 3);
    dc.SelectObject(old);
}

void CAddToLibraryDlg::OnHelp() {
    GalleryHelp(kHelpAddToLibrary);
}

// The host calls.

namespace {

CWnd* ForegroundOwner() {
    HWND fg = ::GetForegroundWindow();
    return fg ? CWnd::FromHandle(fg) : nullptr;
}

// Sets where the dialog opens, so it must run before DoModal. Null keeps the gallery's current
// folder, an empty path means the gallery itself, and other text is taken as a folder path.
void Preselect(CZGallery* g, const char* path) {
    if (!path)
        return;
    if (!*path)
        g->SetCurrentFolder(g, 0);
    else
        g->SetCurrentFolderByPath(path);
}

// Only file path items without a description get one; a text already there is kept.
void GiveDescription(CZItem* item) {
    if (item->GetItemType() == HW_ITEMTYPE_FILEPATH && item->GetDescription().IsEmpty())
        item->GetDescription() = BuildFileDescription(item->GetFileName());
}

// Shared body of both AddItemToHW forms: either single or the items array is used. Returns 1 when
// a folder was chosen, 0 for OK without one, -1 for a null gallery, else the dialog's result, such
// as 2 for Cancel. Past the gallery test the items belong to this call and are placed or deleted;
// the array itself stays the caller's.
int RunAdd(unsigned long g, CZFolder* barred, CZItem* single, CZItem** items, int count, char* path, int show,
           char* title) {
    auto* gallery = reinterpret_cast<CZGallery*>(g);
    // This exit leaves the items undeleted, so they are still the caller's.
    if (!gallery)
        return -1;
    CZItem* first = single ? single : (items && count > 0 ? items[0] : nullptr);
    CString caption = title ? title : "";
    int result;
    CAddToLibraryDlg dlg(caption, ForegroundOwner());
    dlg.m_pGallery = gallery;
    dlg.m_pItem = single;
    dlg.m_ppItems = items;
    dlg.m_nItems = count;
    dlg.m_pBarred = barred;
    // Only the first item fills the fields. With several items, the name and annotation accepted
    // in the dialog are then written to every one of them.
    if (first) {
        first->TryLoadBB();
        dlg.m_strName = first->GetItemName();
        dlg.m_strAnnotation = first->GetAnnotation();
    }
    Preselect(gallery, path);
    {
        GalleryResources res;
        result = static_cast<int>(dlg.DoModal());
    }
    CZGalleryDoc* doc = FindGalleryDoc();
    if (result == IDOK && dlg.m_pChosen) {
        CZFolder* chosen = dlg.m_pChosen;
        auto place = [&](CZItem* item) {
            item->GetItemName() = dlg.m_strName;
            item->GetAnnotation() = dlg.m_strAnnotation;
            GiveDescription(item);
            item->SetModified(1);
            // A refused item has no other owner and is deleted here, so no item may be used after
            // place.
            if (!chosen->AddItem(item, 1))
                delete item;
        };
        if (single) {
            place(single);
            if (show) {
                gallery->SetCurrentFolder(chosen, 0);
                SetCurrentGallery(g, nullptr);
            }
            SaveGalleryFile(gallery, nullptr);
            if (doc)
                doc->UpdateViews(0x1000);
            return 1;
        }
        for (int i = 0; i < count; ++i)
            place(items[i]);
        if (show) {
            gallery->SetCurrentFolder(chosen, 0);
            SetCurrentGallery(g, nullptr);
        } else if (doc && doc->GetCurrentGallery() == gallery) {
            doc->SetCurrentFolder(nullptr);
        }
        // Saves through the root of the chosen folder, the file the items now belong to.
        SaveGalleryAndNotify(static_cast<CZGallery*>(chosen->GetFileRoot()), nullptr);
        return 1;
    }
    if (single) {
        // Cancel drops the item but not the folders created, renamed or deleted in the dialog;
        // these are saved and shown.
        if (dlg.m_bChanged) {
            SaveGalleryFile(gallery, nullptr);
            if (doc)
                doc->UpdateViews(0x1000);
        }
        delete single;
    } else {
        for (int i = 0; i < count; ++i)
            delete items[i];
        if (dlg.m_bChanged)
            SaveGalleryAndNotify(gallery, nullptr);
    }
    return result == IDOK ? 0 : result;
}

} // namespace

// The folder argument is not the target: it is the barred folder, for which the dialog's menu
// disables Delete, as it does for its ancestors. The target is the user's choice, and path only
// preselects one.
int AddItemToHW(unsigned long g, CZFolder* folder, CZItem* item, char* path, int show, char* title) {
    return RunAdd(g, folder, item, nullptr, 0, path, show, title);
}

int AddItemToHW(unsigned long g, CZFolder* folder, CZItem** items, int count, char* path, int show,
                char* title) {
    return RunAdd(g, folder, nullptr, items, count, path, show, title);
}

// Takes over the items in every case: if the library cannot be loaded they are deleted and 0 is
// returned. The library is loaded for this call alone.
int AddItemsToLibrary(CZItem** items, int count, char* path) {
    unsigned long library = gallery::LoadLibraryGalleryMadeWith(0xFFFFFFFF, 0x9DAE2);
    if (!library) {
        for (int i = 0; i < count; ++i)
            delete items[i];
        return 0;
    }
    // With show at 0 the library does not become the current gallery, which matters because it is
    // deleted on the next line.
    int result = AddItemToHW(library, nullptr, items, count, path, 0, nullptr);
    delete reinterpret_cast<CZGallery*>(library);
    return result;
}

// Asks for a folder and returns its path without adding anything. The item stays the caller's, and
// only OK changes its name and annotation. Returns 1 with the path in out, else 0 with out empty.
// A zero g loads the library for the duration of the call.
int GetTargetPath(unsigned long g, CZItem* item, char* path, CString& out) {
    out.Empty();
    bool loaded = false;
    if (!g) {
        g = LoadLibraryGallery();
        if (!g)
            return 0;
        loaded = true;
    }
    auto* gallery = reinterpret_cast<CZGallery*>(g);
    CAddToLibraryDlg dlg(CString(), ForegroundOwner());
    dlg.m_pGallery = gallery;
    dlg.m_pItem = item;
    if (item) {
        dlg.m_strName = item->GetItemName();
        dlg.m_strAnnotation = item->GetAnnotation();
    }
    Preselect(gallery, path);
    INT_PTR result;
    {
        GalleryResources res;
        result = dlg.DoModal();
    }
    int chosen = 0;
    if (result == IDOK && dlg.m_pChosen) {
        if (item) {
            item->GetItemName() = dlg.m_strName;
            item->GetAnnotation() = dlg.m_strAnnotation;
        }
        // The path must be built before the library is released below, as the chosen folder
        // belongs to it.
        out = GenerateFolderPath2(dlg.m_pChosen);
        chosen = 1;
    }
    if (loaded)
        ReleaseLibraryGallery(g);
    return chosen;
}

// Drops the 0 or 1 of the other form; the string is empty when no folder was chosen or the library
// could not be loaded.
CString GetTargetPath(unsigned long g, CZItem* item, char* path) {
    CString out;
    GetTargetPath(g, item, path, out);
    return out;
}
