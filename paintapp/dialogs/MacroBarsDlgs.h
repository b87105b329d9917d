#pragma once
// The play-macro dialog (400): over how many frames, and how, a recorded
// paint macro is replayed; and the tool-bars dialog (340): the main
// window's bars shown or hidden at once, the button settings, and the
// tool-tip setting on OK.

#include "paintapp/dialogs/FrbDialog.h"

class CControlBar;

class CPlayMacroDlg : public CFrbDialog {
public:
    explicit CPlayMacroDlg(CWnd* pParent = nullptr);
    int m_nCount = 1;
    int m_nMax = 1;
    int m_nMode = 0;
    int m_bPickStart = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void fnModesFollowCount(int nOld);
};

class CToolBarsDlg : public CFrbDialog {
public:
    explicit CToolBarsDlg(CWnd* pParent = nullptr);
    ~CToolBarsDlg() override;
    // The bars while the dialog is open, by check box 1811 + index; null
    // for a bar that is missing. The gallery (index 3) is no control bar:
    // its slot is null and the main frame's gallery is used.
    static CControlBar* s_bars[8];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void fnToggle(int nIndex, BOOL bShow);
};
