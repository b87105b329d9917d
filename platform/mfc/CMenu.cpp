/*
 * Wraps a system menu handle in an object and passes item calls straight to the Win32 menu
 * functions. Each thread has a map between handles and CMenu objects: Attach and Detach go through
 * it for menus an object owns, and FromHandle uses it to find or make an object for a bare handle.
 * The creating and loading methods end in Attach, while the destructor ends in DestroyMenu, so an
 * object that holds a handle takes the menu with it unless Detach is called first.
 */
#include "platform/mfc/CMenu.h"

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CWnd.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace kn::mfc {

// Made on the thread's first use. The three functions make a wrapper, set its handle and clear it.
// Clearing matters because ~CMenu destroys the menu it still holds, which for a temporary wrapper
// belongs to someone else.
HandleMap& MenuMap() {
    ThreadState& t = Thread();
    if (!t.menus)
        t.menus = std::make_unique<HandleMap>(
            [](void*) -> CObject* { return new CMenu; },
            [](CObject* p, void* h) { static_cast<CMenu*>(p)->m_hMenu = static_cast<HMENU>(h); },
            [](CObject* p) { static_cast<CMenu*>(p)->m_hMenu = nullptr; });
    return *t.menus;
}

} // namespace kn::mfc

CMenu::~CMenu() {
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
    return static_cast<CMenu*>(kn::mfc::MenuMap().FromHandle(hMenu));
}

void CMenu::DeleteTempMap() {
    kn::mfc::MenuMap().DeleteTemporary();
}

BOOL CMenu::Attach(HMENU hMenu) {
    return kn::mfc::AttachHandle(kn::mfc::MenuMap(), this, m_hMenu, hMenu);
}

HMENU CMenu::Detach() {
    return kn::mfc::DetachHandle(kn::mfc::MenuMap(), this, m_hMenu);
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_MENU);
    return Attach(::LoadMenuA(hInst, lpszResourceName));
}

// The number is packed into a pointer value, not a string, so both overloads share one module
// search.
BOOL CMenu::LoadMenu(UINT nIDResource) {
    return LoadMenu(MAKEINTRESOURCE(nIDResource));
}

BOOL CMenu::LoadMenuIndirect(const void* lpMenuTemplate) {
    return Attach(::LoadMenuIndirectA(lpMenuTemplate));
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    // Detach comes first, so the object has given up the handle before the menu is gone and the
    // destructor cannot destroy it twice.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}
// Unlike DeleteMenu, this leaves a submenu of the item alive, so its handle can be used again or
// must be destroyed separately.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}
// The system call returns -1 for an item that does not exist, which arrives here as 0xFFFFFFFF.
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}
BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}
BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) {
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
}
UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos) {
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}
UINT CMenu::GetMenuItemCount() const {
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}
UINT CMenu::GetMenuItemID(int nPos) const {
    return ::GetMenuItemID(m_hMenu, nPos);
}
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    return ::GetMenuState(m_hMenu, nID, nFlags);
}
int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    // The first call has no buffer and only measures the text. For "Open" it returns 4, and the
    // second call gets room for 5 characters with the terminator.
    int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (n <= 0) {
        rString.Empty();
        return n;
    }
    n = ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBuffer(n + 1), n + 1, nFlags);
    rString.ReleaseBuffer();
    return n;
}
BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
    return ::GetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}
BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
    return ::SetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}
CMenu* CMenu::GetSubMenu(int nPos) const {
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    // The 0 is a reserved argument. With TPM_RETURNCMD in nFlags the result is the chosen
    // command's identifier, not just TRUE or FALSE.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}
