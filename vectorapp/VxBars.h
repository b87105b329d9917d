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
    // The current tool's id (500..509): the tool base of the drawing tools.
    int fnGetCurTool() const { return m_nCurTool; }
    void fnSelectTool(int nTool) { m_nCurTool = nTool; }
    int m_nCurTool = 501;
};

class CEditTool : public CVxStandInBar {
public:
    CEditTool() : CVxStandInBar("edit") {}
};

class CObjStylePal : public CVxStandInBar {
public:
    CObjStylePal() : CVxStandInBar("style") {}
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
