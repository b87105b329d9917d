#pragma once
// The dialogs of the view's Resize (383), Rotate (384) and Fill (388).

#include "paintapp/dialogs/FrbDialog.h"
#include "platform/suite/zfccolor/OneColorBox.h"

// What the resize dialog keeps for the program's run: the selection's size
// (the command writes it before the dialog, the dialog the new size after
// OK), the keep-ratio flag and the unit (1 pixels, 0 percent).
struct FrbResizeValues {
    int nWidth = 100;
    int nHeight = 100;
    int bKeepRatio = 1;
    int bPixels = 1;
};
FrbResizeValues& FrbResizeDialogValues();

// The rotate dialog's angle (1..359) and direction for the program's run.
struct FrbRotateValues {
    int nAngle = 180;
    int bClockwise = 1;
};
FrbRotateValues& FrbRotateDialogValues();

// The new size in pixels or in percent of the current size, with a fixed
// ratio if wanted; no side beyond 1280 pixels.
class CResizeDlg : public CFrbDialog {
public:
    enum : int { kMaxSide = 1280, kMaxPercent = 32000 };
    explicit CResizeDlg(CWnd* pParent = nullptr);

    int m_nWidthEntry = 0;
    int m_nHeightEntry = 0;
    int m_nNewWidth = 0;
    int m_nNewHeight = 0;
    int m_bKeepRatio = 0;
    int m_bPixels = 1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int fnMaxEntry() const { return m_bPixels ? kMaxSide : kMaxPercent; }
    void fnShowSize(int nMask);
    BOOL fnLimit();
    void fnEdited(BOOL bWidth);
    void fnKeepRatioClicked();
    void fnUnitChanged();
    void fnShowEntries();
    BOOL fnPercentTooLarge(int nEdit, int nCurrent, BOOL bFocus);
};

// An angle of 1..359 degrees, clockwise or counter-clockwise.
class CRotateDlg : public CFrbDialog {
public:
    explicit CRotateDlg(CWnd* pParent = nullptr);
    int m_nAngle = 0;
    int m_bClockwise = 1;
    // The angle the rotation takes, positive turning clockwise on the
    // screen: a counter-clockwise choice is 360 - angle.
    int fnClockwiseAngle() const { return m_bClockwise ? m_nAngle : 360 - m_nAngle; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The fill's colour (background, foreground, black, white or a custom one,
// kept in the ColorFill setting), its merge mode and its transparency.
class CFillDlg : public CFrbDialog {
public:
    explicit CFillDlg(CWnd* pParent = nullptr);
    int m_nRed = 0;
    int m_nGreen = 0;
    int m_nBlue = 0;
    int m_nSource = 4;
    int m_nMode = 1;
    int m_nTransparency = 0;
    COneColorBox m_colorBox;

    // The merge mode of combo entry n: 1..7, then 9..13.
    static int fnModeOfEntry(int nEntry) { return nEntry < 7 ? nEntry + 1 : nEntry + 2; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void fnEnableCustom();
    COLORREF fnCustom() const { return RGB(m_nRed, m_nGreen, m_nBlue); }
};
