#pragma once
// The folder tree: the left pane of the gallery window. It shows the
// folders of the current gallery, keeps the document's current folder in
// step with its selection, and is where folders are created, renamed and
// deleted, and their permission and accepted-type words changed. Every
// change is written to the gallery file at once.

#include "platform/mfc/AfxWin.h"

class CZFolder;
class CZGalleryDoc;

class KN_EXPORT CZTreeView : public CTreeView {
    DECLARE_DYNCREATE(CZTreeView)
public:
    CZTreeView();
    ~CZTreeView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    CZGalleryDoc* GetGalleryDocument() const;
    // Empties the tree and fills it again from the current gallery,
    // selecting its current folder.
    void Rebuild();
    // Inserts the sub-folders of `folder` below `item`, remembering the
    // item of `wanted` as the working item.
    void Fill(HTREEITEM item, CZFolder* folder, CZFolder* wanted);
    CZFolder* FolderOf(HTREEITEM item) const;
    HTREEITEM FindItem(CZFolder* folder, HTREEITEM from = nullptr) const;
    // The name that `wanted` becomes for a folder placed under its parent:
    // the name itself, else the name followed by 1, 2, ...
    static CString UniqueName(CZFolder* placed, const CString& wanted);
    // The glyph pair of a folder's permission word.
    static int ImageOf(CZFolder* folder, bool root);

    // The folder commands.
    void CreateFolder();
    void DeleteFolder();
    void ToggleFlag(UINT command);

    // Drops on the tree.
    DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave() override;
    BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    // The effect of a folder drag from this tree, and of item data whose
    // header is given, over a target folder with these keys.
    static DROPEFFECT FolderDragEffect(CZFolder* source, CZFolder* target, DWORD keys, BOOL rightDrag);
    static DROPEFFECT ItemDragEffect(CZFolder& header, CZFolder* target, DWORD keys);
    // The drop menu's commands on the drag source and drop target.
    void Transfer(UINT command);
    void CopyToClipboardGallery();
    void PasteFromClipboardGallery();
    bool IsInside(HTREEITEM item, HTREEITEM ancestor) const;
    // The path a save writes: the chosen one, with the extension of the
    // chosen filter (1-based, of `count` entries, the last "All Files")
    // when it does not end with it already.
    static CString SaveFolderPath(const CString& chosen, const CString& filter, int filterIndex, int count);

    HTREEITEM m_hDropTarget = nullptr;
    BOOL m_bInternalDrag = FALSE;
    BOOL m_bRightDrag = FALSE;
    COleDropTarget m_dropTarget;

    HTREEITEM m_hWorking = nullptr;
    HTREEITEM m_hRoot = nullptr;
    HTREEITEM m_hDragSource = nullptr;
    BOOL m_bHover = FALSE;
    BOOL m_bCreating = FALSE;
    CZFolder* m_pHeaderFolder = nullptr;
    CImageList m_glyphs;
    // The picture of the folder being dragged, while it is.
    CImageList* m_pDragImage = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRightClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnSysColorChange();
    afx_msg LRESULT OnFolderAtPoint(WPARAM wParam, LPARAM lParam);
    afx_msg void OnFolderCommand(UINT nID);
    afx_msg void OnRename();
    afx_msg void OnMenu();
    afx_msg void OnForwardPost(UINT nID);
    afx_msg void OnForwardSend(UINT nID);
    afx_msg void OnImport(UINT nID);
    afx_msg void OnHostFolderCommand(UINT nID);
    afx_msg void OnFlagCommand(UINT nID);
    DECLARE_MESSAGE_MAP()

    // The wait cursor, the working item selected, the command and the save.
    void RunFolderCommand(UINT nID);
    void AppendFlagMenus(CMenu* popup, CZFolder* folder);
    void ShowFolderMenu(CPoint at, CZFolder* folder);
    void ShowDropMenu();
    void SelectLastInPane(CZFolder* target, int n);
    void ShowRenamed(UINT message, const CString& from, const CString& to);
    void GiveRightsOfPlace(CZFolder* arrived, CZFolder* target);
    void SaveAndShow(CZFolder* arrived);
    void DiscardArrived(CZFolder* target, CZFolder* arrived);
    void BeginFolderDrag(NMHDR* pNMHDR, bool right);
    // Ends the image-list drag of a folder drag and releases its image.
    void ReleaseDragImage();
    // Highlights the item under a drag, the drag image hidden meanwhile.
    void ShowDropTarget(HTREEITEM item);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginRightDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCancelMode();
    afx_msg void OnTransfer(UINT nID);
    afx_msg void OnClipboard(UINT nID);
    afx_msg void OnSaveFolder();
    afx_msg void OnLoadFolder();
};
