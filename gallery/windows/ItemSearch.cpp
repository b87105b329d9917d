/*
 * Searches a gallery's folders for items containing a text, driven by a modeless find dialog.
 * Toggle opens or closes the dialog and, on opening, lists the folders under the current root;
 * Request handles the dialog's messages and walks that list from the current folder, wrapping at
 * its ends, until an item matches or the start folder comes round again. The dialog pointer sits
 * in the shared window state, so there is one search at a time whichever pane asks. The folder
 * list lasts only as long as the dialog.
 */
#include "gallery/windows/ItemSearch.h"

#include <algorithm>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/HWState.h"
#include "gallery/windows/WindowHelpers.h"

namespace gallery {

namespace {

class CSearchDlg : public CFindReplaceDialog {
public:
    CSearchDlg() {
        m_fr.hInstance = GetGalleryModule();
        m_fr.lpTemplateName = MAKEINTRESOURCE(IDD_HW_SEARCH);
        m_fr.Flags |= FR_ENABLETEMPLATE;
    }
};

// Each way of ending the dialog, a failed creation included, must call this with TRUE, or the
// windows stay disabled.
void EnableFrames(CWnd* view, BOOL enable) {
    if (CFrameWnd* frame = view->GetParentFrame())
        frame->EnableWindow(enable);
    if (CWnd* main = AfxGetMainWnd())
        main->EnableWindow(enable);
}

} // namespace

void ItemSearch::Toggle(SearchPane& pane) {
    HWState& s = GetHWState();
    CWnd* view = pane.PaneWindow();
    if (s.searchDialog) {
        // MFC's find dialog deletes itself when its window is destroyed, so the pointer is dropped
        // straight afterwards and nothing here deletes the object.
        s.searchDialog->DestroyWindow();
        s.searchDialog = nullptr;
        EnableFrames(view, TRUE);
        folders_.clear();
        return;
    }
    EnableFrames(view, FALSE);
    auto* dlg = new CSearchDlg;
    if (!dlg->Create(TRUE, "", nullptr, FR_DOWN, view)) {
        EnableFrames(view, TRUE);
        return;
    }
    s.searchDialog = dlg;
    if (CHoardWnd* w = s.window)
        dlg->CenterWindow(w);
    folders_.clear();
    CZGalleryDoc* doc = FindGalleryDoc();
    CZFolder* current = doc ? doc->GetCurrentFolder() : nullptr;
    if (!current)
        return;
    CZFolder* root = current->GetRoot();
    folders_.push_back(root);
    // The walk ends at null or on coming back to the root, so the root is listed once.
    for (CZFolder* f = root->NextFolder(0); f && f != root; f = f->NextFolder(0))
        folders_.push_back(f);
}

LRESULT ItemSearch::Request(SearchPane& pane, LPARAM lParam) {
    HWState& s = GetHWState();
    auto* dlg = static_cast<CFindReplaceDialog*>(s.searchDialog);
    if (!dlg)
        return 0;
    auto* fr = reinterpret_cast<FINDREPLACE*>(lParam);
    DWORD flags = fr ? fr->Flags : dlg->m_fr.Flags;
    CWnd* view = pane.PaneWindow();
    // The dialog is already closing itself here, so its pointer is only forgotten, not destroyed.
    if (flags & FR_DIALOGTERM) {
        s.searchDialog = nullptr;
        EnableFrames(view, TRUE);
        folders_.clear();
        if (s.window)
            s.window->SetActiveWindow();
        return 1;
    }
    dlg->SetActiveWindow();
    if (!(flags & FR_FINDNEXT))
        return 0;
    CString text = dlg->GetFindString();
    bool down = (flags & FR_DOWN) != 0;
    CZGalleryDoc* doc = FindGalleryDoc();
    CZFolder* start = doc ? doc->GetCurrentFolder() : nullptr;
    if (!start)
        return 0;
    // The list was taken when the dialog opened; a current folder that is not in it ends the
    // request with 0.
    auto it = std::find(folders_.begin(), folders_.end(), start);
    if (it == folders_.end())
        return 0;
    size_t node = static_cast<size_t>(it - folders_.begin());
    int from = -1;
    while (true) {
        CZFolder* folder = folders_[node];
        CZItemArray* items = folder->GetItemArray();
        if (items) {
            int count = static_cast<int>(items->GetSize());
            int selected = pane.SelectedPosition();
            // The selected item itself is skipped. With 5 items and item 2 selected, the search
            // goes down from 3 or up from 1; with none selected it starts at 0 or at 4.
            from = selected >= 0 ? selected : (down ? -1 : count);
            for (int i = down ? from + 1 : from - 1; down ? i < count : i >= 0; i += down ? 1 : -1) {
                // In the folder the pane shows, in the pane's own order.
                CZItem* item = folder == start ? pane.ShownItemAt(i) : items->GetAt(i);
                if (!item)
                    continue;
                item->TryLoadBB();
                if (!item->FindSomeThing(text, 1, 1, 0, 0))
                    continue;
                bool changed = folder != start;
                // A hit in another folder makes that folder current in both gallery and document
                // and updates the views first, so that ShowHit finds the pane on the right folder.
                if (changed) {
                    doc->GetCurrentGallery()->SetCurrentFolder(folder, 1);
                    doc->GetCurrentGallery()->GenerateActiveFolderPath();
                    doc->SetCurrentFolder(folder);
                    doc->UpdateViews(1);
                }
                pane.ShowHit(folder, i, item, changed);
                return 1;
            }
        }
        // Adding the size less one steps back without taking the unsigned index below zero: with 4
        // folders, going up from 0 gives 3.
        node = down ? (node + 1) % folders_.size() : (node + folders_.size() - 1) % folders_.size();
        // SelectedPosition is asked again for the next folder, where a selection left over from
        // this one would start the search in the wrong place.
        pane.ClearPaneSelection();
        if (folders_[node] == start) {
            int count = start->GetItemArray() ? static_cast<int>(start->GetItemArray()->GetSize()) : 0;
            if (from >= 0 && from < count)
                pane.ShowPosition(from);
            CString message = GalleryString(down ? IDS_HW_SEARCH_LAST : IDS_HW_SEARCH_FIRST);
            CWnd* main = AfxGetMainWnd();
            // The message box belongs to the main window, so the find dialog would otherwise still
            // take input while it is up.
            dlg->EnableWindow(FALSE);
            ::MessageBox(main ? main->m_hWnd : nullptr, message, GalleryString(IDS_HW_SEARCH_CAPTION), MB_OK);
            dlg->EnableWindow(TRUE);
            dlg->SetFocus();
            view->Invalidate();
            return 1;
        }
    }
}

} // namespace gallery
