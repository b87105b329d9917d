#pragma once
// Cue points: the dialog that adds one (362: a frame and a name) and the one
// that renames one (363), with the rules their names follow.

#include <string>

#include "paintapp/dialogs/FrbDialog.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

// A cue name is stored in 64 bytes: at most 63 bytes of UTF-8, cut at a
// character boundary.
constexpr size_t kFrbCueNameBytes = 63;
std::string FrbCutCueName(const std::string& name);
// The name as shown: each "&p" becomes the time code of the cue's frame
// (1-based) at the rate.
std::string FrbCueDisplayName(const std::string& name, int nFrame, double dRate);
// The time code of a 1-based frame.
std::string FrbFrameTimeCode(int nFrame, double dRate);

class CAddCueDlg : public CFrbDialog {
public:
    explicit CAddCueDlg(CWnd* pParent = nullptr);
    CTimeCode m_tcFrame;
    std::string m_strName;
    int m_nFrame = 0;
    int m_nFirst = 1;
    int m_nLast = 1;
    double m_dRate = 30.0; // the document's rate, set by the caller

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CEditCueDlg : public CFrbDialog {
public:
    explicit CEditCueDlg(CWnd* pParent = nullptr);
    int m_nFrame = 1;
    std::string m_strName;
    double m_dRate = 30.0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Reads the name edit of a cue dialog: cut to what a cue stores; an empty
// name is told (26201) and gives FALSE.
BOOL FrbReadCueName(HWND hDlg, int nId, std::string* pName);
