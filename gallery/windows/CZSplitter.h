#pragma once
// The gallery window's splitter: the folder tree on the left and, on the
// right, one of three item views kept for the window's life (0 the
// descriptions, 1 the thumbnails, 2 the list). Only the shown view has the
// pane's id; the others are hidden under AFX_IDW_PANE_LAST.

#include "platform/mfc/AfxWin.h"

class CZFolder;

class KN_EXPORT CZSplitter : public CSplitterWnd {
public:
    // Makes a view of the class for the pane and files it in the table by
    // its kind; the view made last is the one shown.
    BOOL AddView(int row, int col, CRuntimeClass* pViewClass, CCreateContext* pContext);
    // Shows the view of this index (nothing for the current index, an index
    // outside 0..2 or an empty entry).
    void ShowView(int row, int col, int index);
    // The tree tells of a new current folder.
    void FolderChanged(CZFolder* folder);
    int GetCurrentIndex() const { return m_nCurrent; }
    CView* GetView(int index) const { return index >= 0 && index < 3 ? m_views[index] : nullptr; }

private:
    CView* m_views[3] = {nullptr, nullptr, nullptr};
    int m_nCurrent = -1;
};
