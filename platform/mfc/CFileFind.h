#pragma once
// Searching a folder for files by a name pattern ('*' and '?', without
// regard to case). FindFile starts the search; each FindNextFile then moves
// to the next match and returns FALSE when it reached the last one, whose
// details can still be read.

#include "platform/kernel/Files.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CTime.h"

class KN_EXPORT CFileFind : public CObject {
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind();
    ~CFileFind() override;

    // pstrName: a folder and a pattern ("*.*" in the current folder when
    // NULL). FALSE when nothing matches.
    virtual BOOL FindFile(LPCSTR pstrName = nullptr, DWORD dwUnused = 0);
    virtual BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;
    CString GetFileTitle() const;
    // The searched folder, without a trailing separator.
    CString GetRoot() const;
    ULONGLONG GetLength() const;

    BOOL GetLastWriteTime(FILETIME* pTimeStamp) const;
    BOOL GetLastWriteTime(CTime& refTime) const;
    BOOL GetCreationTime(CTime& refTime) const;
    BOOL GetLastAccessTime(CTime& refTime) const;

    BOOL MatchesMask(DWORD dwMask) const;
    BOOL IsDots() const;
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }
    BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }

private:
    HANDLE m_hFind;
    BOOL m_bFound;    // m_found holds a match
    BOOL m_bHaveNext; // m_next holds the match after it
    WIN32_FIND_DATA m_found;
    WIN32_FIND_DATA m_next;
    CString m_strRoot;
};
