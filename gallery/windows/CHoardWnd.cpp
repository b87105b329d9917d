/*
 * Runs the gallery's floating tool window: a tool bar with the gallery list, a folder tree, and
 * one of three item views in the same right-hand pane. CreateHW builds the frame. During creation
 * OnCreateClient makes the views and records them in the shared HWState, and OnCreate then adds
 * the tool bar. Gallery and mode commands commit the pane being left, pick a view number (0
 * description, 1 thumbnails, 2 list) from the gallery's flags and the remembered modes, and pass a
 * hint to the document's views. Closing hides the frame and reports to the global procedure;
 * OnDestroy clears the shared pointers.
 */
#include "gallery/windows/CHoardWnd.h"

#include <new>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CZSplitView.h"
#include "gallery/windows/CZTreeView.h"
#include "gallery/windows/CzListView.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/WindowHelpers.h"
#include "gallery/windows/HWState.h"
#include "platform/kernel/Atoms.h"

namespace {

constexpr int kPlaceWindow = 19669;
// The two kCode values are passed as the first argument of CallGlobalProc. They are a separate set
// from the kRoot flags below, so the 0x40000 in both has no connection.
constexpr unsigned long kCodeWindowClosed = 0x8000;
constexpr unsigned long kCodeToolBarMenu = 0x40000;
// Flags tested in the current gallery's GetTrusty value. The list-only flag counts for choosing a
// pane only together with the three-modes flag: 0x60000 forces the list, while 0x40000 alone is
// handled as a gallery with two modes.
constexpr DWORD kRootThreeModes = 0x20000;
constexpr DWORD kRootListOnly = 0x40000;
constexpr DWORD kRootImports = 0x100000;

// The message map keeps the addresses of these variables, not their values, because registered
// message numbers are known only at run time. They must therefore stay variables with static
// lifetime.
const UINT s_fileUpdateMsg = GetFileUpdateMessage();
const UINT s_libraryWillUpdateMsg = GetLibraryWillUpdateMessage();
const UINT s_findReplaceMsg = ::RegisterWindowMessageA(FINDMSGSTRING);

// The order matters beyond the look: OnCreate, MenuButtonPoint and OnDisplayModeMenu address
// buttons by position, with 0 the gallery list, 2 the menu, 3 the display mode and 5 to 7 the
// imports. A 0 makes a separator.
const UINT kButtons[8] = {
    IDC_HW_GALLERY_LIST, 0, ID_HW_MENU, ID_HW_DISPLAY_MODE, 0, ID_HW_IMPORT_VIDEO, ID_HW_IMPORT_AUDIO,
    ID_HW_IMPORT_IMAGE};

// Gives 0 when there is no document or no current gallery, so callers see every flag as off and
// need no null check of their own.
DWORD RootTrusty(CZGalleryDoc* doc) {
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    return g ? g->GetTrusty() : 0;
}

// The gallery file path held by a global atom.
CString AtomPath(WPARAM atom) {
    // The zeroed buffer makes the result an empty path when the atom has no name to give.
    char path[MAX_PATH + 1] = {0};
    ::GlobalGetAtomName(static_cast<ATOM>(atom), path, sizeof path);
    return path;
}

} // namespace

BEGIN_MESSAGE_MAP(CHoardToolBar, CToolBar)
ON_WM_CONTEXTMENU()
ON_WM_PALETTECHANGED()
END_MESSAGE_MAP()

void CHoardToolBar::OnContextMenu(CWnd*, CPoint point) {
    // A running label edit in the list is ended before the global procedure is called. That
    // procedure gets the address of the local point, in screen coordinates, which is valid only
    // during the call.
    if (CzListView* list = GetHWState().listView)
        list->EndLabelEdit();
    if (GetGlobalProc())
        CallGlobalProc(kCodeToolBarMenu, 0, reinterpret_cast<long>(&point), nullptr);
}

void CHoardToolBar::OnPaletteChanged(CWnd*) {
    Default();
}

IMPLEMENT_DYNCREATE(CHoardWnd, CMiniFrameWnd)

BEGIN_MESSAGE_MAP(CHoardWnd, CMiniFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_ACTIVATE()
ON_WM_GETMINMAXINFO()
ON_WM_DESTROY()
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_MESSAGE(HW_MSG_FOLDER_AT_POINT, OnFolderAtPoint)
ON_REGISTERED_MESSAGE(s_fileUpdateMsg, OnFileUpdate)
ON_REGISTERED_MESSAGE(s_libraryWillUpdateMsg, OnLibraryWillUpdate)
ON_REGISTERED_MESSAGE(s_findReplaceMsg, OnFindReplace)
ON_COMMAND_RANGE(ID_HW_MODE_LIST, ID_HW_MODE_DESCRIPTION, OnModeCommand)
ON_COMMAND(ID_HW_MODE_THUMBNAIL, OnDisplayModeThumbnail)
ON_COMMAND(ID_HW_DISPLAY_MODE, OnDisplayModeMenu)
ON_COMMAND(ID_HW_NEXT_PANE, OnNextPane)
ON_CBN_SELENDOK(IDC_HW_GALLERY_LIST, OnGallerySelEndOk)
ON_CBN_SELENDCANCEL(IDC_HW_GALLERY_LIST, OnGallerySelEndCancel)
ON_CBN_CLOSEUP(IDC_HW_GALLERY_LIST, OnGalleryCloseUp)
ON_CBN_KILLFOCUS(IDC_HW_GALLERY_LIST, OnGalleryCloseUp)
ON_UPDATE_COMMAND_UI(ID_HW_DISPLAY_MODE, OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI_RANGE(ID_HW_IMPORT_VIDEO, ID_HW_IMPORT_IMAGE, OnUpdateImport)
END_MESSAGE_MAP()

CHoardWnd::CHoardWnd() {
    GetLiveSettings().fnInit();
}

CHoardWnd::~CHoardWnd() = default;

BOOL CHoardWnd::PreTranslateMessage(MSG* pMsg) {
    return CMiniFrameWnd::PreTranslateMessage(pMsg);
}

// Uses the main frame's status bar for this window's command texts. The test against this matters:
// if this window were the main window, the call would come back here without end.
CWnd* CHoardWnd::GetMessageBar() {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        return static_cast<CFrameWnd*>(main)->GetMessageBar();
    return nullptr;
}

// The base call runs OnCreateClient, so the splitter and its views already exist when the tool bar
// is built. Returning -1 from any step makes the window creation fail.
int CHoardWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMiniFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    // GetSystemMenu(FALSE) returns this window's own copy of the menu, so the deletions touch no
    // other window.
    if (CMenu* sys = GetSystemMenu(FALSE)) {
        sys->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
        sys->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
        sys->DeleteMenu(SC_RESTORE, MF_BYCOMMAND);
    }
    HINSTANCE oldRes = AfxGetResourceHandle();
    // LoadBitmap looks in the current resource module, so the gallery's module is set for these
    // calls. The old handle is put back before the result is tested, so that a failure does not
    // leave it changed for the rest of the program.
    AfxSetResourceHandle(GetGalleryModule());
    bool ok = m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                                    WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS |
                                        CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                                    CRect(0, 0, 0, 0), IDC_HW_TOOLBAR) &&
              m_wndToolBar.LoadBitmap(IDB_HW_TOOLBAR) && m_wndToolBar.SetButtons(kButtons, 8);
    AfxSetResourceHandle(oldRes);
    if (!ok)
        return -1;
    // The bitmap holds the images of the five buttons only.
    const int buttons[5] = {2, 3, 5, 6, 7};
    // SetButtons numbers the images in order over all non-zero ids, so the gallery list at
    // position 0 would use up image 0. This loop assigns them again: the menu button at position 2
    // gets image 0, the video import at position 5 gets image 2.
    for (int i = 0; i < 5; ++i)
        m_wndToolBar.SetButtonInfo(buttons[i], kButtons[buttons[i]], TBBS_BUTTON, i);
    CZGalleryDoc* doc = FindGalleryDoc();
    // Has to follow the loop above, which sets each button's style to plain TBBS_BUTTON and would
    // clear the hidden bit again. Without a current gallery the buttons stay visible.
    if (doc && doc->GetCurrentGallery() && !(RootTrusty(doc) & kRootImports))
        ShowImportButtons(0);
    // For a separator the last argument is its width in pixels, so this keeps a gap of 140 for the
    // gallery combo box, which is placed over it below.
    m_wndToolBar.SetButtonInfo(0, IDC_HW_GALLERY_LIST, TBBS_SEPARATOR, 140);
    m_wndToolBar.SetButtonInfo(1, 0, TBBS_SEPARATOR, 6);
    CRect rect;
    m_wndToolBar.GetItemRect(0, &rect);
    m_wndToolBar.SetHeight(rect.Height() + 6);
    m_wndToolBar.GetItemRect(0, &rect);
    // The height given to a drop-down combo box includes its opened list, hence 220 here and not
    // the height of the bar.
    rect.bottom = rect.top + 220;
    if (!m_wndToolBar.m_wndGalleries.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST |
                                                WS_VSCROLL,
                                            rect, &m_wndToolBar, IDC_HW_GALLERY_LIST))
        return -1;
    // The box is created without sorting, so an entry's index equals the gallery's position in the
    // document's list. SelectCurrentGallery and OnGallerySelEndOk rely on this match.
    if (doc)
        for (POSITION pos = doc->GetGalleries().GetHeadPosition(); pos;)
            m_wndToolBar.m_wndGalleries.AddString(doc->GetGalleries().GetNext(pos)->GetFolderName());
    SelectCurrentGallery();
    LOGFONTA lf = GetGalleryDefaultFont();
    lf.lfHeight = -13;
    // The control does not take over the font passed to SetFont, so the font is a member of the
    // tool bar and lives as long as the box does.
    m_wndToolBar.m_font.CreateFontIndirect(&lf);
    m_wndToolBar.m_wndGalleries.SetFont(&m_wndToolBar.m_font);
    // The frame's message translation reads m_hAccelTable, which is how the gallery's shortcut
    // keys become commands for this window.
    m_hAccelTable = ::LoadAcceleratorsA(GetGalleryModule(), MAKEINTRESOURCE(IDR_HW_ACCELERATORS));
    HDC screen = ::GetDC(nullptr);
    GetHWState().is256Colours =
        ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES) == 8 ? 1 : 0;
    ::ReleaseDC(nullptr, screen);
    return 0;
}

BOOL CHoardWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    HWState& s = GetHWState();
    s.window = this;
    CCreateContext context;
    // CreateHW passes no creation context, so one is made here to attach the views to the gallery
    // document. It is declared outside the block because pContext points to it until the end of
    // the method.
    if (!pContext) {
        context.m_pCurrentDoc = GetGalleryDoc();
        pContext = &context;
    }
    // One row with two columns. The three item views are all added at column 1, where ShowView
    // picks the one to display, and the tree goes to column 0.
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_wndSplitter.AddView(0, 1, RUNTIME_CLASS(CZSplitView), pContext))
        return FALSE;
    s.descView = static_cast<CZSplitView*>(m_wndSplitter.GetView(0));
    if (!m_wndSplitter.AddView(0, 1, RUNTIME_CLASS(CzListView), pContext))
        return FALSE;
    s.listView = static_cast<CzListView*>(m_wndSplitter.GetView(2));
    if (!m_wndSplitter.AddView(0, 1, RUNTIME_CLASS(CZItemView), pContext))
        return FALSE;
    s.thumbView = static_cast<CZItemView*>(m_wndSplitter.GetView(1));
    DescriptionViewWindow() = s.descView->m_hWnd;
    ListViewWindow() = s.listView->m_hWnd;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CZTreeView), CSize(150, 200), pContext))
        return FALSE;
    m_wndSplitter.SetColumnInfo(0, 150, 30);
    m_wndSplitter.SetColumnInfo(1, 150, 30);
    m_wndSplitter.SetRowInfo(0, 200, 30);
    CZGalleryDoc* doc = static_cast<CZGalleryDoc*>(pContext->m_pCurrentDoc);
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    DWORD trusty = folder ? RootTrusty(doc) : 0;
    // Picks the first pane by the same flags as ReshowForFolder, but leaves the splitter's own
    // choice in place when description mode is off or m_nModeIndex is still -1.
    if (!folder || !(trusty & kRootThreeModes)) {
        if (m_bDescriptionMode)
            m_wndSplitter.ShowView(0, 1, 0);
    } else if (trusty & kRootListOnly) {
        m_wndSplitter.ShowView(0, 1, 2);
    } else if (m_nModeIndex >= 0 && m_nModeIndex <= 2) {
        m_wndSplitter.ShowView(0, 1, m_nModeIndex);
    }
    SetActiveView(static_cast<CView*>(m_wndSplitter.GetPane(0, 0)));
    return TRUE;
}

CWnd* CHoardWnd::GetItemPane() const {
    return m_wndSplitter.m_hWnd ? m_wndSplitter.GetPane(0, 1) : nullptr;
}

CZTreeView* CHoardWnd::GetTree() const {
    return m_wndSplitter.m_hWnd ? static_cast<CZTreeView*>(m_wndSplitter.GetPane(0, 0)) : nullptr;
}

// Changes only the hidden bit and keeps the other style bits. Does nothing before the tool bar has
// a window, and skips an id that is not on the bar.
void CHoardWnd::ShowImportButtons(int bShow) {
    if (!m_wndToolBar.m_hWnd)
        return;
    for (UINT id : {ID_HW_IMPORT_VIDEO, ID_HW_IMPORT_AUDIO, ID_HW_IMPORT_IMAGE}) {
        int index = m_wndToolBar.CommandToIndex(id);
        if (index < 0)
            continue;
        UINT style = m_wndToolBar.GetButtonStyle(index);
        m_wndToolBar.SetButtonStyle(index, bShow ? style & ~TBBS_HIDDEN : style | TBBS_HIDDEN);
    }
}

void CHoardWnd::SelectCurrentGallery() {
    CZGalleryDoc* doc = FindGalleryDoc();
    if (!m_wndToolBar.m_wndGalleries.m_hWnd)
        return;
    // Without a document, or when the current gallery is not in its list, the index is -1 and the
    // first entry is selected instead. SetCurSel sends no selection notification, so this cannot
    // start another gallery change.
    int index = doc ? doc->IndexOf(doc->GetCurrentGallery()) : -1;
    m_wndToolBar.m_wndGalleries.SetCurSel(index < 0 ? 0 : index);
}

CPoint CHoardWnd::MenuButtonPoint() const {
    CRect rect;
    m_wndToolBar.GetItemRect(2, &rect);
    m_wndToolBar.ClientToScreen(&rect);
    return CPoint(rect.left, rect.bottom);
}

// Handles the thumbnail and description panes. A shown list passes through untouched;
// OnDisplayModeMenu and OnGallerySelEndOk end its label edit themselves.
void CHoardWnd::CommitShownPane() {
    CWnd* pane = GetItemPane();
    if (!pane)
        return;
    if (pane->IsKindOf(RUNTIME_CLASS(CZItemView)))
        static_cast<CZItemView*>(pane)->EndRename();
    if (pane->IsKindOf(RUNTIME_CLASS(CZSplitView)))
        static_cast<CZSplitView*>(pane)->CommitAndSave();
}

void CHoardWnd::ShowPane(int index, CUIntArray* selection) {
    // The old pane has to be read before ShowView replaces it. UpdateAllViews leaves out the view
    // given as its sender, so the old pane does not receive the selection it is handing over.
    CWnd* previous = GetItemPane();
    m_wndSplitter.ShowView(0, 1, index);
    auto* shown = static_cast<CView*>(GetItemPane());
    if (shown)
        SetActiveView(shown);
    if (CZGalleryDoc* doc = FindGalleryDoc())
        doc->UpdateAllViews(static_cast<CView*>(previous), HW_HINT_SELECTION_HANDOVER, selection);
}

void CHoardWnd::SwitchDisplayMode(UINT command) {
    CZGalleryDoc* doc = FindGalleryDoc();
    if (!doc || !doc->GetCurrentGallery())
        return;
    bool threeModes = (RootTrusty(doc) & kRootThreeModes) != 0;
    int index = command == ID_HW_MODE_DESCRIPTION ? 0 : command == ID_HW_MODE_THUMBNAIL ? 1 : 2;
    // Two modes are remembered separately, so a choice made in a three-mode gallery does not
    // change what two-mode galleries show. For example, the thumbnail command sets m_nModeIndex to
    // 1 with the three-modes flag, and otherwise sets m_bDescriptionMode to 0.
    if (index == 2)
        m_nModeIndex = 2;
    else if (threeModes)
        m_nModeIndex = index;
    else
        m_bDescriptionMode = index == 0 ? 1 : 0;
    CUIntArray selection;
    CWnd* pane = GetItemPane();
    HWState& s = GetHWState();
    // When the list is being left, its selected rows are read directly from the control. In the
    // other cases the selection kept in HWState is copied. Either way this happens before the pane
    // changes.
    if (index == 2 || !pane || !pane->IsKindOf(RUNTIME_CLASS(CzListView))) {
        selection.Copy(s.selection);
    } else {
        static_cast<CzListView*>(pane)->GetSelectedIndices(selection);
    }
    if (index != 2)
        CommitShownPane();
    ShowPane(index, &selection);
}

void CHoardWnd::OnModeCommand(UINT nID) {
    SwitchDisplayMode(nID);
}

void CHoardWnd::OnDisplayModeThumbnail() {
    SwitchDisplayMode(ID_HW_MODE_THUMBNAIL);
}

// Goes by the document's current gallery, not by the argument, so callers change the gallery
// first. With flags 0x60000 it shows view 2; with 0x20000 and m_nModeIndex still -1 no view is
// switched; without the three-modes flag m_bDescriptionMode decides between 0 and 1.
void CHoardWnd::ReshowForFolder(CZFolder*) {
    CommitShownPane();
    CZGalleryDoc* doc = FindGalleryDoc();
    DWORD trusty = RootTrusty(doc);
    int index;
    if (trusty & kRootThreeModes)
        index = (trusty & kRootListOnly) ? 2 : m_nModeIndex;
    else
        index = m_bDescriptionMode ? 0 : 1;
    if (index >= 0 && index <= 2)
        m_wndSplitter.ShowView(0, 1, index);
    if (doc)
        doc->UpdateAllViews(static_cast<CView*>(GetItemPane()), HW_HINT_SELECTION_HANDOVER, nullptr);
}

void CHoardWnd::OnDisplayModeMenu() {
    if (CzListView* list = GetHWState().listView)
        list->EndLabelEdit();
    CMenu menu;
    if (!gallery::LoadGalleryMenu(menu, IDR_HW_DISPLAY_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    CZGalleryDoc* doc = FindGalleryDoc();
    DWORD trusty = RootTrusty(doc);
    if (!(trusty & kRootThreeModes)) {
        // The menu has thumbnails, description and list at positions 0, 1 and 2. Two-mode
        // galleries lose the list entry.
        popup->RemoveMenu(2, MF_BYPOSITION);
        popup->CheckMenuItem(m_bDescriptionMode ? 1 : 0, MF_BYPOSITION | MF_CHECKED);
    } else if (trusty & kRootListOnly) {
        // Position 0 is removed twice on purpose: after the first removal the description entry
        // moves up to 0. The list entry is then the only one left, at position 0.
        popup->RemoveMenu(0, MF_BYPOSITION);
        popup->RemoveMenu(0, MF_BYPOSITION);
        popup->CheckMenuItem(0, MF_BYPOSITION | MF_CHECKED);
    } else {
        // View numbers and menu positions differ: view 0 is at position 1, view 2 at position 2,
        // and both view 1 and the unset -1 check position 0.
        int position = m_nModeIndex == 0 ? 1 : m_nModeIndex == 2 ? 2 : 0;
        popup->CheckMenuItem(position, MF_BYPOSITION | MF_CHECKED);
    }
    CRect rect;
    m_wndToolBar.GetItemRect(3, &rect);
    m_wndToolBar.ClientToScreen(&rect);
    // The chosen entry arrives later as a command message to this frame and ends in
    // SwitchDisplayMode, so the menu can be destroyed straight away.
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, rect.left, rect.bottom, this);
    menu.DestroyMenu();
}

void CHoardWnd::OnUpdateDisplayMode(CCmdUI* pCmdUI) {
    CZGalleryDoc* doc = FindGalleryDoc();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder) {
        pCmdUI->Enable(FALSE);
        pCmdUI->SetCheck(0);
        return;
    }
    CZFolder* root = folder->GetRoot();
    pCmdUI->Enable(!(root && (root->GetTrusty() & kRootListOnly)));
}

void CHoardWnd::OnUpdateImport(CCmdUI* pCmdUI) {
    CZGalleryDoc* doc = FindGalleryDoc();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    DWORD type = pCmdUI->m_nID == ID_HW_IMPORT_VIDEO   ? HW_ITEMTYPE_VIDEO
                 : pCmdUI->m_nID == ID_HW_IMPORT_AUDIO ? HW_ITEMTYPE_AUDIO
                                                       : HW_ITEMTYPE_IMAGE;
    // An import needs both the folder's right to add items and the item type among those the
    // folder adopts. This reads the folder's own flags, not those of the gallery root.
    pCmdUI->Enable(folder && (folder->GetTrusty() & HW_TRUSTY_ADD_ITEM) && (folder->GetAdopt() & type));
}

void CHoardWnd::OnNextPane() {
    CWnd* focus = GetFocus();
    CWnd* tree = m_wndSplitter.GetPane(0, 0);
    CWnd* pane = GetItemPane();
    // Focus goes round from gallery list to tree to item pane and back to the list. Window handles
    // are compared because GetFocus may return a temporary object for the same window. Focus
    // anywhere else, such as in a child of a pane, goes to the gallery list.
    if (focus == &m_wndToolBar.m_wndGalleries ||
        (focus && focus->m_hWnd == m_wndToolBar.m_wndGalleries.m_hWnd)) {
        tree->SetFocus();
        SetActiveView(static_cast<CView*>(tree));
    } else if (focus && tree && focus->m_hWnd == tree->m_hWnd) {
        pane->SetFocus();
        SetActiveView(static_cast<CView*>(pane));
    } else {
        m_wndToolBar.m_wndGalleries.SetFocus();
        SetActiveWindow();
    }
}

void CHoardWnd::OnGallerySelEndOk() {
    if (CzListView* list = GetHWState().listView)
        list->EndLabelEdit();
    // A cancelled drop-down sets this flag until the box closes or loses focus. A selection
    // reported in between is undone by selecting the current gallery again, and the document stays
    // as it was.
    if (m_bSelectionCancelled) {
        SelectCurrentGallery();
        return;
    }
    int index = m_wndToolBar.m_wndGalleries.GetCurSel();
    CZGalleryDoc* doc = FindGalleryDoc();
    if (index >= 0 && doc) {
        doc->ChangeGallery(index, 1);
        ReshowForFolder(doc->GetCurrentFolder());
    }
}

void CHoardWnd::OnGallerySelEndCancel() {
    m_bSelectionCancelled = 1;
    SelectCurrentGallery();
}

void CHoardWnd::OnGalleryCloseUp() {
    m_bSelectionCancelled = 0;
}

// The frame is hidden and not destroyed, so the host's pointer stays valid and ShowHoardWindow can
// bring it back. The search dialog is really destroyed, and its shared pointer is cleared with it.
void CHoardWnd::CloseWindow(bool destroySearch) {
    ShowWindow(SW_HIDE);
    HWState& s = GetHWState();
    if (destroySearch && s.searchDialog) {
        s.searchDialog->DestroyWindow();
        s.searchDialog = nullptr;
    }
    CallGlobalProc(kCodeWindowClosed, 0, 0, nullptr);
}

void CHoardWnd::OnClose() {
    CloseWindow(true);
}

void CHoardWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    if (nHitTest == HTCAPTION)
        CloseWindow(true);
    // The window still exists after CloseWindow, so the base handler can run on it.
    CMiniFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

void CHoardWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CMiniFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    // The thumbnail view animates only while this frame is active; the other panes have nothing to
    // switch here.
    m_bFrameActive = nState != WA_INACTIVE;
    CWnd* pane = GetItemPane();
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CZItemView)))
        static_cast<CZItemView*>(pane)->EnableAnimation(m_bFrameActive);
}

void CHoardWnd::OnGetMinMaxInfo(MINMAXINFO* pMMI) {
    CMiniFrameWnd::OnGetMinMaxInfo(pMMI);
    // Set after the base call so that 80 by 80 is the final minimum size.
    pMMI->ptMinTrackSize = CPoint(80, 80);
}

LRESULT CHoardWnd::OnHelpHitTest(WPARAM, LPARAM) {
    m_nIDTracking = ID_HW_MENU;
    return 0x20000 + ID_HW_MENU;
}

// wParam is the address of a point in screen coordinates, and 0 is answered with 0. The tree is
// asked before the item pane, and a hit on a child window counts as its pane. A point outside both
// gives 0.
LRESULT CHoardWnd::OnFolderAtPoint(WPARAM wParam, LPARAM lParam) {
    if (!wParam)
        return 0;
    CPoint pt = *reinterpret_cast<POINT*>(wParam);
    HWND under = ::WindowFromPoint(pt);
    CWnd* tree = m_wndSplitter.GetPane(0, 0);
    CWnd* pane = GetItemPane();
    for (CWnd* target : {tree, pane})
        if (target && (under == target->m_hWnd || ::IsChild(target->m_hWnd, under)))
            return target->SendMessage(HW_MSG_FOLDER_AT_POINT, wParam, lParam);
    return 0;
}

LRESULT CHoardWnd::OnFileUpdate(WPARAM wParam, LPARAM lParam) {
    // A message with lParam 0 causes no reload. For the others lParam is passed on to
    // TryReloadGallery together with the path from the atom.
    if (lParam != 0)
        if (CZGalleryDoc* doc = FindGalleryDoc()) {
            CString path = AtomPath(wParam);
            doc->TryReloadGallery(path, lParam);
        }
    return 1;
}

LRESULT CHoardWnd::OnLibraryWillUpdate(WPARAM wParam, LPARAM) {
    if (CZGalleryDoc* doc = FindGalleryDoc()) {
        CString path = AtomPath(wParam);
        doc->UpdateRelatedGallery(path);
    }
    return 1;
}

LRESULT CHoardWnd::OnFindReplace(WPARAM, LPARAM) {
    return 0;
}

void CHoardWnd::OnDestroy() {
    HWState& s = GetHWState();
    // Only the window recorded in HWState may clear it, so destroying another frame leaves the
    // pointers alone. WM_DESTROY reaches the parent before its children, so the pointers are gone
    // before the views are.
    if (s.window == this) {
        s.window = nullptr;
        s.thumbView = nullptr;
        s.descView = nullptr;
        s.listView = nullptr;
        DescriptionViewWindow() = nullptr;
        ListViewWindow() = nullptr;
    }
    CMiniFrameWnd::OnDestroy();
}

// The exported window functions.

int CreateHW(CHoardWnd*& wnd, const char* title, int x, int y, int cx, int cy, int treeWidth, CWnd* owner,
             int bShow) {
    // With an existing window the creation is skipped; the call then only saves the galleries and
    // shows the window if asked.
    if (!wnd) {
        CHoardWnd* made = nullptr;
        try {
            made = new CHoardWnd;
        } catch (std::bad_alloc&) {
            ShowModuleError(1001, kPlaceWindow, 1);
            return 0;
        } catch (CMemoryException* e) {
            e->Delete();
            ShowModuleError(1001, kPlaceWindow, 1);
            return 0;
        }
        // No window exists yet at this point, so the object does not delete itself and must be
        // freed here.
        if (!GetGalleryDoc()) {
            delete made;
            return 0;
        }
        if (!made->Create(nullptr, title ? title : "", CHoardWnd::kStyle, CRect(x, y, x + cx, y + cy), owner,
                          0)) {
            // A window that was made and destroyed again deletes itself.
            if (GetHWState().window != made && !::IsWindow(made->m_hWnd))
                wnd = nullptr;
            else
                delete made;
            wnd = nullptr;
            return 0;
        }
        wnd = made;
        // The panes show the document from the start.
        made->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        // A width of -1 means the saved setting, and either source is raised to at least 30: a
        // passed 20 becomes 30, and -1 with a saved 150 gives 150.
        int width = treeWidth == -1 ? GetLiveSettings().m_nTreeWidth : treeWidth;
        made->m_wndSplitter.SetColumnInfo(0, width < 30 ? 30 : width, 30);
        made->MoveWindow(x, y, cx, cy);
    }
    // Runs on each successful call, also when the window was there before, and covers every
    // gallery in the document.
    if (CZGalleryDoc* doc = FindGalleryDoc())
        for (POSITION pos = doc->GetGalleries().GetHeadPosition(); pos;)
            SaveGalleryFile(doc->GetGalleries().GetNext(pos), nullptr);
    // kStyle does not include WS_VISIBLE, so a new window stays hidden when bShow is 0.
    if (wnd && ::IsWindow(wnd->m_hWnd) && !wnd->IsWindowVisible() && bShow)
        wnd->ShowWindow(SW_SHOW);
    return 1;
}

void ShowHoardWindow(CHoardWnd*& wnd, CWnd* top, const RECT* rect, int treeWidth) {
    // A window that is already visible keeps its place, size and tree width, whatever is passed
    // in.
    if (!wnd || !::IsWindow(wnd->m_hWnd) || wnd->IsWindowVisible())
        return;
    if (rect) {
        // Unlike in CreateHW, -1 does not stand for the saved width here; it is raised to 30 like
        // other small values.
        wnd->m_wndSplitter.SetColumnInfo(0, treeWidth < 30 ? 30 : treeWidth, 30);
        wnd->MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
    wnd->ShowWindow(SW_SHOW);
    if (top)
        top->BringWindowToTop();
}

void CloseHoardWindow(CHoardWnd*& wnd) {
    if (wnd && ::IsWindow(wnd->m_hWnd))
        wnd->ShowWindow(SW_HIDE);
    // The closing is reported even when there was no window to hide. The search dialog is left as
    // it is, unlike in CloseWindow(true).
    CallGlobalProc(kCodeWindowClosed, 0, 0, nullptr);
}

int GetTreeVwWidth(CHoardWnd*& wnd) {
    // The -1 for a missing window is also the value CreateHW takes as "use the saved width", so a
    // host can pass the result back.
    if (!wnd || !::IsWindow(wnd->m_hWnd) || !wnd->m_wndSplitter.m_hWnd)
        return -1;
    int cur = 0, min = 0;
    wnd->m_wndSplitter.GetColumnInfo(0, cur, min);
    return cur;
}

int SetThumbSize(CHoardWnd*& wnd, int index) {
    if (!wnd || !::IsWindow(wnd->m_hWnd) || !wnd->m_wndSplitter.m_hWnd || !wnd->GetItemPane())
        return 0;
    // The size index is set whichever pane is shown, but only a shown thumbnail view is refreshed
    // at once. Without a window nothing is stored and the result is 0.
    HWSetThumbnail(index);
    CWnd* pane = wnd->GetItemPane();
    if (pane->IsKindOf(RUNTIME_CLASS(CZItemView)))
        static_cast<CZItemView*>(pane)->Refresh(0);
    return 1;
}

int GetThumbSize(CHoardWnd*& wnd) {
    if (!wnd || !::IsWindow(wnd->m_hWnd) || !wnd->m_wndSplitter.m_hWnd || !wnd->GetItemPane())
        return -1;
    return GetHWState().thumbIndex;
}

int HWEnableToolTips(int bEnable) {
    HWState& s = GetHWState();
    if (!s.window)
        return 0;
    // The frame's own tips are turned off whatever bEnable says; the tool bar and the views follow
    // bEnable. The shown pane may be listed twice, which only repeats the same setting. A result
    // of 0 means either that tips were disabled or that there is no window.
    s.window->EnableToolTips(FALSE);
    s.window->m_wndToolBar.EnableToolTips(bEnable);
    for (CWnd* view : {static_cast<CWnd*>(s.thumbView), static_cast<CWnd*>(s.descView),
                       static_cast<CWnd*>(s.listView), s.window->GetItemPane()})
        if (view)
            view->EnableToolTips(bEnable);
    return bEnable;
}
