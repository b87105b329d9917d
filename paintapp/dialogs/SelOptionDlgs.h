#pragma once
// The selection commands' small dialogs: the soft-edge width (380), the
// options of selecting similar colours (381) and the selection's
// transparency (382). Each edits the values the selection commands keep
// for the program's run (FrbSelectionSettings) and touches no document.

#include "paintapp/dialogs/FieldRules.h"
#include "paintapp/dialogs/FrbDialog.h"

// A dialog of one value edited in an edit and a slider, kept in *pnHome.
class CFrbSliderValueDlg : public CFrbDialog {
public:
    CFrbSliderValueDlg(UINT nTemplate, CWnd* pParent, int* pnHome, int nMax, int nStep);
    int m_nValue = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    FrbSliderField m_field;
    int* m_pnHome;
};

// The soft-edge width, 0..150.
class CSoftEdgeDlg : public CFrbSliderValueDlg {
public:
    explicit CSoftEdgeDlg(CWnd* pParent = nullptr);
};

class CSimilarColorDlg : public CFrbDialog {
public:
    explicit CSimilarColorDlg(CWnd* pParent = nullptr);
    int m_nTolerance = 0;
    int m_nSecond = 0;
    int m_bOption = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The selection's transparency in percent, 0..99.
class CSelTransparencyDlg : public CFrbSliderValueDlg {
public:
    explicit CSelTransparencyDlg(CWnd* pParent = nullptr);
};
