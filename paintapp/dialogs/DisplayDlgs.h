#pragma once
// How frames are shown and composed: the onion skin (364, with Apply), the
// transparency of frame layers (366) and the document's background colour
// (367).

#include <functional>

#include "paintapp/dialogs/FieldRules.h"
#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/document/FrbOnion.h"
#include "platform/suite/zfccolor/OneColorBox.h"

class COnionSkinDlg : public CFrbDialog {
public:
    explicit COnionSkinDlg(CWnd* pParent = nullptr);
    int m_nDirection = 0;
    int m_nCount = 0;
    int m_nOpacity = 0;
    int m_bOn = 0;
    int m_nMax = 1; // the caller's document frame count; at most 16 are offered
    int m_nOldDirection = 0, m_nOldCount = 0, m_nOldOpacity = 0, m_bOldOn = 0;
    int m_bApplied = 0;
    int m_nBackMode = 0; // the view's background mode when the dialog opened
    // Apply: the values shown on the document at once (the command's part).
    std::function<void(const COnionSkin&)> m_fnApply;

    void fnFrom(const COnionSkin& s);
    COnionSkin fnValues() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    BOOL fnRead();
};

class CLayerTransparencyDlg : public CFrbDialog {
public:
    explicit CLayerTransparencyDlg(CWnd* pParent = nullptr);
    int m_nTransparency = 0;
    int m_bAllFrames = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    FrbSliderField m_field;
    int m_bSliderUpdating = 0;
};

class CBackgroundColorDlg : public CFrbDialog {
public:
    explicit CBackgroundColorDlg(CWnd* pParent = nullptr);
    int m_nRed = 0;
    int m_nGreen = 0;
    int m_nBlue = 0;
    COneColorBox m_colorBox;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
