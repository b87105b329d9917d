#pragma once
// The bars of the paint program's main frame. The option bar (521), colour
// bar (522) and navigator (523) are stand-ins here: dialog
// bars with their ids, templates, titles and docking sides that record the
// notices they get and act on none yet. The tool bar (520) is a plain tool
// bar; the colour palette bar is the palette library's, the paint-tool
// manager the paint engine's.

#include <functional>

#include "colour/swatchbar/ColorPalette.h"
#include "platform/mfc/CToolBar.h"
#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "platform/suite/zfcpnmgr/CzPaintManager.h"

// Bar ids.
enum : UINT {
    IDW_FRB_TOOLBAR = 520,
    IDW_FRB_OPTIONBAR = 521,
    IDW_FRB_COLORBAR = 522,
    IDW_FRB_NAVIGATOR = 523,
    IDW_FRB_FRAMESTRIP = 524,
};

// Who heard a notice: tests watch the broadcast through this.
using FrbNoticeObserver = std::function<void(const char* who, UINT msg, WPARAM wParam, LPARAM lParam)>;
FrbNoticeObserver& FrbNoticeHook();

class CStdTool : public CToolBar {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CFrbStandInBar : public CzDialogBar {
public:
    explicit CFrbStandInBar(const char* name) : m_pszName(name) {}
    const char* m_pszName;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CTool;

// The option bar: it holds the ten tool panels (500-509) and shows the
// current one.
class COptTool : public CFrbStandInBar {
public:
    COptTool() : CFrbStandInBar("option") {}
    ~COptTool() override;
    // Makes the ten panels as children of the bar, each from its template;
    // any failure fails (1001 recorded) and leaves none.
    BOOL fnCreatePanels();
    CTool* fnGetPanel(int nId) const;
    CTool* fnGetActivePanel() const { return fnGetPanel(m_nActive); }
    int fnGetActiveId() const { return m_nActive; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnActivate(int nId);
    void fnPlacePanels();

    CTool* m_panels[10] = {};
    int m_nActive = 499;
};
// The ten tool buttons (500-509): two columns of five, w x h each.
class CToolBtnGroup : public CWnd {
public:
    BOOL fnCreate(CWnd* pParent, const RECT& rect, SIZE button);
    void fnSetButtonSize(SIZE button);
    // The cell of button i: column i / 5, row i mod 5.
    RECT fnCellRect(int nIndex) const;
    // The tool id of the button under a point (5 x column + row + 500), or
    // 0 outside the buttons.
    int fnHitTest(POINT pt) const;
    // Presses the tool's button and releases the one pressed before.
    void fnPress(int nToolId);
    HWND m_buttons[10] = {};
    int m_nPressed = -1;
    SIZE m_size{24, 22};

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
};

// Where the colour bar's controls lie for a tool-button size w x h, with
// s = 2w / 3 (16 or 21).
struct CEditToolLayout {
    RECT group, zoomIn, zoomOut, actual, back, fore, swap;
    SIZE fixed;
};

// A program colour (WM_FRB_COLOR: which 1 the foreground, 0 the background)
// shown in the matching one of two colour boxes.
void FrbShowToolColor(COneColorBox& fore, COneColorBox& back, WPARAM which, LPARAM color);

// The colour bar: the tool buttons, the view buttons 33202, 33203, 33201,
// the background (554) and foreground (555) colour boxes and 33207, which
// swaps the two colours.
class CEditTool : public CFrbStandInBar {
public:
    CEditTool() : CFrbStandInBar("color") {}
    static CEditToolLayout fnLayoutFor(SIZE button);
    BOOL fnCreateControls();
    void fnRelayout();

    CToolBtnGroup m_group;
    COneColorBox m_fore, m_back;
    HWND m_viewButtons[4] = {};

    // Over the tool buttons: the tool id of the button under the point,
    // its cell and window as the tool; the tip is the tool's string.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
// The navigator: play and step buttons 33301-33309 over the frame slider
// 33314 (NavigatorBar.cpp). It follows the program's notices, locks its
// controls while anything plays and moves the active view by the slider.
class CNavigator : public CFrbStandInBar {
public:
    CNavigator() : CFrbStandInBar("navigator") {}
    // Places the buttons in a row and the slider under them.
    void fnLayout();
    // The button faces (their texts) by face id 33302-33313.
    static const char* fnFaceText(int nFace);
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    HWND fnItem(int nId) const { return m_hWnd ? ::GetDlgItem(m_hWnd, nId) : nullptr; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPlayLock(BOOL bPlaying);
    void fnSetFace(int nButton, int nFace);
    void fnFollowView(class CFrbView* pView);
    void fnScroll(int nCode, int nPos);
    int m_bLaidOut = 0;
};
class CFrbColorPalette : public CzColorPalette {
public:
    ~CFrbColorPalette() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CFrbPaintManager : public CzPaintManager {
public:
    ~CFrbPaintManager() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Notices a bar took: true for the program's own and the common notice.
bool FrbIsNotice(UINT message);
