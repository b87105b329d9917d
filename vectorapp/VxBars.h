#pragma once
// The bars of the main frame. The standard toolbar, the attribute toolbar,
// the tool panel, the object style panel and the time control panel are
// stand-ins here: bars with their ids, titles and docking sides whose
// notification handlers do nothing yet; the colour palette bar is the
// palette library's.

#include <functional>

#include "colour/swatchbar/ColorPalette.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/mfc/CToolBar.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/tools/ToolBtnGroup.h"
#include "vectorapp/style/ObjStylePal.h"
#include "vectorapp/style/StyleSample.h"
#include "vectorapp/view/VxStyleSeam.h"

// Who heard a notification: tests watch the routing through this.
using VxBarObserver = std::function<void(const char* bar, unsigned code, WPARAM wParam, LPARAM lParam)>;
VxBarObserver& VxBarObserverHook();

// The standard toolbar: 23 entries (separators included) over the
// program's bitmaps 4 (large, colour), 5 (small), 6 and 7 (grey).
class CStdTool : public CToolBar {
public:
    static constexpr int kEntries = 23;
    static constexpr int kModeEntry = 11; // Wireframe (33206) or Preview (33214)

    BOOL fnCreate(CWnd* pParent, UINT nID, DWORD dwTips);
    virtual LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam);
    // Button and image size, the bitmap, and entry 11 from the active view.
    void fnSetButtonLook(BOOL bLarge, BOOL bColor);
    // Entry 11: 33206 with image 8 for wireframe, else 33214 with image 17.
    void fnSetModeButton(BOOL bWireframe);

    int m_nBaseBitmap = 4;
    int m_nBitmap = 4; // the bitmap loaded

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// A dialog bar of the program that does not act on notifications yet.
class CVxStandInBar : public CzDialogBar {
public:
    explicit CVxStandInBar(const char* name) : m_pszName(name) {}
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    const char* m_pszName;
};

// The attribute toolbar: the current tool's option dialog; the tools and
// their switching are the tool set's.
class COptTool : public CVxStandInBar {
public:
    COptTool() : CVxStandInBar("opt") {}
    // The bar from template 521 with every tool's dialog inside it.
    BOOL fnCreate(CFrameWnd* pParent, UINT nID, DWORD dwStyle);
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    // The current tool (never null) and its id (500..509).
    CTool* fnGetCurTool() const { return VxTools().fnGetCurTool(); }
    int fnGetCurToolId() const { return VxTools().fnGetCurToolId(); }
    // The tool object of an id 500..509, null for another.
    CTool* fnGetTool(int nId) const { return VxTools().fnGetTool(nId); }
    BOOL fnSelectTool(int nTool) { return VxTools().fnSelectTool(nTool); }

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// The new zoom of a zoom button (526 actual size, 527 in, 528 out) from
// the view's zoom, stepping over -1 and 0.
int VxNextZoom(UINT nButton, int nZoom);

// The tool panel: the ten tool buttons, three zoom buttons and the default
// style sample. With button size w x h it is 2w + 12 wide and
// 5h + 2w/3 + 2w + 32 high.
class CEditTool : public CVxStandInBar {
public:
    CEditTool();
    BOOL fnCreate(CWnd* pParent, UINT nID, DWORD dwTips);
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    // The panel's buttons are its own: the frame's command route does not
    // disable them.
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    static CSize fnFixedSize();
    // Images for the button size and colour, then the layout.
    void fnApplyLook();
    void fnLayout();
    void fnZoomButton(UINT nId);
    // The default-style sample with the settings' sample type and letter.
    BOOL fnCreateSample();
    // The sample's menu at a point of the panel, and its two commands.
    void fnSampleMenu(CPoint point);
    void fnApplyDefaultStyle();
    void fnSampleProperties();

    CToolBtnGroup& m_group;
    CStyleSampleWnd m_sample;
    HWND m_zoom[3] = {}; // 527 zoom in, 528 zoom out, 526 actual size

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    afx_msg LRESULT OnStyleDrop(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Whether the default style can go to the selection: a view is active, the
// current tool has a selection in it without a group member, and the
// document is at time 0 or at a key of the top selected object.
BOOL VxCanApplyDefaultStyle();

// The Toolbars & Panels dialog (306).
class CBarsPanelsDlg : public CDialog {
public:
    explicit CBarsPanelsDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnBarCheck(UINT nID);
    afx_msg void OnLargeButtons();
    afx_msg void OnColorButtons();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The frame of every floating bar: a caption click gives the keys back to
// the main window, a double click docks the bar or hides one that cannot
// dock, and the frame stays on screen unless it is being dragged.
class CVxMiniDockFrameWnd : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(CVxMiniDockFrameWnd)
public:
    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL m_bDragging = FALSE;

protected:
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnNcRButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pMMI);
    DECLARE_MESSAGE_MAP()
};


// The Object Style panel as the main frame holds it: the bar observer hears
// its notifications as it hears the other bars'.
class CVxObjStyleBar : public CObjStylePal {
public:
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override {
        if (VxBarObserverHook())
            VxBarObserverHook()("style", static_cast<unsigned>(nCode), wParam, lParam);
        return CObjStylePal::fnOnNotify(pSender, nCode, wParam, lParam);
    }
};

class CTimeCtlPal : public CVxStandInBar {
public:
    CTimeCtlPal() : CVxStandInBar("time") {}
    // TRUE when no playback runs any more (none runs here).
    BOOL StopPlayback() { return TRUE; }
    BOOL fnIsPlaying() const { return FALSE; }
};

class CVxColorPalette : public CzColorPalette {
public:
    BOOL fnCreate(CFrameWnd* pFrame);
};
