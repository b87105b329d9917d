// The work-file container: create, open and close, the stream states with
// their twins, the frame sub-storages and the block compression.

#include "files/framestore/ZCFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/com/CodePages.h"
#include "platform/com/HResult.h"
#include "platform/kernel/Files.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/z32zlib/BlockWorkers.h"
#include "platform/suite/z32zlib/Z32zlib.h"

namespace {

// Module numbers for the error record. In a Fail call the two numbers after the module give the
// function and the place inside it, so a new failure exit needs a place number of its own to stay
// distinguishable.
constexpr int kModuleStream = 19611;
constexpr int kModuleContainer = 19612;
constexpr int kModuleFile = 19614;

// Failures about a file carry its path as the text.
int Fail(const char* path, int code, int module, int function, int place) {
    // The path may be null when the failure is not about a file. The result is 0, so callers can
    // record an error and leave in one return statement.
    zlSetDLLErrInfo(path, code, 2, module, function, place);
    return 0;
}

// Zero has to stay kUnknown: freshly zeroed state arrays then mean that nothing has been looked up
// yet, and fnProbe fills them on first use. kMarked is a stream that still exists but is to be
// destroyed at a committing close.
enum : BYTE { kUnknown = 0, kAbsent = 1, kPresent = 2, kMarked = 4 };

// Even positions are the primary streams and the odd position after each is its twin, which takes
// the new content during an update. Position 6 is S4 and its twin 7 is NS4. Positions 0 to 13 live
// in the root storage, 14 to 25 in a frame's own storage. The code does arithmetic on these
// positions, so the order is fixed.
const char* const kNames[26] = {"S1",  "NS1",  "S2",  "NS2",  "S3",  "NS3",  "S4",  "NS4",  "S5",
                                "NS5", "S6",   "NS6", "S7",   "NS7", "TS1",  "NTS1", "TS2", "NTS2",
                                "TS3", "NTS3", "TS4", "NTS4", "TS5", "NTS5", "TS6",  "NTS6"};

// State byte of a position: root positions in the root states, frame
// positions in a frame entry's (which start at position 14).
BYTE& State(BYTE* states, int position) {
    // Position 20 of a frame is index 6, the same index that position 6 has in the root states.
    // The array passed in must therefore match the kind of position, since a mix-up would go
    // unnoticed.
    return states[position >= CZCContainer::kFrameBase ? position - CZCContainer::kFrameBase : position];
}

std::u16string Ole(const char* name) {
    return kn::ToOle(name);
}

bool StreamExists(IStorage* s, const char* name) {
    // Existence is tested by opening the stream exclusively, and any failure counts as absent. A
    // stream still held open would thus look missing, so streams are released before their
    // position is probed.
    IStream* st = nullptr;
    if (FAILED(s->OpenStream(Ole(name).c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &st)))
        return false;
    st->Release();
    return true;
}

HRESULT CommitWithFallback(IStorage* s) {
    // The first commit refuses if the storage was changed by someone else since it was opened. The
    // second try drops that condition and lets this session's changes win.
    HRESULT hr = s->Commit(STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        hr = s->Commit(STGC_DEFAULT);
    return hr;
}

} // namespace

// ---- container --------------------------------------------------------------

CZCContainer::CZCContainer() = default;

CZCContainer::~CZCContainer() {
    std::free(m_pWork);
    // With no frame locked, m_pCurrent is the same pointer as m_pRoot and holds no reference of
    // its own. Releasing both without the comparison would release the root twice.
    if (m_pCurrent && m_pCurrent != m_pRoot)
        m_pCurrent->Release();
    if (m_pRoot)
        m_pRoot->Release();
    // The frame entries belong to the container. They stay in the list after a close and are freed
    // here.
    for (tagZCFFRAMEENTRY* e : m_touched)
        delete e;
}

const char* CZCContainer::StreamName(int position) {
    return position >= 0 && position < 26 ? kNames[position] : "";
}

std::string CZCContainer::FrameName(uint32_t id) const {
    char name[32];
    // Ten digits with leading zeros: prefix PL and id 2 give PL0000000002. Create, open and
    // destroy all have to build the name here, as it is the only link between an id and its
    // storage.
    std::snprintf(name, sizeof name, "%s%010u", m_szPrefix, id);
    return name;
}

// Looks up both streams of a pair, whichever of the two was asked for: position 7 probes 6 and 7.
// A known state is kept, so storage is asked once per state array, and later changes must be
// written into the states by whoever makes them.
void CZCContainer::fnProbe(int position, IStorage* s, BYTE* states) {
    const int primary = position & ~1;
    for (int p = primary; p <= primary + 1; ++p) {
        BYTE& st = State(states, p);
        if (st != kUnknown)
            continue;
        const bool found = StreamExists(s, kNames[p]);
        st = found ? kPresent : kAbsent;
        // A twin found before anything was written since the update open
        // was left by an interrupted save: it must never be installed.
        if (found && p == primary + 1 && m_bClearLeftovers) {
            if (SUCCEEDED(s->DestroyElement(Ole(kNames[p]).c_str())))
                st = kAbsent;
        }
    }
}

// Reads exactly size bytes from offset. An absent stream gives 0 without an error record, since
// optional streams are normal. In an update the even position keeps giving the old content after a
// save, because the new content sits in the twin until fnSettle installs it.
int CZCContainer::fnLoad(int position, void* buffer, unsigned size, unsigned offset, IStorage* s, BYTE* states) {
    if (!s)
        return Fail(nullptr, 4020, kModuleStream, 1, 1);
    fnProbe(position, s, states);
    if (State(states, position) == kAbsent)
        return 0;
    IStream* st = nullptr;
    if (FAILED(s->OpenStream(Ole(kNames[position]).c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &st)))
        return Fail(nullptr, 4020, kModuleStream, 1, 2);
    int ok = 1;
    if (offset) {
        LARGE_INTEGER to;
        to.QuadPart = offset;
        if (FAILED(st->Seek(to, STREAM_SEEK_SET, nullptr)))
            ok = Fail(nullptr, 4020, kModuleStream, 1, 3);
    }
    if (ok) {
        ULONG got = 0;
        if (FAILED(st->Read(buffer, size, &got)))
            ok = Fail(nullptr, 4020, kModuleStream, 1, 4);
        else if (got != size)
            ok = 0; // short: the target keeps what was read
    }
    st->Release();
    return ok;
}

// Writes a whole stream, replacing what the target held. A new file has no old content to protect,
// so the data goes straight to the primary. In an update it goes to the twin, for example NS4 for
// position 6, and S4 stays intact until the close decides. Position must be even.
int CZCContainer::fnSave(int position, const void* data, unsigned size, IStorage* s, BYTE* states) {
    // States equal to m_givenStates belong to a storage handed in by the caller rather than the
    // locked frame. Such storages are not settled at close, so a twin written there would never be
    // installed.
    if (!s || m_bReadOnly || states == m_givenStates)
        return Fail(nullptr, 2001, kModuleStream, 2, 1);
    int target = position;
    if (!m_bNewFile) {
        // The probe has to come before the write. It clears a leftover twin while that can still
        // be told from a new one, and it makes the primary's state known; fnSettle skips a pair
        // whose primary is unknown.
        fnProbe(position, s, states);
        target = position + 1;
    }
    const std::u16string name = Ole(kNames[target]);
    IStream* st = nullptr;
    if (FAILED(s->CreateStream(name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &st)))
        return Fail(nullptr, 2001, kModuleStream, 2, 2);
    ULONG written = 0;
    const HRESULT hr = st->Write(data, size, &written);
    st->Release();
    if (FAILED(hr) || written != size) {
        // A partial stream is never left to be taken for a complete one.
        if (SUCCEEDED(s->DestroyElement(name.c_str())))
            State(states, target) = kAbsent;
        return Fail(nullptr, 4021, kModuleStream, 2, 3);
    }
    State(states, target) = kPresent;
    return 1;
}

// Nothing is destroyed here. The primary is marked, can still be loaded, and is removed by
// fnSettle at a committing close, so a discarded session keeps it. A missing storage or stream
// counts as success.
int CZCContainer::fnDelete(int position, IStorage* s, BYTE* states) {
    if (!s)
        return 1;
    fnProbe(position, s, states);
    if (State(states, position) == kPresent)
        State(states, position) = kMarked;
    return 1;
}

// Decides one pair at the close of an update. Discarding destroys the twin and leaves the primary
// alone; committing puts the twin in the primary's place. It works inside the transacted storage,
// so the file changes only with the commits that follow.
int CZCContainer::fnSettle(int position, int commit, IStorage* s, BYTE* states) {
    BYTE& primary = State(states, position);
    BYTE& twin = State(states, position + 1);
    // A primary that was never probed was neither saved nor marked in this session, so the pair
    // needs no work.
    if (primary == kUnknown)
        return 1;
    const std::u16string p = Ole(kNames[position]), t = Ole(kNames[position + 1]);
    if (!commit) {
        if (twin == kPresent && FAILED(s->DestroyElement(t.c_str())))
            return 0;
        return 1;
    }
    if (twin == kPresent && primary == kPresent) {
        // The old stream goes first because the rename needs its name to be free. If the rename
        // then fails, the 0 makes fnCloseZCFile drop the whole transaction, and the old stream
        // survives in the file.
        if (FAILED(s->DestroyElement(p.c_str())))
            return 0;
        return SUCCEEDED(s->RenameElement(t.c_str(), p.c_str())) ? 1 : 0;
    }
    if (twin == kPresent && primary == kAbsent)
        return SUCCEEDED(s->RenameElement(t.c_str(), p.c_str())) ? 1 : 0;
    if (twin == kAbsent && primary == kMarked)
        return SUCCEEDED(s->DestroyElement(p.c_str())) ? 1 : 0;
    return 1;
}

// ---- the work file ------------------------------------------------------------

CZCFile::CZCFile() = default;

CZCFile::~CZCFile() = default;

void CZCFile::ReleaseAll() {
    // Also reached with both pointers already null, after fnCloseZCFile has let go of the root
    // itself; then it just resets the flags. The touched frame entries are not freed here.
    if (m_pCurrent && m_pCurrent != m_pRoot)
        m_pCurrent->Release();
    if (m_pRoot)
        m_pRoot->Release();
    m_pRoot = m_pCurrent = nullptr;
    m_pCurStates = nullptr;
    m_bNewFile = m_bReadOnly = m_bTempName = m_bClearLeftovers = FALSE;
}

tagZCFFRAMEENTRY* CZCFile::EntryOf(uint32_t id) {
    for (tagZCFFRAMEENTRY* e : m_touched)
        if (e->dwFrameID == id)
            return e;
    return nullptr;
}

// Creates an empty container open for writing. If the path is free, the file is made there
// directly; if it is taken, a temporary file is filled instead and the old file stays untouched
// until a committing fnCloseZCFile. The object must not have a file open already.
int CZCFile::fnCreateZCFile(const char* path) {
    if (!path || m_pRoot)
        return Fail(nullptr, 3200, kModuleFile, 1, 1);
    // Ids are handed out from the number after this one, so the first frame of a new file gets id
    // 2.
    m_dwLastFrameID = 1;
    std::memcpy(m_szPrefix, "PL", 3);
    m_bNewFile = TRUE;
    m_bTempName = FALSE;
    std::snprintf(m_szTargetPath, sizeof m_szTargetPath, "%s", path);
    const DWORD mode = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
    IStorage* root = nullptr;
    HRESULT hr = StgCreateDocfile(Ole(path).c_str(), mode | STGM_FAILIFTHERE, 0, &root);
    if (hr == STG_E_FILEALREADYEXISTS) {
        char full[260];
        char* filePart = nullptr;
        const DWORD n = GetFullPathName(path, sizeof full, full, &filePart);
        if (!n || n >= sizeof full)
            return Fail(path, 4008, kModuleFile, 1, 2);
        std::string folder(full);
        // The temporary file goes into the target's own folder so that the final move is a rename
        // within one volume. A full path of /work/a.dat gives /work/~fbfile.tmp. The fixed name
        // means a leftover from an earlier run is simply overwritten by STGM_CREATE.
        const size_t cut = folder.find_last_of("/\\");
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
        const std::string temp = folder + "~fbfile.tmp";
        if (temp.size() >= sizeof m_szTempPath)
            return Fail(path, 4008, kModuleFile, 1, 3);
        hr = StgCreateDocfile(Ole(temp.c_str()).c_str(), mode | STGM_CREATE, 0, &root);
        if (FAILED(hr)) {
            m_bNewFile = FALSE;
            return 0;
        }
        std::snprintf(m_szTempPath, sizeof m_szTempPath, "%s", temp.c_str());
        m_bTempName = TRUE;
    } else if (FAILED(hr)) {
        m_bNewFile = FALSE;
        return 0;
    }
    m_pRoot = m_pCurrent = root;
    m_pCurStates = m_rootStates;
    m_bReadOnly = FALSE;
    return 1;
}

// Mode 0 opens for update, mode 1 for reading, and mode 2 only checks that the path exists and is
// not a folder, leaving the object closed. The checks before the storage open give the common
// failures error codes of their own.
int CZCFile::fnOpenZCFile(const char* path, unsigned mode) {
    if (!path || m_pRoot || mode > 2)
        return Fail(nullptr, 3200, kModuleFile, 2, 1);
    struct stat st {};
    if (::stat(path, &st) != 0)
        return Fail(path, 4027, kModuleFile, 2, 2);
    if (S_ISDIR(st.st_mode))
        return Fail(path, 4015, kModuleFile, 2, 3);
    if (mode == 2)
        return 1;
    // A file the user may not write cannot be opened for update.
    if (mode == 0 && ::access(path, W_OK) != 0)
        return Fail(path, 4022, kModuleFile, 2, 4);
    const DWORD flags = mode == 0 ? STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE
                                  : STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ;
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorage(Ole(path).c_str(), nullptr, flags, nullptr, 0, &root)))
        return 0;
    m_pRoot = m_pCurrent = root;
    m_pCurStates = m_rootStates;
    m_bNewFile = FALSE;
    m_bReadOnly = mode == 1;
    // Must be set before the first load: fnLoadHeader probes position 0, and a probe removes a
    // leftover twin only while this flag is set. Once a pair is probed it is not looked at again.
    m_bClearLeftovers = mode == 0;
    std::snprintf(m_szTargetPath, sizeof m_szTargetPath, "%s", path);
    tagZCFHEADER header{};
    // A file is accepted when its header carries the mark and a version from 101 up, and when the
    // second root stream is there in full length. That stream stays in m_bvInfo, from which
    // fnLoadBVInfo answers.
    if (!fnLoadHeader(&header, sizeof header) || std::memcmp(header.szMagic, "zfrb", 4) != 0 ||
        header.nVersion < 101 ||
        !fnLoad(2, &m_bvInfo, sizeof m_bvInfo, 0, m_pRoot, m_rootStates)) {
        ReleaseAll();
        // The loads above have recorded stream states of the rejected file. They are wiped so that
        // the next open with this object probes afresh.
        std::memset(m_rootStates, 0, sizeof m_rootStates);
        return Fail("", 30000, kModuleFile, 2, 5);
    }
    m_header = header;
    m_dwLastFrameID = static_cast<uint32_t>(header.nLastFrameID);
    m_szPrefix[0] = header.szPrefix[0];
    m_szPrefix[1] = header.szPrefix[1];
    m_szPrefix[2] = 0;
    return 1;
}

// Settles every frame added or locked in this session. The frames are reopened exclusively, so a
// locked frame must have been released before. The frame commits reach only the root's
// transaction, and the root commit in fnCloseZCFile makes them final.
int CZCFile::SettleFrames(int commit) {
    for (tagZCFFRAMEENTRY* e : m_touched) {
        const std::u16string name = Ole(FrameName(e->dwFrameID).c_str());
        // The value 8 marks a frame made by fnAddFrame in this session. On a discard its whole
        // storage goes, so there are no pairs left in it to settle.
        if (e->created == 8 && !commit) {
            if (FAILED(m_pRoot->DestroyElement(name.c_str())))
                return 0;
            continue;
        }
        IStorage* frame = nullptr;
        if (FAILED(m_pRoot->OpenStorage(name.c_str(), nullptr, STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                        nullptr, 0, &frame)))
            return 0;
        int ok = 1;
        for (int p = 14; p <= 24 && ok; p += 2)
            ok = fnSettle(p, commit, frame, e->states);
        if (ok && FAILED(CommitWithFallback(frame)))
            ok = 0;
        frame->Release();
        if (!ok)
            return 0;
    }
    return 1;
}

// Ends the session and keeps or drops its changes. New files need no settling, because their saves
// went to the primaries; an update first settles the root pairs, then the frames, then commits the
// root. A read-only file is just released. The result is 0 when no file is open.
int CZCFile::fnCloseZCFile(int commit) {
    if (!m_pRoot)
        return 0;
    if (m_pCurrent && m_pCurrent != m_pRoot) {
        m_pCurrent->Release();
        m_pCurrent = m_pRoot;
    }
    int result = 1;
    if (m_bNewFile) {
        if (commit && FAILED(CommitWithFallback(m_pRoot)))
            result = Fail(nullptr, 4000, kModuleContainer, 3, 1);
        // The root is released before the move or delete below, since the file has to be closed
        // for either.
        m_pRoot->Release();
        m_pRoot = m_pCurrent = nullptr;
        if (m_bTempName) {
            if (commit && result) {
                // One rename puts the new file in the old one's place.
                if (!MoveFileEx(m_szTempPath, m_szTargetPath, MOVEFILE_REPLACE_EXISTING))
                    result = Fail(m_szTargetPath, 4005, kModuleContainer, 3, 2);
            } else {
                DeleteFile(m_szTempPath);
            }
        } else if (!commit || !result) {
            DeleteFile(m_szTargetPath);
        }
    } else if (!m_bReadOnly) {
        int settled = 1;
        for (int p = 0; p <= 12 && settled; p += 2)
            settled = fnSettle(p, commit, m_pRoot, m_rootStates);
        if (settled)
            settled = SettleFrames(commit);
        if (!settled && commit) {
            // Nothing of a half-settled save reaches the file.
            m_pRoot->Release();
            m_pRoot = m_pCurrent = nullptr;
            result = Fail(nullptr, 4000, kModuleContainer, 3, 3);
        } else if (FAILED(CommitWithFallback(m_pRoot))) {
            result = Fail(nullptr, 4000, kModuleContainer, 3, 4);
        }
    }
    ReleaseAll();
    return result;
}

int CZCFile::fnDeleteZCFile(const char* path) {
    if (!path || !DeleteFile(path))
        return Fail(path, 4005, kModuleContainer, 4, 1);
    return 1;
}

int CZCFile::fnRenameZCFile(const char* oldPath, const char* newPath) {
    // Unlike the move at the end of fnCloseZCFile, this one does not ask for an existing file to
    // be replaced.
    if (!oldPath || !newPath || !MoveFile(oldPath, newPath))
        return Fail(oldPath, 4005, kModuleContainer, 5, 1);
    return 1;
}

// Creates an empty frame storage and returns its id; the frame is not locked by this. The counter
// moves on only after everything has succeeded, so a failed add uses up no id. The header stream
// is not updated here: the caller has to save a header with the new last id, because fnOpenZCFile
// takes the counter from there.
int CZCFile::fnAddFrame(unsigned long* id) {
    if (!m_pRoot || m_bReadOnly || !id)
        return Fail(nullptr, 3200, kModuleFile, 6, 1);
    const uint32_t next = m_dwLastFrameID + 1;
    IStorage* frame = nullptr;
    if (FAILED(m_pRoot->CreateStorage(Ole(FrameName(next).c_str()).c_str(),
                                      STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &frame)))
        return Fail(nullptr, 2001, kModuleFile, 6, 2);
    CommitWithFallback(frame);
    frame->Release();
    auto* e = new (std::nothrow) tagZCFFRAMEENTRY{};
    if (!e) {
        // A frame without an entry would be missed by SettleFrames and survive a discard, so the
        // storage is taken back.
        m_pRoot->DestroyElement(Ole(FrameName(next).c_str()).c_str());
        return Fail(nullptr, 1001, kModuleFile, 6, 3);
    }
    e->dwFrameID = next;
    e->created = 8;
    m_touched.insert(m_touched.begin(), e);
    m_dwLastFrameID = next;
    *id = next;
    return 1;
}

int CZCFile::fnDeleteFrame(unsigned long id) {
    if (!m_pRoot || m_bReadOnly)
        return 0;
    const uint32_t frameId = static_cast<uint32_t>(id);
    if (FAILED(m_pRoot->DestroyElement(Ole(FrameName(frameId).c_str()).c_str())))
        return 0;
    // The frame is gone: nothing of it is settled at close.
    for (auto it = m_touched.begin(); it != m_touched.end(); ++it)
        if ((*it)->dwFrameID == frameId) {
            // With the entry left in the list, SettleFrames would fail to open the missing storage
            // and the close would drop the whole save. The loop must stop after the erase, which
            // invalidates the iterator.
            delete *it;
            m_touched.erase(it);
            break;
        }
    return 1;
}

// Makes one frame the current storage, so that the frame calls below work on it with a null
// storage argument. Only one frame can be locked at a time; fnUnlockFrame must come before the
// next lock. Mode 0 asks for writing, which a read-only file turns into reading.
int CZCFile::fnLockFrame(unsigned long id, IStorage** /*ignored*/, unsigned mode) {
    if (!m_pRoot || m_pCurrent != m_pRoot)
        return Fail(nullptr, 3200, kModuleFile, 7, 1);
    const bool write = mode == 0 && !m_bReadOnly;
    const DWORD flags = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | (write ? STGM_READWRITE : STGM_READ);
    const uint32_t frameId = static_cast<uint32_t>(id);
    IStorage* frame = nullptr;
    if (FAILED(m_pRoot->OpenStorage(Ole(FrameName(frameId).c_str()).c_str(), nullptr, flags, nullptr, 0, &frame)))
        return 0;
    // An entry from an earlier lock is reused, because its states know which twins were written
    // then. A new entry starts zeroed, with its streams still unknown.
    tagZCFFRAMEENTRY* e = EntryOf(frameId);
    if (!e && !m_bReadOnly) {
        e = new (std::nothrow) tagZCFFRAMEENTRY{};
        if (!e) {
            frame->Release();
            return Fail(nullptr, 1001, kModuleFile, 7, 2);
        }
        e->dwFrameID = frameId;
        m_touched.insert(m_touched.begin(), e);
    }
    if (!e) {
        // Read-only files keep no entries: the states live until the unlock.
        std::memset(m_scratchStates, 0, sizeof m_scratchStates);
        m_pCurStates = m_scratchStates;
    } else {
        m_pCurStates = e->states;
    }
    m_pCurrent = frame;
    return 1;
}

// The frame's changes go up into the root's transaction; with commitRoot they go on into the file.
// Twins keep their own names even then and are installed at close. The result is 0 when no frame
// is locked.
int CZCFile::fnUnlockFrame(int commitRoot, IStorage* /*ignored*/) {
    if (!m_pRoot || m_pCurrent == m_pRoot || !m_pCurrent)
        return 0;
    if (!m_bReadOnly)
        CommitWithFallback(m_pCurrent);
    m_pCurrent->Release();
    m_pCurrent = m_pRoot;
    m_pCurStates = m_rootStates;
    if (commitRoot && !m_bReadOnly && FAILED(m_pRoot->Commit(STGC_ONLYIFCURRENT)))
        return Fail(nullptr, 4000, kModuleFile, 8, 1);
    return 1;
}

// ---- block compression ------------------------------------------------------------

int CZCFile::fnPrepareMem(unsigned size) {
    // The work buffer grows and is kept between calls. Growing frees the old block without
    // copying, so earlier contents and pointers into it are lost, and m_nWork may exceed the size
    // asked for.
    if (m_pWork && m_nWork >= size)
        return 1;
    std::free(m_pWork);
    // At least one byte is requested, because malloc may answer null for zero and that would look
    // like a failure.
    m_pWork = static_cast<BYTE*>(std::malloc(std::max(size, 1u)));
    m_nWork = m_pWork ? size : 0;
    return m_pWork ? 1 : 0;
}

int CZCFile::fnDoCompress(unsigned char* data, unsigned size, unsigned* stored) {
    *stored = size;
    // The result is left in m_pWork as a row of chunks, a 4-byte length before each zlib stream. A
    // 0 means the data should be stored as it is. The input must not lie in m_pWork, which may be
    // freed here and is written below.
    if (!size || !fnPrepareMem(size))
        return 0;
    // Every chunk is a zlib stream of its own, so the chunks are compressed
    // side by side, each into a slot of its own, and then laid out in order
    // with the checks of one chunk after another: the bytes, and what fails,
    // are those of a compression in order.
    const unsigned chunks = (size + ZCF_CHUNK_INPUT - 1) / ZCF_CHUNK_INPUT;
    thread_local std::vector<BYTE> slots;
    thread_local std::vector<DWORD> made;
    if (slots.size() < size_t(chunks) * ZCF_CHUNK_OUTPUT)
        slots.resize(size_t(chunks) * ZCF_CHUNK_OUTPUT);
    made.assign(chunks, 0);
    // Plain pointers are taken because the vectors are thread_local: a worker naming them inside
    // the lambda would reach its own thread's empty vectors instead of the ones sized here.
    BYTE* const slotBase = slots.data();
    DWORD* const madeBase = made.data();
    kn::RunBlocksSideBySide(chunks, [&](unsigned i) {
        const unsigned from = i * ZCF_CHUNK_INPUT;
        DWORD capacity = ZCF_CHUNK_OUTPUT;
        if (zzCompress(std::min(ZCF_CHUNK_INPUT, size - from), data + from, &capacity,
                       slotBase + size_t(i) * ZCF_CHUNK_OUTPUT) == 1)
            madeBase[i] = capacity;
        else
            madeBase[i] = ZCF_CHUNK_OUTPUT + 1; // did not fit a chunk
    });
    unsigned consumed = 0;
    uint64_t total = 0;
    for (unsigned i = 0; i < chunks; ++i) {
        const unsigned chunk = std::min(ZCF_CHUNK_INPUT, size - consumed);
        // There must be room for the length and at least one byte after it. The subtraction below
        // depends on this check not to wrap.
        if (total + 4 >= m_nWork)
            return 0;
        const uint64_t room = m_nWork - total - 4;
        if (made[i] > std::min<uint64_t>(ZCF_CHUNK_OUTPUT, room))
            return 0;
        const int32_t count = static_cast<int32_t>(made[i]);
        std::memcpy(m_pWork + total, &count, 4);
        std::memcpy(m_pWork + total + 4, slotBase + size_t(i) * ZCF_CHUNK_OUTPUT, made[i]);
        total += made[i] + 4;
        consumed += chunk;
        // Gives up as soon as the stored form is no smaller than the input it covers. If 1000
        // bytes pack into 996, the length field brings the total to 1000 and the block is stored
        // raw; 995 would pass. This is tested after each chunk, so a poor first chunk ends the
        // attempt.
        if (total >= consumed)
            return 0;
    }
    *stored = static_cast<unsigned>(total);
    return 1;
}

namespace {

// Expands the chunks of a block side by side when they have the layout the
// compression above gives: every chunk but the last a full chunk of input.
// Answers false, having perhaps written part of the target, for anything
// else (another layout or a damaged block); the caller then expands in
// order, which reports what is wrong.
bool DecompressSideBySide(const unsigned char* stored, unsigned storedSize, unsigned char* target, unsigned size) {
    if (size == 0)
        return false;
    // Rounded up: two full chunks of input and one byte more make three chunks. The walk over the
    // lengths must find exactly this many, or the positions in the target could not be known in
    // advance.
    const unsigned chunks = (size + ZCF_CHUNK_INPUT - 1) / ZCF_CHUNK_INPUT;
    std::vector<std::pair<uint64_t, DWORD>> at; // where each stream starts and its length
    at.reserve(chunks);
    uint64_t in = 0;
    while (in < storedSize) {
        if (storedSize - in < 4 || at.size() == chunks)
            return false;
        int32_t n = 0;
        std::memcpy(&n, stored + in, 4);
        if (n < 0 || static_cast<uint32_t>(n) > ZCF_CHUNK_OUTPUT || static_cast<uint64_t>(n) + 4 > storedSize - in)
            return false;
        at.emplace_back(in + 4, static_cast<DWORD>(n));
        in += static_cast<uint64_t>(n) + 4;
    }
    if (at.size() != chunks)
        return false;
    // Atomic because several workers may clear it at once. Each worker writes its own range of the
    // target, starting at from, so the writes themselves need no order.
    std::atomic<bool> regular{true};
    kn::RunBlocksSideBySide(chunks, [&](unsigned i) {
        const unsigned from = i * ZCF_CHUNK_INPUT;
        const DWORD expected = std::min(ZCF_CHUNK_INPUT, size - from);
        DWORD produced = expected;
        if (at[i].second == 0 || zzDecompress(at[i].second, stored + at[i].first, &produced, target + from) != 1 ||
            produced != expected)
            regular = false;
    });
    return regular;
}

} // namespace

int CZCFile::fnDoDecompress(unsigned char* stored, unsigned storedSize, unsigned char* target, unsigned size) {
    // Every count is checked against what remains before it is used, and
    // the stored bytes must come out to exactly the target's size: a block
    // with bytes left over does not belong to this target.
    if (DecompressSideBySide(stored, storedSize, target, size))
        return 1;
    // The slower path places each chunk after what the previous ones really produced, so chunks of
    // uneven size work too. An empty block with an empty target succeeds without entering the
    // loop.
    uint64_t in = 0, out = 0;
    while (in < storedSize) {
        if (storedSize - in < 4)
            return Fail(nullptr, 1001, kModuleFile, 9, 6);
        int32_t n = 0;
        std::memcpy(&n, stored + in, 4);
        // The length must leave its whole stream inside the block. With 104 bytes remaining, a
        // length of 100 fits exactly together with its 4-byte field; 101 is refused.
        if (n < 0 || static_cast<uint32_t>(n) > ZCF_CHUNK_OUTPUT || static_cast<uint64_t>(n) + 4 > storedSize - in)
            return Fail(nullptr, 1001, kModuleFile, 9, 6);
        // The room offered shrinks with the remaining target, so a chunk that expands to more than
        // is left fails instead of running past the end.
        DWORD produced = static_cast<DWORD>(std::min<uint64_t>(ZCF_CHUNK_OUTPUT, size - out));
        if (zzDecompress(static_cast<DWORD>(n), stored + in + 4, &produced, target + out) != 1)
            return Fail(nullptr, 1001, kModuleFile, 9, 5);
        out += produced;
        in += static_cast<uint64_t>(n) + 4;
    }
    return out == size ? 1 : Fail(nullptr, 1001, kModuleFile, 9, 6);
}

// Loads an image or mask into a target of size bytes. The stored size and the compressed flag must
// be the ones SaveImageStream returned when the stream was written, since the stream itself does
// not record them.
int CZCFile::LoadImageStream(int position, void* target, unsigned size, unsigned stored, int compressed,
                             IStorage* s, BYTE* states) {
    if (!compressed)
        return fnLoad(position, target, size, 0, s, states);
    if (!s)
        return 0;
    // The stored size is bounded by the stream itself before any memory
    // is asked for it.
    fnProbe(position, s, states);
    if (State(states, position) == kAbsent)
        return 0;
    IStream* st = nullptr;
    if (FAILED(s->OpenStream(Ole(kNames[position]).c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &st)))
        return Fail(nullptr, 4020, kModuleStream, 3, 1);
    STATSTG info{};
    const HRESULT hr = st->Stat(&info, STATFLAG_NONAME);
    // Released before fnLoad below, which opens the same stream exclusively.
    st->Release();
    if (FAILED(hr) || info.cbSize.QuadPart < stored)
        return Fail(nullptr, 4020, kModuleStream, 3, 2);
    if (!fnPrepareMem(stored))
        return Fail(nullptr, 1001, kModuleStream, 3, 3);
    if (!fnLoad(position, m_pWork, stored, 0, s, states))
        return 0;
    return fnDoDecompress(m_pWork, stored, static_cast<unsigned char*>(target), size);
}

// Stores the packed form when it is smaller, else the raw bytes. The stored size and the flag are
// handed back only after a successful save, so on failure the caller's values still describe the
// old stream. The caller must keep both for the later load.
int CZCFile::SaveImageStream(int position, const unsigned char* data, unsigned size, unsigned* stored,
                             int* compressed, IStorage* s, BYTE* states) {
    unsigned n = size;
    const bool packed = fnDoCompress(const_cast<unsigned char*>(data), size, &n) != 0;
    const int ok = packed ? fnSave(position, m_pWork, n, s, states) : fnSave(position, data, size, s, states);
    if (ok) {
        if (stored)
            *stored = packed ? n : size;
        if (compressed)
            *compressed = packed ? 1 : 0;
    }
    return ok;
}

// ---- root streams ------------------------------------------------------------

int CZCFile::fnLoadHeader(tagZCFHEADER* header, unsigned size) {
    if (!header)
        return 0;
    std::memset(header, 0, sizeof *header);
    // A current header is read in full. An old one is shorter, so the load reports 0 but leaves
    // the bytes it got; it is accepted if its own size field names the old size. Fields past its
    // end stay zero from the memset.
    if (fnLoad(0, header, std::min<unsigned>(size, sizeof *header), 0, m_pRoot, m_rootStates))
        return 1;
    return header->nSize == static_cast<int32_t>(ZCF_OLD_HEADER_SIZE) ? 1 : 0;
}

int CZCFile::fnSaveHeader(tagZCFHEADER* header, unsigned size) {
    return header ? fnSave(0, header, std::min<unsigned>(size, sizeof *header), m_pRoot, m_rootStates) : 0;
}

int CZCFile::fnLoadBVInfo(tagZCFBVINFO* info, unsigned size) {
    if (!info)
        return 0;
    // Answered from memory. In an update the stream would still give the old record after a save,
    // while m_bvInfo already holds the new one.
    std::memcpy(info, &m_bvInfo, std::min<unsigned>(size, sizeof m_bvInfo));
    return 1;
}

int CZCFile::fnSaveBVInfo(tagZCFBVINFO* info, unsigned size) {
    // The copy in memory changes only after the stream was written, so a failed save leaves the
    // two in step. A size below the full record would write a stream that fnOpenZCFile refuses
    // later.
    if (!info || !fnSave(2, info, std::min<unsigned>(size, sizeof *info), m_pRoot, m_rootStates))
        return 0;
    std::memcpy(&m_bvInfo, info, std::min<unsigned>(size, sizeof m_bvInfo));
    return 1;
}

int CZCFile::fnLoadPreviewImage(void* target, unsigned size, unsigned stored, int compressed) {
    return LoadImageStream(4, target, size, stored, compressed, m_pRoot, m_rootStates);
}

int CZCFile::fnSavePreviewImage(const void* data, unsigned size, unsigned* stored, int* compressed) {
    return SaveImageStream(4, static_cast<const unsigned char*>(data), size, stored, compressed, m_pRoot,
                           m_rootStates);
}

int CZCFile::fnDeletePreviewImage() {
    return fnDelete(4, m_pRoot, m_rootStates);
}

int CZCFile::fnLoadFrameIDList(void* target, unsigned long count, int first) {
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(tagZCFFRAMEID);
    // The first entry is counted from 1: a value of 3 skips two entries. Zero and negative values
    // become the largest offset and are refused by the check below, which also keeps both numbers
    // within the unsigned range fnLoad takes.
    const uint64_t offset = first > 0 ? static_cast<uint64_t>(first - 1) * sizeof(tagZCFFRAMEID) : UINT64_MAX;
    if (!target || bytes > UINT32_MAX || offset > UINT32_MAX)
        return Fail(nullptr, 3200, kModuleStream, 4, 1);
    return fnLoad(6, target, static_cast<unsigned>(bytes), static_cast<unsigned>(offset), m_pRoot, m_rootStates);
}

int CZCFile::fnSaveFrameIDList(void* data, unsigned long count) {
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(tagZCFFRAMEID);
    if (!data || bytes > UINT32_MAX)
        return Fail(nullptr, 3200, kModuleStream, 5, 1);
    return fnSave(6, data, static_cast<unsigned>(bytes), m_pRoot, m_rootStates);
}

// Both blocks lie end to end in one stream with no lengths stored, so the sizes must be those of
// the save. Sizes 100 and 50 read 150 bytes, and the second block starts at offset 100. A null
// target is skipped but its size still counts.
int CZCFile::fnLoadDescription(unsigned char* first, unsigned firstSize, unsigned char* second, unsigned secondSize) {
    const uint64_t total = static_cast<uint64_t>(firstSize) + secondSize;
    if (total > UINT32_MAX)
        return 0;
    std::vector<unsigned char> joined;
    try {
        joined.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return Fail(nullptr, 1001, kModuleStream, 6, 1);
    }
    if (!fnLoad(10, joined.data(), static_cast<unsigned>(total), 0, m_pRoot, m_rootStates))
        return 0;
    if (first)
        std::memcpy(first, joined.data(), firstSize);
    if (second)
        std::memcpy(second, joined.data() + firstSize, secondSize);
    return 1;
}

// Takes ownership of both blocks and frees them whether or not the save succeeds, so they must
// come from malloc and must not be used afterwards. A null block is stored as zeros of its size.
int CZCFile::fnSaveDescription(unsigned char* first, unsigned firstSize, unsigned char* second, unsigned secondSize) {
    const uint64_t total = static_cast<uint64_t>(firstSize) + secondSize;
    unsigned char* joined = total <= UINT32_MAX ? static_cast<unsigned char*>(std::calloc(std::max<uint64_t>(total, 1), 1))
                                                : nullptr;
    if (joined) {
        if (first)
            std::memcpy(joined, first, firstSize);
        if (second)
            std::memcpy(joined + firstSize, second, secondSize);
    }
    std::free(first);
    std::free(second);
    if (!joined)
        return Fail(nullptr, 1001, kModuleStream, 7, 1);
    const int ok = fnSave(10, joined, static_cast<unsigned>(total), m_pRoot, m_rootStates);
    std::free(joined);
    return ok;
}

int CZCFile::fnLoadCueData(void* target, unsigned size) {
    return target ? fnLoad(8, target, size, 0, m_pRoot, m_rootStates) : 0;
}

int CZCFile::fnSaveCueData(void* data, unsigned size) {
    // Null data is accepted with size zero and writes an empty stream, which is not the same as an
    // absent one.
    return data || !size ? fnSave(8, data, size, m_pRoot, m_rootStates) : 0;
}

int CZCFile::fnLoadPreviewFileData(void* target, unsigned size) {
    return target ? fnLoad(12, target, size, 0, m_pRoot, m_rootStates) : 0;
}

int CZCFile::fnSavePreviewFileData(void* data, unsigned size) {
    return data || !size ? fnSave(12, data, size, m_pRoot, m_rootStates) : 0;
}

// ---- frame streams -----------------------------------------------------------

// The storage and states of a frame stream operation: null or the current
// storage means the locked frame with its states; another storage is read
// with states of its own (its streams are never written here: only the
// locked frame's twins are settled at close).
#define ZCF_FRAME(s) FrameStorage(s), FrameStatesFor(s)

int CZCFile::fnLoadLayerInfo(tagZCFLAYERINFO* info, unsigned size, IStorage* s) {
    return info ? fnLoad(14, info, std::min<unsigned>(size, sizeof *info), 0, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnSaveLayerInfo(tagZCFLAYERINFO* info, unsigned size, IStorage* s) {
    return info ? fnSave(14, info, std::min<unsigned>(size, sizeof *info), ZCF_FRAME(s)) : 0;
}
int CZCFile::fnLoadLayerImage(void* target, unsigned size, unsigned stored, int compressed, IStorage* s) {
    return target ? LoadImageStream(16, target, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnSaveLayerImage(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s) {
    return data ? SaveImageStream(16, data, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnLoadLayerMask(void* target, unsigned size, unsigned stored, int compressed, IStorage* s) {
    return target ? LoadImageStream(18, target, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnSaveLayerMask(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s) {
    return data ? SaveImageStream(18, data, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnDeleteLayer(IStorage* s) {
    // Marks the layer's info, image and mask streams together; they go when a committing close
    // settles the frame.
    for (int p = 14; p <= 18; p += 2)
        fnDelete(p, ZCF_FRAME(s));
    return 1;
}
int CZCFile::fnLoadSelectInfo(tagZCFSELECTINFO* info, unsigned size, IStorage* s) {
    return info ? fnLoad(20, info, std::min<unsigned>(size, sizeof *info), 0, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnSaveSelectInfo(tagZCFSELECTINFO* info, unsigned size, IStorage* s) {
    return info ? fnSave(20, info, std::min<unsigned>(size, sizeof *info), ZCF_FRAME(s)) : 0;
}
int CZCFile::fnLoadSelectImage(void* target, unsigned size, unsigned stored, int compressed, IStorage* s) {
    return target ? LoadImageStream(22, target, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnSaveSelectImage(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s) {
    return data ? SaveImageStream(22, data, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnLoadSelectMask(void* target, unsigned size, unsigned stored, int compressed, IStorage* s) {
    return target ? LoadImageStream(24, target, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnSaveSelectMask(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s) {
    return data ? SaveImageStream(24, data, size, stored, compressed, ZCF_FRAME(s)) : 0;
}
int CZCFile::fnDeleteSelect(IStorage* s) {
    for (int p = 20; p <= 24; p += 2)
        fnDelete(p, ZCF_FRAME(s));
    return 1;
}
int CZCFile::fnDeleteSelectImage(IStorage* s) {
    // Marks just the image stream; the selection's info and mask are left as they are.
    return fnDelete(22, ZCF_FRAME(s));
}

// Bytes of the preview as a bitmap: a 40-byte header, a palette of 4-byte entries up to 8 bits,
// and rows padded to 4 bytes. At 24 bits, 10 by 2 pixels give rows of 32 and 104 in all; at 8
// bits, rows of 12 and 1088 with the 1024-byte palette. Negative sides count as zero, and 64-bit
// arithmetic lets the caller compare the result with a limit.
uint64_t zcfPreviewImageSize(const tagZCFHEADER& header) {
    const uint64_t w = header.nPreviewWidth > 0 ? static_cast<uint64_t>(header.nPreviewWidth) : 0;
    const uint64_t h = header.nPreviewHeight > 0 ? static_cast<uint64_t>(header.nPreviewHeight) : 0;
    const unsigned d = header.wBits;
    const uint64_t row = d == 1 ? ((w + 31) / 32) * 4 : 4 * ((w * d / 8 + 3) / 4);
    return row * h + (d <= 8 ? (uint64_t(1) << d) * 4 : 0) + 40;
}
