#pragma once
// The preview-file manager behind the pfm functions: projects in slots, their
// preview-file records, the recency order, the cache folders and the index
// file. Internal to the library.
//
// Index file (a compound file): stream "CzPrvFileMgr" holds the manager
// record (int32 slot count - 1, int32 next-free slot, then per slot from 0 a
// u16 check word and the slot's stream name), and one stream per project,
// named by its slot ("%04X" of slot + 100), holds the project record (file
// name, stream name, int32 temporary, SYSTEMTIME of last use, int32 record
// count, one path per record, empty for a free record). Strings are archive
// strings; integers little-endian.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Time.h"
#include "platform/com/Storage.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/user/UserTypes.h"

class CArchive;

constexpr int PFM_MODULE = 19601;
constexpr int PFM_MAX_SLOTS = 0x7FFF;    // ids stay positive
constexpr int PFM_MAX_FILES = 0x10000;   // indexes are four hex digits in names
constexpr int PFM_RESERVE_KB = 1024;     // kept free on every drive

class CzPrvFile : public CObject {
    DECLARE_SERIAL(CzPrvFile)
public:
    void Serialize(CArchive& ar) override;

    CString m_strPath;
    BOOL m_bLocked = FALSE;
    BOOL m_bInUse = FALSE;
    BOOL m_bUnsaved = FALSE;
};

class CzProject : public CObject {
    DECLARE_SERIAL(CzProject)
public:
    CzProject();
    ~CzProject() override;
    void Serialize(CArchive& ar) override;

    // Low 16 bits of the last-use time in seconds since 1970 (its fields
    // read as local calendar time); never 0, which marks a free slot.
    WORD TimeCheck() const;
    // Bytes of the project's preview files that exist.
    ULONGLONG FileBytes() const;
    int FileCount() const { return static_cast<int>(m_files.size()); }

    CString m_strStreamName;
    std::vector<std::unique_ptr<CzPrvFile>> m_files;
    BOOL m_bActive = FALSE;
    int m_nNextFree = 0;
    BOOL m_bTemporary = FALSE;
    CString m_strFileName;
    SYSTEMTIME m_stLastUse {};
};

struct CzPrvSlot : public CObject {
    WORD m_wCheck = 0;
    CString m_strName;
    CzProject* m_pProject = nullptr;
};

// Folder settings of section "PFM" of the shared INI file.
struct CzPrvFolders {
    std::string folder[4];     // folder 1 is the temporary folder
    BOOL use[4] = {FALSE, FALSE, FALSE, FALSE};
    int nLimitKB = 1024;
    BOOL bLimit = FALSE;
    int nReserveKB = PFM_RESERVE_KB;
    // Roots of the fixed drives ("C:\"; a native folder for a temporary
    // folder that lies on none of them), and the free space of all of them.
    std::vector<std::string> drives;
    ULONGLONG nTotalFreeKB = 0;
};

class CzPrvFileMgr : public CObject {
    DECLARE_SERIAL(CzPrvFileMgr)
public:
    CzPrvFileMgr();
    ~CzPrvFileMgr() override;
    void Serialize(CArchive& ar) override;

    // Start: settings, index, orphans. Never fails; a damaged or unreadable
    // index leaves the manager empty and skips the orphan scan.
    void Start(const char* indexPath, const char* prefix);
    void Shutdown();

    CzProject* Find(int id) const;
    int Register(const char* fileName, BOOL temporary, int* id);
    int Unregister(int id, BOOL deleteFiles);
    int Rename(int id, const char* fileName);
    int SetActive(int id);
    int Check(int id, const char* fileName);
    int SaveProject(int id);
    int ChangeID(int id, int* newId);
    int Alloc(int id, int sizeKB, int* index, const char* extension);
    int Free(int id, int index, BOOL deleteFiles);
    int Lock(int id, int index, char* path);
    int Unlock(int id, int index);
    int Query(int id, int* count);
    int CacheOut(int neededKB, int* result);

    void Touch(int slot);
    // Frees every record of a project (index -1) and deletes its files.
    void FreeAll(CzProject* project, BOOL deleteFiles);
    // Deletes a project's preview files and drops their records; false when
    // a file could not be deleted (its record stays).
    bool DeleteFiles(CzProject* project);

    // Settings of the INI file, and the drive list with its free space.
    void ReadSettings();
    void WriteSettings() const;
    void ReadDrives();
    // Used KB of all projects' preview files.
    ULONGLONG UsedKB() const;

    std::string m_strPrefix = "~1z";
    std::string m_strIndexPath;
    CzPrvFolders m_folders;
    std::vector<std::unique_ptr<CzPrvSlot>> m_slots; // slot 0 reserved
    std::vector<int> m_recency;                       // slots, most recent first
    std::vector<int> m_tempIds;
    int m_nNextFreeSlot = 1;
    int m_nProjects = 0;
    int m_nActiveID = 0;
    BOOL m_bOwner = FALSE; // holds the index's lock
    int m_nLockFile = -1;

private:
    int SlotOf(int id) const;
    std::string FileName(const CzProject* project, int index, const std::string& folder,
                         const std::string& extension) const;
    std::string ChooseFolder(int sizeKB) const;
    void LoadIndex();
    void ScanOrphans();
    IStorage* OpenIndex();
    void CloseIndex(IStorage* storage);
    void WriteManagerRecord(IStorage* storage);
    void WriteProjectRecord(IStorage* storage, CzProject* project);
    void SaveIndex(bool allProjects, CzProject* project);
};

// Helpers shared by the manager, the exports and the dialogs.
void PfmNow(SYSTEMTIME* utc);
// The root of a path for the free-space query, as the exports take it apart.
std::string PfmDriveRoot(const char* path);
// Free KB of a root (0xFFFFFFFF at most); false when the query failed.
bool PfmFreeKB(const std::string& root, ULONGLONG* kb);
// A folder the user names as a local folder: a drive path on a fixed drive,
// or a native absolute path on a local file system. 1 valid, 0 not local,
// -1 local but not an existing folder.
int PfmLocalFolder(const std::string& folder);
// A user folder as a native path.
std::string PfmNative(const std::string& folder);
std::string PfmText(int id);
HINSTANCE PfmModule();
CzPrvFileMgr* PfmManager();
void PfmNotify(int code, void* data);
