#pragma once
// A gallery: the top folder of one gallery file, which also remembers its
// current folder. A temporary gallery deletes its file when destroyed.

#include "gallery/core/CZFolder.h"

class KN_EXPORT CZGallery : public CZFolder {
    DECLARE_DYNAMIC(CZGallery)
public:
    // As the folder constructors, but not modified, no current folder, not
    // temporary.
    CZGallery();
    CZGallery(CString name, DWORD trusty, DWORD adopt, DWORD extra);
    CZGallery(const CZGallery& other);
    ~CZGallery() override;

    // The remembered current folder; when none is remembered or it is no
    // longer in the tree, the first sub-folder (or the gallery itself).
    CZFolder* GetCurrentFolder();
    int SetCurrentFolder(CZFolder* folder, int bFlush);
    // Makes the folder at a backslash path current; 0 (current folder kept)
    // for an empty path or a missing folder.
    int SetCurrentFolderByPath(const char* path);
    void SetCurrentFolderNull() { m_pCurFolder = nullptr; }
    int GenerateActiveFolderPath();
    CZFolder* GetFirstCanAddItemFolder();
    // 1 when path is the gallery's file or one of its direct linked files.
    int IsFileInUse(CString& path);
    int UnlinkAll();
    int CreateStorage();
    void SetAsTemp(int bTemp) { m_bTemp = bTemp; }
    CString GetActiveFolderPath() const { return m_strActiveFolderPath; }
    int AddToCurrentFolder(CZFolder*) { return 1; }
    static int WakeUpGallery(DWORD) { return 1; }
    static int LetGallerySleep(DWORD) { return 1; }

    // What the gallery's change broadcasts carry to name their sender: the
    // process id in the upper half and a serial of this process in the
    // lower, so that it is unique among the user's programs and never 0 or 1.
    LPARAM GetToken() const { return m_token; }

private:
    CZFolder* m_pCurFolder = nullptr;
    BOOL m_bTemp = FALSE;
    CString m_strActiveFolderPath;
    LPARAM m_token;
};
