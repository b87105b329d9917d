// The preview-file manager: registration, preview-file records, cache-out,
// the index file and the orphan scan.

#include "files/proxycache/CzPrvFileMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/CodePages.h"
#include "platform/com/HResult.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CTime.h"
#include "platform/suite/z32comm/ErrInfo.h"

// Tracks preview files on disk for a set of projects, deletes them when space runs short and keeps
// the records in a compound file. Register hands out an id made of a slot number and a check word,
// and later calls resolve it through SlotOf, which rejects an id whose check word no longer
// matches. Alloc makes room through CacheOut, picks a folder and reserves a file name that encodes
// slot and record index, so ScanOrphans can map a file back to its record. Start comes first,
// taking the lock and loading the index; Shutdown drops temporary projects and writes the rest
// back.
IMPLEMENT_SERIAL(CzPrvFile, CObject, 2)
IMPLEMENT_SERIAL(CzProject, CObject, 3)
IMPLEMENT_SERIAL(CzPrvFileMgr, CObject, 1)

namespace {

const char kManagerStream[] = "CzPrvFileMgr";

// Slot 1 gives 101, which is "0065". The same text names the project's stream and forms the first
// four digits of its file names, so ScanOrphans subtracts the same 100; change both together or
// existing files no longer match their records.
std::string SlotName(int slot) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", (slot + 100) & 0xFFFF);
    return name;
}

void WriteInt(CArchive& ar, int32_t v) {
    ar << static_cast<LONG>(v);
}

int32_t ReadInt(CArchive& ar) {
    LONG v = 0;
    ar >> v;
    return static_cast<int32_t>(v);
}

// The time goes out field by field, so the order here and in ReadTime is part of the index format
// and must stay the same in both.
void WriteTime(CArchive& ar, const SYSTEMTIME& t) {
    ar << t.wYear << t.wMonth << t.wDayOfWeek << t.wDay << t.wHour << t.wMinute << t.wSecond << t.wMilliseconds;
}

void ReadTime(CArchive& ar, SYSTEMTIME& t) {
    ar >> t.wYear >> t.wMonth >> t.wDayOfWeek >> t.wDay >> t.wHour >> t.wMinute >> t.wSecond >> t.wMilliseconds;
}

// Uses lstat, so a symbolic link counts as not existing, even one to a regular file. Callers that
// measure or delete therefore pass links over. The size is written only on success.
bool FileExists(const std::string& path, ULONGLONG* size = nullptr) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = static_cast<ULONGLONG>(st.st_size);
    return true;
}

// Follows links, unlike FileExists, so a cache folder may be a link to a directory.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Remove(const std::string& path) {
    return DeleteFile(path.c_str()) != FALSE;
}

// Drops trailing separators but leaves a lone "/" alone. "C:\temp\" becomes "C:\temp"; for "C:\"
// the loop stops at three characters and the next step cuts it to "C:".
std::string StripTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    if (folder.size() == 3 && folder[1] == ':')
        folder.resize(2);
    return folder;
}

// A record ready for reuse.
void ClearRecord(CzPrvFile& f) {
    // The empty path is what marks a free record in the index, since the in-use flag itself is not
    // written.
    f.m_strPath.Empty();
    f.m_bInUse = FALSE;
    f.m_bLocked = FALSE;
    f.m_bUnsaved = FALSE;
}

bool IsHex(char c) {
    // isxdigit is undefined for negative values other than EOF, so a plain char above 127 needs
    // the cast.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// ---- records ------------------------------------------------------------------

void CzPrvFile::Serialize(CArchive& ar) {
    // Only the path is stored. On load the in-use flag follows from it, and a record comes back
    // neither locked nor unsaved.
    if (ar.IsStoring()) {
        ar << m_strPath;
    } else {
        ar >> m_strPath;
        m_bInUse = !m_strPath.IsEmpty();
        m_bLocked = FALSE;
        m_bUnsaved = FALSE;
    }
}

CzProject::CzProject() = default;
CzProject::~CzProject() = default;

void CzProject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strFileName << m_strStreamName;
        WriteInt(ar, m_bTemporary ? 1 : 0);
        WriteTime(ar, m_stLastUse);
        WriteInt(ar, FileCount());
        for (auto& f : m_files)
            f->Serialize(ar);
        return;
    }
    // The stored stream name is read only to move past it; LoadIndex sets m_strStreamName from the
    // slot's name, so the two always agree.
    CString streamName;
    ar >> m_strFileName >> streamName;
    m_bTemporary = ReadInt(ar) != 0;
    ReadTime(ar, m_stLastUse);
    // The count comes from the file, so it is checked against the index range and the bytes left
    // before the loop allocates a record for each.
    int32_t count = ReadInt(ar);
    // Each record is at least its one-byte length.
    if (count < 0 || count > PFM_MAX_FILES)
        AfxThrowArchiveException(CArchiveException::badIndex);
    ar.CheckAvailable(static_cast<ULONGLONG>(count));
    m_files.clear();
    m_nNextFree = -1;
    for (int i = 0; i < count; ++i) {
        auto f = std::make_unique<CzPrvFile>();
        f->Serialize(ar);
        // Notes the first free record. With records used, free, used, m_nNextFree ends as 1; with
        // none free it becomes the count, which tells Alloc to append.
        if (!f->m_bInUse && m_nNextFree < 0)
            m_nNextFree = i;
        m_files.push_back(std::move(f));
    }
    if (m_nNextFree < 0)
        m_nNextFree = count;
}

WORD CzProject::TimeCheck() const {
    CTime t(m_stLastUse);
    // The value wraps every 65536 seconds. A result of 0 would read as a free slot, so it is
    // replaced by 1.
    WORD check = static_cast<WORD>(static_cast<ULONGLONG>(t.GetTime()) & 0xFFFFu);
    return check ? check : 1;
}

ULONGLONG CzProject::FileBytes() const {
    ULONGLONG total = 0;
    for (const auto& f : m_files) {
        ULONGLONG size = 0;
        // Files are measured on disk at each call, so a reserved name whose file was never written
        // adds nothing.
        if (f->m_bInUse && FileExists(f->m_strPath.GetString(), &size))
            total += size;
    }
    return total;
}

// ---- manager ------------------------------------------------------------------

CzPrvFileMgr::CzPrvFileMgr() {
    // Slot 0 never holds a project. Its presence lets SlotOf return 0 for "no such id" and gives
    // the project count a place in the index.
    m_slots.push_back(std::make_unique<CzPrvSlot>());
}

CzPrvFileMgr::~CzPrvFileMgr() {
    // Slots hold plain pointers, so the projects are deleted by hand. Closing the descriptor
    // afterwards gives up the index lock.
    for (auto& s : m_slots)
        delete s->m_pProject;
    if (m_nLockFile >= 0)
        close(m_nLockFile);
}

void CzPrvFileMgr::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Slot 0's check word carries the project count, so it is refreshed just before the slots
        // are written.
        m_slots[0]->m_wCheck = static_cast<WORD>(m_nProjects);
        WriteInt(ar, static_cast<int32_t>(m_slots.size()) - 1);
        WriteInt(ar, m_nNextFreeSlot);
        for (auto& s : m_slots) {
            ar << s->m_wCheck;
            ar << s->m_strName;
        }
        return;
    }
    int32_t last = ReadInt(ar);
    int32_t nextFree = ReadInt(ar);
    if (last < 0 || last >= PFM_MAX_SLOTS)
        AfxThrowArchiveException(CArchiveException::badIndex);
    // A slot takes at least three bytes, two for the check word and one for the length of an empty
    // name. A slot count too large for the stream is refused before memory is spent on it.
    ar.CheckAvailable(static_cast<ULONGLONG>(last) + 1, 3);
    std::vector<std::unique_ptr<CzPrvSlot>> slots;
    for (int i = 0; i <= last; ++i) {
        auto s = std::make_unique<CzPrvSlot>();
        ar >> s->m_wCheck;
        ar >> s->m_strName;
        // A used slot must carry its own stream name; slot 0 holds the count.
        if (i > 0 && s->m_wCheck && !s->m_strName.IsEmpty() && SlotName(i) != s->m_strName.GetString())
            AfxThrowArchiveException(CArchiveException::badIndex);
        slots.push_back(std::move(s));
    }
    // The slots are built in a local vector and moved in only once all have been read, so an
    // exception above leaves m_slots as it was.
    m_slots = std::move(slots);
    // The upper bound is the slot count itself, one past the last slot, which Register takes as
    // "append".
    m_nNextFreeSlot = std::clamp<int>(nextFree, 1, static_cast<int>(m_slots.size()));
}

// An id is the slot in the high 16 bits and the check word in the low 16: 0x00031234 is slot 3
// with check 0x1234. An id kept from before Unregister or ChangeID fails here once the check word
// differs. The unsigned cast keeps a negative id from giving a negative slot.
int CzPrvFileMgr::SlotOf(int id) const {
    int slot = static_cast<int>((static_cast<unsigned>(id) >> 16) & 0xFFFFu);
    if (slot < 1 || slot >= static_cast<int>(m_slots.size()))
        return 0;
    const CzPrvSlot& s = *m_slots[slot];
    if (!s.m_pProject || s.m_wCheck == 0 || s.m_wCheck != (static_cast<unsigned>(id) & 0xFFFFu))
        return 0;
    return slot;
}

CzProject* CzPrvFileMgr::Find(int id) const {
    int slot = SlotOf(id);
    return slot ? m_slots[slot]->m_pProject : nullptr;
}

// Moves the slot to the front and adds it if it is new, so each slot appears once. CacheOut reads
// this list from the back to find the projects left unused longest.
void CzPrvFileMgr::Touch(int slot) {
    auto it = std::find(m_recency.begin(), m_recency.end(), slot);
    if (it != m_recency.end())
        m_recency.erase(it);
    // The order grows in steps of 64 entries.
    if (m_recency.size() == m_recency.capacity())
        m_recency.reserve(m_recency.size() + 64);
    m_recency.insert(m_recency.begin(), slot);
}

// Builds prefix, stream name, record index and extension. With prefix "~1z", slot 1, record 0 and
// "AVI" the name is "~1z00650000.AVI". The index here counts from 0, while callers of Alloc, Lock
// and Free count from 1.
std::string CzPrvFileMgr::FileName(const CzProject* project, int index, const std::string& folder,
                                   const std::string& extension) const {
    char number[8];
    std::snprintf(number, sizeof number, "%04X.", index & 0xFFFF);
    std::string name = m_strPrefix + project->m_strStreamName.GetString() + number + extension;
    return kn::JoinPath(folder, name);
}

// ---- start and shutdown ----------------------------------------------------------

void CzPrvFileMgr::Start(const char* indexPath, const char* prefix) {
    m_strIndexPath = indexPath ? indexPath : "";
    if (prefix && *prefix)
        m_strPrefix = std::string(prefix).substr(0, 3);
    // One manager owns an index at a time; the lock lives beside it.
    if (!m_strIndexPath.empty()) {
        std::string lockPath = m_strIndexPath + ".lock";
        m_nLockFile = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // The lock is tried without waiting, so a second manager starts at once with m_bOwner
        // FALSE instead of hanging. The descriptor stays open for the manager's lifetime, because
        // closing it drops the lock.
        if (m_nLockFile >= 0 && flock(m_nLockFile, LOCK_EX | LOCK_NB) == 0) {
            m_bOwner = TRUE;
        } else if (m_nLockFile >= 0) {
            close(m_nLockFile);
            m_nLockFile = -1;
        }
    }
    // Drives and settings are read before the ownership test, since a manager that does not own
    // the index still allocates files and needs its folders.
    ReadDrives();
    ReadSettings();
    if (!m_bOwner)
        return;
    try {
        LoadIndex();
    } catch (CException* e) {
        e->Delete();
        // Nothing of a damaged index is kept, and without it no file can be
        // told to be an orphan.
        for (auto& s : m_slots)
            delete s->m_pProject;
        m_slots.clear();
        m_slots.push_back(std::make_unique<CzPrvSlot>());
        m_recency.clear();
        m_nProjects = 0;
        m_nNextFreeSlot = 1;
        return;
    }
    // Must follow a complete load: the scan deletes files that no loaded record claims, so with
    // records missing it would delete files still in use.
    ScanOrphans();
}

// Opens the index, or creates it when the path is not yet a compound file, and throws if both
// sharing modes fail. The storage is transacted, so writes take effect only when CloseIndex
// commits. The caller owns the returned reference.
IStorage* CzPrvFileMgr::OpenIndex() {
    std::u16string name = kn::ToOle(m_strIndexPath.c_str());
    const OLECHAR* ole = reinterpret_cast<const OLECHAR*>(name.c_str());
    IStorage* storage = nullptr;
    HRESULT hr;
    if (StgIsStorageFile(ole) != S_OK) {
        hr = StgCreateDocfile(ole, STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_CONVERT, 0,
                              &storage);
        if (FAILED(hr))
            hr = StgCreateDocfile(ole, STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_CONVERT, 0, &storage);
    } else {
        hr = StgOpenStorage(ole, nullptr, STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                            &storage);
        if (FAILED(hr))
            hr = StgOpenStorage(ole, nullptr, STGM_TRANSACTED | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage);
    }
    if (FAILED(hr) || !storage)
        AfxThrowFileException(CFileException::genericException, hr, m_strIndexPath.c_str());
    return storage;
}

void CzPrvFileMgr::CloseIndex(IStorage* storage) {
    // The first commit succeeds only if nobody else has changed the storage since it was opened;
    // the second goes ahead regardless. The reference is released before any throw, so callers
    // must not release it again.
    HRESULT hr = storage->Commit(STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        hr = storage->Commit(STGC_DEFAULT);
    storage->Release();
    if (FAILED(hr))
        AfxThrowFileException(CFileException::genericException, hr, m_strIndexPath.c_str());
}

void CzPrvFileMgr::LoadIndex() {
    IStorage* storage = OpenIndex();
    try {
        COleStreamFile file;
        if (!file.OpenStream(storage, kManagerStream, CFile::modeRead | CFile::shareExclusive)) {
            // A new index gets an empty manager stream.
            if (!file.CreateStream(storage, kManagerStream))
                AfxThrowFileException(CFileException::genericException, -1, kManagerStream);
        }
        // A newly created manager stream is empty and has nothing to parse; the manager then keeps
        // just its reserved slot.
        if (file.GetLength() > 0) {
            CArchive ar(&file, CArchive::load);
            // Serialize is called directly and not through the archive's object operators, so the
            // stream starts with the manager's own fields and has no class tag.
            Serialize(ar);
            ar.Close();
        }
        file.Close();
        for (int slot = 1; slot < static_cast<int>(m_slots.size()); ++slot) {
            CzPrvSlot& s = *m_slots[slot];
            if (!s.m_wCheck || s.m_strName.IsEmpty()) {
                // A slot with only one of check word and name is treated as free. Clearing the
                // check word lets Register reuse it.
                s.m_wCheck = 0;
                continue;
            }
            COleStreamFile stream;
            if (!stream.OpenStream(storage, s.m_strName, CFile::modeRead | CFile::shareExclusive))
                AfxThrowFileException(CFileException::fileNotFound, -1, s.m_strName);
            auto project = std::make_unique<CzProject>();
            CArchive ar(&stream, CArchive::load);
            project->Serialize(ar);
            ar.Close();
            stream.Close();
            project->m_strStreamName = s.m_strName;
            s.m_pProject = project.release();
            // Projects are counted as they load, and the total replaces the count read from the
            // file for slot 0.
            ++m_nProjects;
            // The order of use is not stored, so it is rebuilt from slot order: slots 1, 2 and 3
            // load as 3, 2, 1, and CacheOut would look at slot 1 first.
            Touch(slot);
        }
        m_slots[0]->m_wCheck = static_cast<WORD>(m_nProjects);
        // The next free slot is a free one.
        while (m_nNextFreeSlot < static_cast<int>(m_slots.size()) && m_slots[m_nNextFreeSlot]->m_pProject)
            ++m_nNextFreeSlot;
    } catch (...) {
        storage->Release();
        throw;
    }
    // Stands outside the try block because CloseIndex releases the storage even when it throws;
    // inside, the handler would release it a second time.
    CloseIndex(storage);
}

void CzPrvFileMgr::ScanOrphans() {
    const size_t prefixLength = m_strPrefix.size();
    // Goes through all four folders whether or not their use flag is set, so files left in a
    // folder that has since been switched off are still found.
    for (const std::string& configured : m_folders.folder) {
        if (configured.empty())
            continue;
        std::string folder = PfmNative(configured);
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        // Names are collected before anything is deleted, so the removals cannot disturb the
        // directory read.
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir))
            names.push_back(entry->d_name);
        closedir(dir);
        for (const std::string& name : names) {
            // prefix, 8 hex digits, '.', an extension of 1 to 4 characters.
            if (name.size() < prefixLength + 10 || name.size() > prefixLength + 13)
                continue;
            if (strncasecmp(name.c_str(), m_strPrefix.c_str(), prefixLength) != 0)
                continue;
            bool hex = true;
            for (size_t i = prefixLength; i < prefixLength + 8; ++i)
                hex = hex && IsHex(name[i]);
            if (!hex || name[prefixLength + 8] != '.' || name.find('.', prefixLength + 9) != std::string::npos)
                continue;
            std::string path = kn::JoinPath(folder, name);
            ULONGLONG size = 0;
            if (!FileExists(path, &size)) // plain files only: no folders, no links
                continue;
            unsigned long number = std::strtoul(name.substr(prefixLength, 8).c_str(), nullptr, 16);
            // Reverses FileName: "00650002" gives 0x65 - 100 = slot 1, and index 2. Digits below
            // 0x0065 give a slot under 1, which no project can claim.
            int slot = static_cast<int>(number >> 16) - 100;
            int index = static_cast<int>(number & 0xFFFFu);
            if (slot >= 1 && slot < static_cast<int>(m_slots.size()) && m_slots[slot]->m_pProject) {
                CzProject* p = m_slots[slot]->m_pProject;
                // A file is kept when its slot and index belong to a record in use; folder and
                // extension are not compared.
                if (index < p->FileCount() && p->m_files[index]->m_bInUse)
                    continue;
            }
            // Empty files are left in place, as they are when Free clears a single record.
            if (size == 0)
                continue;
            // Only a file no one else has open goes.
            HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                continue;
            CloseHandle(h);
            Remove(path);
        }
    }
}

void CzPrvFileMgr::Shutdown() {
    WriteSettings();
    if (!m_tempIds.empty()) {
        if (CzProject* p = Find(m_tempIds.front()))
            p->m_bActive = FALSE;
        if (m_nActiveID == m_tempIds.front())
            m_nActiveID = 0;
    }
    // Unregister erases from m_tempIds, so the loop runs over a copy.
    std::vector<int> temporary = m_tempIds;
    for (int id : temporary)
        Unregister(id, TRUE);
    // Projects without records at the recent end go.
    while (!m_recency.empty()) {
        int slot = m_recency.front();
        CzProject* p = m_slots[slot]->m_pProject;
        if (!p || p->FileCount() > 0)
            break;
        // Unregister also takes the slot out of m_recency, so each pass brings up a new front
        // entry and the loop ends.
        Unregister(static_cast<int>((slot << 16) | m_slots[slot]->m_wCheck), TRUE);
    }
    // Free slots at the end are dropped to shorten the index. Free slots in the middle stay,
    // because a slot's position is part of ids, stream names and file names.
    while (m_slots.size() > 1 && !m_slots.back()->m_pProject && m_slots.back()->m_wCheck == 0)
        m_slots.pop_back();
    if (m_nNextFreeSlot > static_cast<int>(m_slots.size()))
        m_nNextFreeSlot = static_cast<int>(m_slots.size());
    SaveIndex(true, nullptr);
}

// ---- index writing ------------------------------------------------------------------

void CzPrvFileMgr::WriteManagerRecord(IStorage* storage) {
    COleStreamFile file;
    if (!file.CreateStream(storage, kManagerStream))
        AfxThrowFileException(CFileException::genericException, -1, kManagerStream);
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
    ar.Close();
    file.Close();
}

void CzPrvFileMgr::WriteProjectRecord(IStorage* storage, CzProject* project) {
    COleStreamFile file;
    if (!file.CreateStream(storage, project->m_strStreamName))
        AfxThrowFileException(CFileException::genericException, -1, project->m_strStreamName);
    CArchive ar(&file, CArchive::store);
    project->Serialize(ar);
    ar.Close();
    file.Close();
}

// A second manager on the index writes nothing.
void CzPrvFileMgr::SaveIndex(bool allProjects, CzProject* project) {
    if (!m_bOwner)
        return;
    IStorage* storage = OpenIndex();
    try {
        if (project)
            WriteProjectRecord(storage, project);
        WriteManagerRecord(storage);
        if (allProjects)
            for (auto& s : m_slots)
                if (s->m_pProject)
                    WriteProjectRecord(storage, s->m_pProject);
    } catch (...) {
        storage->Release();
        throw;
    }
    CloseIndex(storage);
}

// ---- projects ----------------------------------------------------------------------

int CzPrvFileMgr::Register(const char* fileName, BOOL temporary, int* id) {
    // The lowest known free slot is reused first; only when it lies past the end does the table
    // grow. With the table held to PFM_MAX_SLOTS entries the highest slot is 0x7FFE, so the shift
    // below never reaches the sign bit.
    int slot = m_nNextFreeSlot;
    bool append = slot >= static_cast<int>(m_slots.size());
    if (append && static_cast<int>(m_slots.size()) >= PFM_MAX_SLOTS) {
        c32SetDLLErrInfo(nullptr, 1001, 2, PFM_MODULE, 3, 1);
        return 0;
    }
    if (append) {
        slot = static_cast<int>(m_slots.size());
        m_slots.push_back(std::make_unique<CzPrvSlot>());
    }
    CzPrvSlot& s = *m_slots[slot];
    auto project = std::make_unique<CzProject>();
    project->m_strStreamName = SlotName(slot).c_str();
    project->m_strFileName = fileName ? fileName : "";
    project->m_bTemporary = temporary ? TRUE : FALSE;
    PfmNow(&project->m_stLastUse);
    project->m_nNextFree = 0;
    s.m_strName = project->m_strStreamName;
    s.m_wCheck = project->TimeCheck();
    s.m_pProject = project.release();
    ++m_nProjects;
    m_slots[0]->m_wCheck = static_cast<WORD>(m_nProjects);
    Touch(slot);
    if (append) {
        m_nNextFreeSlot = static_cast<int>(m_slots.size());
    } else {
        // Finds the next free slot after this one. If slots 1, 2 and 4 are used and 3 was just
        // filled, the search passes 4 and stops at 5, the append position.
        int next = slot + 1;
        while (next < static_cast<int>(m_slots.size()) && m_slots[next]->m_wCheck != 0)
            ++next;
        m_nNextFreeSlot = next;
    }
    int newId = (slot << 16) | s.m_wCheck;
    if (temporary)
        m_tempIds.push_back(newId);
    if (id)
        *id = newId;
    return 1;
}

// Ends the project and makes its id invalid; pointers obtained from Find dangle afterwards. The
// manager record is saved at once. Without deleteFiles the preview files stay on disk with no
// record, where a later orphan scan can pick them up.
int CzPrvFileMgr::Unregister(int id, BOOL deleteFiles) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    CzPrvSlot& s = *m_slots[slot];
    CzProject* project = s.m_pProject;
    if (deleteFiles)
        FreeAll(project, TRUE);
    m_tempIds.erase(std::remove(m_tempIds.begin(), m_tempIds.end(), id), m_tempIds.end());
    if (m_nActiveID == id)
        m_nActiveID = 0;
    delete project;
    s.m_pProject = nullptr;
    s.m_wCheck = 0;
    s.m_strName.Empty();
    // Keeps m_nNextFreeSlot at the lowest free slot, so Register needs to search upward only.
    m_nNextFreeSlot = std::min(m_nNextFreeSlot, slot);
    --m_nProjects;
    m_slots[0]->m_wCheck = static_cast<WORD>(m_nProjects);
    m_recency.erase(std::remove(m_recency.begin(), m_recency.end(), slot), m_recency.end());
    SaveIndex(false, nullptr);
    return 1;
}

// Gives the project a permanent name, which also takes it off the list that Shutdown unregisters.
// Another project with the same name, ignoring case, is replaced: the first one found is
// unregistered with its files unless it is active.
int CzPrvFileMgr::Rename(int id, const char* fileName) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    CzProject* project = m_slots[slot]->m_pProject;
    project->m_strFileName = fileName ? fileName : "";
    project->m_bTemporary = FALSE;
    m_tempIds.erase(std::remove(m_tempIds.begin(), m_tempIds.end(), id), m_tempIds.end());
    for (int other = 1; other < static_cast<int>(m_slots.size()); ++other) {
        CzProject* p = m_slots[other]->m_pProject;
        if (other == slot || !p || p->m_strFileName.CompareNoCase(project->m_strFileName) != 0)
            continue;
        int otherId = (other << 16) | m_slots[other]->m_wCheck;
        if (otherId != m_nActiveID && !p->m_bActive)
            Unregister(otherId, TRUE);
        break;
    }
    Touch(slot);
    return 1;
}

int CzPrvFileMgr::SetActive(int id) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    // With no active project m_nActiveID is 0, Find returns null and there is nothing to clear.
    // Clearing the previous flag first keeps at most one project active.
    if (CzProject* previous = Find(m_nActiveID))
        previous->m_bActive = FALSE;
    m_slots[slot]->m_pProject->m_bActive = TRUE;
    m_nActiveID = id;
    Touch(slot);
    return 1;
}

int CzPrvFileMgr::Check(int id, const char* fileName) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    // Counts as a use of the project even when the name turns out not to match.
    Touch(slot);
    return m_slots[slot]->m_pProject->m_strFileName.CompareNoCase(fileName ? fileName : "") == 0 ? 1 : 0;
}

int CzPrvFileMgr::SaveProject(int id) {
    CzProject* project = Find(id);
    if (!project)
        return 0;
    for (auto& f : project->m_files)
        f->m_bUnsaved = FALSE;
    SaveIndex(false, project);
    return 1;
}

// Issues a new id for the same slot from the current time, and the old id stops resolving once the
// check word differs. Each stored copy of the id is updated too, or Shutdown and the
// active-project test would miss the project.
int CzPrvFileMgr::ChangeID(int id, int* newId) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    CzProject* project = m_slots[slot]->m_pProject;
    PfmNow(&project->m_stLastUse);
    m_slots[slot]->m_wCheck = project->TimeCheck();
    int changed = (slot << 16) | m_slots[slot]->m_wCheck;
    for (int& t : m_tempIds)
        if (t == id)
            t = changed;
    if (m_nActiveID == id)
        m_nActiveID = changed;
    Touch(slot);
    if (newId)
        *newId = changed;
    return 1;
}

// ---- preview files -------------------------------------------------------------------

std::string CzPrvFileMgr::ChooseFolder(int sizeKB) const {
    // Only the magnitude of sizeKB matters: -500 asks for more than 1524 KB free. Widening before
    // negating avoids overflow for the smallest int.
    ULONGLONG needed = static_cast<ULONGLONG>(sizeKB < 0 ? -static_cast<long long>(sizeKB) : sizeKB) + 1024;
    for (int n = 0; n < 4; ++n) {
        if (!m_folders.use[n] || m_folders.folder[n].empty())
            continue;
        std::string folder = PfmNative(StripTrailingSeparator(m_folders.folder[n]));
        if (!IsFolder(folder)) {
            if (n != 0)
                continue;
            folder = kn::DriveRoot('C');
        }
        ULONGLONG freeKB = 0;
        if (PfmFreeKB(PfmDriveRoot(folder.c_str()), &freeKB) && freeKB > needed)
            return folder;
    }
    // No folder had enough room, so folder 0 or the drive root is returned regardless of its free
    // space.
    std::string first = PfmNative(StripTrailingSeparator(m_folders.folder[0]));
    return IsFolder(first) ? first : kn::DriveRoot('C');
}

// Reserves a record and a file name; it does not create the file. The number returned through
// index counts from 1. It returns 0 for an unknown id, when the record limit is reached, or after
// 1000 names that could not be used.
int CzPrvFileMgr::Alloc(int id, int sizeKB, int* index, const char* extension) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    CzProject* project = m_slots[slot]->m_pProject;
    if (sizeKB != 0) {
        int freed = 0;
        // CacheOut may empty this same project if it is not active. The pointer stays valid
        // because only records are dropped, and the record position is worked out after this call.
        CacheOut(sizeKB < 0 ? -sizeKB : sizeKB, &freed);
    }
    std::string folder = ChooseFolder(sizeKB);
    std::string ext = extension && *extension ? extension : "AVI";
    // Only the last-use time moves. The slot's check word is left alone, so the caller's id stays
    // valid.
    PfmNow(&project->m_stLastUse);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // With records used, free, used and m_nNextFree at 1, record 1 is taken, the search below
        // passes record 2 and sets 3, and the caller gets index 2.
        int i = std::clamp(project->m_nNextFree, 0, project->FileCount());
        if (i >= PFM_MAX_FILES)
            break;
        if (i == project->FileCount())
            project->m_files.push_back(std::make_unique<CzPrvFile>());
        CzPrvFile& f = *project->m_files[i];
        f.m_bInUse = TRUE;
        f.m_bUnsaved = TRUE;
        f.m_bLocked = FALSE;
        f.m_strPath = FileName(project, i, folder, ext).c_str();
        int next = i + 1;
        while (next < project->FileCount() && project->m_files[next]->m_bInUse)
            ++next;
        project->m_nNextFree = next;
        std::string path = f.m_strPath.GetString();
        struct stat st {};
        // lstat also reports links and folders under this name. Those are not removed; their
        // record stays marked in use, so the next attempt moves on to another index.
        bool present = lstat(path.c_str(), &st) == 0;
        // A file left under this name goes; one that cannot be removed, or
        // that a second manager may not know to be stale, keeps its record.
        if (present && (!m_bOwner || !S_ISREG(st.st_mode) || !Remove(path)))
            continue;
        if (index)
            *index = i + 1;
        Touch(slot);
        return 1;
    }
    Touch(slot);
    return 0;
}

// Drops all records whether or not their files could be deleted. The project itself stays
// registered, with an empty list.
void CzPrvFileMgr::FreeAll(CzProject* project, BOOL deleteFiles) {
    if (deleteFiles)
        for (auto& f : project->m_files)
            if (f->m_bInUse && FileExists(f->m_strPath.GetString()))
                Remove(f->m_strPath.GetString());
    project->m_files.clear();
    project->m_nNextFree = 0;
}

// Unlike FreeAll, keeps the record of a file that could not be deleted. Remaining records keep
// their positions, since the index is part of the file name, and the first free one is searched
// for again.
bool CzPrvFileMgr::DeleteFiles(CzProject* project) {
    bool all = true;
    for (auto& f : project->m_files) {
        if (f->m_bInUse && FileExists(f->m_strPath.GetString()) && !Remove(f->m_strPath.GetString())) {
            all = false;
            continue;
        }
        ClearRecord(*f);
    }
    if (all) {
        project->m_files.clear();
        project->m_nNextFree = 0;
    } else {
        project->m_nNextFree = 0;
        while (project->m_nNextFree < project->FileCount() && project->m_files[project->m_nNextFree]->m_bInUse)
            ++project->m_nNextFree;
    }
    return all;
}

int CzPrvFileMgr::Free(int id, int index, BOOL deleteFiles) {
    CzProject* project = Find(id);
    if (!project)
        return 0;
    // Index 0 means the same as -2: clear every record but keep the list's length. Index -1
    // empties the list itself. Other values name one record, counting from 1, which must be in
    // use.
    if (index == 0)
        index = -2;
    if (index == -1) {
        FreeAll(project, deleteFiles);
        return 1;
    }
    auto clear = [&](int i) {
        CzPrvFile& f = *project->m_files[i];
        ULONGLONG size = 0;
        if (deleteFiles && f.m_bInUse && FileExists(f.m_strPath.GetString(), &size) && size > 0)
            Remove(f.m_strPath.GetString());
        ClearRecord(f);
        // Moves the next-free mark down only, so it stays on the lowest free record.
        project->m_nNextFree = std::min(project->m_nNextFree, i);
    };
    if (index == -2) {
        for (int i = 0; i < project->FileCount(); ++i)
            clear(i);
        return 1;
    }
    if (index < 1 || index > project->FileCount() || !project->m_files[index - 1]->m_bInUse)
        return 0;
    clear(index - 1);
    return 1;
}

// Copies the record's path out and marks it locked; it sets a flag and takes no lock on the file
// itself. The caller's buffer must hold MAX_PATH characters, since a path of up to MAX_PATH - 1
// plus its terminator is copied.
int CzPrvFileMgr::Lock(int id, int index, char* path) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    CzProject* project = m_slots[slot]->m_pProject;
    if (index < 1 || index > project->FileCount() || !project->m_files[index - 1]->m_bInUse || !path)
        return 0;
    CzPrvFile& f = *project->m_files[index - 1];
    if (f.m_strPath.GetLength() >= MAX_PATH)
        return 0;
    std::memcpy(path, f.m_strPath.GetString(), static_cast<size_t>(f.m_strPath.GetLength()) + 1);
    f.m_bLocked = TRUE;
    Touch(slot);
    return 1;
}

int CzPrvFileMgr::Unlock(int id, int index) {
    int slot = SlotOf(id);
    if (!slot)
        return 0;
    CzProject* project = m_slots[slot]->m_pProject;
    // An index out of range is ignored and the call still returns 1; only an unknown id gives 0.
    if (index >= 1 && index <= project->FileCount())
        project->m_files[index - 1]->m_bLocked = FALSE;
    Touch(slot);
    return 1;
}

int CzPrvFileMgr::Query(int id, int* count) {
    CzProject* project = Find(id);
    if (!project)
        return 0;
    if (count)
        *count = project->FileCount();
    return 1;
}

ULONGLONG CzPrvFileMgr::UsedKB() const {
    ULONGLONG used = 0;
    for (const auto& s : m_slots)
        if (s->m_pProject)
            used += s->m_pProject->FileBytes() / 1024;
    return used;
}

// Makes room for neededKB by emptying projects, those unused longest first, and returns 1 even if
// the room was not reached. When no second pass is needed, result is the capacity less what is
// used; otherwise it is the KB freed in the second pass alone.
int CzPrvFileMgr::CacheOut(int neededKB, int* result) {
    long long used = static_cast<long long>(UsedKB());
    long long freeKB = 0;
    for (const std::string& root : m_folders.drives) {
        ULONGLONG kb = 0;
        if (PfmFreeKB(root, &kb))
            freeKB += static_cast<long long>(kb);
    }
    // With a limit of 1000, 5000 free and 1300 used, capacity is 1000 and available is 0. Emptying
    // an oldest project of 400 brings used to 900 and available to 100. A request for 50 then ends
    // with result 100, while one for 300 goes on to the second pass.
    long long capacity = m_folders.bLimit ? std::min<long long>(m_folders.nLimitKB, freeKB) : freeKB;
    long long available = std::max<long long>(capacity - used, 0);
    // The active project is spared. A project without records has nothing to give, which also
    // keeps the second pass from counting one the first pass has emptied.
    auto freeable = [&](int slot) {
        CzProject* p = m_slots[slot]->m_pProject;
        return p && !p->m_bActive && p->FileCount() > 0 && ((slot << 16) | m_slots[slot]->m_wCheck) != m_nActiveID;
    };
    // Oldest first.
    std::vector<int> order(m_recency.rbegin(), m_recency.rend());
    if (m_folders.bLimit && available == 0) {
        for (int slot : order) {
            if (m_folders.nLimitKB >= used)
                break;
            if (!freeable(slot))
                continue;
            CzProject* p = m_slots[slot]->m_pProject;
            // The size has to be taken before FreeAll, as the records needed to measure it are
            // gone afterwards.
            long long size = static_cast<long long>(p->FileBytes() / 1024);
            FreeAll(p, TRUE);
            used -= size;
        }
        // What was freed for the limit counts as room already.
        available = std::max<long long>(capacity - used, 0);
    }
    if (neededKB <= available) {
        if (result)
            *result = static_cast<int>(std::clamp<long long>(capacity - used, INT32_MIN, INT32_MAX));
        return 1;
    }
    long long freed = 0;
    for (int slot : order) {
        if (available >= neededKB)
            break;
        if (!freeable(slot))
            continue;
        CzProject* p = m_slots[slot]->m_pProject;
        long long size = static_cast<long long>(p->FileBytes() / 1024);
        FreeAll(p, TRUE);
        available += size;
        freed += size;
    }
    if (result)
        *result = static_cast<int>(std::min<long long>(freed, INT32_MAX));
    return 1;
}
