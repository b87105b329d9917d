// The sample program's drag and drop: a window that drags data in three
// formats rendered when asked (the third never), a window that takes
// drops, and a window that only accepts shell files.
#pragma once

#include "platform/mfc/tests/sample/SampleApp.h"

// The formats of the sample's drags.
struct SampleFormats {
    CLIPFORMAT record;  // an archive of a number and a text
    CLIPFORMAT header;  // an archive of the text alone
    CLIPFORMAT promise; // offered, never rendered
    static const SampleFormats& Get();
};

class CSampleDataSource : public COleDataSource {
public:
    LONG m_nValue = 0;
    CString m_strText;
    int m_nRenders = 0;
    BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile) override;
};

// Starts a drag when pressed.
class CDragSourceWnd : public CWnd {
public:
    DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
    int m_drags = 0;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CSampleDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) override;

    // What the last drop brought.
    LONG m_nValue = 0;
    CString m_strText;
    CString m_strHeader;
    bool m_promiseOffered = false;
    bool m_promiseGaveData = false;
    std::vector<std::string> m_files;
};

// Takes drops; scrolls (logging each step) when a drag rests at its edge.
class CDropWnd : public CWnd {
public:
    CSampleDropTarget m_target;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()
};

// Takes shell files only (WM_DROPFILES).
class CFilesWnd : public CWnd {
public:
    std::vector<std::string> m_files;
    CPoint m_point;
    afx_msg void OnDropFiles(HDROP hDropInfo);
    DECLARE_MESSAGE_MAP()
};
