#pragma once
// Open Images: a file dialog over the image formats with a preview of the
// image chosen, a line of facts about it, its format's open options, and
// the length and rate of the clip the image becomes.

#include <string>

#include "paintapp/dialogs/WorkFileDlg.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

class CFileOpenImgDlg : public CFrbFileDlg {
    DECLARE_DYNAMIC(CFileOpenImgDlg)
public:
    explicit CFileOpenImgDlg(CWnd* pParent = nullptr);
    ~CFileOpenImgDlg() override;

    // "All image files" with every format's pattern, then one entry per
    // format: extension " (" description ")" and its pattern; "|" between.
    static std::string fnImageFilter();
    // The facts line of an image's file data.
    static std::string fnFacts(HGLOBAL hFileData);

    int m_nFrames = 15;
    int m_nFormat = 0; // 0 all image formats, else the format number
    double m_dRate = 15.0;
    CTimeCode m_tcFrames;
    std::string m_strTitle;
    CFrameDisplay* m_pPreview = nullptr;
    int m_bInitialized = 0;

    void fnPreview(const std::string& path);

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    void OnTypeChange() override;
    BOOL OnFileNameOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::string fnBrowsePattern() const override;
    void fnNameTyped(const std::string& typed) override;

private:
    std::string fnWithExtension(const std::string& path) const;
    void fnEnableOptions();
    void fnHidePreview(BOOL bEnableButton);
    void fnShowImage(BOOL bThumbnail);
    void fnRateChanged();

    HGLOBAL m_hFileData = nullptr; // of the image previewed
};
