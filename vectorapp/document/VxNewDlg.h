#pragma once
// The New dialog (a frame format for the next document) and the frame
// Properties dialog, with the rules they share.

#include "platform/mfc/CString.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

// A rate as the dialogs show it: "%6.3f" without trailing zeros, point or
// blanks ("30", "29.97", "23.976"); "0" when no digit is non-zero.
CString VxRateText(double dRate);
// Frames a second: the rate plus 0.999 with the fraction cut off.
int VxCeilRate(double dRate);
// The most frames a duration may have at a rate: ceil(rate) x 1799.
long VxMaxFrames(double dRate);
// A rate change keeps whole seconds: the new frame value and the remainder
// handed to the time-code control (unchanged frames when ceil(rate) stays).
void VxRateChange(long lOldFrames, double dOldRate, double dNewRate, long* plNewFrames, int* pnRemainder);
// The other side with keep-ratio on: height = width x 3 div 4 and width =
// height x 4 div 3, at least nMin.
int VxRatioHeight(int nWidth, int nMin);
int VxRatioWidth(int nHeight, int nMin);

class CVxFrameDlgBase : public CzDialog {
public:
    CVxFrameDlgBase(UINT nIDTemplate, CWnd* pParent);

    int m_bStandard = 1;
    int m_nStandardIdx = 0;
    int m_nWidth = 320;
    int m_nHeight = 240;
    int m_bKeepRatio = 0;
    long m_lFrames = 30;
    double m_dRate = 29.97;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Reads the rate text: TRUE and the rate when it lies in 1..60; with
    // bTell 21003 is shown and the combo gets the focus otherwise.
    BOOL fnReadRate(BOOL bTell, double* pdRate);
    // Checks and reads what OK takes (time code, rate, size); FALSE keeps
    // the dialog open with the reader's message shown.
    BOOL fnReadCommon();
    void fnEnableMode();
    void fnSetRate(double dRate);
    virtual void fnOnTimeChanged() {}

    CTimeCode m_timeCode;
    int m_nMinSide = 1; // the least other side keep-ratio gives
    BOOL m_bUpdating = FALSE;
};

class CVxNewDlg : public CVxFrameDlgBase {
public:
    explicit CVxNewDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CVxFramePropsDlg : public CVxFrameDlgBase {
public:
    explicit CVxFramePropsDlg(CWnd* pParent = nullptr);
    INT_PTR fnDoModal(int nWidth, int nHeight, double dPasteboard, long lFrames, double dRate);

    int m_nPasteboard = 0; // percent larger than the frame
    int m_nObjects = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void fnOnTimeChanged() override;
};
