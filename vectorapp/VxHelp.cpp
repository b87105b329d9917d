// Help of the vector program: which topic, in which file and window, for a
// help request of the framework or of the program itself.

#include <string>

#include "platform/mfc/AfxRes.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"

namespace {

bool In(UINT id, UINT first, UINT last) {
    return id >= first && id <= last;
}

constexpr UINT kGeneralTopic = 336; // the topic of ids 5881..5950

} // namespace

// Zero means that the frame has no better context for the id. It is also the answer before a frame
// exists, so WinHelp then shows help for the id it was given.
UINT CVxApp::fnFrameHelpHitTest(UINT nRequested) {
    return m_pFrame ? m_pFrame->fnHelpHitTest(nRequested) : 0;
}

UINT CVxApp::fnStylePanelHelpId() {
    return 0; // the Object Style panel answers once it has its pages
}

std::string CVxApp::fnHelpFile() const {
    return m_pszHelpFilePath ? m_pszHelpFilePath : "";
}

void CVxApp::fnPopupHelp(UINT nId) {
    const std::string file = fnHelpFile();
    z32MyWinHelp(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, file.c_str(), HELP_CONTEXTPOPUP, nId);
}

// The pending id comes first, then the base above the low 16 bits chooses the rule for the id. The
// kind passed to fnShowHelp is a proposal, since that method's own id table can replace it.
void CVxApp::WinHelp(DWORD_PTR dwData, UINT) {
    // Served before the test for a disabled main window, so a pending id still gets help while a
    // modal dialog has the main window disabled.
    if (m_nPendingHelpId) {
        const UINT pending = m_nPendingHelpId;
        if (In(pending, 0xF000, 0xF1FF))
            fnPopupHelp(pending);
        else
            fnShowHelp(4, pending);
        return;
    }
    if (m_pMainWnd && m_pMainWnd->m_hWnd && !::IsWindowEnabled(m_pMainWnd->m_hWnd))
        return;
    // A hit test may answer another context; that one is routed in turn.
    for (int round = 0; round < 4; ++round) {
        // With HID_BASE_RESOURCE at 0x20000, a value of 0x201F9 splits into that base and id 505,
        // which falls in 500..509 and is offered to the frame's hit test.
        const DWORD_PTR base = dwData & ~static_cast<DWORD_PTR>(0xFFFF);
        const UINT id = static_cast<UINT>(dwData - base);
        if (base == HID_BASE_COMMAND) {
            if (In(id, 0xEF00, 0xF0FF))
                fnPopupHelp(id);
            else if (In(id, 5881, 5950))
                fnShowHelp(2, kGeneralTopic);
            else
                fnShowHelp(4, id);
            return;
        }
        if (base == HID_BASE_RESOURCE) {
            if (In(id, 5881, 5950)) {
                fnShowHelp(2, kGeneralTopic);
            } else if (id == 0 || id == 101 || id == 102 || In(id, 500, 509)) {
                if (const UINT answer = fnFrameHelpHitTest(id)) {
                    // The answer replaces the whole value, base included, so one without a base
                    // ends in the last branch below.
                    dwData = answer;
                    continue;
                }
                fnShowHelp(id == 0 ? 1 : 2, id);
            } else if (In(id, 450, 459) || In(id, 526, 528)) {
                fnShowHelp(4, id);
            } else if (id == 525 || In(id, 931, 949)) {
                fnShowHelp(3, id);
            } else if (In(id, 922, 928)) {
                if (const UINT answer = fnStylePanelHelpId()) {
                    dwData = answer;
                    continue;
                }
                fnShowHelp(0, id);
            } else {
                fnShowHelp(1, id);
            }
            return;
        }
        if (base == HID_BASE_NCAREAS) {
            fnShowHelp(3, id);
        } else if (base == HID_BASE_CONTROL) {
            fnShowHelp(In(id, 5881, 5950) ? 2 : 3, In(id, 5881, 5950) ? kGeneralTopic : id);
        } else {
            fnShowHelp(0, static_cast<UINT>(dwData));
        }
        return;
    }
}

// nKind 1 opens the help finder, 2 a topic, 3 a popup and 4 a topic in window m. Ids in the table
// override it: 922 arrives with kind 0 from WinHelp and becomes 2, while 926 keeps 0 and shows
// nothing.
void CVxApp::fnShowHelp(int nKind, UINT nId) {
    std::string file = fnHelpFile();
    if (nId == 101 || nId == 102 || nId == 59393)
        nKind = 1;
    else if (In(nId, 450, 459) || In(nId, 500, 509) || nId == 520 || nId == 522 || nId == 529 || nId == 530 ||
             In(nId, 921, 924))
        nKind = 2;
    else if (nId == 525 || In(nId, 35161, 35163) || nId == 35165)
        nKind = 3;
    else if (nId == 601 || nId == 602)
        nKind = 4;
    else if (In(nId, 3200, 3299)) {
        nKind = 3;
        file = m_strPaletteHelp;
    } else if (In(nId, 57616, 57625))
        nId = 57616;
    else if (In(nId, 60000, 60049))
        nId = 60000;
    else if (In(nId, 65280, 66279))
        nId = 65280;
    // Ids below 100 have no topics of their own: the contents at most.
    if (nId < 100 && nKind != 0)
        nKind = 1;
    HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    switch (nKind) {
    case 1:
        z32MyWinHelp(main, file.c_str(), HELP_FINDER, 0);
        break;
    case 2:
        z32MyWinHelp(main, file.c_str(), HELP_CONTEXT, nId);
        break;
    case 3:
        z32MyWinHelp(main, file.c_str(), HELP_CONTEXTPOPUP, nId);
        break;
    case 4:
        // Windows Help reads the part after > as the name of the window to open the topic in.
        z32MyWinHelp(main, (file + ">m").c_str(), HELP_CONTEXT, nId);
        break;
    default:
        break; // kind 0: only what the id itself gives
    }
}
