#pragma once
// The frame-table commands' dialogs: how many frames to insert and where
// their base frames come from (370), which base frames replace the current
// ones (369), how many copies of the current frame to make (371), which
// range to delete (321, never every frame) and which range to play (321,
// the whole document storing no range).

#include <vector>

#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/viewers/ViewerPF.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

class CFrbDoc;
class CFrbView;

// The frames of the view's document's base source: a video's frames, the
// one image, or (no source, or the source switched off) a blank frame in
// the document's background colour.
class CBaseFrameViewer : public CViewer4b {
public:
    BOOL fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount, CFrbView* pView);
    int fnFetchFrame(int nFrame, HGLOBAL* phDib) override;

    CFrbView* m_pView = nullptr;
    int m_nKind = -999; // 1 video, 2 image, -999 none

protected:
    // The frame's pixels (packed 24-bit rows, red first) before they are shown.
    virtual BOOL fnDecorate(std::vector<BYTE>&) { return TRUE; }
    CFrbDoc* fnDoc() const;
};

// The base frame with, unless plain, the view's current paint layer over it.
class CReplaceFrameViewer : public CBaseFrameViewer {
public:
    int m_bPlain = 1;

protected:
    BOOL fnDecorate(std::vector<BYTE>& pixels) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CInsertFramesDlg : public CFrbDialog {
public:
    explicit CInsertFramesDlg(CWnd* pParent = nullptr);
    CInsertFramesDlg(UINT nTemplate, CWnd* pParent);

    CFrbView* m_pView = nullptr;
    int m_nCount = 0;
    int m_nPosition = 1; // 0 before, 1 after the current frame
    int m_nMax = 0;
    int m_nCurrent = 0;
    int m_bBlank = 0;
    int m_nBaseFrame = 0; // 1-based
    CTimeCode m_tcCount;
    CTimeCode m_tcBase;
    int m_nSourceFrames = 0;
    int m_bEcho = 0;

    virtual CBaseFrameViewer* GetViewer() { return &m_viewer; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnEnableBase(BOOL bEnable);

private:
    CBaseFrameViewer m_viewer;
};

class CReplaceFramesDlg : public CInsertFramesDlg {
public:
    explicit CReplaceFramesDlg(CWnd* pParent = nullptr);
    int m_bPlain = 1;
    CBaseFrameViewer* GetViewer() override { return &m_replaceViewer; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void fnShowPlain();
    CReplaceFrameViewer m_replaceViewer;
};

class CDuplicateFrameDlg : public CFrbDialog {
public:
    explicit CDuplicateFrameDlg(CWnd* pParent = nullptr);
    int m_nCount = 1;
    int m_nMax = 1;
    double m_dRate = 30.0; // the document's, set by the caller
    CTimeCode m_tcCount;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CDeleteFramesDlg : public CFrameRangeViewDlg {
public:
    explicit CDeleteFramesDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    // Every frame of the document is refused (28951).
    BOOL fnCheckRange() override;
};

class CPlayRangeDlg : public CFrameRangeViewDlg {
public:
    explicit CPlayRangeDlg(CWnd* pParent = nullptr);
    int m_nCurrent = 1; // the frame the viewer shows first

protected:
    BOOL OnInitDialog() override;
};

// The frame commands (33328-33331) and the play range (33332) ask through
// these dialogs; part of the frame dialogs' hooks.
void FrbInstallFrameTableHooks();
