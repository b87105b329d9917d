#pragma once
// The DV recording wizard: page 1 previews the movie with its own transport
// buttons, page 2 shows the camcorder's picture, drives its transport and
// sends the movie to it for preview or onto tape.

#include <string>
#include <vector>

#include "output/dvrecplug/DvRecCore.h"
#include "output/ppp.h"
#include "platform/mfc/AfxWin.h"
#include "platform/user/DeviceNotify.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/mfc/CommonCtrls.h"
#include "platform/mfc/Controls.h"

// What the plug-in keeps for the whole library: one movie at a time.
struct DvRecState {
    PPPHOSTPROC host = nullptr;
    VIOFILEINFO info{};
    bool held = false;
    bool video = false; // the video file library was started for the movie
    void Free();
    void InitVideo();
    void ExitVideo();
};
DvRecState& DvRec();

class CzDVSheet;

// The preview's slider: a click on its channel moves the thumb there at
// once and tells the page (NM_CLICK from control 1011).
class CzDVSlider : public CSliderCtrl {
public:
    dvrec::SliderMap map;
    void SetUp(long frames);

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The preview area: its painting shows the player's current frame.
class CzDVPreview : public CWnd {
public:
    void** player = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

class CzDVPage1 : public CPropertyPage {
public:
    CzDVPage1();
    CzDVSheet* Sheet() const;
    long m_position = 0; // 0 ... frame count (the count: at the end)
    bool m_playing = false;
    void* m_player = nullptr;
    CzDVSlider m_slider;
    CzDVPreview m_preview;
    CBitmapButton m_buttons[9];

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The buttons' work, also for the tests.
    void Press(UINT id);
    void ShowPosition();

protected:
    long Frames() const;
    void Pause();
    void Layout();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

private:
    CToolTipCtrl m_tips;
};

class CzDVPage2 : public CPropertyPage {
public:
    CzDVPage2();
    CzDVSheet* Sheet() const;
    bool m_captureStarted = false, m_driverConnected = false, m_deviceStarted = false;
    bool m_recording = false, m_transmitting = false;
    int m_lastEvent = 0; // 0, 2001 or 2004
    int m_devicePresent = 0;
    CBitmapButton m_buttons[9];

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Press(UINT id);
    // The device manager's notifications.
    int DeviceNotify(int code);
    // Stops the camcorder and shuts both managers down.
    void ShutDown(bool freeInfo);

protected:
    void Layout();
    void SetButtons(bool formatOk);
    void ReadDeckFormat(bool activation);
    void EnableAll(bool enable);
    void Transmit(bool record);
    void Warn(UINT id, const std::string& more = std::string());
    afx_msg LRESULT OnTransmitEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnTransmitFailed(WPARAM, LPARAM);
    afx_msg LRESULT OnRecordFailed(WPARAM, LPARAM);
    afx_msg LRESULT OnDeviceEvent(WPARAM code, LPARAM);
    bool Poll();
    afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

private:
    CToolTipCtrl m_tips;
    // While zdevTransmit runs: the device changes and other messages kept
    // back until it returns.
    bool m_inTransmit = false;
    std::vector<std::pair<UINT, DWORD_PTR>> m_deferredChanges;
    std::vector<MSG> m_heldMessages;
    // Arrivals and removals of capture devices come to the page itself.
    HDEVNOTIFY m_deviceNotify = nullptr;
};

class CzDVSheet : public CPropertySheet {
public:
    CzDVSheet(const char* source, int width, int height, CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Device changes reach top-level windows only: the sheet hands them on
    // to the record page while it is shown.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string m_source;
    int m_width, m_height;
    std::string m_folder, m_helpPath;
    CzDVPage1 m_page1;
    CzDVPage2 m_page2;
};

// The sheet running now (one at a time), for the device manager's callback.
CzDVSheet* CurrentDvSheet();

// Messages page 2 posts itself when a transmission ends.
#define WM_DVR_TRANSMITEND 0x465
#define WM_DVR_TRANSFAILED 0x468
#define WM_DVR_RECORDFAILED 0x469
// A device manager notification that arrived on another thread.
#define WM_DVR_DEVICEEVENT (WM_APP + 0x20)
