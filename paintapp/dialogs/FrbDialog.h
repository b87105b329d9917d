#pragma once
// The base of the paint program's modal dialogs and the rules their fields
// share: frame rates, messages by string id and the MaxFrames message.

#include <string>

#include "platform/suite/zfccomm/CzDialog.h"

class CFrbDialog : public CzDialog {
    DECLARE_DYNAMIC(CFrbDialog)
public:
    // Without a parent the dialog belongs to the main window. The help
    // context id is 0 until a subclass sets one.
    explicit CFrbDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void fnSetHelpId(UINT nId) { m_nIDHelp = nId; }

protected:
    // Centres the dialog over its parent, or the main window.
    BOOL OnInitDialog() override;
    // A dialog whose set-up failed: the recorded error is shown once and
    // the dialog ends with IDCANCEL. Returns FALSE for OnInitDialog.
    BOOL fnFailInit();

    int m_bInitialized = 0;
};

// The rectangle of control nId in the dialog's client coordinates (where a
// control made over a placeholder goes); FALSE without the control.
BOOL FrbItemClientRect(HWND hDlg, int nId, RECT* pRect);

// The text of a frame rate: "29.97", "23.976", whole rates without
// decimals, any other with three.
std::string FrbRateText(double dRate);
// Fills the rate combo nId with strings 24021..24026 (7 characters at most
// in its edit) and shows dRate.
void FrbFillRateCombo(HWND hDlg, int nId, double dRate);
// A choice in the rate combo's list: its text goes into the edit part.
void FrbTakeRateChoice(HWND hDlg, int nId);
// The combo's rate, 1.0 .. 60.0; with bTell a failure is told and the
// combo gets the focus.
BOOL FrbReadRate(HWND hDlg, int nId, double* pdRate, BOOL bTell);
// The frame count after a rate change: its whole seconds at the old rate
// (at least 1) at the new rate's frames per second, no more seconds than
// lMaxFrames holds.
long FrbFramesAfterRateChange(long lFrames, double dOldRate, double dNewRate, long lMaxFrames);

// Shows string nId formatted with the values after nFlags; the button.
int FrbShowMessage(HWND hOwner, UINT nId, UINT nFlags, ...);
// Shows message nId with lMaxFrames split into hours, minutes, seconds and
// frames at the rate, then the count itself.
int FrbShowMaxFramesMessage(HWND hOwner, UINT nId, long lMaxFrames, double dRate);

// The dialog's owner (the application's main window when none).
HWND FrbMainWindow();
