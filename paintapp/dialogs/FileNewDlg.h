#pragma once
// File New: the frame size (a standard size or a custom one with an
// optional 4:3 ratio), the frame rate and the length of a new document.
// What the user accepts stays in the FileNewDlg settings.

#include <vector>

#include "paintapp/dialogs/FrbDialog.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

class CFileNewDlg : public CFrbDialog {
public:
    explicit CFileNewDlg(CWnd* pParent = nullptr);

    // The built-in standard sizes (entries 0..19).
    static const SIZE s_stdSizes[20];
    // The extra sizes of the profile file (Windows folder, string 26127;
    // section 26125, keys 26126 and 1..9): "w,h" with both sides in
    // 30..2048, in key order.
    static std::vector<SIZE> fnReadExtraSizes();

    CTimeCode m_tcFrames;
    std::vector<SIZE> m_extraSizes;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void fnEnable();
    void fnKeepRatioChanged();
    void fnSizeEdited(int nId);
    void fnRateChanged();
    BOOL fnUseStd() const;
};

// The size the next new document gets (0 x 0 until File New was accepted);
// the document's OnNewDocument reads it.
SIZE& FrbNewDocumentSize();
