// The exported pfm functions, the settings in the shared INI file, the drive
// list and the free-space query.

#include "files/proxycache/Pfm.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "files/proxycache/CzPrvFileMgr.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Resources.h"

namespace {

// Keeps the process's one manager and passes the exported calls to it. pfmInit makes and starts
// it, the exports that work on it go through Guard, which hands them the manager and turns
// exceptions into 0, and pfmUninit shuts it down and deletes it. The helpers answer questions
// about texts, time, folders and free space, and the dialogs use them too. ReadDrives and
// ReadSettings fill the manager's m_folders, and WriteSettings puts the settings part back into
// the INI file. The two probes stand in for the platform's clock and free-space query wherever
// PfmNow and PfmFreeKB are used.
CzPrvFileMgr* g_manager = nullptr;
PfmFreeSpaceProbe g_freeSpace = nullptr;
PfmClockProbe g_clock = nullptr;

// Texts of the settings: the section, the keys and the file.
enum : int {
    kSection = 41881,
    kPath1Check = 41882,
    kPath2Check = 41883,
    kPath3Check = 41884,
    kPath4Check = 41885,
    kLimitCheck = 41886,
    kLimit = 41887,
    kPath2 = 41888,
    kPath3 = 41889,
    kPath4 = 41890,
    kIniFile = 41900,
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs an export: storage and archive errors and a failed allocation give 0.
template <typename F>
int Guard(int function, F&& body) {
    // Calls before pfmInit or after pfmUninit end here with 0 and record no error.
    if (!g_manager)
        return 0;
    try {
        return body(*g_manager);
    } catch (CException* e) {
        // A CException is thrown as a pointer, so whoever catches it has to release it. Nothing is
        // recorded here for it.
        e->Delete();
        return 0;
    } catch (const std::bad_alloc&) {
        // The function number tells in the error record which export ran out of memory, so each
        // export needs a number of its own.
        c32SetDLLErrInfo(nullptr, 1001, 2, PFM_MODULE, function, 1);
        return 0;
    }
}

} // namespace

// ---- helpers ---------------------------------------------------------------------------

HINSTANCE PfmModule() {
    // The address of a function compiled here leads to the module holding this code and its
    // resources, not to the host's executable.
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&pfmInit));
}

std::string PfmText(int id) {
    // Zeroed, so an id without a text gives an empty string. Texts beyond 511 characters are cut.
    char text[512] = {0};
    LoadString(PfmModule(), static_cast<UINT>(id), text, sizeof text);
    return text;
}

// Null before pfmInit and after pfmUninit, so callers test it. The manager stays owned by this
// module.
CzPrvFileMgr* PfmManager() {
    return g_manager;
}

void PfmNow(SYSTEMTIME* utc) {
    if (g_clock)
        g_clock(utc);
    else
        GetSystemTime(utc);
}

std::string PfmNative(const std::string& folder) {
    // A drive letter or a backslash anywhere marks a stored Windows path that needs mapping;
    // "/tmp/x" has neither and comes back unchanged.
    if ((folder.size() >= 2 && folder[1] == ':') || folder.find('\\') != std::string::npos)
        return kn::MapStoredPath(folder);
    return folder;
}

std::string PfmDriveRoot(const char* path) {
    if (!path || !*path)
        return "";
    std::string p = path;
    if (size_t colon = p.find(':'); colon != std::string::npos) {
        // "d:\work\a.avi" has its colon at 1, giving "d:" and then the backslash that follows it;
        // "d:work" gives just "d:".
        std::string root = p.substr(0, colon + 1);
        if (colon + 1 < p.size() && p[colon + 1] == '\\')
            root += '\\';
        return root;
    }
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        // The search starts behind the two leading backslashes. "\\server\share\dir" is cut behind
        // the share's own backslash; with no backslash after the server or the share the whole
        // path is the root.
        size_t server = p.find('\\', 2);
        if (server == std::string::npos)
            return p;
        size_t share = p.find('\\', server + 1);
        return share == std::string::npos ? p : p.substr(0, share + 1);
    }
    if (p[0] == '/')
        return p; // a native folder is its own root for the query
    // A relative path has no root of its own. The empty text makes PfmFreeKB ask for the current
    // folder's drive, as a null path does.
    return "";
}

bool PfmFreeKB(const std::string& root, ULONGLONG* kb) {
    ULONGLONG bytes = 0;
    bool ok;
    // The probe comes first, so a test can also answer for network shares, which the next branch
    // refuses.
    if (g_freeSpace) {
        ok = g_freeSpace(root.c_str(), &bytes) != 0;
    } else if (root.size() >= 2 && root[0] == '\\' && root[1] == '\\') {
        ok = false; // network shares are not reachable by name here
    } else {
        ULARGE_INTEGER free {};
        std::string native = root.empty() ? std::string() : PfmNative(root);
        // A null folder means the current one. The first figure returned is what the caller may
        // use, which can be below the drive's free total under a quota.
        ok = GetDiskFreeSpaceEx(native.empty() ? nullptr : native.c_str(), &free, nullptr, nullptr) != FALSE;
        bytes = free.QuadPart;
    }
    if (!ok) {
        // Recorded once here for all callers. The size is also set to 0, so a caller may add it up
        // without looking at the result.
        c32SetDLLErrInfo(nullptr, 2009, 2, PFM_MODULE, 20, 1);
        *kb = 0;
        return false;
    }
    *kb = std::min<ULONGLONG>(bytes / 1024, 0xFFFFFFFFull);
    return true;
}

// Gives 1 for an existing folder on a fixed drive, 0 when the place is not a fixed local drive and
// -1 when the folder is missing. CheckPage picks its message by this sign.
int PfmLocalFolder(const std::string& folder) {
    if (folder.size() >= 2 && folder[1] == ':') {
        char root[4] = {folder[0], ':', '\\', 0};
        if (GetDriveType(root) != DRIVE_FIXED)
            return 0;
        return IsFolder(kn::MapStoredPath(folder)) ? 1 : -1;
    }
    // Two leading slashes are not taken as a native folder and fall through to 0, as do empty,
    // relative and network names.
    if (!folder.empty() && folder[0] == '/' && (folder.size() < 2 || folder[1] != '/')) {
        if (!IsFolder(folder))
            return -1;
        return GetDriveType(folder.c_str()) == DRIVE_FIXED ? 1 : 0;
    }
    return 0;
}

// ---- settings and drives -------------------------------------------------------------------

void CzPrvFileMgr::ReadDrives() {
    m_folders.drives.clear();
    DWORD letters = GetLogicalDrives();
    std::vector<std::string> natives;
    for (int n = 0; n < 26; ++n) {
        // Bit 0 stands for drive A, so bit 2 is C.
        if (!(letters & (1u << n)))
            continue;
        char root[4] = {static_cast<char>('A' + n), ':', '\\', 0};
        if (GetDriveType(root) != DRIVE_FIXED)
            continue;
        m_folders.drives.push_back(root);
        // The same drives as native folders, needed to compare them with the temporary folder
        // below.
        natives.push_back(kn::DriveRoot(static_cast<char>('A' + n)));
    }
    char temp[MAX_PATH] = {0};
    DWORD n = GetTempPath(sizeof temp, temp);
    // When the buffer is too small the call returns the size it needs, so a count of sizeof temp
    // or more means there is no usable path.
    std::string folder = n > 0 && n < sizeof temp ? std::string(temp) : std::string();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    m_folders.folder[0] = folder.empty() ? "c:\\" : folder;
    // A temporary folder outside every drive counts as a drive of its own.
    bool inside = false;
    // The added slash keeps a folder such as "/mnt/c2" from counting as inside the root "/mnt/c".
    for (const std::string& root : natives)
        inside = inside || folder == root || folder.rfind(root + "/", 0) == 0;
    if (!inside && !folder.empty() && folder[0] == '/')
        m_folders.drives.push_back(folder);
    m_folders.nTotalFreeKB = 0;
    for (const std::string& root : m_folders.drives) {
        ULONGLONG kb = 0;
        if (PfmFreeKB(root, &kb))
            m_folders.nTotalFreeKB += kb;
    }
}

void CzPrvFileMgr::ReadSettings() {
    std::string file = PfmText(kIniFile), section = PfmText(kSection);
    const int checks[4] = {kPath1Check, kPath2Check, kPath3Check, kPath4Check};
    for (int i = 0; i < 4; ++i)
        m_folders.use[i] = GetPrivateProfileInt(section.c_str(), PfmText(checks[i]).c_str(), 0, file.c_str()) != 0;
    m_folders.bLimit = GetPrivateProfileInt(section.c_str(), PfmText(kLimitCheck).c_str(), 0, file.c_str()) != 0;
    m_folders.nLimitKB =
        static_cast<int>(GetPrivateProfileInt(section.c_str(), PfmText(kLimit).c_str(), 0, file.c_str()));
    // A missing, zero or negative limit becomes 1024 KB, which the Preview page shows as 1 MB.
    if (m_folders.nLimitKB <= 0)
        m_folders.nLimitKB = 1024;
    // Folder 1 is not a setting: ReadDrives sets it from the temporary folder. The three paths
    // therefore go to places 1 to 3.
    const int paths[3] = {kPath2, kPath3, kPath4};
    bool anyLocal = false;
    for (int i = 0; i < 3; ++i) {
        char value[1024] = {0};
        GetPrivateProfileString(section.c_str(), PfmText(paths[i]).c_str(), "", value, sizeof value, file.c_str());
        m_folders.folder[i + 1] = value;
        anyLocal = anyLocal || PfmLocalFolder(value) == 1;
    }
    if (!m_folders.use[0] && !m_folders.use[1] && !m_folders.use[2] && !m_folders.use[3])
        m_folders.use[0] = TRUE;
    // With no usable local folder among 2 to 4, folder 1 is turned on whatever its key said.
    if (!anyLocal)
        m_folders.use[0] = TRUE;
}

void CzPrvFileMgr::WriteSettings() const {
    std::string file = PfmText(kIniFile), section = PfmText(kSection);
    auto writeInt = [&](int key, int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        WritePrivateProfileString(section.c_str(), PfmText(key).c_str(), text, file.c_str());
    };
    const int checks[4] = {kPath1Check, kPath2Check, kPath3Check, kPath4Check};
    for (int i = 0; i < 4; ++i)
        writeInt(checks[i], m_folders.use[i] ? 1 : 0);
    writeInt(kLimitCheck, m_folders.bLimit ? 1 : 0);
    writeInt(kLimit, m_folders.nLimitKB);
    const int paths[3] = {kPath2, kPath3, kPath4};
    for (int i = 0; i < 3; ++i)
        WritePrivateProfileString(section.c_str(), PfmText(paths[i]).c_str(), m_folders.folder[i + 1].c_str(),
                                  file.c_str());
}

// ---- exports ---------------------------------------------------------------------------------

int pfmInit(const char* pszIndexPath, const char* pszPrefix) {
    // A repeated call succeeds and leaves the running manager alone; its path and prefix are
    // ignored.
    if (g_manager)
        return 1;
    try {
        // Stored before Start, so that an allocation failing inside Start still finds the manager
        // to delete. If new itself fails, the pointer is null and the delete does nothing.
        g_manager = new CzPrvFileMgr;
        g_manager->Start(pszIndexPath, pszPrefix);
    } catch (const std::bad_alloc&) {
        delete g_manager;
        g_manager = nullptr;
        c32SetDLLErrInfo(nullptr, 1001, 2, PFM_MODULE, 1, 1);
        return 0;
    } catch (CException* e) {
        // Unlike a failed allocation, this keeps the manager, and the call still returns 1.
        e->Delete();
    }
    return 1;
}

int pfmUninit() {
    if (!g_manager)
        return 0;
    try {
        // An exception while shutting down does not stop the release below, and the result is
        // still 1.
        g_manager->Shutdown();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    delete g_manager;
    g_manager = nullptr;
    return 1;
}

int pfmRegProject(const char* pszFileName, int* pnID, int bTemporary) {
    return Guard(3, [&](CzPrvFileMgr& m) { return m.Register(pszFileName, bTemporary, pnID); });
}

int pfmUnregProject(int nID, int bDeleteFiles) {
    return Guard(4, [&](CzPrvFileMgr& m) { return m.Unregister(nID, bDeleteFiles); });
}

int pfmRenameProject(int nID, const char* pszNewFileName) {
    return Guard(5, [&](CzPrvFileMgr& m) { return m.Rename(nID, pszNewFileName); });
}

int pfmSetActiveProject(int nID) {
    return Guard(6, [&](CzPrvFileMgr& m) { return m.SetActive(nID); });
}

int pfmCheckProjectID(int nID, const char* pszFileName) {
    return Guard(7, [&](CzPrvFileMgr& m) { return m.Check(nID, pszFileName); });
}

int pfmSaveProject(int nID) {
    return Guard(8, [&](CzPrvFileMgr& m) { return m.SaveProject(nID); });
}

int pfmChangeProjectID(int nID, int* pnNewID) {
    return Guard(9, [&](CzPrvFileMgr& m) { return m.ChangeID(nID, pnNewID); });
}

int pfmAllocPrvFile(int nID, int nSizeKB, int* pnIndex, const char* pszExtension) {
    return Guard(10, [&](CzPrvFileMgr& m) { return m.Alloc(nID, nSizeKB, pnIndex, pszExtension); });
}

int pfmFreePrvFile(int nID, int nIndex, int bDeleteFiles) {
    return Guard(11, [&](CzPrvFileMgr& m) { return m.Free(nID, nIndex, bDeleteFiles); });
}

int pfmLockPrvFile(int nID, int nIndex, char* pszPath) {
    return Guard(12, [&](CzPrvFileMgr& m) { return m.Lock(nID, nIndex, pszPath); });
}

int pfmUnlockPrvFile(int nID, int nIndex) {
    return Guard(13, [&](CzPrvFileMgr& m) { return m.Unlock(nID, nIndex); });
}

int pfmQueryPrvFile(int nID, int* pnCount) {
    return Guard(14, [&](CzPrvFileMgr& m) { return m.Query(nID, pnCount); });
}

int pfmGetPrefixOfPrvFile(char* pszPrefix) {
    return Guard(15, [&](CzPrvFileMgr& m) {
        // The copy takes the prefix and its ending zero: 4 bytes for a prefix of 3 characters.
        if (!pszPrefix)
            return 0;
        std::strcpy(pszPrefix, m.m_strPrefix.c_str());
        return 1;
    });
}

int pfmDoCacheOut(int nSizeKB, int* pnResult) {
    return Guard(16, [&](CzPrvFileMgr& m) { return m.CacheOut(nSizeKB, pnResult); });
}

DWORD pfmGetDiskFreeSpaceKB(const char* pszPath) {
    ULONGLONG kb = 0;
    if (!PfmFreeKB(PfmDriveRoot(pszPath), &kb))
        return 0;
    // PfmFreeKB caps its figure at 0xFFFFFFFF, so the cast loses nothing.
    return static_cast<DWORD>(kb);
}

void pfmSetProbes(PfmFreeSpaceProbe pfnFreeSpace, PfmClockProbe pfnClock) {
    g_freeSpace = pfnFreeSpace;
    g_clock = pfnClock;
}

namespace {
// Kept beside the manager, not in it: setting it needs a manager, but it outlives pfmUninit until
// it is replaced.
PfmNotifyProc g_notify = nullptr;
} // namespace

void PfmNotify(int code, void* data) {
    if (g_notify)
        g_notify(code, data);
}

int pfmSetCallBack(PfmNotifyProc pfnNotify) {
    return Guard(17, [&](CzPrvFileMgr&) {
        g_notify = pfnNotify;
        return 1;
    });
}
