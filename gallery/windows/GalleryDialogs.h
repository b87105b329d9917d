#pragma once
// The gallery library's dialogs: Add To Library (choose or make the folder
// that receives items, with their name and annotation), Sort (order the
// sort keys), Preferences (thumbnail size, names, borders, item font). Each
// has a Help button that opens the library's help at its own context.

#include "platform/mfc/AfxWin.h"

class CZFolder;
class CZGallery;
class CZItem;

// Opens the library's help at a context number (Help buttons).
KN_EXPORT void GalleryHelp(UINT context);

class KN_EXPORT CSortDlg : public CDialog {
public:
    explicit CSortDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The caller's order: one key index per position; only OK writes it.
    UINT* m_pOrder = nullptr;
    int m_nOrder = 0;
    CDragListBox m_list;

protected:
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CPreferencesDlg : public CDialog {
public:
    explicit CPreferencesDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    int m_bBorder = 0;
    int m_bShowName = 0;
    CString m_strUnused;
    int m_bFontChosen = 0;
    int m_nSizeIndex = 0;

protected:
    afx_msg void OnFont();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CAddToLibraryDlg : public CDialog {
public:
    CAddToLibraryDlg(const CString& caption, CWnd* pParent);
    ~CAddToLibraryDlg() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    // Empties the tree and fills it from the gallery, preselecting its
    // current folder (or the first that takes items).
    void FillTree();
    CZFolder* FolderOf(HTREEITEM item) const;
    // The commands of the tree's menu (create, rename, delete).
    void CreateFolder();
    void DeleteFolder();

    CString m_strName;
    CString m_strAnnotation;
    HTREEITEM m_hCaret = nullptr;
    HTREEITEM m_hRoot = nullptr;
    CZGallery* m_pGallery = nullptr;
    CZFolder* m_pChosen = nullptr;
    CZItem* m_pItem = nullptr;
    CZFolder* m_pBarred = nullptr;
    CZItem** m_ppItems = nullptr;
    int m_nItems = 0;
    CString m_strCaption;
    int m_bChanged = 0;
    CImageList m_images;
    int m_bFilling = 0;
    CTreeCtrl m_tree;

protected:
    // The barred folder and its ancestors are barred from deletion.
    bool Bars(CZFolder* folder) const;
    CZItem* FirstItem() const {
        return m_pItem ? m_pItem : (m_ppItems && m_nItems > 0 ? m_ppItems[0] : nullptr);
    }
    void UpdateChoice();
    void SaveAndTell();
    afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRightClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCommandRange(UINT nID);
    afx_msg LRESULT OnFileUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// The host calls that run the Add To Library dialog.
KN_EXPORT int AddItemToHW(unsigned long g, CZFolder* folder, CZItem* item, char* path, int show, char* title);
KN_EXPORT int AddItemToHW(unsigned long g, CZFolder* folder, CZItem** items, int count, char* path, int show,
                          char* title);
KN_EXPORT int AddItemsToLibrary(CZItem** items, int count, char* path);
KN_EXPORT CString GetTargetPath(unsigned long g, CZItem* item, char* path);
KN_EXPORT int GetTargetPath(unsigned long g, CZItem* item, char* path, CString& out);
