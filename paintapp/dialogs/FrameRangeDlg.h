#pragma once
// Choosing a range of frames with two time codes (mark in, mark out) and a
// viewer in which the marks can be set too; and the frame picker that plays
// a document's frames and returns a thumbnail of the one it stopped at.

#include <memory>
#include <string>

#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/viewers/FrameViewers.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

class CFrbDoc;

class CFrameRangeDlg : public CFrbDialog {
public:
    explicit CFrameRangeDlg(CWnd* pParent = nullptr);

    virtual CViewer6b* GetViewer() = 0;
    virtual int CreateViewer(UINT nId, int nLeft, int nTop, int nRight, int nBottom, int nFirst,
                             int nCount) = 0;

    std::string m_strTitle; // the caption when not empty
    int m_nFirst = 1;       // the frames that may be chosen
    int m_nLast = 1;
    int m_nIn = 1; // the range chosen, first <= in <= out <= last
    int m_nOut = 1;
    double m_dRate = 30.0;
    CTimeCode m_tcIn; // indices are frame - 1
    CTimeCode m_tcOut;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A further check of the range on OK; FALSE keeps the dialog open.
    virtual BOOL fnCheckRange() { return TRUE; }
    void fnShowFrames(int nId, long lFrames);
    void fnViewer(UINT message, int nFrame);
};

// The delete-frames and play-range dialogs' base: the document's frames.
class CFrameRangeViewDlg : public CFrameRangeDlg {
public:
    using CFrameRangeDlg::CFrameRangeDlg;
    CViewer6b* GetViewer() override { return &m_viewer; }
    int CreateViewer(UINT nId, int nLeft, int nTop, int nRight, int nBottom, int nFirst, int nCount) override;

    CFrbDoc* m_pDoc = nullptr;
    CDocRangeViewer m_viewer;
};

// Part of a video file; a range longer than MaxFrames is refused (24066).
class CVideoRangeDlg : public CFrameRangeDlg {
public:
    using CFrameRangeDlg::CFrameRangeDlg;
    CViewer6b* GetViewer() override { return &m_viewer; }
    int CreateViewer(UINT nId, int nLeft, int nTop, int nRight, int nBottom, int nFirst, int nCount) override;

    std::string m_strPath;
    CFileRangeViewer m_viewer;

protected:
    BOOL fnCheckRange() override;
};

// The video-open dialog's range: first and last frame to open.
class CSaveRangeDlg : public CVideoRangeDlg {
public:
    explicit CSaveRangeDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

// The preview-picture picker over a document.
class CPlayVideoDlg : public CFrbDialog {
public:
    explicit CPlayVideoDlg(CWnd* pParent = nullptr);
    ~CPlayVideoDlg() override;

    CFrbDoc* m_pDoc = nullptr;
    HGLOBAL m_hThumbnail = nullptr; // the result, the caller's after IDOK
    CDocVideoViewer m_player;
    int m_nCurrent = 1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// The size of a thumbnail of a w x h frame: within 80 x 60, the shape
// kept, never enlarged.
SIZE FrbThumbnailSize(int nWidth, int nHeight);
// A packed 24-bit thumbnail (movable block) of document frame nFrame; a
// frame outside the document's range comes from the player. Null with the
// error recorded (1001, module 14405) when it cannot be made.
HGLOBAL FrbMakeThumbnail(CFrbDoc& doc, int nFrame, CViewerPF* pPlayer);
