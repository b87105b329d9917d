#pragma once
// Command targets: objects with a message map that commands are routed
// to (windows, the application, OLE drop targets), and the user-interface
// update of commands (CCmdUI).
//
// Routing: OnCmdMsg looks for an entry of the command (or notification)
// in the object's map and its bases' maps and calls it. Windows extend
// the route: a frame asks its view first, a dialog asks its parent and the
// application after itself (CWnd::OnCmdMsg and CDialog::OnCmdMsg).
//
// Update: before a menu opens, or at idle time for bars and dialogs, each
// item is offered as a CCmdUI with CN_UPDATE_COMMAND_UI; the handler sets
// the item's state through it. DoUpdate disables an item nobody handles
// when asked to.

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CObject.h"

class CMenu;
class CWnd;

class KN_EXPORT CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command, notification or update request; TRUE when a handler
    // took it. With pHandlerInfo, only finds the handler and fills it in.
    // nCode: low word the code, high word the message (0 means WM_COMMAND).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The hourglass cursor, counted: the first Begin shows it, the last End
    // takes it away; Restore shows it again after something changed the cursor.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The user-interface state of one command: a menu item, a bar button or a
// dialog control. Handlers call Enable, SetCheck, SetRadio and SetText.
class KN_EXPORT CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;    // the menu of a menu item
    CMenu* m_pSubMenu = nullptr; // the popup an item opens (its first command offered)
    UINT m_nIndexMax = 0;
    CMenu* m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr; // the control or bar of a non-menu item
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Offers the item to the target; an item nobody handles is disabled
    // when bDisableIfNoHndler is TRUE. TRUE when a handler took it.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

// The wait cursor for the life of the object.
class KN_EXPORT CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

namespace kn::mfc {
// The first entry of a map chain that takes the message with that code and
// id; null when none does.
KN_EXPORT const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID);
// Calls a command or notification handler by its signature.
BOOL DispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra, UINT_PTR nSig,
                    AFX_CMDHANDLERINFO* pHandlerInfo);
} // namespace kn::mfc
