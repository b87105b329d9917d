/*
 * Finds and calls the handler for a command, a notification or a user-interface update. OnCmdMsg
 * splits the code into message and code, FindMessageEntry searches the message maps from the most
 * derived class to the root, and DispatchCmdMsg calls the handler in the form its signature names.
 * CCmdUI::DoUpdate sends itself along the same path, so that handlers can set the state of a menu
 * item or control through it. The wait cursor calls all pass a step of 1, -1 or 0 to one shared
 * function.
 */
#include "platform/mfc/CCmdTarget.h"

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"
#include "platform/user/User.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    // The root of every map chain: it has no entries before the end mark and no base map, which is
    // what stops the walk in FindMessageEntry. Both are static because callers keep pointers to
    // them.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, AFX_PMSG{}}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

namespace kn::mfc {

// The first match wins, so a derived class's entry hides its base's, and within one map an earlier
// entry hides a later one. Ids match as an inclusive range: an entry for 100 to 110 takes 105 and
// 110. Each map must end with AfxSig_end, as nothing else bounds the inner loop.
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID) {
    for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage == nMsg && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID)
                return e;
        }
    }
    return nullptr;
}

// TRUE means handled and ends the routing. Handlers without a return value count as handled, while
// those returning BOOL can answer FALSE to let the command travel on.
BOOL DispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra, UINT_PTR nSig,
                    AFX_CMDHANDLERINFO* pHandlerInfo) {
    // A caller that passes pHandlerInfo is asking who would handle the command; the handler is
    // reported but not run.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = pTarget;
        pHandlerInfo->pmf = pfn;
        return TRUE;
    }
    BOOL bResult = TRUE;
    // nSig tells the real type of the stored member pointer. It must match the handler's
    // declaration, since calling through another type is undefined behaviour. It also fixes what
    // pExtra points to: a CCmdUI for the update forms, an AFX_NOTIFY for the notification forms.
    switch (nSig) {
    case AfxSigCmd_v:
        (pTarget->*kn::mfc::HandlerAs<void (CCmdTarget::*)()>(pfn))();
        break;
    case AfxSigCmd_b:
        bResult = (pTarget->*kn::mfc::HandlerAs<BOOL (CCmdTarget::*)()>(pfn))();
        break;
    case AfxSigCmd_RANGE:
        (pTarget->*kn::mfc::HandlerAs<void (CCmdTarget::*)(UINT)>(pfn))(nID);
        break;
    case AfxSigCmd_EX:
        bResult = (pTarget->*kn::mfc::HandlerAs<BOOL (CCmdTarget::*)(UINT)>(pfn))(nID);
        break;
    case AfxSigCmdUI: {
        auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
        // Cleared first, so that it is set afterwards only if this handler asked for the routing
        // to continue. The result is its inverse, and clearing it again gives the next target a
        // fresh start.
        pCmdUI->m_bContinueRouting = FALSE;
        (pTarget->*kn::mfc::HandlerAs<void (CCmdTarget::*)(CCmdUI*)>(pfn))(pCmdUI);
        bResult = !pCmdUI->m_bContinueRouting;
        pCmdUI->m_bContinueRouting = FALSE;
        break;
    }
    case AfxSigCmdUI_RANGE: {
        auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
        // Same protocol as above; the id is passed as well because one handler serves several
        // items.
        pCmdUI->m_bContinueRouting = FALSE;
        (pTarget->*kn::mfc::HandlerAs<void (CCmdTarget::*)(CCmdUI*, UINT)>(pfn))(pCmdUI, nID);
        bResult = !pCmdUI->m_bContinueRouting;
        pCmdUI->m_bContinueRouting = FALSE;
        break;
    }
    case AfxSigNotify_v: {
        auto* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
        (pTarget->*kn::mfc::HandlerAs<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(pNotify->pNMHDR,
                                                                                    pNotify->pResult);
        break;
    }
    case AfxSigNotify_b: {
        auto* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
        bResult = (pTarget->*kn::mfc::HandlerAs<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(
            pNotify->pNMHDR, pNotify->pResult);
        break;
    }
    // The range and extended forms get the id in front, so one handler can tell its controls
    // apart.
    case AfxSigNotify_RANGE: {
        auto* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
        (pTarget->*kn::mfc::HandlerAs<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(pfn))(
            nID, pNotify->pNMHDR, pNotify->pResult);
        break;
    }
    case AfxSigNotify_EX: {
        auto* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
        bResult = (pTarget->*kn::mfc::HandlerAs<BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(pfn))(
            nID, pNotify->pNMHDR, pNotify->pResult);
        break;
    }
    default:
        // A window-message signature in a command entry: not a command handler.
        bResult = FALSE;
        break;
    }
    (void)nCode;
    return bResult;
}

} // namespace kn::mfc

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The message is in the code's high word (none: WM_COMMAND); the update
    // code fills all 32 bits.
    UINT nMsg = WM_COMMAND;
    // A code of 0x004EFFF4 means message 0x004E (WM_NOTIFY) with code 0xFFF4. The update code
    // gives WM_COMMAND with code 0xFFFF, so that is what an update entry has to hold.
    UINT code = LOWORD(static_cast<UINT>(nCode));
    if (static_cast<UINT>(nCode) != CN_UPDATE_COMMAND_UI && HIWORD(static_cast<UINT>(nCode)) != 0)
        nMsg = HIWORD(static_cast<UINT>(nCode));
    // Entries keep 16-bit ids, so an id is compared by its low word.
    const AFX_MSGMAP_ENTRY* e = kn::mfc::FindMessageEntry(GetMessageMap(), nMsg, code, LOWORD(nID));
    // This object's own maps are the whole search here; FALSE lets the caller try another target.
    if (!e)
        return FALSE;
    // The handler receives the full nID, not the low word used for the search.
    return kn::mfc::DispatchCmdMsg(this, nID, nCode, e->pfn, pExtra, e->nSig, pHandlerInfo);
}

// Every call needs a matching EndWaitCursor, on error paths too; CWaitCursor does the pairing by
// scope.
void CCmdTarget::BeginWaitCursor() {
    kn::mfc::WaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
    kn::mfc::WaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
    kn::mfc::WaitCursor(0);
}

CWaitCursor::CWaitCursor() {
    kn::mfc::WaitCursor(1);
}

// Runs on each way out of the scope, including a thrown exception, which keeps the 1 and -1 steps
// paired.
CWaitCursor::~CWaitCursor() {
    kn::mfc::WaitCursor(-1);
}

void CWaitCursor::Restore() {
    kn::mfc::WaitCursor(0);
}

// CCmdUI

CCmdUI::CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn) {
    if (m_pMenu) {
        if (m_pSubMenu)
            return; // a popup's own item is not disabled for its commands
        // m_nIndex is a position in the menu, not a command id, hence MF_BYPOSITION here and in
        // the other setters.
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        // A control losing the enabled state while it has the focus hands
        // the focus on to the next control of its dialog.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            // This has to come before EnableWindow, or the keyboard focus would stay on a disabled
            // window.
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent)
                ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(bOn);
    }
    // Tells DoUpdate that the handler has decided the state, whichever way, so its automatic
    // choice is skipped.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther) {
        // Button messages mean something only to buttons, so the control is asked for its kind
        // first. A button receives nCheck as given, so 2 shows the indeterminate state; a menu
        // item just has checked and unchecked.
        if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)
            m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn) {
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        // The group is this one item. With bOn FALSE the checked position passed is m_nIndex + 1,
        // outside the group, and the call below removes the mark.
        m_pMenu->CheckMenuRadioItem(m_nIndex, m_nIndex, bOn ? m_nIndex : m_nIndex + 1, MF_BYPOSITION);
        if (!bOn)
            m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
    } else {
        SetCheck(bOn ? 1 : 0);
    }
}

void CCmdUI::SetText(LPCSTR lpszText) {
    if (!lpszText)
        lpszText = "";
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
        // Keeps flags such as checked and grayed, but drops the old item type, which would
        // conflict with MF_STRING.
        state &= ~(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_POPUP | MF_HILITE);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
    } else if (m_pOther) {
        char current[256];
        m_pOther->GetWindowText(current, sizeof(current));
        // Skipping an equal text avoids needless repainting on repeated updates. The buffer holds
        // 255 characters, so a longer text never compares equal and is set each time.
        if (std::string(current) != lpszText)
            m_pOther->SetWindowText(lpszText);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF)
        return TRUE; // separators and invalid ids are never updated
    // Must be cleared before routing, as the test below relies on it to show whether this round's
    // handler called Enable.
    m_bEnableChanged = FALSE;
    BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    // An update handler that just sets a check mark or text still gets the automatic state:
    // enabled if some target has a handler for the command, disabled if none has. Passing info
    // makes this a query, so the command itself does not run.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, AFX_PMSG{}};
        BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(bHandler);
    }
    // Reports whether the update was handled, not whether the item ended up enabled.
    return bResult;
}
