// The class library's sample program: an application with a main window
// whose class derives from a window with its own message map, a modal
// settings dialog with data exchange, a modeless child panel and a few
// control classes. Every handler writes what it saw into the sample's log.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/AfxWin.h"
#include "platform/mfc/tests/sample/SampleIds.h"

// What the sample's handlers saw, in order.
std::vector<std::string>& SampleLog();
void Log(const std::string& entry);

class CDragSourceWnd;
class CDropWnd;
class CFilesWnd;

// A base window class with a map of its own.
class CSampleBaseWnd : public CWnd {
public:
    afx_msg void OnBaseOnly();
    afx_msg void OnBothBase();
    afx_msg void OnUpdateBoth(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};

// A button that handles its own click through reflection.
class CReflectButton : public CButton {
public:
    afx_msg void OnReflectedClick();
    afx_msg LRESULT OnIdleUpdate(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// A control that takes its own double-click notification through
// reflection, before its parent's map sees it.
class CReflectNotifier : public CStatic {
public:
    afx_msg void OnReflectedDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};

// An edit that notes the messages offered to its pre-translation.
class CTraceEdit : public CEdit {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CSampleFrame : public CSampleBaseWnd {
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CReflectButton m_button;
    CTraceEdit m_edit;
    CReflectNotifier m_notifier;
    CDragSourceWnd* m_pSource = nullptr;
    CDropWnd* m_pDrop = nullptr;
    CFilesWnd* m_pFiles = nullptr;
    ~CSampleFrame() override;
    std::string m_copied; // the text a second start handed over
    int m_paints = 0;
    std::vector<UINT> m_enterIdle;         // the reasons of WM_ENTERIDLE
    CFindReplaceDialog* m_pFind = nullptr; // the open find dialog
    int m_nCount = 10;                     // what the settings dialog keeps

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg void OnEnterIdle(UINT nWhy, CWnd* pWho);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
    afx_msg void OnBothDerived();
    afx_msg void OnRange(UINT nID);
    afx_msg void OnParentCommand();
    afx_msg void OnUpdateEnable(CCmdUI* pCmdUI);
    afx_msg void OnUpdateCheck(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRadio(CCmdUI* pCmdUI);
    afx_msg void OnUpdateText(CCmdUI* pCmdUI);
    afx_msg void OnReflectParent();
    afx_msg void OnOption(UINT nID);
    afx_msg void OnNotifierClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnNotifierDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnOptionNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnUpdateRange(CCmdUI* pCmdUI);
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFindRequest(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSettings();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()
};

// The application. A second start hands its command line to the first
// (found by its window class) and ends; a start with "/write-profile
// section entry value" only writes that setting.
class CSampleApp : public CWinApp {
public:
    CSampleApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;

    CSampleFrame* m_pFrame = nullptr;
    std::vector<LONG> m_idle;         // the counts OnIdle was called with
    bool m_tracePreTranslate = false; // log pre-translation of key messages
    bool m_traceIdleUpdate = false;   // log the idle-time update requests
    bool m_exited = false;
    bool m_bSteps = false; // tell the steps on the standard output
    void Step(const std::string& step) const;
    std::vector<std::string> m_boxes; // prompts DoMessageBox showed

    afx_msg void OnAppCommand();
    DECLARE_MESSAGE_MAP()
};
