#pragma once
// The bars of the main frame. The standard toolbar, the attribute toolbar,
// the tool panel, the object style panel and the time control panel are
// stand-ins here: bars with their ids, titles and docking sides whose
// notification handlers do nothing yet; the colour palette bar is the
// palette library's.

#include <functional>

#include "colour/swatchbar/ColorPalette.h"
#include "platform/mfc/CToolBar.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxStyleSeam.h"

// Who heard a notification: tests watch the routing through this.
using VxBarObserver = std::function<void(const char* bar, unsigned code, WPARAM wParam, LPARAM lParam)>;
VxBarObserver& VxBarObserverHook();

class CStdTool : public CToolBar {
public:
    virtual LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam);
};

// A dialog bar of the program that does not act on notifications yet.
class CVxStandInBar : public CzDialogBar {
public:
    explicit CVxStandInBar(const char* name) : m_pszName(name) {}
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    const char* m_pszName;
};

class COptTool : public CVxStandInBar {
public:
    COptTool() : CVxStandInBar("opt") {}
    // The current tool (never null) and its id (500..509).
    CTool* fnGetCurTool() const { return VxTools().fnGetCurTool(); }
    int fnGetCurToolId() const { return VxTools().fnGetCurToolId(); }
    // The tool object of an id 500..509, null for another.
    CTool* fnGetTool(int nId) const { return VxTools().fnGetTool(nId); }
    BOOL fnSelectTool(int nTool) { return VxTools().fnSelectTool(nTool); }
};

class CEditTool : public CVxStandInBar {
public:
    CEditTool() : CVxStandInBar("edit") {}
};

// The Object Style panel: its style loading and style record are the
// views' (CObjStyleCore); its pages come with the panel itself.
class CObjStylePal : public CVxStandInBar, public CObjStyleCore {
public:
    CObjStylePal() : CVxStandInBar("style") { VxSetStylePanel(this); }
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
