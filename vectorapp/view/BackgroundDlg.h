#pragma once
// The Background dialog (template 310): the document's reference
// background as a plain colour, one frame of a video file or an image file,
// and for the two file kinds whether the picture is resized to the frame
// and centred. It edits a copy; the Background command applies it.

#include <functional>

#include "platform/mfc/CString.h"
#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "vectorapp/background/VxBackground.h"

class CBackgroundDlg : public CzDialog {
public:
    explicit CBackgroundDlg(CWnd* pParent = nullptr);
    // Copies the background and runs the dialog; IDOK when confirmed (the
    // caller reads m_bg).
    INT_PTR fnRun(const CVxBackground& bg);

    // The help the two file dialogs give: request 51 opens the program's
    // help at context 352, request 54 its contents; 0 for other requests.
    static int HelpProc(HWND hwnd, int nRequest);
    // Chooses a video file for the video kind: the path and its start
    // frame; 1 when one was chosen. Tests replace it.
    static std::function<int(HWND, CString& path, int& startFrame)>& VideoChooser();
    // Chooses an image file; 1 with the path. Tests replace it.
    static std::function<int(HWND, CString& path)>& ImageChooser();

    CVxBackground m_bg;
    BOOL m_initialising = TRUE;
    COneColorBox m_colourBox;
    BYTE m_openInfo[92] = {};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnKind(UINT nId);
    afx_msg void OnFit();
    afx_msg void OnColourEdit(UINT nId);
    afx_msg void OnSelectVideo();
    afx_msg void OnSelectImage();
    afx_msg LRESULT OnBoxNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void fnEnableForKind();
    void fnShowColour();
    BOOL fnReadColour(BOOL bTell);
};
