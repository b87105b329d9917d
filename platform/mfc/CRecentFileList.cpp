/*
 * Keeps a fixed number of recent file names, newest first, saves them in the application's profile
 * and shows them in a menu. Add and Remove shift entries so that the used slots stay together at
 * the front, and ReadList restores that order when it loads. UpdateMenu depends on it: it stops at
 * the first empty slot. Names pass through GetDisplayName and AbbreviatePath on their way to the
 * menu, while the stored paths stay whole.
 */
#include "platform/mfc/CRecentFileList.h"

#include <algorithm>
#include <string>

#include "platform/kernel/Files.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"

namespace {

// The commands 57616-57631 hold sixteen entries at most.
constexpr int kMaxEntries = ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1;

// Menu texts show '&' as itself.
std::string DoubleAmpersands(const std::string& s) {
    // "R&D.txt" becomes "R&&D.txt"; a single '&' would vanish and underline the letter after it.
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace

// Shortens a path by dropping folders after the root. With a limit of 25,
// "/home/user/docs/work/report.txt" (31 characters) has the root "/home/". Cutting before "/docs"
// gives 30 characters, too many; cutting before "/work" gives "/home/.../work/report.txt", exactly
// 25.
CString kn::mfc::AbbreviatePath(LPCSTR lpszPath, int nMaxLength, BOOL bAtLeastName) {
    std::string path = lpszPath ? lpszPath : "";
    // A limit of zero or less turns shortening off.
    if (nMaxLength <= 0 || static_cast<int>(path.size()) <= nMaxLength)
        return CString(path.c_str());
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // When the name alone fills the limit, bAtLeastName returns it whole, even if longer;
    // otherwise the path's first nMaxLength characters are returned.
    if (static_cast<int>(name.size()) >= nMaxLength || slash == std::string::npos)
        return CString(bAtLeastName ? name.c_str() : path.substr(0, static_cast<size_t>(nMaxLength)).c_str());
    // The root and as many of the last folders as fit, "..." between.
    size_t rootEnd = path.find_first_of("/\\", path[0] == '/' || path[0] == '\\' ? 1 : 0);
    std::string root = rootEnd == std::string::npos ? "" : path.substr(0, rootEnd + 1);
    std::string tail = path.substr(slash); // "/name"
    std::string best = root + "..." + tail;
    // Cuts move from left to right, so the first candidate that fits keeps the most folders.
    for (size_t cut = path.find_first_of("/\\", rootEnd + 1); cut != std::string::npos && cut < slash;
         cut = path.find_first_of("/\\", cut + 1)) {
        std::string candidate = root + "..." + path.substr(cut);
        if (static_cast<int>(candidate.size()) <= nMaxLength) {
            best = candidate;
            break;
        }
    }
    // If even the root with the bare name is too long, the root goes first; after that only the
    // name or a cut-off text is left.
    if (static_cast<int>(best.size()) > nMaxLength)
        best = "..." + tail;
    if (static_cast<int>(best.size()) > nMaxLength)
        best = bAtLeastName ? name : best.substr(0, static_cast<size_t>(nMaxLength));
    return CString(best.c_str());
}

// The size is held between 0 and 16, so a request for 20 gives 16. The array gets exactly m_nSize
// slots, on which the loops below rely.
CRecentFileList::CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nSize(std::clamp(nSize, 0, kMaxEntries)),
      m_arrNames(static_cast<size_t>(std::clamp(nSize, 0, kMaxEntries))),
      m_strSectionName(lpszSection ? lpszSection : ""),
      m_strEntryFormat(lpszEntryFormat ? lpszEntryFormat : "File%d"),
      m_nStart(nStart),
      m_nMaxDisplayLength(nMaxDispLen) {}

CRecentFileList::~CRecentFileList() = default;

void CRecentFileList::Add(LPCSTR lpszPathName) {
    if (!lpszPathName || !*lpszPathName || m_nSize == 0)
        return;
    // Entries are compared in their canonical form, exactly.
    CString path = kn::mfc::CanonicalPath(lpszPathName);
    // A new name takes the last slot's place, so the oldest entry of a full list drops out. With
    // A, B, C, D, adding C gives C, A, B, D, while adding E gives E, A, B, C.
    int found = m_nSize - 1;
    for (int i = 0; i < m_nSize; ++i)
        if (m_arrNames[static_cast<size_t>(i)] == path) {
            found = i;
            break;
        }
    // Runs downwards so that each name is copied before its slot is overwritten.
    for (int i = found; i > 0; --i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i - 1)];
    m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex) {
    if (nIndex < 0 || nIndex >= m_nSize)
        return;
    for (int i = nIndex; i < m_nSize - 1; ++i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i + 1)];
    // After the shift the last slot would still repeat its neighbour. In a list of one, this alone
    // does the removal.
    m_arrNames[static_cast<size_t>(m_nSize - 1)].Empty();
}

void CRecentFileList::ReadList() {
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    // Empty entries are skipped and the rest close up; a name beyond the
    // path limit is no file name.
    int at = 0;
    for (int i = 0; i < m_nSize; ++i)
        m_arrNames[static_cast<size_t>(i)].Empty();
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        CString value = pApp->GetProfileString(m_strSectionName, entry, "");
        if (value.IsEmpty() || value.GetLength() >= MAX_PATH)
            continue;
        // The write index moves only for accepted names: if the first entry is empty and the
        // second is good, the second lands in slot 0.
        m_arrNames[static_cast<size_t>(at++)] = value;
    }
}

void CRecentFileList::WriteList() {
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    // The section is written anew: entries beyond the list go.
    pApp->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < m_nSize; ++i) {
        if (m_arrNames[static_cast<size_t>(i)].IsEmpty())
            continue;
        CString entry;
        // Entry numbers start at 1, so slot 0 is saved as "File1" with the default format;
        // ReadList counts the same way.
        entry.Format(m_strEntryFormat, i + 1);
        pApp->WriteProfileString(m_strSectionName, entry, m_arrNames[static_cast<size_t>(i)]);
    }
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const {
    if (nIndex < 0 || nIndex >= m_nSize || m_arrNames[static_cast<size_t>(nIndex)].IsEmpty())
        return FALSE;
    // nCurDir is the folder's length without a closing separator. With "/home/user" (10),
    // "/home/user/a.txt" shows as "a.txt", but "/home/user/docs/a.txt" keeps its folders, because
    // another separator follows position 10.
    std::string path = static_cast<LPCSTR>(m_arrNames[static_cast<size_t>(nIndex)]);
    // A file in the current folder shows without the folder.
    if (lpszCurDir && nCurDir > 0 && path.size() > static_cast<size_t>(nCurDir) &&
        path.compare(0, static_cast<size_t>(nCurDir), lpszCurDir, static_cast<size_t>(nCurDir)) == 0 &&
        (path[static_cast<size_t>(nCurDir)] == '/' || path[static_cast<size_t>(nCurDir)] == '\\') &&
        path.find_first_of("/\\", static_cast<size_t>(nCurDir) + 1) == std::string::npos)
        path = path.substr(static_cast<size_t>(nCurDir) + 1);
    strName = kn::mfc::AbbreviatePath(path.c_str(), m_nMaxDisplayLength, bAtLeastName);
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
    CMenu* pMenu = pCmdUI->m_pMenu;
    // The placeholder's text is fetched before the item is first deleted below, so it can be shown
    // again once the list is empty.
    if (m_strOriginal.IsEmpty() && pMenu) {
        char text[256] = {0};
        ::GetMenuStringA(pMenu->GetSafeHmenu(), pCmdUI->m_nID, text, sizeof text, MF_BYCOMMAND);
        m_strOriginal = text;
    }
    if (m_nSize == 0 || m_arrNames[0].IsEmpty()) {
        // Nothing yet: the placeholder stands greyed.
        if (!m_strOriginal.IsEmpty())
            pCmdUI->SetText(m_strOriginal);
        pCmdUI->Enable(FALSE);
        return;
    }
    if (!pMenu)
        return;
    HMENU hMenu = pMenu->GetSafeHmenu();
    // Removes the placeholder or the entries of the last update, so that the list is not inserted
    // twice. Commands not in the menu are simply not found.
    for (int i = 0; i < m_nSize; ++i)
        ::DeleteMenu(hMenu, pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    char cwd[MAX_PATH] = {0};
    ::GetCurrentDirectory(sizeof cwd, cwd);
    int nCurDir = lstrlen(cwd);
    int inserted = 0;
    for (int i = 0; i < m_nSize; ++i) {
        CString name;
        // The used slots have no gaps, so the first empty one ends the list.
        if (!GetDisplayName(name, i, cwd, nCurDir))
            break;
        // With m_nStart 0 the first entry reads "&1 name", which makes the digit its access key.
        std::string text = "&" + std::to_string(static_cast<int>(m_nStart) + i + 1) + " " +
                           DoubleAmpersands(static_cast<LPCSTR>(name));
        ::InsertMenuA(hMenu, pCmdUI->m_nIndex + static_cast<UINT>(i), MF_STRING | MF_BYPOSITION,
                      pCmdUI->m_nID + static_cast<UINT>(i), text.c_str());
        ++inserted;
    }
    // The menu's walk goes on after the entries made here.
    pCmdUI->m_nIndex += static_cast<UINT>(inserted - 1);
    // Deleting and inserting changed the number of items, so the walk's upper bound is read again.
    // Slot 0 was filled, so at least one entry was inserted and the index above does not move
    // back.
    pCmdUI->m_nIndexMax = static_cast<UINT>(::GetMenuItemCount(hMenu));
    // Set by hand, since Enable is not called on this path and the item would otherwise seem to
    // have no handler.
    pCmdUI->m_bEnableChanged = TRUE;
}
