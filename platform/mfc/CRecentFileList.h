#pragma once
// The recent-file list: the last files opened or saved, most recent first,
// kept in the profile section given ("Recent File List", entries "File1"
// ...) and shown in the File menu where the placeholder item 57616 stands:
// "&1 name", "&2 name" ... with long paths shortened around "...", or the
// placeholder greyed while the list is empty. A list has at most 16
// entries (the commands 57616-57631).

#include <vector>

#include "platform/mfc/CString.h"

class CCmdUI;

#define AFX_ABBREV_FILENAME_LEN 30

class KN_EXPORT CRecentFileList {
public:
    // nStart: the number the first entry shows.
    CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                    int nMaxDispLen = AFX_ABBREV_FILENAME_LEN);
    virtual ~CRecentFileList();
    CRecentFileList(const CRecentFileList&) = delete;
    CRecentFileList& operator=(const CRecentFileList&) = delete;

    int GetSize() const { return m_nSize; }
    CString& operator[](int nIndex) { return m_arrNames[static_cast<size_t>(nIndex)]; }
    // Puts the path first (moving it up when it is there already).
    virtual void Add(LPCSTR lpszPathName);
    virtual void Remove(int nIndex);
    virtual void ReadList();
    virtual void WriteList();
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    // The entry as the menu shows it (shortened to the display length);
    // FALSE for an empty entry.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;

    int m_nSize;
    std::vector<CString> m_arrNames;
    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    int m_nMaxDisplayLength;
    CString m_strOriginal; // the placeholder's text
};

namespace kn::mfc {
// A path shortened to nMaxLength characters around "..." (the file name
// kept whole when bAtLeastName).
KN_EXPORT CString AbbreviatePath(LPCSTR lpszPath, int nMaxLength, BOOL bAtLeastName);
} // namespace kn::mfc
