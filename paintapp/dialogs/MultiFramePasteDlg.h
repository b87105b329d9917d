#pragma once
// Paste over Frames (386): the source, direction and number of frames, the
// start and end keys (transparency and offset, pages 387 in a tab control)
// and the transition: a grey pattern that reveals the pasted pixels step by
// step, softened at three levels. The dialog makes each step's mask while
// the command runs, so it must live until the command is done.

#include <string>

#include "paintapp/dialogs/FieldRules.h"
#include "paintapp/dialogs/FrbDialog.h"
#include "platform/gdi/DrawDib.h"
#include "platform/mfc/CommonCtrls.h"
#include "platform/mfc/Controls.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

// The pattern file of the last successful choice, for the program's run.
std::string& FrbPastePatternPath();

// One key of the run: transparency 0..99, x and y offsets in pixels.
class CPasteKeyPage : public CFrbDialog {
public:
    CPasteKeyPage();
    int m_nTransparency = 0;
    int m_nX = 0;
    int m_nY = 0;

    BOOL fnCreate(CWnd* pParent);
    // The three fields read and taken; FALSE when one is not valid.
    BOOL fnValidate();
    // Switching the transparency off sets it to 0.
    void fnEnableTransparency(BOOL bEnable);
    // Enter inside the page: validates it and hands the focus to the
    // dialog when valid. Escape only hands the focus on.
    void fnOnEnter();
    void fnOnEscape();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override { fnOnEnter(); }
    void OnCancel() override { fnOnEscape(); }
    FrbSliderField m_field;
};

// The pattern's picture, stretched over the window while shown.
class CPatternPreview : public CWnd {
public:
    CPatternPreview();
    ~CPatternPreview() override;
    int m_bShown = 1;
    HDRAWDIB m_hDrawDib = nullptr;
    HGLOBAL m_hDib = nullptr;
    // Takes the picture (the previous one is freed).
    void fnSetDib(HGLOBAL hDib);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CMultiFramePasteDlg : public CFrbDialog {
public:
    explicit CMultiFramePasteDlg(CWnd* pParent = nullptr);
    ~CMultiFramePasteDlg() override;

    // Filled by the command before DoModal: the current frame and the
    // document's first and last frame, its rate, whether the frame has a
    // selection and whether that carries a lifted image of its own.
    int m_nCurrent = 0;
    int m_nDocFirst = 0;
    int m_nDocLast = 0;
    double m_dRate = 30.0;
    int m_bHasSelection = 1;
    int m_bLiftedImage = 0;

    int m_nAvailable = 0;
    int m_nCount = 1;
    int m_bTransition = 0;
    int m_bReverse = 0;
    int m_nSoftLevel = 0;
    int m_bLayer = 0;
    int m_bForward = 1;
    CPatternPreview* m_pPreview = nullptr;
    HBUF32 m_hPattern = nullptr;
    HBUF32 m_hStepMask = nullptr;
    HPALETTE m_hPalette = nullptr;
    CPasteKeyPage m_start;
    CPasteKeyPage m_end;
    CTimeCode m_tcCount;

    // The mask of step nStep (0 .. count - 1) for a paste mask: a new 8-bit
    // buffer of its size (the caller's) or 0 with the error recorded.
    BOOL fnMakeFadeMask(HBUF32 hPasteMask, HBUF32* phNewMask, int nStep);
    // Loads a pattern file; on failure the previous pattern file, else the
    // built-in pattern, comes back, and the error is shown. TRUE when the
    // file was taken.
    BOOL fnChoosePattern(const std::string& path);
    // The pattern from a file or, with an empty path, the built-in one. An
    // image larger than 2048 on a side does not load.
    BOOL fnLoadPattern(const std::string& path);
    BOOL fnLoadDefaultPattern();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void fnEnable();
    void fnAvailableChanged();
    void fnSourceChanged();
    void fnShowPage(int nTab);
    CPasteKeyPage* fnPageWithFocus();
    BOOL fnTakePattern(HBUF32 hSource, int nType, HPALETTE hPalette);
    void fnPickPatternFile();
};
