#pragma once
// The suite's status bar: a class-library status bar made hidden, which
// shows messages and colour values in its first pane and the progress of
// long operations (a text, a percentage and, when the operation allows it,
// a Stop button). A program derives from it for its own panes.

#include "platform/mfc/CStatusBar.h"
#include "platform/mfc/CString.h"

// Colour value kinds of fnGetColorText.
constexpr int ZST_COLOR_GREY = 2;  // one byte: a grey or mask value
constexpr int ZST_COLOR_RGB = 32;  // three bytes: red, green, blue

// Id of the Stop button of the progress pane.
constexpr UINT ZST_ID_STOP = 0xE7F0;

class KN_EXPORT CStatus : public CStatusBar {
    DECLARE_DYNAMIC(CStatus)
public:
    CStatus();
    ~CStatus() override;

    // Creates the bar hidden at the bottom of pParent, loads the strings and
    // builds the panes; FALSE when any of that fails.
    BOOL fnCreate(CWnd* pParent, UINT nID = AFX_IDW_STATUS_BAR);
    // Builds the panes: here one stretching message pane. 0 on failure.
    virtual int fnSetPanes();
    // The strings the bar uses; 0 when one is missing (the base needs none).
    virtual int fnLoadStrings();

    // Shows a message in the first pane (unless progress runs); null or ""
    // clears it.
    void fnShowMessage(LPCSTR pszText);
    void fnClearMessage() { fnShowMessage(nullptr); }
    // The colour value text of a kind: "R:%d G:%d B:%d" for ZST_COLOR_RGB,
    // "Grey:%d" for ZST_COLOR_GREY; empty for any other kind or no bytes.
    static CString fnGetColorText(int nKind, const BYTE* pColor);
    // Shows the colour value of a kind in the first pane (unless progress runs).
    void fnShowColor(int nKind, const BYTE* pColor);

    // Progress: begin with a text, a step count (at least 1) and whether the
    // user may stop it (Esc, or the Stop button). The bar is shown while it
    // runs. FALSE when progress already runs or the bar has no window.
    BOOL fnBeginProgress(LPCSTR pszText, int nSteps, BOOL bAllowAbort);
    // Shows step nStep of the count and tests for a stop: TRUE to go on,
    // FALSE once the user stopped it. Only an Esc key press, and a press on
    // the Stop button, are taken from the queue; other input waits.
    BOOL fnStepProgress(int nStep);
    // Ends the progress; the bar goes back to its state before it.
    void fnEndProgress();

    // The bar's state.
    BOOL fnExists() const { return m_hWnd != nullptr; }
    BOOL fnIsVisible() const;
    BOOL fnIsProgress() const { return m_bProgress; }
    BOOL fnIsAborted() const { return m_bAborted; }
    // TRUE when texts are to be painted at once (during progress).
    BOOL fnIsImmediate() const { return m_bImmediate; }
    void fnSetImmediate(BOOL bImmediate) { m_bImmediate = bImmediate; }
    int fnGetProgressPercent() const { return m_nPercent; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPaintNow();

    BOOL m_bProgress = FALSE;
    BOOL m_bAborted = FALSE;
    BOOL m_bAllowAbort = FALSE;
    BOOL m_bImmediate = FALSE;
    BOOL m_bWasVisible = FALSE;
    int m_nSteps = 1;
    int m_nPercent = 0;
    CString m_strProgress;
    HWND m_hwndStop = nullptr;
};
